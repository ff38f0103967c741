// SigMF: complex float samples (cf32_le) in a .sigmf-data file and their
// description, a JSON object, in the .sigmf-meta file beside it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "signalio/file_parts.h"
#include "signalio/sigmf.h"

namespace hfw::signalio {

// put() and read() move floats to and from the file as raw bytes with no swapping, so both depend
// on this byte order.
static_assert(std::endian::native == std::endian::little, "cf32_le is written from the machine's own floats");

namespace {

constexpr const char* kHfwVersion = "1.0.0";

// What a meta file may hold: its size bounds the memory parsing it takes (an
// hour's recording with a thousand bursts needs under a megabyte), and its
// nesting keeps every later walk over it shallow.
constexpr std::uintmax_t kMaxMetaBytes = 16u << 20;
constexpr int kMaxMetaDepth = 64;
// The highest file rate read: far above any HF recording's, and low enough
// that the rate change to the simulator's rate stays within the resampler's reach.
constexpr double kMaxRate = 1e9;

// The deepest nesting of arrays and objects in a JSON text (brackets inside
// strings not counted; the text need not be valid).
int nestingDepth(const std::string& text) {
  // One pass over the raw text, before the parser sees it. Example: {"a":[1]} reaches 2, while
  // {"a":"[["} stays at 1 because those brackets lie inside a string.
  int depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // A backslash takes the next character with it, so an escaped quote does not end the string.
      // At the very end of the text it just steps past the size and the loop stops.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// A JSON value as a message shows it: at most 60 characters.
std::string shown(const nlohmann::json& v) {
  std::string s = v.dump();
  if (s.size() > 60) s = s.substr(0, 57) + "...";
  return s;
}

// "hfw:<key>" members of `obj` from the object `hfw`.
void putHfw(nlohmann::ordered_json& obj, const nlohmann::json& hfw) {
  for (auto it = hfw.begin(); it != hfw.end(); ++it) obj["hfw:" + it.key()] = it.value();
}

// The reverse of putHfw(): members whose key starts with the prefix are kept with its four
// characters cut off, so "hfw:sample_count" comes back as "sample_count"; others, such as
// "core:label", are dropped.
nlohmann::json takeHfw(const nlohmann::json& obj) {
  nlohmann::json h = nlohmann::json::object();
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (it.key().rfind("hfw:", 0) == 0) h[it.key().substr(4)] = it.value();
  return h;
}

// Streams baseband samples through the resampler into the temporary data file and holds the
// annotations in memory until finish() writes them to the meta file. The meta file comes last
// because it records the total sample count, which is known only once the resampler is flushed.
class SigmfWriter final : public SignalWriter {
 public:
  SigmfWriter(const std::string& path, const WriteOptions& o)
      : opts_(o), meta_(sigmfPair(path).first), data_(sigmfPair(path).second),
        rate_(o.fileRate > 0 ? o.fileRate : o.basebandRate), resampler_(o.basebandRate, rate_) {
    if (!o.sampleFormat.empty() && o.sampleFormat != "cf32_le")
      throw SignalError("hfw: '" + data_.finalPath() + "': a SigMF file is written as cf32_le; got sample format '" +
                        o.sampleFormat + "'");
    if (!(rate_ > 0) || !std::isfinite(rate_))
      throw SignalError("hfw: '" + data_.finalPath() + "': the sample rate must be a positive number; got " + num(rate_));
    out_.open(data_.tempPath(), std::ios::binary | std::ios::trunc);
    if (!out_) throw SignalError("hfw: cannot write '" + data_.finalPath() + "'");
  }

  void write(const cdouble* x, std::size_t n) override {
    // The resampler adds its output to the end of the vector it is given, which
    // SigmfReader::read() relies on too, so without this clear earlier samples would be written
    // again.
    buf_.clear();
    resampler_.process(x, n, buf_);
    put(buf_);
  }

  void annotate(Annotation a) override {
    // Stretches arrive in baseband samples and are stored in file samples. With a baseband rate of
    // 96 000 Hz and a file rate of 48 000 Hz the ratio is 0.5, so start 9 601 becomes 4 800.5 and
    // rounds away from zero to 4 801.
    const double r = rate_ / opts_.basebandRate;
    a.start = static_cast<int64_t>(std::llround(static_cast<double>(a.start) * r));
    a.count = static_cast<int64_t>(std::llround(static_cast<double>(a.count) * r));
    notes_.push_back(std::move(a));
  }

  void finish() override {
    buf_.clear();
    // The resampler may still hold the tail of the signal. It has to be written before samples_ is
    // recorded below, or both the data and the count would fall short.
    resampler_.flush(buf_);
    put(buf_);
    // Closing pushes out the stream's buffered bytes, so a write error may show up only here; the
    // state is tested afterwards and before anything is renamed.
    out_.close();
    if (!out_) throw SignalError("hfw: cannot write '" + data_.finalPath() + "'");

    nlohmann::ordered_json g;
    g["core:datatype"] = "cf32_le";
    g["core:sample_rate"] = rate_;
    g["core:version"] = "1.0.0";
    g["core:recorder"] = "hfw";
    g["core:extensions"] = nlohmann::ordered_json::array(
        {{{"name", "hfw"}, {"version", kHfwVersion}, {"optional", true}}});
    // readSigmfInfo() compares this count with the data file's size, which exposes a truncated
    // file or a mismatched pair.
    g["hfw:sample_count"] = samples_;
    putHfw(g, opts_.hfw);
    nlohmann::ordered_json cap;
    cap["core:sample_start"] = 0;
    cap["core:frequency"] = opts_.centre;
    cap["core:datetime"] = opts_.datetime.empty() ? utcNow() : opts_.datetime;
    nlohmann::ordered_json notes = nlohmann::ordered_json::array();
    for (const Annotation& a : notes_) {
      nlohmann::ordered_json n;
      n["core:sample_start"] = a.start;
      n["core:sample_count"] = a.count;
      if (!a.label.empty()) n["core:label"] = a.label;
      putHfw(n, a.hfw);
      notes.push_back(std::move(n));
    }
    nlohmann::ordered_json doc;
    doc["global"] = std::move(g);
    doc["captures"] = nlohmann::ordered_json::array({cap});
    doc["annotations"] = std::move(notes);
    std::ofstream m(meta_.tempPath(), std::ios::binary | std::ios::trunc);
    m << doc.dump(2) << "\n";
    m.close();
    if (!m) throw SignalError("hfw: cannot write '" + meta_.finalPath() + "'");
    // Both temporary files are complete and closed by now, so an error before this point leaves
    // neither under its final name.
    data_.commit();
    meta_.commit();
  }

  int64_t fileSamples() const override { return samples_; }
  double fileRate() const override { return rate_; }

 private:
  void put(const std::vector<cdouble>& x) {
    // Samples are stored as interleaved real and imaginary parts, each narrowed from double to
    // float: 3 samples fill 6 floats and take 24 bytes.
    fbuf_.resize(2 * x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      fbuf_[2 * i] = static_cast<float>(x[i].real());
      fbuf_[2 * i + 1] = static_cast<float>(x[i].imag());
    }
    out_.write(reinterpret_cast<const char*>(fbuf_.data()), static_cast<std::streamsize>(fbuf_.size() * sizeof(float)));
    if (!out_) throw SignalError("hfw: cannot write '" + data_.finalPath() + "' (disk full?)");
    samples_ += static_cast<int64_t>(x.size());
  }

  WriteOptions opts_;
  PendingFile meta_, data_;
  // Must stay declared before resampler_: members are initialised in declaration order, and the
  // resampler is built from this rate.
  double rate_;
  Resampler resampler_;
  std::ofstream out_;
  std::vector<cdouble> buf_;
  std::vector<float> fbuf_;
  std::vector<Annotation> notes_;
  int64_t samples_ = 0;
};

// Checks the meta file first, then streams the data file through the resampler in blocks. Members
// are initialised in declaration order, so info_ has to stay above resampler_, which needs the
// rate it holds.
class SigmfReader final : public SignalReader {
 public:
  SigmfReader(const std::string& path, const ReadOptions& o)
      : info_(checkedRate(readSigmfInfo(path), o)), resampler_(info_.sampleRate, o.basebandRate) {
    in_.open(info_.path, std::ios::binary);
    if (!in_) throw SignalError("hfw: cannot open '" + info_.path + "'");
  }
  const SignalInfo& info() const override { return info_; }

  // Complex samples carry a band as wide as their rate: a file whose rate is
  // below the signal's width cannot hold it (and a lying rate would make the
  // rate change to the simulator's rate produce more samples than the file holds).
  static SignalInfo checkedRate(SignalInfo info, const ReadOptions& o) {
    // Runs while info_ is being built, so a refused rate throws before the resampler exists. With
    // the default width of 25 920 Hz a file at 19 200 Hz is refused and one at exactly 25 920 Hz
    // passes.
    if (info.sampleRate < o.bandwidth)
      throw SignalError("hfw: '" + info.path + "': global \"core:sample_rate\" is " + num(info.sampleRate) +
                        " Hz, too low for a signal " + num(o.bandwidth) +
                        " Hz wide: complex samples need a rate of at least the band's width");
    return info;
  }

  std::size_t read(cdouble* out, std::size_t n) override {
    // One block may yield fewer than n output samples, so blocks are pulled until enough are
    // waiting or the file has ended. A result shorter than n therefore means the end of the
    // signal. The subtraction cannot wrap, since taken_ never passes pending_.size().
    while (pending_.size() - taken_ < n && !ended_) {
      if (taken_ > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken_));
        taken_ = 0;
      }
      const int64_t left = info_.samples - done_;
      // At most 65 536 samples a round, or 524 288 bytes. Zero means that the file is used up,
      // which for an empty one happens on the first round.
      const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(left, 1 << 16));
      if (want == 0) {
        resampler_.flush(pending_);
        ended_ = true;
        break;
      }
      fbuf_.resize(2 * want);
      in_.read(reinterpret_cast<char*>(fbuf_.data()), static_cast<std::streamsize>(fbuf_.size() * sizeof(float)));
      if (in_.gcount() != static_cast<std::streamsize>(fbuf_.size() * sizeof(float)))
        throw SignalError("hfw: '" + info_.path + "': the data ended early (the file shrank while being read)");
      cbuf_.resize(want);
      for (std::size_t i = 0; i < want; ++i) cbuf_[i] = cdouble(fbuf_[2 * i], fbuf_[2 * i + 1]);
      done_ += static_cast<int64_t>(want);
      resampler_.process(cbuf_.data(), want, pending_);
    }
    const std::size_t m = std::min(n, pending_.size() - taken_);
    std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(taken_),
              pending_.begin() + static_cast<std::ptrdiff_t>(taken_ + m), out);
    taken_ += m;
    return m;
  }

 private:
  SignalInfo info_;
  Resampler resampler_;
  std::ifstream in_;
  std::vector<float> fbuf_;
  // pending_ holds resampled output; its first taken_ samples have already been given to the
  // caller.
  std::vector<cdouble> cbuf_, pending_;
  std::size_t taken_ = 0;
  int64_t done_ = 0;
  bool ended_ = false;
};

// A SigMF datatype name: the ones the format defines that hfw does not read
// get their own message.
bool knownSigmfType(const std::string& t) {
  static const char* const kTypes[] = {"rf32", "rf64", "ri8",  "ri16", "ri32", "ru8",  "ru16", "ru32",
                                       "cf32", "cf64", "ci8",  "ci16", "ci32", "cu8",  "cu16", "cu32"};
  for (const char* k : kTypes) {
    const std::string s = k;
    if (t == s || t == s + "_le" || t == s + "_be") return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<SignalWriter> makeSigmfWriter(const std::string& path, const WriteOptions& o) {
  return std::make_unique<SigmfWriter>(path, o);
}

std::unique_ptr<SignalReader> makeSigmfReader(const std::string& path, const ReadOptions& o) {
  return std::make_unique<SigmfReader>(path, o);
}

// Refuses the meta file by size before reading it and by nesting before parsing it, then takes the
// fields and measures the data file. Annotations come last because their bounds need the sample
// count from that measurement.
SignalInfo readSigmfInfo(const std::string& path) {
  const auto [metaPath, dataPath] = sigmfPair(path);
  std::ifstream m(metaPath, std::ios::binary);
  if (!m) throw SignalError("hfw: cannot open the SigMF meta file '" + metaPath + "'");
  const std::string at = "hfw: '" + metaPath + "': ";
  {
    std::error_code ec;
    const auto metaBytes = std::filesystem::file_size(metaPath, ec);
    if (ec) throw SignalError("hfw: cannot open the SigMF meta file '" + metaPath + "': " + ec.message());
    if (metaBytes > kMaxMetaBytes)
      throw SignalError(at + "the meta file is " + std::to_string(metaBytes) + " bytes; hfw reads meta files of up to " +
                        std::to_string(kMaxMetaBytes) + " bytes");
  }
  const std::string text{std::istreambuf_iterator<char>(m), std::istreambuf_iterator<char>()};
  if (nestingDepth(text) > kMaxMetaDepth)
    throw SignalError(at + "the JSON nests deeper than " + std::to_string(kMaxMetaDepth) + " levels");
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw SignalError("hfw: '" + metaPath + "' is not valid JSON: " + e.what());
  }
  if (!doc.is_object() || !doc.contains("global") || !doc["global"].is_object())
    throw SignalError(at + "expected a JSON object with a \"global\" object");
  const nlohmann::json& g = doc["global"];
  if (!g.contains("core:datatype") || !g["core:datatype"].is_string())
    throw SignalError(at + "global \"core:datatype\" is missing; expected \"cf32_le\"");
  const std::string type = g["core:datatype"];
  if (type != "cf32_le") {
    if (knownSigmfType(type))
      throw SignalError(at + "global \"core:datatype\" is \"" + type +
                        "\"; hfw reads complex 32-bit floats, little-endian (\"cf32_le\") only");
    throw SignalError(at + "global \"core:datatype\" is \"" + type +
                      "\", which is no SigMF datatype; expected \"cf32_le\"");
  }
  // The type test comes before get(), which throws on a value that is not a number. Both limits
  // are negated comparisons, so a NaN would fail them too.
  if (!g.contains("core:sample_rate") || !g["core:sample_rate"].is_number() ||
      !(g["core:sample_rate"].get<double>() > 0) || !(g["core:sample_rate"].get<double>() <= kMaxRate))
    throw SignalError(at + "global \"core:sample_rate\" must be a positive number of Hz up to " + num(kMaxRate) +
                      "; got " + (g.contains("core:sample_rate") ? shown(g["core:sample_rate"]) : std::string("nothing")));

  SignalInfo info;
  info.path = dataPath;
  info.format = "sigmf";
  info.sampleFormat = type;
  info.sampleRate = g["core:sample_rate"];
  info.hfw = takeHfw(g);
  // Only the first capture is used. A missing or wrongly typed field here is no error: centre
  // stays 0 and datetime stays empty.
  if (doc.contains("captures") && doc["captures"].is_array() && !doc["captures"].empty()) {
    const nlohmann::json& c = doc["captures"][0];
    if (c.contains("core:frequency") && c["core:frequency"].is_number()) info.centre = c["core:frequency"];
    if (c.contains("core:datetime") && c["core:datetime"].is_string()) info.datetime = c["core:datetime"];
  }

  std::error_code ec;
  const auto bytes = std::filesystem::file_size(dataPath, ec);
  if (ec) throw SignalError("hfw: cannot open the SigMF data file '" + dataPath + "': " + ec.message());
  // A sample is two 4-byte floats: 800 bytes make 100 samples, while 804 bytes are refused.
  if (bytes % 8 != 0)
    throw SignalError("hfw: '" + dataPath + "' is truncated: " + std::to_string(bytes) +
                      " bytes is not a whole number of cf32_le samples (8 bytes each)");
  info.samples = static_cast<int64_t>(bytes / 8);
  // takeHfw() has cut the prefix off the key. The count is optional, so files without it are
  // accepted on their size alone.
  if (info.hfw.contains("sample_count")) {
    const nlohmann::json& n = info.hfw["sample_count"];
    if (!n.is_number_integer() || n.get<int64_t>() != info.samples)
      throw SignalError(at + "\"hfw:sample_count\" says " + shown(n) + " samples, but '" + dataPath + "' holds " +
                        std::to_string(info.samples) + " (" + std::to_string(bytes) +
                        " bytes): the data is truncated or the meta file belongs to another recording");
  }
  if (doc.contains("annotations") && doc["annotations"].is_array()) {
    int i = 0;
    for (const nlohmann::json& a : doc["annotations"]) {
      ++i;
      Annotation n;
      if (!a.is_object() || !a.contains("core:sample_start") || !a["core:sample_start"].is_number_integer())
        throw SignalError(at + "annotation " + std::to_string(i) + " has no whole \"core:sample_start\"");
      n.start = a["core:sample_start"];
      if (a.contains("core:sample_count") && a["core:sample_count"].is_number_integer()) n.count = a["core:sample_count"];
      if (a.contains("core:label") && a["core:label"].is_string()) n.label = a["core:label"];
      n.hfw = takeHfw(a);
      // The count is compared with what remains after start, since start + count could overflow
      // for huge values. With 100 samples and start 90, count 10 passes and 11 is refused; start
      // 100 with count 0 is allowed.
      if (n.start < 0 || n.count < 0 || n.start > info.samples || n.count > info.samples - n.start)
        throw SignalError(at + "annotation " + std::to_string(i) + " covers " + std::to_string(n.count) +
                          " samples from " + std::to_string(n.start) + ", past the " + std::to_string(info.samples) +
                          " samples of '" + dataPath + "'");
      info.annotations.push_back(std::move(n));
    }
  }
  return info;
}

}  // namespace hfw::signalio
