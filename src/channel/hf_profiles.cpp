#include "channel/hf_profiles.h"

#include <iterator>

namespace hfw {

namespace {

// Two equal paths share the power: each carries half of it.
constexpr double kHalf = -3.010299956639812;  // 10*log10(0.5)

constexpr HFProfile twoPaths(const char* name, const char* alias, const char* description, double delay,
                             double spread) {
  return HFProfile{name, alias, description, 2, {{0.0, kHalf, spread, 0.0}, {delay, kHalf, spread, 0.0}}};
}

constexpr HFProfile kProfiles[] = {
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
    twoPaths("bom", nullptr, "the 'bom' condition of hfwFadingSim", 0.0005, 0.1),
    twoPaths("moderado", nullptr, "the 'moderado' condition of hfwFadingSim", 0.001, 0.5),
    twoPaths("ruim", nullptr, "the 'ruim' condition of hfwFadingSim", 0.002, 1.0),
    twoPaths("muito_ruim", nullptr, "the 'muito_ruim' condition of hfwFadingSim", 0.005, 5.0),
    HFProfile{"flat", nullptr, "one Rayleigh-fading path", 1, {{0.0, 0.0, 1.0, 0.0}, {}}},
    HFProfile{"awgn", nullptr, "one fixed path: noise only", 1, {{0.0, 0.0, 0.0, 0.0}, {}}},
};

}  // namespace

std::span<const HFProfile> hfProfiles() { return std::span<const HFProfile>(kProfiles); }

const HFProfile* findHFProfile(std::string_view name) {
  for (const HFProfile& p : kProfiles)
    if (name == p.name || (p.alias != nullptr && name == p.alias)) return &p;
  return nullptr;
}

}  // namespace hfw
