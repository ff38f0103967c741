/*
 * Builds the table of named profiles on first use and looks names up in it. The entries come from
 * the constant list, from wattersonConditions() and from two single-path cases, in that order. The
 * span and pointers handed out refer to a static vector that is not changed after it is built, so
 * they stay valid between calls.
 */
#include "channel/hf_profiles.h"

#include <iterator>
#include <string>
#include <vector>

#include "channel/fading_sim.h"

namespace hfw {

namespace {

// Two equal paths share the power: each carries half of it.
constexpr double kHalf = -3.010299956639812;  // 10*log10(0.5)

// The first path has delay 0, so `delay` is the spacing between the two. Only the string pointers
// are stored; the text must outlive the profile.
constexpr HFProfile twoPaths(const char* name, const char* alias, const char* description, double delay,
                             double spread) {
  return HFProfile{name, alias, description, 2, {{0.0, kHalf, spread, 0.0}, {delay, kHalf, spread, 0.0}}};
}

constexpr HFProfile kItu[] = {
    twoPaths("itu-low-quiet", nullptr, "low latitude, quiet", 0.0005, 0.5),
    twoPaths("itu-low-moderate", nullptr, "low latitude, moderate", 0.002, 1.5),
    twoPaths("itu-low-disturbed", nullptr, "low latitude, disturbed", 0.006, 10.0),
    twoPaths("itu-mid-quiet", "good", "mid latitude, quiet", 0.0005, 0.1),
    twoPaths("itu-mid-moderate", "moderate", "mid latitude, moderate", 0.001, 0.5),
    twoPaths("itu-mid-disturbed", "poor", "mid latitude, disturbed", 0.002, 1.0),
    twoPaths("itu-mid-nvis", nullptr, "mid latitude, disturbed, near-vertical incidence", 0.007, 1.0),
    twoPaths("itu-high-quiet", nullptr, "high latitude, quiet", 0.001, 0.5),
    twoPaths("itu-high-moderate", nullptr, "high latitude, moderate", 0.003, 10.0),
    twoPaths("itu-high-disturbed", nullptr, "high latitude, disturbed", 0.007, 30.0),
};

// The ITU conditions, hfwFadingSim's conditions (their delays and spreads
// taken from the block itself), a flat fader and a noise-only channel.
const std::vector<HFProfile>& profiles() {
  // Owns the text that the profiles point to through c_str(). It must be complete before `all` is
  // built, since growing the vector could move the strings.
  static const std::vector<std::string> described = [] {
    std::vector<std::string> d;
    for (const WattersonCondition& c : wattersonConditions())
      d.push_back(std::string("the '") + c.model + "' condition of hfwFadingSim");
    return d;
  }();
  static const std::vector<HFProfile> all = [] {
    std::vector<HFProfile> v(std::begin(kItu), std::end(kItu));
    const auto conditions = wattersonConditions();
    for (std::size_t i = 0; i < conditions.size(); ++i)
      v.push_back(twoPaths(conditions[i].model, nullptr, described[i].c_str(), conditions[i].delay,
                           conditions[i].doppler));
    v.push_back(HFProfile{"flat", nullptr, "one Rayleigh-fading path", 1, {{0.0, 0.0, 1.0, 0.0}, {}}});
    // Spread 0 and 0 dB give a constant gain of 1. With numPaths 1 the second, zeroed path is just
    // filler.
    v.push_back(HFProfile{"awgn", nullptr, "one fixed path: noise only", 1, {{0.0, 0.0, 0.0, 0.0}, {}}});
    return v;
  }();
  return all;
}

}  // namespace

std::span<const HFProfile> hfProfiles() { return profiles(); }

// The first match wins, so a later profile reusing a name or alias would be hidden; "good" finds
// itu-mid-quiet.
const HFProfile* findHFProfile(std::string_view name) {
  for (const HFProfile& p : profiles())
    if (name == p.name || (p.alias != nullptr && name == p.alias)) return &p;
  return nullptr;
}

}  // namespace hfw
