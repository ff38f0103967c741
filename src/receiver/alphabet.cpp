/*
 * Validates the modulation parameters before a Constellation is built from raw pointers into them.
 * The bit count comes first, because the alphabet size and the choice between phase and QAM rules
 * follow from it. Array lengths are tested before elements are read, and a failed test goes to
 * rxFail with the field, the expected form and the value found.
 */
#include "receiver/alphabet.h"

#include <cmath>
#include <string>

#include "receiver/receiver_errors.h"

namespace hfw {

int checkBitsToSym(const char* fn, const Milstd& m) {
  const double bits = m.bitsToSym;
  // The negated condition also catches NaN, for which every ordered comparison is false.
  if (!(bits >= 1 && bits <= 8 && bits != 7 && std::floor(bits) == bits))
    rxFail(fn, "milstd", "bitsToSym", "1, 2 or 3 (phase points) or 4, 5, 6 or 8 (QAM)", numberText(bits));
  return static_cast<int>(bits);
}

Constellation receiverAlphabet(const char* fn, const Milstd& m, int64_t dataLength, bool withDemapper) {
  const int nb = checkBitsToSym(fn, m);
  const int M = 1 << nb;
  const bool qam = nb > 3;
  if (m.scrambler.numel() != dataLength)
    rxFail(fn, "milstd", "scrambler", std::to_string(dataLength) + " values (one per position of a data block)",
           std::to_string(m.scrambler.numel()) + " values");
  for (int32_t i = 0; i < m.scrambler.numel(); ++i) {
    const double s = m.scrambler[i];
    if (!std::isfinite(s))
      rxFail(fn, "milstd", "scrambler", "finite values", numberText(s) + " at element " + std::to_string(i + 1));
    // QAM scrambler values must fit in bitsToSym bits: with 4 bits M is 16, so 15 passes while 16
    // and 2.5 fail. Phase alphabets need only finite values.
    if (qam && !(s >= 0 && s < M && std::floor(s) == s))
      rxFail(fn, "milstd", "scrambler", "whole values from 0 to " + std::to_string(M - 1) + " (QAM)",
             numberText(s) + " at element " + std::to_string(i + 1));
  }
  if (withDemapper) {
    if (m.demapper.numel() < M)
      rxFail(fn, "milstd", "demapper", "at least " + std::to_string(M) + " values",
             std::to_string(m.demapper.numel()) + " values");
    // Entries past the first M are allowed and left unchecked.
    for (int k = 0; k < M; ++k) {
      const double v = m.demapper[k];
      if (!(v >= 0 && v < M && std::floor(v) == v))
        rxFail(fn, "milstd", "demapper", "whole values from 0 to " + std::to_string(M - 1),
               numberText(v) + " at element " + std::to_string(k + 1));
    }
  }
  if (qam) {
    if (m.constellation.numel() < M)
      rxFail(fn, "milstd", "constellation", "at least " + std::to_string(M) + " points",
             std::to_string(m.constellation.numel()) + " points");
    for (int k = 0; k < M; ++k)
      if (!std::isfinite(m.constellation[k].real()) || !std::isfinite(m.constellation[k].imag()))
        rxFail(fn, "milstd", "constellation", "finite points", "a point that is not at element " + std::to_string(k + 1));
  }
  // A null demapper tells the constructor that none was requested, so an unchecked one is not
  // passed on.
  return Constellation(nb, withDemapper ? m.demapper.data() : nullptr, m.constellation.data(), m.scrambler.data(),
                       dataLength);
}

}  // namespace hfw
