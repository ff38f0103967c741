// The data alphabet of milstd as the receive blocks take it: checked with
// their argument messages, then built once.
#pragma once

#include "modem/constellation.h"
#include "params/milstd.h"

namespace hfw {

// bitsToSym checked: 1 to 6, or 8.
int checkBitsToSym(const char* function, const Milstd& m);

// Checks bitsToSym (1 to 6, or 8), the scrambler (dataLength values; whole
// values below 2^bitsToSym for QAM), the demapper when `withDemapper` (at least
// 2^bitsToSym whole values below 2^bitsToSym) and, for QAM, the constellation
// (at least 2^bitsToSym finite points). dataLength is checked by the caller.
Constellation receiverAlphabet(const char* function, const Milstd& m, int64_t dataLength, bool withDemapper);

}  // namespace hfw
