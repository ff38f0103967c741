// Soft-decision Viterbi decoder for tail-biting feed-forward codes with two
// generators and a register of at most 9 bits (256 states), on quantised soft
// values, with SIMD kernels chosen at run time.
//
// The trellis: at step t the bit u_t enters the register, whose bit j holds the
// input j steps old (u_t in bit 0). The state is the register's newest K - 1
// bits; from state s the input u leads to state ((s << 1) | u) mod 2^(K-1), and
// output i is the parity of ((s << 1) | u) & g_i.
//
// Tail-biting is decoded by wrap extension: the trellis is run over the block
// extended circularly by `wrap()` steps on both sides, starting from equal
// metrics; the survivor of the best final state is traced back, and the steps
// of the block itself are kept. When that survivor does not bite its tail
// within the block (short blocks, deep noise), the block is decoded again with
// the start state pinned to either end of the survivor, and the cheaper of the
// two tail-biting paths is kept. The unit tests hold the result against an
// exhaustive decoder over every start state.
//
// Every kernel runs the same arithmetic: 16-bit path metrics added and
// compared modulo 2^16 (no renormalisation: the spread of the metrics stays far
// below 2^15 for soft values within kMaxSoft), ties kept on the predecessor
// whose oldest bit is 0. Decisions, metrics and decoded bits are therefore
// identical whichever instruction set runs.
#pragma once

#include <cstdint>
#include <vector>

namespace hfw::fec {

enum class Isa { Portable, Sse2, Avx2 };

// The fastest kernel this processor runs.
Isa bestIsa();
bool isaAvailable(Isa isa);
const char* isaName(Isa isa);

// Largest magnitude of a quantised soft value.
inline constexpr int kMaxSoft = 511;
// Largest register length.
inline constexpr int kMaxConstraint = 9;

class TailBitingViterbi {
 public:
  // K register bits, 2 <= K <= kMaxConstraint; g0, g1 the generators as register
  // masks (bit j set when the tap meets the input j steps old; g1 = 0 for a
  // single generator). The kernel is `isa` when this processor runs it, else
  // the best one it does.
  TailBitingViterbi(int K, uint32_t g0, uint32_t g1, Isa isa = bestIsa());

  // Decodes a block of n >= 1 steps. soft holds two values per step (outputs of
  // g0 and g1), each in [-kMaxSoft, kMaxSoft]; a positive value favours a 0
  // (the sign convention of log-likelihood ratios ln P(0)/P(1)), zero is an
  // erasure. Writes u_0 ... u_{n-1} (0 or 1) to out.
  void decode(const int16_t* soft, int32_t n, uint8_t* out);

  int wrap() const { return wrap_; }
  Isa isa() const { return isa_; }

 private:
  uint8_t* alignedTables();
  // Runs the kernel over T steps of branch_ from the initial metrics.
  void run(int64_t T, const int16_t* init, int16_t* metrics);
  // Follows the decisions of steps last down to first from state s, writing
  // the inputs of steps keepFrom .. keepFrom + n - 1 to out; returns the state
  // before step `first` and sets *endState to the state after step keepFrom + n - 1.
  int traceback(int64_t last, int64_t first, int64_t keepFrom, int s, uint8_t* out, int* endState);
  // Cost of the tail-biting path of inputs u, in the quantised units.
  int64_t cost(const int16_t* soft, const uint8_t* u) const;

  int K_;
  int S_;  // states, 2^(K-1)
  uint32_t g_[2];
  Isa isa_;
  int wrap_;
  // Per state j < S/2 and input u: index of the output pair (o0 + 2 o1) of the
  // transitions from j and from j + S/2.
  std::vector<uint8_t> outA_[2], outB_[2];
  std::vector<uint64_t> branch_;      // per extended step: the four branch costs, 16 bits each
  std::vector<uint16_t> decisions_;   // per extended step: S bits (at least 16)
  int words_ = 1;                     // 16-bit words per step
  bool symmetric_ = false;            // costs of a butterfly are c, -c, -c, c
  int32_t n_ = 0;                     // steps of the block being decoded
  std::vector<uint8_t> tables_;       // kernel constants (64-byte aligned within)
  std::vector<uint8_t> trial_;
};

}  // namespace hfw::fec
