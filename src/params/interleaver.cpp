// Interleaver and code parameters for every waveform of the family.
#include <cmath>

#include "params/tables.h"
#include "runtime/call_site.h"
#include "runtime/numeric.h"

namespace hfw {

namespace {

// {dataFramesPerInter, interLength, inputBitsPerInter}, waveform-major, modes
// ultrashort, short, medium, long.
constexpr int32_t kBlocks[48][3] = {
    {4, 1088, 136},     {16, 4352, 544},     {64, 17408, 2176},    {256, 69632, 8704},
    {4, 1088, 272},     {16, 4352, 1088},    {64, 17408, 4352},    {256, 69632, 17408},
    {2, 1632, 544},     {8, 6528, 2176},     {32, 26112, 8704},    {128, 104448, 34816},
    {2, 1632, 1088},    {8, 6528, 4352},     {32, 26112, 17408},   {128, 104448, 69632},
    {1, 2176, 1632},    {4, 8704, 6528},     {16, 34816, 26112},   {64, 139264, 104448},
    {1, 4352, 3264},    {4, 17408, 13056},   {16, 69632, 52224},   {64, 278528, 208896},
    {1, 6528, 4896},    {4, 26112, 19584},   {16, 104448, 78336},  {64, 417792, 313344},
    {1, 8704, 6528},    {4, 34816, 26112},   {16, 139264, 104448}, {64, 557056, 417792},
    {1, 10880, 8160},   {4, 43520, 32640},   {16, 174080, 130560}, {64, 696320, 522240},
    {1, 13056, 9792},   {4, 52224, 39168},   {16, 208896, 156672}, {64, 835584, 626688},
    {1, 11520, 10240},  {4, 46080, 40960},   {16, 184320, 163840}, {64, 737280, 655360},
    {1, 15360, 12800},  {4, 61440, 51200},   {16, 245760, 204800}, {64, 983040, 819200},
};

// interIncrement for waveforms 0..12.
constexpr int32_t kIncrements[52] = {
    0,    81,   289,   1153,   137,  545,  2177,  8739,   137,  545,  2177,  8739,   205,
    817,  3265, 13159, 205,    817,  3265, 13159, 273,    1089, 4353, 17681, 545,    2177,
    8705, 35361, 817,  3265,   13873, 53041, 1089, 4353,  18497, 70721, 1361, 5441,  23123,
    88403, 1633, 6529, 27745, 106081, 1441, 5761, 24481, 93601, 1921, 7681, 32641, 124801,
};

// Both masks must hold exactly r characters: codingEntry reads r of them from each string and does
// not look for the terminator.
struct Coding {
  int rep;
  int r;
  const char* mask7;
  const char* mask9;
};

// Entry e sits at index e - 1. Entry 11 marks four of six coded bits with a one: three input bits
// make six at rate 1/2, and sending four gives rate 3/4. The two masks differ in entries 11 to 15
// and agree elsewhere.
constexpr Coding kCoding[17] = {
    {1, 2, "11", "11"},
    {2, 4, "1110", "1110"},
    {2, 4, "1111", "1111"},
    {3, 6, "111111", "111111"},
    {4, 8, "11111111", "11111111"},
    {6, 12, "111111111111", "111111111111"},
    {8, 16, "1111111111111111", "1111111111111111"},
    {1, 4, "1110", "1110"},
    {2, 8, "11101100", "11101100"},
    {2, 8, "10111111", "10111111"},
    {1, 6, "111001", "111010"},
    {1, 8, "11101010", "11100110"},
    {1, 10, "1110011001", "1101101001"},
    {1, 16, "1110101001100101", "1110100101010101"},
    {1, 18, "111010100110101001", "111010010101100110"},
    {1, 18, "111111110111101111", "111111110111101111"},
    {0, 1, "0", "0"},
};

}  // namespace

// Needs waveform 1..12 and mode 1..4, with no check here; waveform 0 has no rows in this table.
// Waveform 6, mode 1 reads index 4 * 5 + 0 = 20, which is {1, 4352, 3264}.
std::array<int32_t, 3> interleaverBlock(int waveform, int mode) {
  const auto& t = kBlocks[4 * (waveform - 1) + mode - 1];
  return {t[0], t[1], t[2]};
}

// Here the rows start at waveform 0, so nothing is subtracted from the waveform as
// interleaverBlock does. Waveform 6, mode 1 reads index 24, which is 545.
int32_t interleaverIncrement(int waveform, int mode) { return kIncrements[4 * waveform + mode - 1]; }

// The entry number is one-based, 1..17. Column 0 of the mask is for constraint length 7, column 1
// for 9; build copies one of them.
CodingEntry codingEntry(int entry) {
  const Coding& c = kCoding[entry - 1];
  CodingEntry e{static_cast<double>(c.rep), DynArray<double>::matrix(c.r, 2)};
  for (int i = 0; i < c.r; ++i) {
    e.mask(i, 0) = c.mask7[i] == '1' ? 1.0 : 0.0;
    e.mask(i, 1) = c.mask9[i] == '1' ? 1.0 : 0.0;
  }
  return e;
}

// The digits are octal notation held in decimal integers: 133 means binary 1011011, seven taps,
// not the number 133. Every length other than 9 gets the pair for 7.
std::array<int16_t, 2> generatorPolynomials(int constraintLength) {
  if (constraintLength == 9) return {561, 753};
  return {133, 171};
}

// Element k holds a one-based position. With length 4352 and increment 545 the table runs 1, 546,
// ... and wraps at k = 8: 4360 mod 4352 + 1 = 9. No position repeats as long as length and
// increment share no factor. The product is taken in double because the long blocks exceed 32 bits
// (983039 * 124801).
DynArray<double> interleaverTable(double interLength, double interIncrement) {
  HFW_CALL("interleaverTable");
  const int32_t n = static_cast<int32_t>(interLength);
  auto t = DynArray<double>::column(n);
  // 0:L-1 times I, taken modulo L; every product stays far below 2^53.
  for (int32_t k = 0; k < n; ++k) t[k] = modRule(static_cast<double>(k) * interIncrement, interLength) + 1.0;
  return t;
}

}  // namespace hfw
