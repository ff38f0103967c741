// Recordings on signal files, for every host (hfwsim tx/rx, Python's
// write_signal/receive): the bursts of a plan written to a file, and every
// burst of a file received, with the report both give.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "recording/burst_rx.h"
#include "recording/burst_tx.h"
#include "signalio/signal_file.h"

namespace hfw::chain {

// "[waveform/]mode/K,..." (short/7,8/long/9) as a plan's modes;
// std::invalid_argument names the item at fault.
std::vector<RecordingPlan::Mode> parseModes(const std::string& text);

struct WrittenRecording {
  int64_t samples = 0;  // in the file, at its rate
  double rate = 0;      // the file's
  double basebandRate = 0;
  std::vector<PlannedBurst> bursts;
};

// Checks plan.link (ConfigError) and writes the plan's bursts to `path`. Of
// `wo` the file's own settings (fileRate, centre, sampleFormat, level) are
// taken as given; the rest follow the link: a SigMF file records the
// configuration and lists each burst with its seed, an audio file draws its
// noise over its whole band. Nothing is left of a failed write.
WrittenRecording writeRecording(const std::string& path, RecordingPlan plan, signalio::WriteOptions wo);

struct ReceivedRecording {
  signalio::SignalInfo info;
  bool listed = false;        // scored against the bursts the file lists (no seed given)
  std::size_t listedBursts = 0;
  int bursts = 0;
  int64_t bits = 0, bitErrors = 0;
  double signalSeconds = 0;
  RecordingTimes times;
  nlohmann::ordered_json report = nlohmann::ordered_json::array();  // one burstJson a burst
};

// Receives every burst of the file at `path`: rc's shape settings and demapper are
// checked by the link's rules (ConfigError), ro.centre is taken as given.
// A file that lists its bursts with their seeds is scored against them
// unless rc.seed is given. `opened` is called once the file's facts are
// known, `burst` as each burst is received.
ReceivedRecording receiveRecording(const std::string& path, RecordingConfig rc, signalio::ReadOptions ro,
                                   const std::function<void(const signalio::SignalInfo&)>& opened,
                                   const std::function<void(const BurstReport&, const ReceivedRecording&)>& burst);

// One burst of the report (its data bits apart), as hfwsim rx --json writes it.
nlohmann::ordered_json burstJson(const BurstReport& b);
// The whole report: the file's facts, the bursts, the time per stage
// (`total`: the whole call, seconds).
nlohmann::ordered_json recordingJson(const std::string& file, const ReceivedRecording& r, double total);

}  // namespace hfw::chain
