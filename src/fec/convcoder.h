// The convolutional encoder: generator polynomials written as octal digits,
// tail-biting feed-forward encoding over GF(2), code-bit repetition and
// periodic puncturing.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/dyn_array.h"

namespace hfw {

// The generator bit matrix G0 (P0-by-K) of polynomials whose decimal digits are
// the octal digits of the generator (133 is octal 133, bits 1011011). Row i holds
// polynomial i most significant bit first; K is the bit length of the largest.
DynArray<double> generatorFromOctal(const DynArray<double>& genPolinomials);

// repFactor copies of G0 stacked on top of each other: rows g1, g2, g1, g2, ...
DynArray<double> stackGenerator(const DynArray<double>& G0, double repFactor);

// convcoder_puncturing with its checks done once, so that the transmitter can
// encode block after block straight into its output.
class PuncturedEncoder {
 public:
  // Validates the generator matrix (P-by-K of 0/1) and the mask (L values of
  // 0/1, L a multiple of P, code rate below 1), raising the program messages in
  // that order.
  PuncturedEncoder(const DynArray<double>& genPolinomials, const DynArray<double>& puncturingMask);

  // Number of output bits for a block of n bits, ceil(n / ((L / P) / R)), with
  // the checks that depend on n.
  int32_t outputLength(int32_t n) const;

  // Encodes the n-bit block whose bit t is in[(start + t) mod n], writing the
  // first `count` (= outputLength(n)) output bits to out.
  void encode(const double* in, int32_t n, int32_t start, double* out, int32_t count) const;

  // The validated code, as the decoder reads it.
  int32_t generatorRows() const { return P_; }        // P, repetitions included
  int32_t constraintLength() const { return K_; }     // K
  // Taps of row i as a register mask: bit j set when G(i+1, j+1) is 1, so that
  // bit j meets the input j steps old (K <= 64 only).
  uint64_t tapMask(int32_t i) const { return tapMask_[static_cast<std::size_t>(i)]; }
  const std::vector<uint8_t>& keepMask() const { return keep_; }  // L flags

 private:
  void encodeBits(const double* in, int32_t n, int32_t start, double* out, int32_t count) const;
  void encodeValues(const double* in, int32_t n, int32_t start, double* out, int32_t count) const;

  int32_t P_ = 0;                 // generator rows
  int32_t K_ = 0;                 // constraint length (columns)
  int32_t L_ = 0;                 // mask length
  int32_t R_ = 0;                 // kept bits per mask period
  std::vector<uint8_t> taps_;     // P-by-K, row-major: taps_[i*K + j] = G(i+1, j+1)
  std::vector<uint64_t> tapMask_; // per row, bit j set when tap j is 1 (K <= 64)
  std::vector<uint8_t> keep_;     // L mask flags
  bool punctured_ = false;
};

// Tail-biting encoding of one block with generator matrix genPolinomials (P-by-K)
// and puncturing mask (L-by-1): a column of ceil(N / ((L / P) / R)) bits.
DynArray<double> convcoder_puncturing(const DynArray<double>& inputBits, const DynArray<double>& genPolinomials,
                                      const DynArray<double>& puncturingMask);

}  // namespace hfw
