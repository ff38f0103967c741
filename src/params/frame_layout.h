// Where every symbol of a transmission sits: the preamble once, one probe, then
// data blocks each followed by a probe. The probe after data blocks 63, 127,
// 191, ... (one-based) is the shifted probe, so that a receiver can tell where
// it is in the 64-block cycle. The multiplexer builds the stream by this
// layout, the demultiplexer cuts it by it, and the equaliser reads the known
// symbols from it.
//
// Positions are zero-based symbol indices into the stream; blocks are counted
// from one, as the waveform's description counts them.
#pragma once

#include <cstdint>

namespace hfw {

struct FrameLayout {
  int64_t preambleLength = 0;
  int64_t probeLength = 0;
  int64_t dataLength = 0;

  // Preamble and first probe.
  int64_t head() const { return preambleLength + probeLength; }
  // A data block with the probe after it.
  int64_t block() const { return dataLength + probeLength; }
  // First symbol of data block k (k >= 1).
  int64_t dataStart(int64_t k) const { return head() + (k - 1) * block(); }
  // First symbol of the probe that follows data block k; k = 0 is the probe
  // right after the preamble.
  int64_t probeStart(int64_t k) const { return k == 0 ? preambleLength : dataStart(k) + dataLength; }
  // Symbols in a stream of nBlocks data blocks.
  int64_t streamLength(int64_t nBlocks) const { return head() + nBlocks * block(); }
  // Complete data blocks (each with its closing probe) in a stream of n symbols.
  int64_t completeBlocks(int64_t n) const {
    return n > head() && block() > 0 ? (n - head()) / block() : 0;
  }

  // The probe after data block k is the shifted one.
  static constexpr bool probeShifted(int64_t k) { return k >= kFirstShifted && (k - kFirstShifted) % kShiftPeriod == 0; }
  // Blocks among 1..nBlocks whose probe is shifted.
  static constexpr int64_t shiftedProbeCount(int64_t nBlocks) {
    return nBlocks >= kFirstShifted ? (nBlocks - kFirstShifted) / kShiftPeriod + 1 : 0;
  }

  static constexpr int64_t kFirstShifted = 63;
  static constexpr int64_t kShiftPeriod = 64;
};

}  // namespace hfw
