// The configuration of one link, described once: the fields with their
// defaults, and the rules with their messages, in the order they are checked.
// The native checks, hfwsim's options and usage text and the JSON writers
// walk these tables here; the build writes them out for the toolbox's
// hfw_config (hfw_config_fields.m), so that a configuration means the same
// thing in Octave and in the native runner.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "channel/hf_profiles.h"

namespace hfw::chain {

// The member initialisers are the defaults, for the native side and the
// toolbox alike.
struct LinkConfig {
  // Waveform (handed to hfwModeSetup).
  std::string modointer = "short";
  double M = 1;
  double N_tlc = 0;
  double N_fixa = 9;
  double codLength = 7;
  // 5 BPSK, 6 QPSK, 7 8-PSK, 8 16-QAM, 9 32-QAM, 10 64-QAM (6: hfwModeSetup;
  // the others: hfwWaveformSetup).
  double waveform = 6;
  // Transmitter.
  double nframe = 1;
  double seed = 1;
  // Pulse shaping.
  double rolloffFactor = 0.35;
  double pulseDelay = 6;
  double oversamplingFactor = 5;
  // Channel: "bom", "moderado", "ruim", "muito_ruim" (hfwFadingSim's fading
  // and noise; also by their English names "watterson-good",
  // "watterson-moderate", "watterson-poor", "watterson-very-poor"), "awgn"
  // (noise only), "none" (the transmit filter feeds the matched filter), or a
  // profile of hfwHFChannel ("itu-mid-disturbed", "poor", "flat", ...; see
  // hfProfileOf).
  std::string channel = "awgn";
  double EsNodB = 10;
  std::optional<double> channelSeed;  // seed + 1 (mod 2^32) when not given
  // Receiver: "coherent" (hfwEqualize estimating the channel, then
  // hfwSoftDemap), "genie" (hfwEqualize handed the channel's true path gains
  // and delays) or "hard" (symbol timing, demultiplexer, fixed-phase hard
  // decisions: the core blocks' receiver, no equaliser).
  std::string receiver = "coherent";
  // Iterative receiver: rounds of decoder feedback (0 to 10, receiver
  // "coherent" or "genie" only). Each round hands the decoder's extrinsic
  // ratios back to the equaliser as soft symbols, equalises and decodes again.
  double turbo = 0;
  // Soft demapper of the equalising receivers: "maxlog" (the nearest point of
  // each bit value, Constellation::llrMaxLog) or "exact" (the log-sum-exp over
  // all points, hfwSoftDemap). They differ on the QAM waveforms only: the
  // phase ones get their exact ratios from either.
  std::string demapper = "maxlog";
  // Synchronisation impairments, in the channel's time base (channelSymbolRate
  // symbols/s): a carrier offset (Hz) and a linear drift of it (Hz/s), a sample
  // clock off by clockOffset parts per million (the received signal resampled),
  // and noise before the burst (startDelay seconds) and after it (tailSeconds).
  // Each *Range draws a further amount per link from the link's seeds: uniform
  // in +-range for the offset, drift and clock, in [0, range] for the delay.
  // The equalising receivers then acquire the frame (hfwAcquire) instead of
  // being handed its place.
  double frequencyOffset = 0;
  double frequencyOffsetRange = 0;
  double frequencyDrift = 0;
  double frequencyDriftRange = 0;
  double clockOffset = 0;
  double clockOffsetRange = 0;
  double startDelay = 0;
  double startDelayRange = 0;
  double tailSeconds = 0;
};

// The impairments one link draws (see LinkConfig): fixed values plus the
// link's draws from the ranges.
struct Impairments {
  double frequencyOffset = 0;  // Hz
  double frequencyDrift = 0;   // Hz/s
  double clockOffset = 0;      // ppm
  double startDelay = 0;       // seconds of noise before the burst
  double tailSeconds = 0;      // and after it
  bool any() const { return frequencyOffset != 0 || frequencyDrift != 0 || clockOffset != 0 || startDelay != 0 || tailSeconds != 0; }
};
// The draws of a checked configuration: a generator of its own seeded from
// (seed, channelSeed), so the data, the fading and the noise stay as they are.
Impairments drawImpairments(const LinkConfig& cfg);

// The receivers, parsed once from the configuration's text (receiverOf):
// kHard is symbol timing, demultiplexer and fixed-phase hard decisions;
// kCoherent and kGenie are hfwEqualize (estimating the channel, or handed
// it) with hfwSoftDemap.
enum class Receiver { kHard, kCoherent, kGenie };
struct ReceiverName {
  Receiver kind;
  const char* name;
};
// The names the configuration takes, in the order its message lists them.
std::span<const ReceiverName> receiverNames();
// The receiver a checked configuration names (std::invalid_argument for any
// other text); its name.
Receiver receiverOf(std::string_view name);
const char* receiverName(Receiver receiver);
inline bool equalises(Receiver r) { return r != Receiver::kHard; }

// The time base of the link's channel: hfwFadingSim's conditions read the
// signal at kConditionSymbolRate symbols/s whatever the waveform's rate (their
// delays, Doppler spreads and simulated seconds hold there); every other
// channel runs at the waveform's own symbol rate.
inline constexpr double kConditionSymbolRate = 2400;
double channelSymbolRate(std::string_view channel, double waveformRate);

// One field of the configuration, in the order of the table.
struct ConfigField {
  const char* name;
  std::variant<std::string LinkConfig::*, double LinkConfig::*, std::optional<double> LinkConfig::*> member;
  // hfwsim's usage text (lines joined by '\n'), after "--name default".
  const char* usage;
  // A sweep sets this field for every link itself; hfwsim's sweep then
  // refuses it and names what to give instead (nullptr: every link of a
  // sweep takes the field as given, and the sweep's JSON records it).
  const char* sweepSets = nullptr;
};

std::span<const ConfigField> configFields();

// What a rule checks; each kind is one check, written once here and once in
// the toolbox's hfw_config.
enum class RuleKind {
  kName,               // one of `names`
  kChannel,            // an English condition name becomes the original; then one of `names` or a profile
  kWhole,              // a whole number in [lo, hi]
  kOneOf,              // a or b
  kOpenClosed,         // in (lo, hi]
  kFiniteNonNegative,  // finite and >= 0
  kNumberOrInf,        // not NaN and not -Inf
  kSingleSuperframe,   // N_fixa = 1 needs M = 1
  kFilterWhole,        // 2*L*D whole
  kFrameStart,         // 2*L*D + 1 inside the search window of 512*L samples
  kLinkLength,         // nframe small enough for the largest array
  kConditionDelay,     // a fading condition's delay whole samples at 2400*L samples/s
  kSeedAfter,          // no rule: an empty field takes mod(seed + 1, 2^32)
  kNeedsEqualiser,     // 0 unless the receiver is an equalising one (not "hard")
  kInterval,           // in [lo, hi]
};

// One rule, in the order rules are checked (the first broken one is
// reported). `message` is a printf template whose conversions take the
// values the kind names (a %s for the given value: valueText, or the quoted
// text); every fixed part (bounds, names) is already in it.
struct ConfigRule {
  std::string field;
  RuleKind kind;
  std::vector<std::pair<std::string, double>> params;  // named numbers (lo, hi, ...)
  std::vector<std::string> names;                      // allowed names (kName, kChannel), modes (kLinkLength)
  std::string message;
  // Configurations that break this rule and no earlier one, as name/value
  // texts: the toolbox's test checks its own message against the native one.
  std::vector<std::vector<std::pair<std::string, std::string>>> examples;

  double param(std::string_view name) const;
};

std::span<const ConfigRule> configRules();

// The kind's name as the toolbox's table spells it ("name", "whole", ...).
const char* ruleKindName(RuleKind kind);

// Messages shared by every field: the prefix (%s: the field; without a
// field, kPrefix), a value that is no number, an unknown field name.
inline constexpr const char* kFieldPrefix = "hfw: bad configuration, field '%s': ";
inline constexpr const char* kPrefix = "hfw: bad configuration: ";
inline constexpr const char* kNotScalar = "must be a real numeric scalar; got %s";
inline constexpr const char* kUnknownCase = "unknown field (field names are case-sensitive: did you mean '%s'?)";
inline constexpr const char* kUnknownField = "unknown field; the fields are: %s";

// What to expect of the hard receiver over a fading channel, said once by
// hfwsim and the toolbox when a run asks for it.
inline constexpr const char* kHardOverFading =
    "receiver 'hard' has no equaliser: through a fading channel about half of the coded bits come out wrong at "
    "any Es/N0, and the decoder cannot recover them (receiver 'coherent', the default, equalises)";

// Whether a (checked) configuration runs the hard receiver over a fading channel.
bool hardOverFading(const LinkConfig& cfg);

// printf-style formatting of the rules' templates: each conversion (%g,
// %.Ng, %s, %%) takes the next value; numbers are spelled as the
// interpreter's sprintf spells them ("NaN", "Inf", "-Inf").
using FormatArg = std::variant<double, std::string>;
std::string formatMessage(std::string_view tmpl, std::initializer_list<FormatArg> args);

// A configuration that breaks a rule. `field` is empty for a rule that
// belongs to no single field; what() is the whole message.
class ConfigError : public std::runtime_error {
 public:
  ConfigError(std::string field, const std::string& message)
      : std::runtime_error(message), field_(std::move(field)) {}
  const std::string& field() const noexcept { return field_; }

 private:
  std::string field_;
};

// The field names, in the order of the configuration table.
const std::vector<std::string>& configFieldNames();

// Sets one field from its text form ("short", "10", "Inf"). Unknown names and
// values that are not numbers where a number is needed raise ConfigError; the
// rules across fields are checked by checkConfig.
void setConfigField(LinkConfig& cfg, std::string_view name, std::string_view value);

// Checks every rule, in the table's order, and fills channelSeed. Returns
// the completed configuration or raises ConfigError naming the field, what it
// must be and what was given.
LinkConfig checkConfig(LinkConfig cfg);

// The configuration as one JSON object on one line, the fields in the
// table's order (numbers exact, those not finite as null); `sweep`: only the
// fields a sweep takes as given.
std::string configJson(const LinkConfig& cfg, bool sweep = false);

// The original name of one of hfwFadingSim's conditions given by its English
// name ("watterson-good", "watterson-moderate", "watterson-poor",
// "watterson-very-poor"); any other name unchanged ("poor" is hfwHFChannel's).
std::string conditionName(std::string_view channel);

// The channel's second-path delay in seconds, or nothing for "awgn" and "none".
std::optional<double> pathDelay(std::string_view channel);

// The hfwHFChannel profile a channel name stands for: any of its profiles,
// by its name or short name, that the link does not keep for hfwFadingSim's
// conditions or its own noise-only and pass-through channels
// ('itu-mid-disturbed', 'poor', 'flat', ...), or any profile written
// "hf:<profile>" ('hf:ruim', 'hf:awgn'); nullptr otherwise.
const HFProfile* hfProfileOf(std::string_view channel);

// Whether a channel fades: hfwFadingSim's conditions and hfwHFChannel's
// profiles with a fading path.
bool channelFades(std::string_view channel);

// Text of a number as the toolbox prints it in messages (10 significant digits).
std::string valueText(double v);

}  // namespace hfw::chain
