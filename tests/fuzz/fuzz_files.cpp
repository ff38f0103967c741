// Native fuzzer over the signal file readers (openSignal, readSigmfInfo): a
// SigMF meta text and data bytes, or an audio file's bytes, written to a
// scratch folder and read to the end. The meta text is either the fuzzer's
// raw bytes or a valid meta file whose fields are bent to edge values (a
// length, a rate or annotations that lie, deep nesting); an audio file is
// either raw bytes or a valid WAV/FLAC image with bytes overwritten and cut.
// A reader may raise SignalError for any input; anything else (a crash, a
// sanitizer report, another exception, an allocation beyond the limit, a
// leak) is a finding.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "signalio/signal_file.h"

namespace sio = hfw::signalio;
using json = nlohmann::json;

namespace {

// The scratch folder, removed at exit. Its name is a plain array: a string
// whose initialisation registered the exit handler would be destroyed first.
char gScratch[] = "/tmp/hfw-fuzz-files-XXXXXX";

std::string scratch() {
  static const bool made = [] {
    if (mkdtemp(gScratch) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(gScratch, ec);
    });
    return true;
  }();
  (void)made;
  return gScratch;
}

void put(const std::string& path, const void* p, std::size_t n) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
}

std::vector<uint8_t> slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A short valid audio file of each kind, written once by the project's own
// writer: the starting points the mutations bend.
const std::vector<uint8_t>& audioImage(int kind) {
  static const std::vector<std::vector<uint8_t>> images = [] {
    std::vector<std::vector<uint8_t>> out;
    std::vector<sio::cdouble> x(1500);
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = sio::cdouble(k % 3 == 0 ? 1 : -1, k % 5 == 0 ? 1 : -1) * 0.5;
    const struct {
      const char* name;
      const char* format;
    } kinds[] = {{"a.wav", "int16"}, {"b.wav", "float"}, {"c.flac", "int16"}};
    for (const auto& k : kinds) {
      sio::WriteOptions o;
      o.basebandRate = 96000;
      o.sampleFormat = k.format;
      const std::string path = scratch() + "/" + k.name;
      auto w = sio::createSignal(path, o);
      w->write(x.data(), x.size());
      w->finish();
      out.push_back(slurp(path));
      std::remove(path.c_str());
    }
    return out;
  }();
  return images[static_cast<std::size_t>(kind)];
}

// Edge values for a meta file's numbers.
json edgeValue(FuzzedDataProvider& in) {
  static const json kValues[] = {0,        -1,        1,          8,       100,       25920,   96000, 96000.5,
                                 1e-300,   1e300,     -96000,     1e12,    2147483648.0, INT64_MAX, INT64_MIN,
                                 UINT64_MAX, "96000", nullptr,    true,    json::array(), json::object(),
                                 json::array({1, 2}), 4.5e15, 9.3e18};
  return kValues[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kValues) - 1)];
}

std::string nested(FuzzedDataProvider& in) {
  const std::size_t depth = in.ConsumeIntegralInRange<std::size_t>(1, 20000);
  return std::string(depth, '[') + "1" + std::string(depth, ']');
}

// A meta text from a valid one with fields bent.
std::string bentMeta(FuzzedDataProvider& in, std::size_t samples) {
  json g = {{"core:datatype", "cf32_le"}, {"core:sample_rate", 96000}, {"core:version", "1.0.0"},
            {"hfw:sample_count", samples}};
  static const char* const kTypes[] = {"cf32_le", "ci16_le", "cf32_be", "cq32_le", "", "cf32"};
  if (in.ConsumeBool()) g["core:datatype"] = kTypes[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kTypes) - 1)];
  if (in.ConsumeBool()) g["core:sample_rate"] = edgeValue(in);
  if (in.ConsumeBool()) g["hfw:sample_count"] = edgeValue(in);
  if (in.ConsumeBool()) g.erase("hfw:sample_count");
  if (in.ConsumeBool()) g["hfw:config"] = edgeValue(in);
  json caps = json::array({{{"core:sample_start", 0}, {"core:frequency", 7e6}}});
  if (in.ConsumeBool()) caps[0]["core:frequency"] = edgeValue(in);
  if (in.ConsumeBool()) caps = edgeValue(in);
  json notes = json::array();
  const int n = in.ConsumeIntegralInRange<int>(0, 6);
  for (int i = 0; i < n; ++i) {
    json a = {{"core:sample_start", in.ConsumeIntegralInRange<int>(0, 200)},
              {"core:sample_count", in.ConsumeIntegralInRange<int>(0, 200)}};
    if (in.ConsumeBool()) a["core:sample_start"] = edgeValue(in);
    if (in.ConsumeBool()) a["core:sample_count"] = edgeValue(in);
    if (in.ConsumeBool()) a["hfw:seed"] = edgeValue(in);
    if (in.ConsumeBool()) a["core:label"] = edgeValue(in);
    notes.push_back(in.ConsumeBool() ? a : edgeValue(in));
  }
  json doc = {{"global", g}, {"captures", caps}, {"annotations", notes}};
  std::string text = doc.dump();
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: {  // a deep value in place of the claimed length or the rate
      const std::string key = in.ConsumeBool() ? "\"hfw:sample_count\":" : "\"core:sample_rate\":";
      const std::size_t at = text.find(key);
      const std::string deep = nested(in);
      if (at != std::string::npos) text.insert(at + key.size(), deep + ",\"x\":");
      else text.insert(1, "\"global\":{\"core:datatype\":\"cf32_le\",\"hfw:sample_count\":" + deep + "},");
      break;
    }
    case 1:  // cut short
      text.resize(in.ConsumeIntegralInRange<std::size_t>(0, text.size()));
      break;
    default: break;
  }
  return text;
}

void readAll(const std::string& path, double rate) {
  sio::ReadOptions o;
  o.basebandRate = rate;
  auto r = sio::openSignal(path, o);
  std::vector<sio::cdouble> buf(4096);
  while (r->read(buf.data(), buf.size()) > 0) {
  }
}

void fuzzSigmf(FuzzedDataProvider& in) {
  const std::string base = scratch() + "/s";
  const double rate = in.ConsumeBool() ? 96000 : 76800;
  std::string meta;
  std::vector<uint8_t> data;
  if (in.ConsumeBool()) {
    meta = in.ConsumeRandomLengthString(4096);
    data = in.ConsumeRemainingBytes<uint8_t>();
  } else {
    const std::size_t bytes = in.ConsumeIntegralInRange<std::size_t>(0, 1600);
    meta = bentMeta(in, bytes / 8);
    data = in.ConsumeBytes<uint8_t>(bytes);
    data.resize(bytes, 0x3c);
  }
  put(base + ".sigmf-meta", meta.data(), meta.size());
  put(base + ".sigmf-data", data.data(), data.size());
  try {
    (void)sio::readSigmfInfo(base + ".sigmf-meta");
  } catch (const sio::SignalError&) {
  }
  try {
    readAll(base + ".sigmf-meta", rate);
  } catch (const sio::SignalError&) {
  }
}

void fuzzAudio(FuzzedDataProvider& in) {
  const int kind = in.ConsumeIntegralInRange<int>(0, 2);
  const std::string path = scratch() + (kind == 2 ? "/a.flac" : "/a.wav");
  std::vector<uint8_t> bytes;
  if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
    bytes = in.ConsumeRemainingBytes<uint8_t>();
  } else {
    bytes = audioImage(kind);
    // Overwrite a few places, mostly in the header, with bytes or 32-bit edge values.
    const int edits = in.ConsumeIntegralInRange<int>(1, 6);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const std::size_t limit = in.ConsumeBool() ? std::min<std::size_t>(bytes.size(), 96) : bytes.size();
      const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, limit - 1);
      if (in.ConsumeBool()) {
        static const uint32_t kEdges[] = {0, 1, 2, 0x7fffffff, 0x80000000, 0xffffffff, 48000, 96000, 8, 3, 0x10000};
        const uint32_t v = kEdges[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kEdges) - 1)];
        for (std::size_t b = 0; b < 4 && at + b < bytes.size(); ++b) bytes[at + b] = static_cast<uint8_t>(v >> (8 * b));
      } else {
        bytes[at] = in.ConsumeIntegral<uint8_t>();
      }
    }
    if (in.ConsumeBool()) bytes.resize(in.ConsumeIntegralInRange<std::size_t>(0, bytes.size()));
  }
  put(path, bytes.data(), bytes.size());
  try {
    readAll(path, in.ConsumeBool() ? 96000 : 76800);
  } catch (const sio::SignalError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) fuzzSigmf(in);
  else fuzzAudio(in);
  return 0;
}
