// The coded path of the transmitter: data bits into interleaver blocks, every
// block rotated and encoded on its own into interLength coded bits.
#pragma once

#include <cstdint>

#include "params/milstd.h"
#include "runtime/dyn_array.h"

namespace hfw {

// A block of `rows` bits rotated by codLength c: rows c..end, then rows 1..c-1.
// Bit t of the rotated block (zero-based) is bit (start + t) mod rows of the
// original; length is rows, or 0 when c selects no rows at all (NaN).
struct BlockRotation {
  int32_t length;
  int32_t start;
};
BlockRotation blockRotation(int32_t rows, double codLength);

// Shapes the bits into inputBitsPerInter-row blocks, rotates each by codLength
// and encodes it with the generator of genPolinomials (repeated repFactor times)
// and puncturingMask. The result, interLength bits per block, block 1 first,
// is CodOutInterIn.
DynArray<double> encodeBlocks(const DynArray<double>& bits, const Milstd& milstd);

}  // namespace hfw
