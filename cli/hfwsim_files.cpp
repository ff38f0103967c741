// hfwsim tx / hfwsim rx: the modem on signal files.
#include "hfwsim_files.h"

#include "hfwsim_options.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "recording/burst_rx.h"
#include "recording/burst_tx.h"
#include "recording/recording_files.h"
#include "chain/link_config.h"
#include "runtime/run_error.h"
#include "signalio/signal_file.h"

namespace hfwsim {

using hfw::chain::cdouble;
namespace sio = hfw::signalio;

// This text and the option declarations in runTx, runConvert and runRx are separate, so an option
// added or renamed in one has to be changed here by hand.
const char* const kFilesUsage =
    "  hfwsim tx --out FILE [--bursts N] [--modes short/7,8/long/9] [--gap S|A:B] [--offset F|A:B]\n"
    "            [--rate HZ] [--centre HZ] [--sample-format int16|float] [--level DB] [--field value ...]\n"
    "  hfwsim rx FILE [--bits FILE] [--json FILE] [--seed S] [--centre HZ] [--threshold X]\n"
    "            [--M m] [--N_tlc n] [--N_fixa n] [--oversamplingFactor L] [--rolloffFactor a] [--pulseDelay D]\n"
    "            [--demapper maxlog|exact]\n"
    "  hfwsim convert IN OUT [--rate HZ] [--centre HZ] [--in-centre HZ] [--sample-format F] [--level DB]\n";

// All three commands pass this text to command(). The 51840 Hz limit follows from a real file's
// usable band of 0 to rate/2: centred on rate/4, a signal 25920 Hz wide reaches 12960 Hz to each
// side, so rate/4 must exceed 12960. At 96000 Hz the centre is 24000 and the signal fills 11040 to
// 36960, below 48000. The defaults quoted here are repeated in the option declarations and must
// change with them.
const char* const kFilesNotes =
    "tx writes bursts of the waveform (link fields as for link: --waveform 5..10, default 6;\n"
    "--EsNodB sets the noise over the whole recording, gaps included; --modes cycles\n"
    "[waveform/]interleaver mode/constraint length over the bursts; --gap seconds of noise before\n"
    "each burst and after the last, default 0.5; --offset carrier offset per burst in Hz, fixed\n"
    "or uniform in A:B). FILE ending .sigmf-meta (or\n"
    ".sigmf-data, .sigmf) is written as SigMF (complex cf32_le at L x 19200 Hz unless --rate);\n"
    "any other name (.wav, .flac, ...) as a real passband audio file at --rate (default 96000 Hz)\n"
    "centred on --centre (default rate/4), int16 (default) or float, at --level dB below full\n"
    "scale (default -20). A 19200-symbol/s signal is 25920 Hz wide: an audio file needs a rate\n"
    "above 51840 Hz. rx finds every burst, reads its WID, equalises and decodes it, and prints\n"
    "one line per burst; --seed S counts bit errors against the bits tx made from seed S (burst\n"
    "n carries seed S + n - 1). convert copies a signal from one file to another (a rate change,\n"
    "SigMF to audio or back); the signal passes at the input's rate (audio: 96000 Hz) unless --rate.\n";

namespace {

using Opt = Given;

// The options of a command as given (each once, in the order first given);
// an unknown one raises `unknown`'s message.
std::vector<Opt> options(CLI::App& app, int argc, char** argv, const std::function<void(const std::string&)>& unknown) {
  // Parsing has to come first: givenOptions reads back what the parse left in app.
  parse(app, argc, argv);
  return givenOptions(app, unknown);
}

// An unknown option of a command that takes no link field.
std::function<void(const std::string&)> unknownOption(const std::string& command) {
  // The command name is captured by copy because the returned function is called after this one
  // has returned, when a reference to the argument could be dangling.
  return [command](const std::string& name) {
    throw Usage("hfwsim " + command + ": unknown option '--" + name + "'");
  };
}

// The options of the signal files (tx's, and convert's for its output).
void fileOptions(CLI::App& app) {
  // Each name declared here needs a branch in the option loops of both runTx and runConvert. In
  // runConvert a name without one ends in the unknown option error, in runTx it is handed to
  // setConfigField as a link field.
  valueOption(app, "rate", "HZ", "the file's sample rate (audio: 96000 unless given)")->group("File");
  valueOption(app, "centre", "HZ", "SigMF: the recorded frequency; audio: the passband centre (rate/4 unless given)")
      ->group("File");
  valueOption(app, "sample-format", "NAME", "audio: int16 or float", "int16")->group("File");
  valueOption(app, "level", "DB", "audio: the signal's level, dB below full scale", "-20")->group("File");
}

// Reads the whole value as one finite number or throws Usage. strtod stops at the first character
// it cannot use, so "12x" leaves end on the x and is refused. An empty value needs its own test,
// because there end already points at the terminating zero and the result would pass as 0. "inf"
// and "nan" parse but fail isfinite.
double number(const Opt& o) {
  char* end = nullptr;
  const double v = std::strtod(o.value.c_str(), &end);
  if (o.value.empty() || *end != '\0' || !std::isfinite(v))
    throw Usage("hfwsim: option '--" + o.name + "': expected a number; got '" + o.value + "'");
  return v;
}

// "A" or "A:B".
std::pair<double, double> range(const Opt& o) {
  // A single value becomes a range of equal ends, so callers handle fixed and ranged options
  // alike: "0.5" gives {0.5, 0.5} and "-50:50" gives {-50, 50}.
  const std::size_t c = o.value.find(':');
  if (c == std::string::npos) {
    const double v = number(o);
    return {v, v};
  }
  // Each half goes through number() under the option's own name, so "5:" or ":5" fails there on
  // its empty half, and a second colon fails as trailing text of the second half.
  const double a = number({o.name, o.value.substr(0, c)});
  const double b = number({o.name, o.value.substr(c + 1)});
  if (b < a) throw Usage("hfwsim: option '--" + o.name + "': expected A:B with A <= B; got '" + o.value + "'");
  return {a, b};
}

// f must hold exactly one conversion for a double, since it goes to snprintf unchecked. NaN is
// handled first to give one fixed spelling, as printf may write it in other ways, also with a
// sign. Output beyond 63 characters would be cut.
std::string fmt(const char* f, double v) {
  if (std::isnan(v)) return "NaN";
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// Removes a file written under a temporary name unless the command got to
// the end (an error halfway leaves nothing).
struct PartGuard {
  // The temporary name itself. Empty means there is no file to look after, and the destructor then
  // does nothing.
  std::string path;
  // To be set only once the file has been renamed to its final name; until then leaving the scope,
  // by return or by exception, deletes it.
  bool kept = false;
  ~PartGuard() {
    if (!kept && !path.empty()) std::remove(path.c_str());
  }
};

// Linux gives ru_maxrss in kilobytes, hence the division by 1024. It is the peak of the whole
// process so far, not the current use.
double peakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

}  // namespace

int runTx(int argc, char** argv) {
  hfw::chain::RecordingPlan plan;
  sio::WriteOptions wo;
  std::string out;
  auto app = command("tx", "Bursts of the waveform written to a signal file.", kFilesNotes);
  valueOption(*app, "out", "FILE", "the file to write: .sigmf-meta (.sigmf-data, .sigmf) as SigMF, any other as audio")
      ->group("Bursts");
  valueOption(*app, "bursts", "N", "bursts to write", "1")->group("Bursts");
  valueOption(*app, "modes", "LIST", "[waveform/]interleaver mode/constraint length cycled over the bursts\n(short/7,8/long/9)")
      ->group("Bursts");
  valueOption(*app, "gap", "S|A:B", "seconds of noise before each burst and after the last", "0.5")->group("Bursts");
  valueOption(*app, "offset", "F|A:B", "carrier offset per burst in Hz, fixed or uniform in A:B", "0")->group("Bursts");
  fileOptions(*app);
  linkFieldOptions(*app, "Link fields (--EsNodB: the noise over the whole recording)",
                   [](const hfw::chain::ConfigField&) { return true; });
  // Names the parser does not know are tried as link fields on a throwaway configuration, so the
  // error text is the one setConfigField produces and plan.link stays untouched.
  const auto given = options(*app, argc, argv, [](const std::string& name) {
    hfw::chain::LinkConfig c;
    hfw::chain::setConfigField(c, name, "");  // the configuration's message for an unknown field
  });
  // Only options the user gave come through here, so one left out keeps the value plan or wo was
  // constructed with.
  for (const Opt& o : given) {
    if (o.name == "out") out = o.value;
    else if (o.name == "bursts") {
      const double v = number(o);
      // The bounds are tested before the cast, because converting a double that does not fit an
      // int is undefined. 2.5 fails since its floor is 2, and anything above 1000000 is refused.
      if (v < 1 || v != std::floor(v) || v > 1e6) throw Usage("hfwsim: option '--bursts': expected a whole number >= 1; got '" + o.value + "'");
      plan.bursts = static_cast<int>(v);
    } else if (o.name == "modes") {
      try {
        plan.modes = hfw::chain::parseModes(o.value);
      } catch (const std::invalid_argument& e) {
        throw Usage(std::string("hfwsim: option '--modes': ") + e.what());
      }
    } else if (o.name == "gap") {
      // range() has already ensured that the minimum is not above the maximum, so testing the
      // minimum for a negative value covers both ends. The offset needs no such test, as a carrier
      // may lie on either side.
      std::tie(plan.gapMin, plan.gapMax) = range(o);
      if (plan.gapMin < 0) throw Usage("hfwsim: option '--gap': expected seconds >= 0; got '" + o.value + "'");
    } else if (o.name == "offset") std::tie(plan.offsetMin, plan.offsetMax) = range(o);
    else if (o.name == "rate") wo.fileRate = number(o);
    else if (o.name == "centre") wo.centre = number(o);
    else if (o.name == "sample-format") wo.sampleFormat = o.value;
    else if (o.name == "level") wo.level = number(o);
    else hfw::chain::setConfigField(plan.link, o.name, o.value);
  }
  if (out.empty()) throw Usage("hfwsim tx: give the file to write with --out FILE");
  const hfw::chain::WrittenRecording w = hfw::chain::writeRecording(out, plan, wo);
  const auto& placed = w.bursts;
  // Burst starts are counted in baseband samples while the file may run at another rate. With a
  // baseband of 48000 Hz and a file at 96000 Hz the ratio is 2, so a burst starting at 1000 is
  // listed at file sample 2000. The time in seconds is the same in both and is taken from the
  // baseband count.
  const double ratio = w.rate / w.basebandRate;
  std::printf("wrote %s: %lld samples at %g Hz (%.2f s), %zu bursts\n", out.c_str(), static_cast<long long>(w.samples),
              w.rate, static_cast<double>(w.samples) / w.rate, placed.size());
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const auto& b = placed[i];
    std::printf("  burst %zu: start %lld (%.4f s), waveform %g, %s, K %g, nframe %g, seed %.0f, carrier offset %+.2f Hz\n",
                i + 1, static_cast<long long>(std::llround(static_cast<double>(b.start) * ratio)),
                static_cast<double>(b.start) / w.basebandRate, b.link.waveform, b.link.modointer.c_str(), b.link.codLength,
                b.link.nframe, b.link.seed, b.carrierHz);
  }
  return 0;
}

// Settles one common sample rate, opens the input, completes the output's options from what the
// input says about itself, and only then creates the output and copies block by block.
int runConvert(int argc, char** argv) {
  std::vector<std::string> pos;
  sio::WriteOptions wo;
  sio::ReadOptions ro;
  auto app = command("convert", "A signal copied from one file to another (a rate change, SigMF to audio or back).",
                     kFilesNotes);
  positionals(*app, "IN OUT", pos, "the file to read and the file to write");
  fileOptions(*app);
  valueOption(*app, "in-centre", "HZ", "audio input: its passband centre (what the file says, else its rate/4)")
      ->group("File");
  for (const Opt& o : options(*app, argc, argv, unknownOption("convert"))) {
    if (o.name == "rate") wo.fileRate = number(o);
    else if (o.name == "centre") wo.centre = number(o);
    else if (o.name == "in-centre") ro.centre = number(o);
    else if (o.name == "sample-format") wo.sampleFormat = o.value;
    else if (o.name == "level") wo.level = number(o);
    else throw Usage("hfwsim convert: unknown option '--" + o.name + "'");
  }
  // pos is filled during the parse inside options(), so the count can be checked only after the
  // loop above.
  if (pos.size() != 2) throw Usage("hfwsim convert: give the file to read and the file to write: hfwsim convert IN OUT");
  // The samples pass at the input's rate (a SigMF file's own, an audio file's
  // 96000 Hz baseband) unless the output's rate is given.
  double rate = wo.fileRate;
  // A rate of 0 stands for not given. A SigMF input then has its information read once ahead of
  // the real opening, because openSignal needs the baseband rate in its options.
  if (rate == 0) rate = sio::familyOf(pos[0]) == sio::Family::kSigmf ? sio::readSigmfInfo(pos[0]).sampleRate : 96000;
  // The copy loop passes samples one for one, so reader and writer must agree on the baseband
  // rate; with two different values the signal would change in length and frequency.
  ro.basebandRate = wo.basebandRate = rate;
  auto reader = sio::openSignal(pos[0], ro);
  if (sio::familyOf(pos[0]) == sio::Family::kSigmf) {
    wo.hfw = reader->info().hfw;
    // The count describes the input and need not hold for the output, whose rate can differ.
    wo.hfw.erase("sample_count");
    // A centre from the command line wins; the input's is taken only while wo.centre is still 0.
    if (wo.centre == 0) wo.centre = reader->info().centre;
  }
  // wo has to be complete here, including the fields taken from the reader, since the writer is
  // created from it.
  auto writer = sio::createSignal(pos[1], wo);
  std::vector<cdouble> buf(1 << 16);
  // A read of 0 samples ends the copy. The last block is usually shorter than the buffer, so n and
  // not the buffer's size is written. Memory for the copy stays at one block of 65536 samples
  // however long the signal is.
  for (std::size_t n; (n = reader->read(buf.data(), buf.size())) > 0;) writer->write(buf.data(), n);
  // Finishing comes before the summary, so that the sample count printed is that of the completed
  // file.
  writer->finish();
  std::printf("wrote %s: %lld samples at %g Hz\n", pos[1].c_str(), static_cast<long long>(writer->fileSamples()),
              writer->fileRate());
  return 0;
}

// The decoding is done by receiveRecording, which gets two callbacks: one prints the file's
// properties, the other reports a burst and writes its bits. The totals and the JSON report follow
// from the result it returns.
int runRx(int argc, char** argv) {
  std::vector<std::string> pos;
  hfw::chain::RecordingConfig rc;
  sio::ReadOptions ro;
  std::string bitsFile, jsonFile;
  auto app = command("rx", "Every burst of a recording found, its WID read, equalised and decoded.", kFilesNotes);
  positionals(*app, "FILE", pos, "the recording");
  valueOption(*app, "bits", "FILE", "the decoded bits, one line of 0/1 characters per burst");
  valueOption(*app, "json", "FILE", "the report as JSON");
  valueOption(*app, "seed", "S", "count bit errors against the bits tx made from seed S (burst n: S + n - 1)");
  valueOption(*app, "centre", "HZ", "audio: the passband centre (what the file says, else its rate/4)");
  valueOption(*app, "threshold", "X", "preamble search metric (0..1) a candidate needs", "0.3");
  linkFieldOptions(*app, "The waveform's shape and the demapper (link fields)", [](const hfw::chain::ConfigField& f) {
    // The names offered here and those handled in the option loop below must stay the same set:
    // one offered but not handled ends in the unknown option error. Comparing through string_view
    // compares the text, not the pointers.
    for (const char* n : {"M", "N_tlc", "N_fixa", "oversamplingFactor", "rolloffFactor", "pulseDelay", "demapper"})
      if (std::string_view(f.name) == n) return true;
    return false;
  });
  for (const Opt& o : options(*app, argc, argv, unknownOption("rx"))) {
    if (o.name == "bits") bitsFile = o.value;
    else if (o.name == "json") jsonFile = o.value;
    else if (o.name == "seed") rc.seed = number(o);
    else if (o.name == "centre") ro.centre = number(o);
    else if (o.name == "threshold") rc.threshold = number(o);
    else if (o.name == "demapper") {
      // setConfigField works on a whole LinkConfig, so a scratch one takes the value and only the
      // demapper is carried into rc.
      hfw::chain::LinkConfig c;
      hfw::chain::setConfigField(c, o.name, o.value);
      rc.demapper = c.demapper;
    } else if (o.name == "M" || o.name == "N_tlc" || o.name == "N_fixa" || o.name == "oversamplingFactor" ||
             o.name == "rolloffFactor" || o.name == "pulseDelay") {
      // The scratch configuration is filled only so that setConfigField can refuse the value with
      // its own message; the number stored in rc comes from number() below.
      hfw::chain::LinkConfig c;
      hfw::chain::setConfigField(c, o.name, o.value);
      // pulseDelay is the last arm and catches whatever the others do not match. A name added to
      // the condition above needs its own arm here, or its value would land in pulseDelay.
      double& dst = o.name == "M" ? rc.M : o.name == "N_tlc" ? rc.N_tlc : o.name == "N_fixa" ? rc.N_fixa
                    : o.name == "oversamplingFactor" ? rc.oversamplingFactor
                    : o.name == "rolloffFactor" ? rc.rolloffFactor : rc.pulseDelay;
      dst = number(o);
    } else throw Usage("hfwsim rx: unknown option '--" + o.name + "'");
  }
  if (pos.size() != 1) throw Usage("hfwsim rx: give one recording to decode: hfwsim rx FILE");
  // The clock starts after the options are parsed and is read right after receiveRecording, so
  // writing the JSON report is not counted.
  const auto t0 = std::chrono::steady_clock::now();
  std::ofstream bits;
  // The guard exists before the file is opened, so an exception thrown while decoding also removes
  // the partial file.
  PartGuard bitsPart{bitsFile.empty() ? "" : bitsFile + ".part"};
  if (!bitsFile.empty()) {
    bits.open(bitsFile + ".part", std::ios::binary | std::ios::trunc);
    // Checked before any decoding, so a path that cannot be written fails at once and not after a
    // long run.
    if (!bits) throw std::runtime_error("hfwsim: cannot write '" + bitsFile + "'");
  }
  const auto opened = [&](const sio::SignalInfo& info) {
    std::printf("%s: %s %s, %g Hz, centre %g Hz, %lld samples (%.2f s)\n", pos[0].c_str(), info.format.c_str(),
                info.sampleFormat.c_str(), info.sampleRate, info.centre, static_cast<long long>(info.samples),
                static_cast<double>(info.samples) / info.sampleRate);
  };
  const auto burst = [&](const hfw::chain::BurstReport& b, const hfw::chain::ReceivedRecording& r) {
    std::string berText;
    // bitErrors is read on the strength of ber alone, so a report that sets ber must set bitErrors
    // too.
    if (b.ber) berText = ", " + std::to_string(*b.bitErrors) + " errors, BER " + fmt("%.3g", *b.ber);
    // When the recording carries a list of its bursts, sentAs is the number of the matching entry,
    // counted from 1; 0 or less means that none matched.
    if (r.listed) berText += b.sentAs > 0 ? " (listed burst " + std::to_string(b.sentAs) + ")" : " (not in the file's list)";
    std::string clockText;
    // A clock error of exactly 0 is left out of the line.
    if (b.clockPpm != 0) clockText = ", clock " + fmt("%+.1f", b.clockPpm) + " ppm";
    std::printf("burst %d: start %lld (%.4f s), carrier offset %+.2f Hz%s, Es/N0 %s dB (SNR %s dB, MER %s dB), "
                "WID waveform %d %s K %d, %lld frames, %lld bits%s\n",
                b.index, static_cast<long long>(b.start), b.startSeconds, b.carrierHz, clockText.c_str(), fmt("%.1f", b.esnoDb).c_str(),
                fmt("%.1f", b.snrDb).c_str(), fmt("%.1f", b.merDb).c_str(), b.waveform, b.modointer.c_str(), b.codLength,
                static_cast<long long>(b.frames), static_cast<long long>(b.bits), berText.c_str());
    // Output to a pipe or file is buffered in blocks; flushing shows each burst as soon as it is
    // reported.
    std::fflush(stdout);
    if (bits) {
      // The line starts as all zeros with one character per decoded bit, and any nonzero value
      // becomes a 1: the values 1, 0, 1 give "101".
      std::string line(b.decoded.size(), '0');
      for (std::size_t i = 0; i < b.decoded.size(); ++i) line[i] = b.decoded[i] != 0 ? '1' : '0';
      bits << line << '\n';
    }
  };
  const hfw::chain::ReceivedRecording r = hfw::chain::receiveRecording(pos[0], rc, ro, opened, burst);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double signal = r.signalSeconds;
  const auto& t = r.times;
  std::printf("%d bursts, %lld data bits", r.bursts, static_cast<long long>(r.bits));
  // An error total is printed only if there was something to compare with, either a seed or the
  // file's own list.
  if (rc.seed || r.listed) std::printf(", %lld errors", static_cast<long long>(r.bitErrors));
  if (r.listed) std::printf(" (the file lists %zu bursts)", r.listedBursts);
  // The speed is signal time over elapsed time: 60 s of signal handled in 4 s prints as 15.0x.
  std::printf("; %.1f s of signal in %.2f s (%.1fx real time; filter %.2f, search %.2f, acquire %.2f, equalise %.2f, "
              "decode %.2f s); peak memory %.0f MB\n",
              signal, secs, signal / secs, t.filter, t.search, t.acquire, t.equalise, t.decode, peakMegabytes());
  if (bits) {
    bits.close();
    if (!bits || std::rename((bitsFile + ".part").c_str(), bitsFile.c_str()) != 0)
      throw std::runtime_error("hfwsim: cannot write '" + bitsFile + "'");
    bitsPart.kept = true;
  }
  if (!jsonFile.empty()) {
    const nlohmann::ordered_json doc = hfw::chain::recordingJson(pos[0], r, secs);
    {
      // The report is written under a temporary name and renamed when complete, so a reader of the
      // final name does not meet a half-written file and a failure leaves an earlier report in
      // place.
      std::ofstream j(jsonFile + ".part", std::ios::binary | std::ios::trunc);
      j << doc.dump(2) << "\n";
      // Closing flushes the last buffered text, so a full disk may show up only here; the stream
      // has to be tested after it and before the rename.
      j.close();
      if (!j || std::rename((jsonFile + ".part").c_str(), jsonFile.c_str()) != 0) {
        // No PartGuard covers this file, so the partial report is removed by hand before the
        // throw.
        std::remove((jsonFile + ".part").c_str());
        throw std::runtime_error("hfwsim: cannot write '" + jsonFile + "'");
      }
    }
  }
  return 0;
}

}  // namespace hfwsim
