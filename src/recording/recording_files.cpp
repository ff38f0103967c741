/*
 * Turns a recording plan into a signal file and a signal file back into burst reports. Writing
 * checks the link, derives baseband rate and bandwidth from it, then streams generated samples and
 * burst annotations into one writer. Receiving derives the same two values from the receiver's
 * shape settings, so both ends must agree on oversampling and roll-off, and feeds the samples read
 * to a RecordingReceiver whose callback builds totals and report. The JSON functions then lay
 * those results out.
 */
#include "recording/recording_files.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "chain/link_config.h"

namespace hfw::chain {

namespace sio = hfw::signalio;

namespace {

// strtod stops at the first character it can't use, so requiring the end of the string refuses
// "7x". It does accept "inf" and "nan", hence the isfinite test.
double modeNumber(const std::string& s) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end != '\0' || !std::isfinite(v)) throw std::invalid_argument("expected a number; got '" + s + "'");
  return v;
}

}  // namespace

// Empty text gives an empty list and one trailing comma is tolerated, because getline yields no
// item for either. An empty item between commas has no slash and throws.
std::vector<RecordingPlan::Mode> parseModes(const std::string& text) {
  std::vector<RecordingPlan::Mode> modes;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) {
    // mode/K or waveform/mode/K
    const std::size_t slash = item.rfind('/');
    // The last slash splits off K, so a name must stand before it: "/7" is refused here, while
    // "short/" passes and fails in modeNumber on the empty number.
    if (slash == std::string::npos || slash == 0)
      throw std::invalid_argument("expected items mode/K or waveform/mode/K such as short/7 or 8/long/9; got '" + item +
                                  "'");
    RecordingPlan::Mode m;
    m.codLength = modeNumber(item.substr(slash + 1));
    m.modointer = item.substr(0, slash);
    const std::size_t first = m.modointer.find('/');
    // A slash still left means a waveform came first: "8/long/9" has given codLength 9 and
    // "8/long", which now splits into waveform 8 and "long".
    if (first != std::string::npos) {
      m.waveform = modeNumber(m.modointer.substr(0, first));  // checked as the link's field
      m.modointer = m.modointer.substr(first + 1);
    }
    modes.push_back(m);
  }
  return modes;
}

WrittenRecording writeRecording(const std::string& path, RecordingPlan plan, sio::WriteOptions wo) {
  const LinkConfig link = checkConfig(plan.link);
  plan.link = link;
  // An oversampling factor of 4 gives 76800 samples per second. All of wo has to be settled before
  // createSignal receives it.
  wo.basebandRate = 19200.0 * link.oversamplingFactor;
  wo.bandwidth = sio::occupiedBandwidth(19200, link.rolloffFactor);
  // configJson returns text; parsing it stores a nested object instead of one quoted string.
  wo.hfw["config"] = nlohmann::json::parse(configJson(link));
  wo.hfw["bursts"] = plan.bursts;
  wo.hfw["baseband_rate"] = wo.basebandRate;
  // For audio the noise moves from the generator to the writer: plan.noise goes off so that it
  // isn't added twice, and the writer gets the link's variance and seed. channelSeed is
  // dereferenced untested, so the checked link must carry one.
  if (sio::familyOf(path) == sio::Family::kAudio) {
    plan.noise = false;
    wo.noiseVariance = noiseVariance(link);
    wo.noiseSeed = *link.channelSeed;
  }
  auto writer = sio::createSignal(path, wo);
  WrittenRecording w;
  w.basebandRate = wo.basebandRate;
  makeRecording(
      plan, [&](const cdouble* x, std::size_t n) { writer->write(x, n); },
      [&](const PlannedBurst& b) {
        // Stored before the label is built, so that size() numbers the bursts from 1.
        w.bursts.push_back(b);
        sio::Annotation a;
        a.start = b.start;
        a.count = b.samples;
        a.label = "burst " + std::to_string(w.bursts.size());
        a.hfw["waveform"] = b.link.waveform;
        a.hfw["modointer"] = b.link.modointer;
        a.hfw["codLength"] = b.link.codLength;
        a.hfw["nframe"] = b.link.nframe;
        a.hfw["seed"] = b.link.seed;
        a.hfw["channelSeed"] = *b.link.channelSeed;
        a.hfw["carrier_offset_hz"] = b.carrierHz;
        writer->annotate(a);
      });
  writer->finish();
  w.samples = writer->fileSamples();
  w.rate = writer->fileRate();
  return w;
}

ReceivedRecording receiveRecording(const std::string& path, RecordingConfig rc, sio::ReadOptions ro,
                                   const std::function<void(const sio::SignalInfo&)>& opened,
                                   const std::function<void(const BurstReport&, const ReceivedRecording&)>& burst) {
  {
    // Only the shape settings are copied; the other fields keep their defaults, and the call
    // matters just for the ConfigError it may throw.
    LinkConfig c;  // the shape settings obey the link's rules
    c.M = rc.M;
    c.N_tlc = rc.N_tlc;
    c.N_fixa = rc.N_fixa;
    c.oversamplingFactor = rc.oversamplingFactor;
    c.rolloffFactor = rc.rolloffFactor;
    c.pulseDelay = rc.pulseDelay;
    c.demapper = rc.demapper;
    checkConfig(c);
  }
  ro.basebandRate = 19200.0 * rc.oversamplingFactor;
  ro.bandwidth = sio::occupiedBandwidth(19200, rc.rolloffFactor);
  auto reader = sio::openSignal(path, ro);
  ReceivedRecording r;
  r.info = reader->info();
  // A seed given by the caller switches off the file's own list, and listed then stays false.
  if (!rc.seed) {
    for (const sio::Annotation& a : r.info.annotations)
      if (a.hfw.contains("seed") && a.hfw["seed"].is_number()) {
        // Annotation starts count samples at the file's rate, the receiver's at baseband: start
        // 48000 in a 48000 Hz file becomes 76800 at a baseband rate of 76800.
        rc.known.push_back({static_cast<int64_t>(std::llround(static_cast<double>(a.start) * ro.basebandRate / r.info.sampleRate)),
                            a.hfw["seed"].get<double>()});
        r.listed = true;
      }
  }
  // Counts entries the caller had already put in rc.known as well. The list must be complete
  // before the receiver is constructed from rc.
  r.listedBursts = rc.known.size();
  if (opened) opened(r.info);
  RecordingReceiver rx(rc, [&](const BurstReport& b) {
    // Totals and report are updated before the callback, so it sees this burst included; r.bursts,
    // r.times and r.signalSeconds are set only after rx.finish(). A burst without an error count
    // still adds its bits.
    r.bits += b.bits;
    if (b.bitErrors) r.bitErrors += *b.bitErrors;
    r.report.push_back(burstJson(b));
    if (burst) burst(b, r);
  });
  std::vector<cdouble> buf(1 << 16);
  for (std::size_t n; (n = reader->read(buf.data(), buf.size())) > 0;) rx.push(buf.data(), n);
  rx.finish();
  r.bursts = rx.bursts();
  r.times = rx.times();
  r.signalSeconds = static_cast<double>(rx.samplesSeen()) / rx.sampleRate();
  return r;
}

nlohmann::ordered_json burstJson(const BurstReport& b) {
  using J = nlohmann::ordered_json;
  J j;
  j["burst"] = b.index;
  j["start"] = b.start;
  j["startSeconds"] = b.startSeconds;
  j["carrierHz"] = b.carrierHz;
  j["clockPpm"] = b.clockPpm;
  // JSON has no infinity or NaN, so a ratio that isn't finite becomes null. Unset optionals below
  // do too, which keeps the set of keys the same for every burst.
  j["EsNodB"] = std::isfinite(b.esnoDb) ? J(b.esnoDb) : J();
  j["SNRdB"] = std::isfinite(b.snrDb) ? J(b.snrDb) : J();
  j["merdB"] = b.merDb;
  j["waveform"] = b.waveform;
  j["modointer"] = b.modointer;
  j["codLength"] = b.codLength;
  j["frames"] = b.frames;
  j["blocks"] = b.blocks;
  j["bits"] = b.bits;
  j["bitErrors"] = b.bitErrors ? J(*b.bitErrors) : J();
  j["ber"] = b.ber ? J(*b.ber) : J();
  j["listedAs"] = b.sentAs > 0 ? J(b.sentAs) : J();
  return j;
}

nlohmann::ordered_json recordingJson(const std::string& file, const ReceivedRecording& r, double total) {
  nlohmann::ordered_json doc;
  doc["file"] = file;
  doc["format"] = r.info.format;
  doc["sampleFormat"] = r.info.sampleFormat;
  doc["sampleRate"] = r.info.sampleRate;
  doc["centre"] = r.info.centre;
  doc["samples"] = r.info.samples;
  doc["bursts"] = r.report;
  const auto& t = r.times;
  // A list of pairs that each start with a string becomes a JSON object, here one key per stage.
  doc["seconds"] = {{"total", total},        {"signal", r.signalSeconds}, {"filter", t.filter}, {"search", t.search},
                    {"acquire", t.acquire}, {"equalise", t.equalise},    {"decode", t.decode}};
  return doc;
}

}  // namespace hfw::chain
