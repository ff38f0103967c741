// Signal files: round trips through each family, the rate changes, and the
// files hfw refuses (each with a message naming what is wrong, and nothing
// left half written).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>

#include "recording/burst_rx.h"
#include "recording/burst_tx.h"
#include "recording/recording_files.h"
#include "chain/link_config.h"
#include "runtime/native_host.h"
#include "signalio/file_parts.h"
#include "signalio/signal_file.h"

namespace fs = std::filesystem;
using namespace hfw::signalio;

namespace {

struct TempDir {
  fs::path dir;
  TempDir() {
    dir = fs::temp_directory_path() / ("hfw_signalio_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~TempDir() { fs::remove_all(dir); }
  std::string operator/(const std::string& f) const { return (dir / f).string(); }
  std::size_t files() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})); }
};

// A band-limited test signal: a few tones well inside +-12 kHz.
std::vector<cdouble> tones(std::size_t n, double rate) {
  std::vector<cdouble> x(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double t = static_cast<double>(k) / rate;
    x[k] = 0.5 * std::polar(1.0, 2 * std::numbers::pi * 3000 * t) + 0.3 * std::polar(1.0, -2 * std::numbers::pi * 7100 * t) +
           0.2 * std::polar(1.0, 2 * std::numbers::pi * 11000 * t + 1);
  }
  return x;
}

void writeAll(const std::string& path, const WriteOptions& o, const std::vector<cdouble>& x, std::size_t piece = 10007) {
  auto w = createSignal(path, o);
  for (std::size_t i = 0; i < x.size(); i += piece) w->write(x.data() + i, std::min(piece, x.size() - i));
  w->finish();
}

std::vector<cdouble> readAll(const std::string& path, const ReadOptions& o, std::size_t piece = 7919) {
  auto r = openSignal(path, o);
  std::vector<cdouble> y, buf(piece);
  for (std::size_t n; (n = r->read(buf.data(), piece)) > 0;) y.insert(y.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
  return y;
}

// Largest error over the middle of the signal (the resampler's edges excluded).
double worstError(const std::vector<cdouble>& a, const std::vector<cdouble>& b, std::size_t edge) {
  double e = 0;
  for (std::size_t k = edge; k + edge < std::min(a.size(), b.size()); ++k) e = std::max(e, std::abs(a[k] - b[k]));
  return e;
}

}  // namespace

TEST(SignalFiles, SigmfKeepsSamplesRateCentreAndAnnotations) {
  TempDir d;
  std::vector<cdouble> x(50000);
  for (std::size_t k = 0; k < x.size(); ++k) x[k] = cdouble(static_cast<double>(k % 2048) - 1024, static_cast<double>(k * 7 % 4096) - 2048) / 1024.0;
  WriteOptions o;
  o.basebandRate = 96000;
  o.centre = 14.1e6;
  o.hfw["note"] = "x";
  {
    auto w = createSignal(d / "a.sigmf-meta", o);
    w->write(x.data(), 123);
    w->annotate({1000, 2000, "burst 1", {{"seed", 7}}});
    w->write(x.data() + 123, x.size() - 123);
    w->finish();
    EXPECT_EQ(w->fileSamples(), 50000);
  }
  const SignalInfo info = readSigmfInfo(d / "a.sigmf-data");
  EXPECT_EQ(info.samples, 50000);
  EXPECT_EQ(info.sampleRate, 96000);
  EXPECT_EQ(info.centre, 14.1e6);
  EXPECT_EQ(info.hfw["note"], "x");
  ASSERT_EQ(info.annotations.size(), 1u);
  EXPECT_EQ(info.annotations[0].start, 1000);
  EXPECT_EQ(info.annotations[0].count, 2000);
  EXPECT_EQ(info.annotations[0].hfw["seed"], 7);
  ReadOptions ro;
  ro.basebandRate = 96000;
  EXPECT_EQ(readAll(d / "a.sigmf", ro), x);  // these values are exact in float
  EXPECT_EQ(d.files(), 2u);                  // the pair, no temporaries left
}

// Every family and sample format, at the baseband rate and at others: the
// signal comes back as written (to the resampler's and the quantiser's
// accuracy), at its place in time, and the file is as long as its rate says.
TEST(SignalFiles, RoundTripsPerFormatAndRate) {
  struct Case {
    const char* file;
    const char* sampleFormat;
    double fileRate;
    double tolerance;
  } cases[] = {
      {"a.sigmf-meta", "", 0, 1e-6},          {"b.sigmf-meta", "", 115200, 2e-4},
      {"c.wav", "int16", 96000, 2e-3},        {"d.wav", "float", 96000, 3e-4},  // the image filter's 80 dB
      {"e.wav", "float", 192000, 2e-4},       {"f.flac", "int16", 96000, 2e-3},
      {"g.wav", "int16", 64000, 2e-3},
  };
  TempDir d;
  const double R = 96000;
  const std::vector<cdouble> x = tones(96000, R);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteOptions o;
    o.basebandRate = R;
    o.fileRate = c.fileRate;
    o.sampleFormat = c.sampleFormat;
    o.level = -6;
    writeAll(d / c.file, o, x);
    ReadOptions ro;
    ro.basebandRate = R;
    auto r = openSignal(d / c.file, ro);
    const double rate = c.fileRate > 0 ? c.fileRate : R;
    EXPECT_EQ(r->info().sampleRate, rate);
    EXPECT_EQ(r->info().samples, static_cast<int64_t>(std::llround(96000 * rate / R)));
    r.reset();
    const std::vector<cdouble> y = readAll(d / c.file, ro);
    EXPECT_NEAR(static_cast<double>(y.size()), static_cast<double>(x.size()), 2);
    EXPECT_LT(worstError(x, y, 2000), c.tolerance);
  }
}

// The mixer's phase depends only on the sample's number, not on the pieces.
TEST(SignalFiles, MixerIndependentOfPieces) {
  std::vector<cdouble> a(5000, cdouble(1, 0)), b = a;
  Mixer m1(24000.3, 96000, +1), m2(24000.3, 96000, +1);
  m1.apply(a.data(), a.size());
  for (std::size_t i = 0, n = 1; i < b.size(); i += n, n = n * 3 % 701 + 1) m2.apply(b.data() + i, std::min(n, b.size() - i));
  EXPECT_EQ(a, b);
  EXPECT_NEAR(std::arg(a[4999] * std::conj(a[4998])), 2 * std::numbers::pi * 24000.3 / 96000 - 2 * std::numbers::pi * 0, 1e-9);
}

// Files hfw refuses: a clear message naming the file and what is wrong; a
// writer that fails leaves nothing behind.
TEST(SignalFiles, BadFiles) {
  TempDir d;
  WriteOptions o;
  o.basebandRate = 96000;
  const std::vector<cdouble> x = tones(20000, 96000);
  writeAll(d / "good.sigmf-meta", o, x);
  const std::string meta = [&] {
    std::ifstream f(d / "good.sigmf-meta");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }();
  auto copyPair = [&](const std::string& name, const std::string& metaText, int64_t dataBytes) {
    std::ofstream(d / (name + ".sigmf-meta")) << metaText;
    fs::copy_file(d / "good.sigmf-data", d / (name + ".sigmf-data"));
    if (dataBytes >= 0) fs::resize_file(d / (name + ".sigmf-data"), static_cast<std::uintmax_t>(dataBytes));
  };
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string m = meta;
    const std::size_t at = m.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return m.replace(at, from.size(), to);
  };
  copyPair("trunc", meta, 20000 * 8 - 3);
  copyPair("short", meta, 19000 * 8);
  copyPair("type", replaced("\"cf32_le\"", "\"cq32_le\""), -1);
  copyPair("ci16", replaced("\"cf32_le\"", "\"ci16_le\""), -1);
  copyPair("rate", replaced("\"core:sample_rate\": 96000.0", "\"core:sample_rate\": -1"), -1);
  copyPair("json", meta.substr(0, 40), -1);
  // Meta files that lie about what the data holds, or ask for more than it could.
  copyPair("liar", replaced("\"hfw:sample_count\": 20000", "\"hfw:sample_count\": 9223372036854775807"), 19000 * 8);
  copyPair("fast", replaced("\"core:sample_rate\": 96000.0", "\"core:sample_rate\": 1e300"), -1);
  copyPair("slow", replaced("\"core:sample_rate\": 96000.0", "\"core:sample_rate\": 1"), -1);
  copyPair("note", replaced("\"annotations\": []",
                            "\"annotations\": [{\"core:sample_start\": 9223372036854775000, "
                            "\"core:sample_count\": 9223372036854775000}]"), -1);
  copyPair("deep", replaced("\"annotations\": []", "\"annotations\": [" + std::string(100000, '[') +
                                                      std::string(100000, ']') + "]"), -1);
  copyPair("big", meta + std::string(17 << 20, ' '), -1);
  std::string wav = d / "trunc.wav";
  {
    WriteOptions w = o;
    writeAll(wav, w, x);
    fs::resize_file(wav, fs::file_size(wav) - 1000);
  }

  ReadOptions ro;
  ro.basebandRate = 96000;
  const struct {
    std::string path;
    std::string message;
  } reads[] = {
      {d / "trunc.sigmf-meta", "is truncated: 159997 bytes is not a whole number of cf32_le samples"},
      {d / "short.sigmf-meta", "\"hfw:sample_count\" says 20000 samples, but"},
      {d / "type.sigmf-meta", "\"core:datatype\" is \"cq32_le\", which is no SigMF datatype; expected \"cf32_le\""},
      {d / "ci16.sigmf-meta", "\"core:datatype\" is \"ci16_le\"; hfw reads complex 32-bit floats"},
      {d / "rate.sigmf-meta", "\"core:sample_rate\" must be a positive number of Hz up to 1000000000; got -1"},
      {d / "fast.sigmf-meta", "\"core:sample_rate\" must be a positive number of Hz up to 1000000000; got 1e+300"},
      {d / "slow.sigmf-meta", "\"core:sample_rate\" is 1 Hz, too low for a signal 25920 Hz wide"},
      {d / "liar.sigmf-meta", "\"hfw:sample_count\" says 9223372036854775807 samples, but"},
      {d / "note.sigmf-meta", "annotation 1 covers 9223372036854775000 samples from 9223372036854775000, past the 20000"},
      {d / "deep.sigmf-meta", "the JSON nests deeper than 64 levels"},
      {d / "big.sigmf-meta", "bytes; hfw reads meta files of up to 16777216 bytes"},
      {d / "json.sigmf-meta", "is not valid JSON"},
      {d / "missing.sigmf-meta", "cannot open the SigMF meta file"},
      {wav, "is truncated: its header promises more data than the file holds"},
  };
  for (const auto& c : reads) {
    SCOPED_TRACE(c.path);
    try {
      openSignal(c.path, ro);
      ADD_FAILURE() << "no error";
    } catch (const SignalError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(fs::path(c.path).stem().string()), std::string::npos) << e.what();
    }
  }

  // Writers: refused before anything is written, or removed when unfinished.
  const std::size_t before = d.files();
  const struct {
    std::string path;
    double rate;
    double centre;
    std::string format;
    std::string message;
  } writes[] = {
      {d / "low.wav", 48000, 0, "", "a sample rate above 51840 Hz is needed"},
      {d / "centre.wav", 96000, 10000, "", "choose a centre frequency above 12960 Hz and below 35040 Hz"},
      {d / "f.flac", 96000, 0, "float", "the FLAC format cannot hold float samples; use int16"},
      {d / "x.wav", 96000, 0, "int8", "sample format must be \"int16\" or \"float\"; got \"int8\""},
      {d / "x.mp9", 96000, 0, "", "cannot tell the file's format from its name ending '.mp9'"},
      {d / "x.sigmf", 96000, 0, "ci16_le", "a SigMF file is written as cf32_le"},
  };
  for (const auto& c : writes) {
    SCOPED_TRACE(c.path);
    WriteOptions w = o;
    w.fileRate = c.rate;
    w.centre = c.centre;
    w.sampleFormat = c.format;
    try {
      createSignal(c.path, w);
      ADD_FAILURE() << "no error";
    } catch (const SignalError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  {
    WriteOptions w = o;
    w.level = 6;  // clips
    auto wr = createSignal(d / "clip.wav", w);
    wr->write(x.data(), x.size());
    EXPECT_THROW(wr->finish(), SignalError);
  }
  {
    auto wr = createSignal(d / "unfinished.sigmf", o);
    wr->write(x.data(), x.size());
  }
  EXPECT_EQ(d.files(), before);
}

// A recording made in pieces and received in pieces: every burst found at
// its place with its carrier offset and WID, decoded without error, nothing
// found in the noise; the pieces' sizes change nothing.
TEST(SignalFiles, RecordingReceiverFindsEveryBurst) {
  hfw::chain::RecordingPlan plan;
  plan.bursts = 4;
  plan.modes = {{"short", 9}, {"ultrashort", 7, 7}, {"medium", 7}, {"ultrashort", 9, 5}};
  plan.gapMin = 0.05;
  plan.gapMax = 0.4;
  plan.offsetMin = -75;
  plan.offsetMax = 75;
  plan.link.EsNodB = 12;
  std::vector<cdouble> rec;
  std::vector<hfw::chain::PlannedBurst> placed;
  hfw::chain::makeRecording(
      plan, [&](const cdouble* x, std::size_t n) { rec.insert(rec.end(), x, x + n); },
      [&](const hfw::chain::PlannedBurst& b) { placed.push_back(b); });
  ASSERT_EQ(placed.size(), 4u);
  for (std::size_t piece : {std::size_t{65536}, std::size_t{4099}}) {
    SCOPED_TRACE(piece);
    hfw::chain::RecordingConfig rc;
    rc.seed = 1;
    std::vector<hfw::chain::BurstReport> found;
    hfw::chain::RecordingReceiver rx(rc, [&](const hfw::chain::BurstReport& b) { found.push_back(b); });
    for (std::size_t i = 0; i < rec.size(); i += piece) rx.push(rec.data() + i, std::min(piece, rec.size() - i));
    rx.finish();
    ASSERT_EQ(found.size(), placed.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].start, placed[i].start);
      EXPECT_NEAR(found[i].carrierHz, placed[i].carrierHz, 0.5);
      EXPECT_EQ(found[i].waveform, placed[i].link.waveform);
      EXPECT_EQ(found[i].modointer, placed[i].link.modointer);
      EXPECT_EQ(found[i].codLength, placed[i].link.codLength);
      EXPECT_EQ(found[i].frames, 1);
      EXPECT_GT(found[i].bits, 0);
      EXPECT_EQ(found[i].bitErrors, 0);
      EXPECT_NEAR(found[i].esnoDb, 12, 1);
    }
  }
  // A fading channel: a path fades under probes, and the burst is still
  // taken whole (a long interleaver frame ended at the first faded probe).
  {
    hfw::chain::RecordingPlan fading;
    fading.bursts = 2;
    fading.modes = {{"long", 7}, {"short", 9}};
    fading.link.channel = "itu-mid-disturbed";
    fading.link.EsNodB = 25;
    fading.offsetMin = -75;
    fading.offsetMax = 75;
    hfw::chain::RecordingConfig rc;
    rc.seed = 1;
    std::vector<hfw::chain::BurstReport> found;
    hfw::chain::RecordingReceiver rx(rc, [&](const hfw::chain::BurstReport& b) { found.push_back(b); });
    hfw::chain::makeRecording(
        fading, [&](const cdouble* x, std::size_t n) { rx.push(x, n); }, [](const hfw::chain::PlannedBurst&) {});
    rx.finish();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].modointer, "long");
    EXPECT_EQ(found[0].frames, 1);
    EXPECT_EQ(found[0].bitErrors, 0);
    EXPECT_EQ(found[1].bitErrors, 0);
  }
  // Noise alone: nothing found.
  plan.link.EsNodB = 0;
  hfw::chain::RecordingConfig rc;
  int bursts = 0;
  hfw::chain::RecordingReceiver rx(rc, [&](const hfw::chain::BurstReport&) { ++bursts; });
  std::vector<cdouble> noise(20 * 96000);
  hfw::NativeHost h;
  h.seed(5);
  for (auto& v : noise) v = cdouble(h.normal(), h.normal());
  rx.push(noise.data(), noise.size());
  rx.finish();
  EXPECT_EQ(bursts, 0);
}

// The recording receiver's soft demapper is the link's choice: on a 64-QAM
// burst at an Es/N0 where the decoder still leaves errors, the default is
// max-log bit for bit, the exact ratios decode it differently, and both decode
// most of it (a demapper lost on the way would give half the bits wrong).
TEST(SignalFiles, RecordingReceiverTakesTheDemapper) {
  hfw::chain::RecordingPlan plan;
  plan.link.waveform = 10;
  plan.link.modointer = "short";
  plan.link.EsNodB = 18;
  plan.gapMin = plan.gapMax = 0.05;
  std::vector<cdouble> rec;
  hfw::chain::makeRecording(
      plan, [&](const cdouble* x, std::size_t n) { rec.insert(rec.end(), x, x + n); }, [](const hfw::chain::PlannedBurst&) {});
  std::map<std::string, hfw::chain::BurstReport> got;
  for (const char* d : {"", "maxlog", "exact"}) {
    hfw::chain::RecordingConfig rc;
    rc.seed = plan.link.seed;
    if (*d) rc.demapper = d;
    hfw::chain::RecordingReceiver rx(rc, [&](const hfw::chain::BurstReport& b) { got[d] = b; });
    rx.push(rec.data(), rec.size());
    rx.finish();
    ASSERT_TRUE(got.count(d)) << d;
    EXPECT_EQ(got[d].waveform, 10);
    ASSERT_GT(got[d].bits, 0);
    EXPECT_LT(*got[d].ber, 0.05) << d;
  }
  EXPECT_EQ(got[""].decoded, got["maxlog"].decoded);
  EXPECT_GT(*got["maxlog"].bitErrors, 0);
  EXPECT_NE(got["maxlog"].decoded, got["exact"].decoded);
  // A name the link refuses is refused here with the link's message.
  hfw::chain::RecordingConfig bad;
  bad.demapper = "max-log";
  try {
    hfw::chain::receiveRecording("unused.wav", bad, {}, nullptr, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const hfw::chain::ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("field 'demapper': must be one of 'maxlog', 'exact'; got 'max-log'"),
              std::string::npos)
        << e.what();
  }
}
