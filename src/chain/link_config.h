// The configuration of one link: the same fields, defaults and rules as the
// toolbox's hfw_config, so that a configuration means the same thing in
// Octave and in the native runner.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "channel/hf_profiles.h"

namespace hfw::chain {

struct LinkConfig {
  // Waveform (handed to hfwModeSetup).
  std::string modointer = "short";
  double M = 1;
  double N_tlc = 0;
  double N_fixa = 9;
  double codLength = 7;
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
  // Receiver: "specified" (symbol timing, demultiplexer, hard decisions),
  // "coherent" (hfwEqualize estimating the channel, then hfwSoftDemap) or
  // "genie" (hfwEqualize handed the channel's true path gains and delays).
  std::string receiver = "specified";
  // Iterative receiver: rounds of decoder feedback (0 to 10, receiver
  // "coherent" or "genie" only). Each round hands the decoder's extrinsic
  // ratios back to the equaliser as soft symbols, equalises and decodes again.
  double turbo = 0;
};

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

// Checks every rule, in the toolbox's order, and fills channelSeed. Returns
// the completed configuration or raises ConfigError naming the field, what it
// must be and what was given.
LinkConfig checkConfig(LinkConfig cfg);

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
