// The named conditions of the physical HF channel: the standard test channels
// for HF modems, the four conditions of the two-path Watterson block, a flat
// fader and a noise-only channel.
#pragma once

#include <span>
#include <string_view>

namespace hfw {

// One propagation path: delay (s), mean power (dB), two-sigma Doppler spread
// (Hz; 0 for a fixed path) and Doppler shift (Hz): a row of varHF.paths.
struct HFPath {
  double delay;
  double powerdB;
  double spread;
  double shift;
};

struct HFProfile {
  const char* name;
  const char* alias;  // a second accepted name, or nullptr
  const char* description;
  int numPaths;
  HFPath paths[2];
};

// Every named profile, in the order the help lists them.
std::span<const HFProfile> hfProfiles();

// The profile called `name` (its name or its alias, exact and case-sensitive),
// or nullptr.
const HFProfile* findHFProfile(std::string_view name);

}  // namespace hfw
