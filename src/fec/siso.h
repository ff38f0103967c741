// Soft-in/soft-out decoding of a tail-biting feed-forward code with two
// generators: a posteriori log-likelihood ratios of every coded bit, by the
// max-log approximation of the forward-backward (BCJR) recursions.
//
// The trellis is the one of viterbi.h: at step t the bit u_t enters the
// register (newest bit in bit 0), the state is the register's newest K - 1
// bits, and output i of the step is the parity of register & g_i.
//
// Tail-biting: the forward recursion starts from equal metrics `wrap()` steps
// before the block's first step (taken circularly from the block's end), the
// backward recursion from equal metrics `wrap()` steps past the end of each
// window (circularly again). Blocks are processed in windows so that the
// forward metrics of one window only are held, whatever the block's length.
#pragma once

#include <cstdint>
#include <vector>

namespace hfw::fec {

class TailBitingSiso {
 public:
  // K register bits, 2 <= K <= 9; g0, g1 the generators as register masks.
  TailBitingSiso(int K, uint32_t g0, uint32_t g1);

  // in: two values per step (outputs of g0 and g1), ln P(0)/P(1), zero for an
  // erasure; writes the a posteriori ratios of the same 2 n values to app.
  // n >= 1 steps.
  void decode(const float* in, int32_t n, float* app);

  int wrap() const { return wrap_; }
  int window() const { return window_; }

 private:
  int K_;
  int S_;  // states, 2^(K-1)
  int wrap_;
  int window_;
  // Per register content (laid out by quarter, see the constructor): +1/2
  // when output i is 0, -1/2 when 1; and 0 when the output is 1 (one_) or 0
  // (zero_), a large negative value otherwise.
  std::vector<float> sign0_, sign1_;
  std::vector<float> one0_, zero0_, one1_, zero1_;
  std::vector<float> alpha_;          // forward metrics of one window (S per step)
  bool butterfly_ = false;              // the four contents of a j share their outputs up to a complement
  // Per j: 0 when output i of content 2j is 1, else kNever; then the reverse.
  std::vector<float> p0_, p1_;
  std::vector<float> gam_, a_, b_, tmp_, even_, odd_;
};

// The same max-log recursions, faster, for generators that both tap the
// newest and the oldest register bit (every code of the waveform): the block
// is cut into kLanes segments of T = ceil(n / kLanes) steps, and the segments
// run side by side, one per lane of a vector, so that every operation of a
// step is one vector operation over the lanes and no lane waits on another.
// Each segment's forward recursion starts from equal metrics wrap() steps
// before it (circularly), and within a segment the backward recursion of
// each window of window() steps starts from equal metrics wrap() steps past
// its end, as TailBitingSiso does for the whole block. The results therefore
// differ from TailBitingSiso's only where a recursion started in a different
// place has not yet forgotten its start (a few steps after a segment or
// window boundary, and only on noisy blocks); the additions and maxima are
// the same for every processor, so results are identical on all of them.
class LaneSiso {
 public:
  static constexpr int kLanes = 8;
  static constexpr int kShortLanes = 16;  // decodeShort's lanes
  static constexpr int kShortBranch = 480;  // decodeShort: the largest branch value, in metric units
  static constexpr double kShortClip = 4;   // decodeShort: inputs' root mean squares at kShortBranch
  // Codes that LaneSiso takes: both generators tap bit 0 and bit K - 1.
  static bool suits(int K, uint32_t g0, uint32_t g1);
  LaneSiso(int K, uint32_t g0, uint32_t g1);

  // As TailBitingSiso::decode.
  void decode(const float* in, int32_t n, float* app);
  // The same with metrics of 16 bits on kShortLanes lanes (twice the lanes
  // per register): the branch values are the inputs scaled so that
  // kShortClip times the root mean square of the non-zero inputs becomes
  // kShortBranch, rounded and held within +-kShortBranch (inputs beyond that
  // count as that sure). The ratios come back in the inputs' units, quantised
  // to that root mean square / 120. A block of zeros (or of non-finite values)
  // gives zeros.
  void decodeShort(const float* in, int32_t n, float* app);

  int wrap() const { return wrap_; }
  int window() const { return window_; }

 private:
  int K_;
  int S_;
  int wrap_;
  int window_;
  // States j < S/2 grouped by the output pair of register content 2j
  // (class c: bit 0 set when output 0 is 1, bit 1 when output 1 is 1).
  std::vector<int32_t> byClass_[4];
  std::vector<float> work_;  // vectors of kLanes floats: branch values, metrics, window of forward metrics
};

}  // namespace hfw::fec
