/*
 * Describes a link's configuration by two tables, one of fields and one of rules, and does the
 * parsing, checking and error texts from them. setConfigField stores one named value after
 * checking only its name and form; checkConfig then applies the rules in table order, completing
 * the channel name and channelSeed on the way, and the first broken rule throws ConfigError. Each
 * rule carries a message template, built with the table and filled by formatMessage when the rule
 * fails. The functions at the end read a channel's name and draw the link's impairments, and
 * expect a configuration that has passed checkConfig.
 */
#include "chain/link_config.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <type_traits>

#include "channel/fading_sim.h"

namespace hfw::chain {

namespace {

using L = LinkConfig;

// printf-style %g with the interpreter's spelling of the non-finite values.
std::string fmtG(double v, int precision = -1) {
  // The C library would print nan and inf here, so these values are spelled out before snprintf
  // sees them.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  char buf[64];
  if (precision < 0)
    std::snprintf(buf, sizeof buf, "%g", v);
  else
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
  return buf;
}

// Fixed text inside a template: '%' stands for itself.
std::string literal(std::string_view s) {
  // formatMessage throws on a percent sign that starts no conversion, so one inside a name is
  // doubled: a%b is stored as a%%b and comes out as a%b again.
  std::string o;
  for (char c : s) {
    if (c == '%') o += '%';
    o += c;
  }
  return o;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The inner separators close one quote and open the next, and the outer pair is added at the end:
// maxlog and exact give 'maxlog', 'exact'. An empty list gives an empty pair of quotes.
std::string joinQuoted(const std::vector<std::string>& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) s += (i ? "', '" : "") + names[i];
  return "'" + s + "'";
}

// The way out for refused values and unknown names. An empty field selects the general prefix. The
// text in what is appended as it is and not formatted again, so a percent sign typed by the user
// does no harm.
[[noreturn]] void bad(const std::string& field, const std::string& what) {
  const std::string prefix = field.empty() ? std::string(kPrefix) : formatMessage(kFieldPrefix, {field});
  throw ConfigError(field, prefix + what);
}

// The order here is the order in which configFields and configFieldNames list the fields. The type
// of the member pointer decides how a value is read: text is stored as given, double and optional
// double go through parseNumber. A new field can be set by name only once it has an entry here.
constexpr ConfigField kFields[] = {
    {"modointer", &L::modointer, "interleaver mode: ultrashort, short, medium, long"},
    {"M", &L::M, "superframe repetitions in the preamble, 1..32"},
    {"N_tlc", &L::N_tlc, "TLC blocks at the head of the preamble, 0..255"},
    {"N_fixa", &L::N_fixa, "fixed-section length, 1 or 9 (1 needs M = 1)"},
    {"codLength", &L::codLength, "constraint length of the code, 7 or 9"},
    {"waveform", &L::waveform,
     "5 BPSK, 6 QPSK, 7 8-PSK, 8 16-QAM, 9 32-QAM, 10 64-QAM\n"
     "(12.8 to 76.8 kbit/s; rate-3/4 code, same frame)"},
    {"nframe", &L::nframe, "interleaver blocks of data per link, whole >= 1"},
    {"seed", &L::seed, "seed of the data bits (link); base seed (sweep)", "--seed"},
    {"rolloffFactor", &L::rolloffFactor, "roll-off of the root-raised-cosine pulse, (0, 1]"},
    {"pulseDelay", &L::pulseDelay, "pulse half-length in symbols, >= 0"},
    {"oversamplingFactor", &L::oversamplingFactor, "samples per symbol, whole >= 1"},
    {"channel", &L::channel,
     "bom, moderado, ruim, muito_ruim (or watterson-good,\n"
     "watterson-moderate, watterson-poor, watterson-very-poor:\n"
     "hfwFadingSim at 2400 symbols/s), awgn, none, or\n"
     "hfwHFChannel at the waveform's rate: itu-low-quiet,\n"
     "itu-low-moderate, itu-low-disturbed, itu-mid-quiet (good),\n"
     "itu-mid-moderate (moderate), itu-mid-disturbed (poor),\n"
     "itu-mid-nvis, itu-high-quiet, itu-high-moderate,\n"
     "itu-high-disturbed, flat, or hf:<profile> for any of its\n"
     "profiles (hf:ruim, hf:awgn) (link only)",
     "--channels"},
    {"EsNodB", &L::EsNodB, "Es/N0 in dB, Inf for no noise (link only)", "--esno"},
    {"channelSeed", &L::channelSeed, "seed of fading and noise, default seed+1 (link only)",
     "--seed (the base seed)"},
    {"receiver", &L::receiver,
     "coherent (equaliser estimating the channel, soft demapper),\n"
     "genie (equaliser handed the true channel) or hard (symbol\n"
     "timing, fixed-phase hard decisions, no equaliser: BER near\n"
     "0.5 through fading); BER from the LLR signs"},
    {"turbo", &L::turbo,
     "rounds of decoder feedback into the equaliser (0-10; coherent\n"
     "or genie): the iterative receiver"},
    {"demapper", &L::demapper,
     "soft demapper of coherent and genie: maxlog (nearest point\n"
     "of each bit value) or exact (sum over all points); they\n"
     "differ on the QAM waveforms 8 to 10 only"},
    {"frequencyOffset", &L::frequencyOffset, "carrier offset, Hz (the channel's time base), |x| <= 1000"},
    {"frequencyOffsetRange", &L::frequencyOffsetRange, "plus a draw per link uniform in +-range, Hz"},
    {"frequencyDrift", &L::frequencyDrift, "linear drift of the carrier offset, Hz/s, |x| <= 100"},
    {"frequencyDriftRange", &L::frequencyDriftRange, "plus a draw per link uniform in +-range, Hz/s"},
    {"clockOffset", &L::clockOffset, "sample clock error, ppm (signal resampled), |x| <= 1000"},
    {"clockOffsetRange", &L::clockOffsetRange, "plus a draw per link uniform in +-range, ppm"},
    {"startDelay", &L::startDelay, "seconds of noise before the burst, 0..60"},
    {"startDelayRange", &L::startDelayRange, "plus a draw per link uniform in [0, range], s"},
    {"tailSeconds", &L::tailSeconds, "seconds of noise after the burst, 0..60"},
};

// Names reach this from the rule table or after setConfigField has checked them, so a miss is a
// programming error and throws logic_error, not ConfigError.
const ConfigField& fieldOf(std::string_view name) {
  for (const ConfigField& f : kFields)
    if (name == f.name) return f;
  throw std::logic_error("no configuration field '" + std::string(name) + "'");
}

// Returns a reference into cfg for plain and optional numbers alike. An optional one must already
// hold a value, as it is dereferenced without a test; for channelSeed the kSeedAfter rule sees to
// that before the range rule reads it.
double& number(LinkConfig& cfg, std::string_view name) {
  const auto& m = fieldOf(name).member;
  if (const auto* p = std::get_if<double L::*>(&m)) return cfg.*(*p);
  if (const auto* p = std::get_if<std::optional<double> L::*>(&m)) return *(cfg.*(*p));
  throw std::logic_error("configuration field '" + std::string(name) + "' is no number");
}

// The reference lets the kChannel rule rewrite the name in place. A field that is not text makes
// std::get throw bad_variant_access.
std::string& text(LinkConfig& cfg, std::string_view name) {
  return cfg.*std::get<std::string L::*>(fieldOf(name).member);
}

using Example = std::vector<std::pair<std::string, std::string>>;

// Leaves the message empty; makeRules fills it once the whole table stands, as the text depends on
// the kind, limits and names together.
ConfigRule rule(std::string field, RuleKind kind, std::vector<std::pair<std::string, double>> params,
                std::vector<std::string> names, std::vector<Example> examples) {
  ConfigRule r;
  r.field = std::move(field);
  r.kind = kind;
  r.params = std::move(params);
  r.names = std::move(names);
  r.examples = std::move(examples);
  return r;
}

// What each kind says, with the rule's fixed values in place.
std::string messageOf(const ConfigRule& r) {
  // The limits are written in now, while the conversions left over are filled by apply when the
  // rule fails. Their number, order and type must match the arguments apply passes for the same
  // kind, or formatMessage throws. For M the result is "must be a whole number from 1 to 32; got
  // %s".
  switch (r.kind) {
    case RuleKind::kName:
      return "must be one of " + literal(joinQuoted(r.names)) + "; got %s";
    case RuleKind::kChannel: {
      // hfwFadingSim's conditions with their English names, the link's own
      // channels, and every name that reaches hfwHFChannel, in its own order
      // (a profile's short name, where it has one, right after it).
      std::string list;
      // The last name is followed by a space instead of a comma, since the list goes on with "or a
      // profile".
      for (const std::string& n : r.names) {
        list += quoted(n);
        if (const WattersonCondition* c = findWattersonCondition(n)) list += std::string(" (") + c->english + ")";
        list += n == r.names.back() ? " " : ", ";
      }
      list += "or a profile of hfwHFChannel at the waveform's rate (";
      // A profile name that hfProfileOf does not resolve, because a fading condition, awgn or none
      // has taken it, is left out: written without the hf: prefix it would not reach the profile.
      for (const HFProfile& p : hfProfiles())
        for (const char* name : {p.name, p.alias})
          if (name != nullptr && hfProfileOf(name) != nullptr) list += quoted(name) + ", ";
      list += "or 'hf:<profile>' for any of its profiles)";
      return "must be one of " + literal(list) + "; got %s";
    }
    case RuleKind::kWhole:
      // An infinite upper limit means there is none to state, so only the lower one is named.
      if (std::isinf(r.param("hi"))) return "must be a whole number >= " + fmtG(r.param("lo")) + "; got %s";
      // The limits use valueText because six digits are too few for a seed: plain %g would show
      // 4294967295 as 4.29497e+09.
      return "must be a whole number from " + valueText(r.param("lo")) + " to " + valueText(r.param("hi")) +
             "; got %s";
    case RuleKind::kOneOf:
      return "must be " + fmtG(r.param("a")) + " or " + fmtG(r.param("b")) + "; got %s";
    case RuleKind::kOpenClosed:
      return "must lie in (" + fmtG(r.param("lo")) + ", " + fmtG(r.param("hi")) + "]; got %g";
    case RuleKind::kFiniteNonNegative:
      return "must be a finite number >= 0; got %g";
    case RuleKind::kNumberOrInf:
      return "must be a number or Inf (no noise); got %g";
    case RuleKind::kSingleSuperframe:
      return "N_fixa = 1 allows only one superframe: M must be 1 (got M = %g)";
    case RuleKind::kFilterWhole:
      return "2*oversamplingFactor*pulseDelay must be whole (it sets the filter length); got 2*%g*%g = %g";
    case RuleKind::kFrameStart:
      return "the frame starts at sample 2*oversamplingFactor*pulseDelay + 1 = %g, outside the frame search "
             "window of " + fmtG(r.param("window")) + "*oversamplingFactor = %g samples";
    case RuleKind::kLinkLength:
      // The largest nframe is computed per configuration, so it stays a conversion, with ten
      // digits to keep a large count exact. The five arguments are that maximum, modointer,
      // oversamplingFactor, pulseDelay and the refused value.
      return "must be a whole number from 1 to %.10g with modointer '%s', oversamplingFactor %g and pulseDelay %g "
             "(a longer link would hold more than " + valueText(r.param("elements")) +
             " elements in one array); got %s";
    case RuleKind::kConditionDelay:
      return "channel '%s' delays its second path by %g s, which must be a whole number of samples at " +
             fmtG(r.param("rate")) + "*oversamplingFactor samples/s: oversamplingFactor must be a multiple of 5; "
             "got %g";
    case RuleKind::kSeedAfter:
      // This kind fills in a default and has no failing case, so it needs no text.
      return "";
    case RuleKind::kInterval:
      return "must be a number from " + fmtG(r.param("lo")) + " to " + fmtG(r.param("hi")) + "; got %g";
    case RuleKind::kNeedsEqualiser:
      return "must be 0 with receiver '" + std::string(receiverName(Receiver::kHard)) +
             "' (decoder feedback needs an equalising receiver); got %g";
  }
  return "";
}

// The order of the rules is part of their meaning, since later ones compute with values that
// earlier ones have vetted. oversamplingFactor and pulseDelay come before the filter, frame start
// and length rules, modointer before the length rule that looks up its size by name, channel
// before the delay rule, seed before the default of channelSeed and that before its range, and
// receiver before the turbo rule that parses it.
std::vector<ConfigRule> makeRules() {
  constexpr double inf = INFINITY;
  // The largest unsigned 32-bit value, 2^32 - 1. drawImpairments relies on it when it packs two
  // seeds into one 64-bit word.
  constexpr double seedMax = 4294967295.0;
  std::vector<std::string> channels;
  for (const WattersonCondition& c : wattersonConditions()) channels.push_back(c.model);
  channels.push_back("awgn");
  channels.push_back("none");
  std::vector<std::string> receivers;
  for (const ReceiverName& r : receiverNames()) receivers.push_back(r.name);
  using K = RuleKind;
  std::vector<ConfigRule> rules = {
      rule("modointer", K::kName, {}, {"ultrashort", "short", "medium", "long"}, {{{"modointer", "Short"}}}),
      rule("M", K::kWhole, {{"lo", 1}, {"hi", 32}}, {}, {{{"M", "33"}}, {{"M", "1.5"}}, {{"M", "NaN"}}}),
      rule("N_tlc", K::kWhole, {{"lo", 0}, {"hi", 255}}, {}, {{{"N_tlc", "-1"}}}),
      rule("N_fixa", K::kOneOf, {{"a", 1}, {"b", 9}}, {}, {{{"N_fixa", "3"}}}),
      rule("N_fixa", K::kSingleSuperframe, {}, {}, {{{"N_fixa", "1"}, {"M", "2"}}}),
      rule("codLength", K::kOneOf, {{"a", 7}, {"b", 9}}, {}, {{{"codLength", "8"}}}),
      rule("waveform", K::kWhole, {{"lo", 5}, {"hi", 10}}, {}, {{{"waveform", "11"}}, {{"waveform", "6.5"}}}),
      rule("nframe", K::kWhole, {{"lo", 1}, {"hi", inf}}, {}, {{{"nframe", "0"}}, {{"nframe", "2.5"}}}),
      rule("seed", K::kWhole, {{"lo", 0}, {"hi", seedMax}}, {}, {{{"seed", "-1"}}, {{"seed", "4294967296"}}}),
      rule("rolloffFactor", K::kOpenClosed, {{"lo", 0}, {"hi", 1}}, {},
           {{{"rolloffFactor", "0"}}, {{"rolloffFactor", "NaN"}}}),
      rule("oversamplingFactor", K::kWhole, {{"lo", 1}, {"hi", inf}}, {}, {{{"oversamplingFactor", "0"}}}),
      rule("pulseDelay", K::kFiniteNonNegative, {}, {}, {{{"pulseDelay", "-1"}}, {{"pulseDelay", "Inf"}}}),
      rule("pulseDelay", K::kFilterWhole, {}, {}, {{{"pulseDelay", "0.25"}}}),
      rule("pulseDelay", K::kFrameStart, {{"window", 512}}, {}, {{{"pulseDelay", "300"}}}),
      // The largest array of a link is the fading channel's pair of tap
      // processes, two numbers per transmit sample; the transmit signal has
      // at most the longest preamble (M = 32, N_tlc = 255), nframe
      // interleaver blocks of data blocks with their probes, a closing probe
      // and the filter's tails.
      rule("nframe", K::kLinkLength,
           {{"ultrashort", 1}, {"short", 4}, {"medium", 16}, {"long", 64}, {"elements", 2147483647.0},
            {"preamble", 212736}, {"probe", 272}, {"blockSymbols", 2448}},
           {}, {{{"nframe", "1e9"}}, {{"nframe", "Inf"}}, {{"modointer", "long"}, {"oversamplingFactor", "40"}, {"nframe", "200"}}}),
      rule("channel", K::kChannel, {}, channels, {{{"channel", "rium"}}, {{"channel", "hf:custom"}}}),
      // The channel block's own arithmetic, so that a configuration passes
      // here exactly when the block accepts it.
      rule("oversamplingFactor", K::kConditionDelay, {{"rate", kConditionSymbolRate}}, {},
           {{{"channel", "watterson-good"}, {"oversamplingFactor", "3"}}}),
      rule("EsNodB", K::kNumberOrInf, {}, {}, {{{"EsNodB", "NaN"}}, {{"EsNodB", "-Inf"}}}),
      rule("channelSeed", K::kSeedAfter, {{"modulus", 4294967296.0}}, {}, {}),
      rule("channelSeed", K::kWhole, {{"lo", 0}, {"hi", seedMax}}, {}, {{{"channelSeed", "1e20"}}}),
      rule("receiver", K::kName, {}, receivers, {{{"receiver", "Coherent"}}}),
      rule("turbo", K::kWhole, {{"lo", 0}, {"hi", 10}}, {}, {{{"turbo", "11"}}, {{"turbo", "0.5"}}}),
      rule("turbo", K::kNeedsEqualiser, {}, {}, {{{"receiver", "hard"}, {"turbo", "2"}}}),
      rule("demapper", K::kName, {}, {"maxlog", "exact"}, {{{"demapper", "max-log"}}}),
      rule("frequencyOffset", K::kInterval, {{"lo", -1000}, {"hi", 1000}}, {}, {{{"frequencyOffset", "2000"}}, {{"frequencyOffset", "NaN"}}}),
      rule("frequencyOffsetRange", K::kInterval, {{"lo", 0}, {"hi", 1000}}, {}, {{{"frequencyOffsetRange", "-1"}}}),
      rule("frequencyDrift", K::kInterval, {{"lo", -100}, {"hi", 100}}, {}, {{{"frequencyDrift", "Inf"}}}),
      rule("frequencyDriftRange", K::kInterval, {{"lo", 0}, {"hi", 100}}, {}, {{{"frequencyDriftRange", "101"}}}),
      rule("clockOffset", K::kInterval, {{"lo", -1000}, {"hi", 1000}}, {}, {{{"clockOffset", "-1001"}}}),
      rule("clockOffsetRange", K::kInterval, {{"lo", 0}, {"hi", 1000}}, {}, {{{"clockOffsetRange", "-5"}}}),
      rule("startDelay", K::kInterval, {{"lo", 0}, {"hi", 60}}, {}, {{{"startDelay", "-0.1"}}}),
      rule("startDelayRange", K::kInterval, {{"lo", 0}, {"hi", 60}}, {}, {{{"startDelayRange", "61"}}}),
      rule("tailSeconds", K::kInterval, {{"lo", 0}, {"hi", 60}}, {}, {{{"tailSeconds", "NaN"}}}),
  };
  for (ConfigRule& r : rules) r.message = messageOf(r);
  return rules;
}

// Accepts the text only when all of it is one number. strtod skips leading blanks by itself, so
// these are refused first, and the end pointer must reach the end of the string: "3dB" and "3 "
// fail. "Inf" and "NaN" do parse and are left to the rules.
bool parseNumber(std::string_view text, double& out) {
  const std::string s(text);
  if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

// Checks one rule and throws on the first breach. Two kinds also write to cfg: kChannel replaces
// the name and kSeedAfter fills channelSeed. Most range tests are written as the negation of what
// is allowed, because comparisons with NaN are false and a direct test for "too small or too
// large" would let it through.
void apply(const ConfigRule& r, LinkConfig& cfg) {
  auto fail = [&r](std::initializer_list<FormatArg> args) { bad(r.field, formatMessage(r.message, args)); };
  switch (r.kind) {
    case RuleKind::kName: {
      const std::string& v = text(cfg, r.field);
      if (std::find(r.names.begin(), r.names.end(), v) == r.names.end()) fail({quoted(v)});
      return;
    }
    case RuleKind::kChannel: {
      std::string& v = text(cfg, r.field);
      // An English condition name becomes its model name in cfg itself, so the list below and
      // every later rule deal with one spelling.
      v = conditionName(v);
      // Two ways to pass: a name from the rule's own list, or one that leads to a profile.
      if (std::find(r.names.begin(), r.names.end(), v) == r.names.end() && hfProfileOf(v) == nullptr)
        fail({quoted(v)});
      return;
    }
    case RuleKind::kWhole: {
      const double v = number(cfg, r.field);
      // Infinity equals its own floor, so it passes here when the upper limit is infinite; an
      // nframe of Inf is stopped later by kLinkLength.
      if (!(v == std::floor(v) && v >= r.param("lo") && v <= r.param("hi"))) fail({valueText(v)});
      return;
    }
    case RuleKind::kOneOf: {
      const double v = number(cfg, r.field);
      if (!(v == r.param("a") || v == r.param("b"))) fail({valueText(v)});
      return;
    }
    case RuleKind::kOpenClosed: {
      const double v = number(cfg, r.field);
      // The lower limit is excluded and the upper one included: for the roll-off 0 is refused and
      // 1 accepted.
      if (!(v > r.param("lo") && v <= r.param("hi"))) fail({v});
      return;
    }
    case RuleKind::kFiniteNonNegative: {
      const double v = number(cfg, r.field);
      if (!(std::isfinite(v) && v >= 0)) fail({v});
      return;
    }
    case RuleKind::kNumberOrInf: {
      const double v = number(cfg, r.field);
      // Plus infinity passes, as it stands for a link without noise.
      if (std::isnan(v) || v == -INFINITY) fail({v});
      return;
    }
    case RuleKind::kSingleSuperframe:
      if (cfg.N_fixa == 1 && cfg.M != 1) fail({cfg.M});
      return;
    case RuleKind::kFilterWhole: {
      const double L = cfg.oversamplingFactor, D = cfg.pulseDelay;
      // The product counts, not pulseDelay alone: a delay of 0.25 with 1 sample per symbol gives
      // 0.5 and is refused, with 4 samples per symbol it gives 2 and passes.
      if (2 * L * D != std::floor(2 * L * D)) fail({L, D, 2 * L * D});
      return;
    }
    case RuleKind::kFrameStart: {
      const double L = cfg.oversamplingFactor, D = cfg.pulseDelay;
      // With 4 samples per symbol the window is 2048 samples: a pulseDelay of 255 starts the frame
      // at 2041 and passes, 256 starts it at 2049 and is refused.
      if (2 * L * D + 1 > r.param("window") * L) fail({2 * L * D + 1, r.param("window") * L});
      return;
    }
    case RuleKind::kLinkLength: {
      const double L = cfg.oversamplingFactor, D = cfg.pulseDelay;
      // Halved because the largest array holds two numbers per transmit sample.
      const double maxSamples = std::floor(r.param("elements") / 2);
      // Solves the length for nframe: samples to symbols, less the filter's tails, preamble and
      // closing probe, over the symbols of one interleaver block. For long, 40 samples per symbol
      // and a pulseDelay of 10, 1073741823 / 40 - 20 - 212736 - 272 is about 26630517 symbols;
      // over 64 * 2448 = 156672 that is 169 whole blocks, so 200 is refused. A large
      // oversamplingFactor can make the result negative, and then no nframe passes.
      const double maxFrames = std::floor((maxSamples / L - 2 * D - r.param("preamble") - r.param("probe")) /
                                          (r.param(cfg.modointer) * r.param("blockSymbols")));
      if (cfg.nframe > maxFrames) fail({maxFrames, cfg.modointer, L, D, valueText(cfg.nframe)});
      return;
    }
    case RuleKind::kConditionDelay:
      // Channels that are no fading condition have nothing to check here.
      if (const WattersonCondition* c = findWattersonCondition(cfg.channel)) {
        const double L = cfg.oversamplingFactor;
        // The delay in symbols times the samples per symbol. A delay of 1.2 symbols is 3.6 samples
        // at a factor of 3, which is refused, and 6 at a factor of 5. Keep the grouping of the
        // product: another order can round differently and change which values count as whole.
        const double v = (c->delay * r.param("rate")) * L;
        if (v - std::floor(v) != 0) fail({cfg.channel, c->delay, L});
      }
      return;
    case RuleKind::kSeedAfter:
      // A value given by the user is kept. The modulus wraps the top seed: 4294967295 + 1 becomes
      // 0, where 4294967296 would fail the range rule that follows.
      if (!cfg.channelSeed) cfg.channelSeed = std::fmod(cfg.seed + 1, r.param("modulus"));
      return;
    case RuleKind::kInterval: {
      const double v = number(cfg, r.field);
      // Both ends are allowed.
      if (!(v >= r.param("lo") && v <= r.param("hi"))) fail({v});
      return;
    }
    case RuleKind::kNeedsEqualiser: {
      const double v = number(cfg, r.field);
      // Zero rounds pass with any receiver. receiverOf throws invalid_argument on an unknown name,
      // which the earlier receiver rule has already ruled out.
      if (v > 0 && !equalises(receiverOf(cfg.receiver))) fail({v});
      return;
    }
  }
}

}  // namespace

// The one list behind both directions of the lookup and behind the names the receiver rule
// accepts. It is static, so the span stays valid after the return.
std::span<const ReceiverName> receiverNames() {
  static constexpr ReceiverName kNames[] = {
      {Receiver::kHard, "hard"}, {Receiver::kCoherent, "coherent"}, {Receiver::kGenie, "genie"}};
  return kNames;
}

// The match is exact, capitals included. An unknown name throws invalid_argument, not ConfigError,
// so a name from a user has to go through checkConfig first.
Receiver receiverOf(std::string_view name) {
  for (const ReceiverName& r : receiverNames())
    if (name == r.name) return r.kind;
  throw std::invalid_argument("no receiver '" + std::string(name) + "'");
}

const char* receiverName(Receiver receiver) {
  for (const ReceiverName& r : receiverNames())
    if (receiver == r.kind) return r.name;
  return "";
}

// Only whether pathDelay holds a value matters, not the delay itself: fading conditions run at
// their fixed rate, while awgn, none and the profiles follow the waveform.
double channelSymbolRate(std::string_view channel, double waveformRate) {
  return pathDelay(channel) ? kConditionSymbolRate : waveformRate;
}

// Looks a fixed value up by name. The length rule also passes the modointer text as the name, so
// each interleaver mode needs a value of that name in its table entry.
double ConfigRule::param(std::string_view name) const {
  for (const auto& [n, v] : params)
    if (n == name) return v;
  throw std::logic_error("configuration rule of '" + field + "' has no value '" + std::string(name) + "'");
}

std::span<const ConfigField> configFields() { return kFields; }

// Built on the first call and kept for the whole run, so the spans handed out stay valid. Since
// C++11 this first construction is also guarded against concurrent callers.
std::span<const ConfigRule> configRules() {
  static const std::vector<ConfigRule> rules = makeRules();
  return rules;
}

// The switch has no default label, so a compiler can warn when a new kind is left out; at run time
// such a kind gives an empty name.
const char* ruleKindName(RuleKind kind) {
  switch (kind) {
    case RuleKind::kName: return "name";
    case RuleKind::kChannel: return "channel";
    case RuleKind::kWhole: return "whole";
    case RuleKind::kOneOf: return "oneOf";
    case RuleKind::kOpenClosed: return "openClosed";
    case RuleKind::kFiniteNonNegative: return "finiteNonNegative";
    case RuleKind::kNumberOrInf: return "numberOrInf";
    case RuleKind::kSingleSuperframe: return "singleSuperframe";
    case RuleKind::kFilterWhole: return "filterWhole";
    case RuleKind::kFrameStart: return "frameStart";
    case RuleKind::kLinkLength: return "linkLength";
    case RuleKind::kConditionDelay: return "conditionDelay";
    case RuleKind::kSeedAfter: return "seedAfter";
    case RuleKind::kNeedsEqualiser: return "needsEqualiser";
    case RuleKind::kInterval: return "interval";
  }
  return "";
}

// A small printf over typed arguments that knows %g, %.Ng, %s and %%. Arguments are used in order
// and surplus ones are ignored; too few throw logic_error, and one of the wrong type makes
// std::get throw. Inserted text is not scanned again, so a value may contain percent signs.
std::string formatMessage(std::string_view tmpl, std::initializer_list<FormatArg> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '%') {
      out += tmpl[i];
      continue;
    }
    if (i + 1 < tmpl.size() && tmpl[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int precision = -1;
    // Digits after the point build the precision one by one: for %.10g it goes 0, 1, 10. Without a
    // point it stays -1, which fmtG takes as plain %g.
    if (j < tmpl.size() && tmpl[j] == '.') {
      precision = 0;
      for (++j; j < tmpl.size() && std::isdigit(static_cast<unsigned char>(tmpl[j])); ++j)
        precision = precision * 10 + (tmpl[j] - '0');
    }
    if (j >= tmpl.size() || (tmpl[j] != 'g' && tmpl[j] != 's') || next == args.end())
      throw std::logic_error("bad message template '" + std::string(tmpl) + "'");
    if (tmpl[j] == 'g')
      out += fmtG(std::get<double>(*next), precision);
    else
      out += std::get<std::string>(*next);
    ++next;
    // Leaves i on the conversion letter, and the loop's own step moves past it.
    i = j;
  }
  return out;
}

// Ten significant digits show every 32-bit seed and the first refused one, 4294967296, in full.
std::string valueText(double v) { return fmtG(v, 10); }

const std::vector<std::string>& configFieldNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const ConfigField& f : kFields) n.push_back(f.name);
    return n;
  }();
  return names;
}

// Sets one field from text. Ranges are not looked at here, since some rules need several fields
// together; checkConfig must follow once all of them are set.
void setConfigField(LinkConfig& cfg, std::string_view name, std::string_view value) {
  const auto& names = configFieldNames();
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    // tolower is undefined for negative values, hence the cast through unsigned char.
    auto lower = [](std::string_view s) {
      std::string t(s);
      for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return t;
    };
    // A name that differs in capitals only, such as esnodb, gets a message naming the right
    // spelling, EsNodB, instead of the whole list.
    for (const auto& n : names)
      if (lower(n) == lower(name)) bad(std::string(name), formatMessage(kUnknownCase, {n}));
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) list += (i ? ", " : "") + names[i];
    bad(std::string(name), formatMessage(kUnknownField, {list}));
  }
  const auto& member = fieldOf(name).member;
  if (const auto* p = std::get_if<std::string L::*>(&member)) {
    cfg.*(*p) = value;
    return;
  }
  double v = 0;
  if (!parseNumber(value, v)) bad(std::string(name), formatMessage(kNotScalar, {quoted(std::string(value))}));
  // Assigning to the optional field marks it as given, so the default rule later leaves it alone,
  // even when the value is 0.
  if (const auto* p = std::get_if<double L::*>(&member))
    cfg.*(*p) = v;
  else
    cfg.*std::get<std::optional<double> L::*>(member) = v;
}

// Works on its own copy, so the caller's configuration is unchanged and the completed one is the
// return value. Nothing is returned when a rule throws.
LinkConfig checkConfig(LinkConfig cfg) {
  for (const ConfigRule& r : configRules()) apply(r, cfg);
  return cfg;
}

// The draws depend on the two seeds alone, so repeating a link with the same seeds repeats its
// impairments, and the host's generator is not touched.
Impairments drawImpairments(const LinkConfig& cfg) {
  Impairments im;
  im.frequencyOffset = cfg.frequencyOffset;
  im.frequencyDrift = cfg.frequencyDrift;
  im.clockOffset = cfg.clockOffset;
  im.startDelay = cfg.startDelay;
  im.tailSeconds = cfg.tailSeconds;
  // With all ranges at zero the fixed values are the result and no generator is needed.
  const bool draws = cfg.frequencyOffsetRange > 0 || cfg.frequencyDriftRange > 0 || cfg.clockOffsetRange > 0 ||
                     cfg.startDelayRange > 0;
  if (!draws) return im;
  // A generator of the link's own: the seeds' bits mixed (splitmix64), four
  // uniform draws in a fixed order whether their ranges are set or not, so
  // that a range changed leaves the other draws as they were.
  uint64_t x = (static_cast<uint64_t>(cfg.seed) << 32) ^ static_cast<uint64_t>(cfg.channelSeed.value_or(0)) ^
               0x5ec0ffee12345678ull;
  auto next = [&x] {
    x += 0x9e3779b97f4a7c15ull;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // A double holds 53 significant bits, so the top 53 of the 64 are kept and scaled by 2^-53.
    // The largest result is 1 - 2^-53, never 1.
    return static_cast<double>(z >> 11) * 0x1.0p-53;  // [0, 1)
  };
  // Each initialiser is finished before the next starts, so the order of the draws is fixed.
  // Reordering them would change the impairments of every seed that uses a range.
  const double uf = next(), ud = next(), uc = next(), us = next();
  // 2u - 1 spreads the draw from [0, 1) over [-1, 1): with a range of 50 Hz, a draw of 0.75 adds
  // 25 Hz and one of 0.25 takes 25 Hz off.
  im.frequencyOffset += cfg.frequencyOffsetRange * (2 * uf - 1);
  im.frequencyDrift += cfg.frequencyDriftRange * (2 * ud - 1);
  im.clockOffset += cfg.clockOffsetRange * (2 * uc - 1);
  // The delay takes the draw as it is and so only grows: 1 s with a range of 2 s and a draw of
  // 0.25 gives 1.5 s.
  im.startDelay += cfg.startDelayRange * us;
  return im;
}

// Names that are no English condition name come back unchanged, unknown ones included; refusing
// them is left to the kChannel rule.
std::string conditionName(std::string_view channel) {
  for (const WattersonCondition& c : wattersonConditions())
    if (channel == c.english) return c.model;
  return std::string(channel);
}

// Accepts whatever findWattersonCondition finds. An empty result means the channel is no fading
// condition, which channelSymbolRate and channelFades use as a test.
std::optional<double> pathDelay(std::string_view channel) {
  if (const WattersonCondition* c = findWattersonCondition(channel)) return c->delay;
  return std::nullopt;
}

// Settles which names mean a profile. The hf: prefix goes straight to the profiles, while a bare
// name gives way to the fading conditions, awgn and none. So ruim is the fading condition and
// hf:ruim looks for the profile of that name.
const HFProfile* hfProfileOf(std::string_view channel) {
  if (channel.substr(0, 3) == "hf:") return findHFProfile(channel.substr(3));
  for (const WattersonCondition& c : wattersonConditions())
    if (channel == c.model || channel == c.english) return nullptr;
  if (channel == "awgn" || channel == "none") return nullptr;
  return findHFProfile(channel);
}

bool hardOverFading(const LinkConfig& cfg) { return cfg.receiver == "hard" && channelFades(cfg.channel); }

// A fading condition counts without a further look. A profile counts when at least one path has a
// spread above zero, so several paths that are merely delayed do not make it fading.
bool channelFades(std::string_view channel) {
  if (pathDelay(channel)) return true;
  const HFProfile* p = hfProfileOf(channel);
  if (p == nullptr) return false;
  for (int i = 0; i < p->numPaths; ++i)
    if (p->paths[i].spread > 0) return true;
  return false;
}

}  // namespace hfw::chain
