// How the transmitter forms a tail-biting code block: the block of data bits is
// rotated by codLength before encoding, and the encoder preloads its register
// with the first K - 1 bits of the rotated block. Both the encoder and the
// decoder read these rules from here.
#pragma once

#include <cstdint>

namespace hfw {

// A block of `rows` bits rotated by codLength c: rows c..end, then rows 1..c-1.
// Bit t of the rotated block (zero-based) is bit (start + t) mod rows of the
// original; length is rows, or 0 when c selects no rows at all (NaN).
struct BlockRotation {
  int32_t length;
  int32_t start;
};
BlockRotation blockRotation(int32_t rows, double codLength);

// The data bit (zero-based, in the block before rotation) that enters the
// register at trellis step m of a block of n bits encoded with a register of K
// bits: output m of the encoder reads rotated bits m .. m + K - 1 (circularly),
// the newest being m + K - 1. With codLength = K the block thus reaches the
// code rotated left by 2 (K - 1) bits.
inline int32_t bitAtStep(int32_t m, int32_t n, int32_t K, int32_t start) {
  return static_cast<int32_t>((static_cast<int64_t>(start) + m + K - 1) % n);
}

}  // namespace hfw
