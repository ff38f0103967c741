#include "chain/link_config.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace hfw::chain {

namespace {

// printf-style %g with the interpreter's spelling of the non-finite values.
std::string fmtG(double v, int precision = -1) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  char buf[64];
  if (precision < 0)
    std::snprintf(buf, sizeof buf, "%g", v);
  else
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
  return buf;
}

[[noreturn]] void bad(const std::string& field, const std::string& what) {
  const std::string prefix =
      field.empty() ? std::string("hfw: bad configuration: ") : "hfw: bad configuration, field '" + field + "': ";
  throw ConfigError(field, prefix + what);
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string joinQuoted(const std::vector<std::string>& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) s += (i ? "', '" : "") + names[i];
  return "'" + s + "'";
}

void checkName(const std::string& value, const char* field, const std::vector<std::string>& allowed) {
  if (std::find(allowed.begin(), allowed.end(), value) == allowed.end())
    bad(field, "must be one of " + joinQuoted(allowed) + "; got " + quoted(value));
}

// hfwFadingSim's conditions with their English names, in the order of the
// channel list. The English names say which channel they run: the plain
// 'good', 'moderate' and 'poor' are hfwHFChannel's mid-latitude profiles.
constexpr const char* kConditions[4][2] = {{"bom", "watterson-good"},
                                           {"moderado", "watterson-moderate"},
                                           {"ruim", "watterson-poor"},
                                           {"muito_ruim", "watterson-very-poor"}};

void checkChannel(const std::string& value) {
  static const std::vector<std::string> channels = {"bom", "moderado", "ruim", "muito_ruim", "awgn", "none"};
  if (std::find(channels.begin(), channels.end(), value) != channels.end()) return;
  if (hfProfileOf(value) != nullptr) return;
  std::string list;
  for (const auto& c : kConditions) {
    list += '\'';
    list += c[0];
    list += "' (";
    list += c[1];
    list += "), ";
  }
  list += "'awgn', 'none' or a profile of hfwHFChannel at the waveform's rate (";
  // Every name that reaches the block, in its own order (a profile's short
  // name, where it has one, right after it).
  for (const HFProfile& p : hfProfiles())
    for (const char* name : {p.name, p.alias})
      if (name != nullptr && hfProfileOf(name) != nullptr) {
        list += '\'';
        list += name;
        list += "', ";
      }
  list += "or 'hf:<profile>' for any of its profiles)";
  bad("channel", "must be one of " + list + "; got " + quoted(value));
}

void wholeIn(double value, const char* field, double lo, double hi) {
  if (!(value == std::floor(value) && value >= lo && value <= hi)) {
    if (std::isinf(hi)) bad(field, "must be a whole number >= " + fmtG(lo) + "; got " + valueText(value));
    bad(field, "must be a whole number from " + valueText(lo) + " to " + valueText(hi) + "; got " + valueText(value));
  }
}

void oneOf(double value, const char* field, double a, double b) {
  if (!(value == a || value == b)) bad(field, "must be " + fmtG(a) + " or " + fmtG(b) + "; got " + valueText(value));
}

bool parseNumber(std::string_view text, double& out) {
  const std::string s(text);
  if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

}  // namespace

std::string valueText(double v) { return fmtG(v, 10); }

const std::vector<std::string>& configFieldNames() {
  static const std::vector<std::string> names = {
      "modointer",     "M",          "N_tlc",   "N_fixa", "codLength",   "nframe",  "seed", "rolloffFactor",
      "pulseDelay", "oversamplingFactor", "channel", "EsNodB", "channelSeed", "receiver",
      "turbo"};
  return names;
}

void setConfigField(LinkConfig& cfg, std::string_view name, std::string_view value) {
  const auto& names = configFieldNames();
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    auto lower = [](std::string_view s) {
      std::string t(s);
      for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return t;
    };
    for (const auto& n : names)
      if (lower(n) == lower(name))
        bad(std::string(name), "unknown field (field names are case-sensitive: did you mean '" + n + "'?)");
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) list += (i ? ", " : "") + names[i];
    bad(std::string(name), "unknown field; the fields are: " + list);
  }
  if (name == "modointer") {
    cfg.modointer = value;
    return;
  }
  if (name == "channel") {
    cfg.channel = value;
    return;
  }
  if (name == "receiver") {
    cfg.receiver = value;
    return;
  }
  double v = 0;
  if (!parseNumber(value, v)) bad(std::string(name), "must be a real numeric scalar; got " + quoted(std::string(value)));
  if (name == "M") cfg.M = v;
  else if (name == "N_tlc") cfg.N_tlc = v;
  else if (name == "N_fixa") cfg.N_fixa = v;
  else if (name == "codLength") cfg.codLength = v;
  else if (name == "nframe") cfg.nframe = v;
  else if (name == "seed") cfg.seed = v;
  else if (name == "rolloffFactor") cfg.rolloffFactor = v;
  else if (name == "pulseDelay") cfg.pulseDelay = v;
  else if (name == "oversamplingFactor") cfg.oversamplingFactor = v;
  else if (name == "EsNodB") cfg.EsNodB = v;
  else if (name == "channelSeed") cfg.channelSeed = v;
  else if (name == "turbo") cfg.turbo = v;
}

std::string conditionName(std::string_view channel) {
  for (const auto& c : kConditions)
    if (channel == c[1]) return c[0];
  return std::string(channel);
}

std::optional<double> pathDelay(std::string_view channel) {
  if (channel == "bom") return 0.0005;
  if (channel == "moderado") return 0.001;
  if (channel == "ruim") return 0.002;
  if (channel == "muito_ruim") return 0.005;
  return std::nullopt;
}

const HFProfile* hfProfileOf(std::string_view channel) {
  if (channel.substr(0, 3) == "hf:") return findHFProfile(channel.substr(3));
  for (const auto& c : kConditions)
    if (channel == c[0] || channel == c[1]) return nullptr;
  if (channel == "awgn" || channel == "none") return nullptr;
  return findHFProfile(channel);
}

bool channelFades(std::string_view channel) {
  if (pathDelay(channel)) return true;
  const HFProfile* p = hfProfileOf(channel);
  if (p == nullptr) return false;
  for (int i = 0; i < p->numPaths; ++i)
    if (p->paths[i].spread > 0) return true;
  return false;
}

LinkConfig checkConfig(LinkConfig cfg) {
  static const std::vector<std::string> modes = {"ultrashort", "short", "medium", "long"};
  constexpr double kSeedMax = 4294967295.0;

  checkName(cfg.modointer, "modointer", modes);
  wholeIn(cfg.M, "M", 1, 32);
  wholeIn(cfg.N_tlc, "N_tlc", 0, 255);
  oneOf(cfg.N_fixa, "N_fixa", 1, 9);
  if (cfg.N_fixa == 1 && cfg.M != 1)
    bad("N_fixa", "N_fixa = 1 allows only one superframe: M must be 1 (got M = " + fmtG(cfg.M) + ")");
  oneOf(cfg.codLength, "codLength", 7, 9);
  wholeIn(cfg.nframe, "nframe", 1, INFINITY);
  wholeIn(cfg.seed, "seed", 0, kSeedMax);

  if (!(cfg.rolloffFactor > 0 && cfg.rolloffFactor <= 1))
    bad("rolloffFactor", "must lie in (0, 1]; got " + fmtG(cfg.rolloffFactor));
  wholeIn(cfg.oversamplingFactor, "oversamplingFactor", 1, INFINITY);
  const double L = cfg.oversamplingFactor;
  const double D = cfg.pulseDelay;
  if (!(std::isfinite(D) && D >= 0)) bad("pulseDelay", "must be a finite number >= 0; got " + fmtG(D));
  if (2 * L * D != std::floor(2 * L * D))
    bad("pulseDelay", "2*oversamplingFactor*pulseDelay must be whole (it sets the filter length); got 2*" + fmtG(L) +
                          "*" + fmtG(D) + " = " + fmtG(2 * L * D));
  if (2 * L * D + 1 > 512 * L)
    bad("pulseDelay", "the frame starts at sample 2*oversamplingFactor*pulseDelay + 1 = " + fmtG(2 * L * D + 1) +
                          ", outside the frame search window of 512*oversamplingFactor = " + fmtG(512 * L) +
                          " samples");

  // The largest array of a link is the fading channel's pair of tap
  // processes, two numbers per transmit sample; the transmit signal has at
  // most the longest preamble (M = 32, N_tlc = 255), nframe interleaver blocks
  // of data blocks with their probes (2448 symbols each), a closing probe and
  // the filter's tails.
  const double blocks = cfg.modointer == "ultrashort" ? 1 : cfg.modointer == "short" ? 4
                        : cfg.modointer == "medium"   ? 16 : 64;
  const double maxSamples = std::floor(2147483647.0 / 2);
  const double maxFrames = std::floor((maxSamples / L - 2 * D - 212736 - 272) / (blocks * 2448));
  if (cfg.nframe > maxFrames)
    bad("nframe", "must be a whole number from 1 to " + valueText(maxFrames) + " with modointer '" + cfg.modointer +
                      "', oversamplingFactor " + fmtG(L) + " and pulseDelay " + fmtG(D) +
                      " (a longer link would hold more than 2147483647 elements in one array); got " +
                      valueText(cfg.nframe));

  cfg.channel = conditionName(cfg.channel);
  checkChannel(cfg.channel);
  if (const auto tau = pathDelay(cfg.channel)) {
    // The channel block's own arithmetic, so that a configuration passes here
    // exactly when the block accepts it.
    const double v = (*tau * 2400) * L;
    if (v - std::floor(v) != 0)
      bad("oversamplingFactor", "channel '" + cfg.channel + "' delays its second path by " + fmtG(*tau) +
                                    " s, which must be a whole number of samples at 2400*oversamplingFactor "
                                    "samples/s: oversamplingFactor must be a multiple of 5; got " + fmtG(L));
  }
  if (std::isnan(cfg.EsNodB) || cfg.EsNodB == -INFINITY)
    bad("EsNodB", "must be a number or Inf (no noise); got " + fmtG(cfg.EsNodB));
  if (!cfg.channelSeed) cfg.channelSeed = std::fmod(cfg.seed + 1, 4294967296.0);
  wholeIn(*cfg.channelSeed, "channelSeed", 0, kSeedMax);
  if (cfg.receiver != "specified" && cfg.receiver != "coherent" && cfg.receiver != "genie")
    bad("receiver", "must be one of 'specified', 'coherent', 'genie'; got " + quoted(cfg.receiver));
  wholeIn(cfg.turbo, "turbo", 0, 10);
  if (cfg.turbo > 0 && cfg.receiver == "specified")
    bad("turbo", "must be 0 with receiver 'specified' (decoder feedback needs an equalising receiver); got " +
                     fmtG(cfg.turbo));
  return cfg;
}

}  // namespace hfw::chain
