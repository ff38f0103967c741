// The coded path of the transmitter: data bits into interleaver blocks, every
// block rotated and encoded on its own into interLength coded bits.
#pragma once

#include <cstdint>

#include "params/milstd.h"
#include "runtime/dyn_array.h"

namespace hfw {

// Shapes the bits into inputBitsPerInter-row blocks, rotates each by codLength
// and encodes it with the generator of genPolinomials (repeated repFactor times)
// and puncturingMask. The result, interLength bits per block, block 1 first,
// is CodOutInterIn.
DynArray<double> encodeBlocks(const DynArray<double>& bits, const Milstd& milstd);

}  // namespace hfw
