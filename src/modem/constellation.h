// The data symbols' alphabet as the receiver sees it: the points, the bit
// group each one carries, and how the data scrambler combines with them.
//
// Two kinds, chosen by bits per symbol as the transmitter chooses:
//  - phase constellations (1 to 3 bits): the M = 2^bits ideal points
//    exp(i 2 pi k / M), point k carrying the bit group demapper(k + 1); the
//    scrambler value s at a position turns the point by s * 45 degrees;
//  - the others (QAM): the points of milstd.constellation, point number p
//    sent for the scrambled number p = k xor s, where k is the point number
//    before scrambling and carries the bit group demapper(k + 1).
// Every receive stage that needs the alphabet (hard decisions, soft symbols,
// log-likelihood ratios, soft symbols from a decoder's ratios) asks it here,
// so the two scramblings are written once.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/dyn_array.h"

namespace hfw {

// tanh through one exponential (a soft symbol needs no more than that).
inline double fastTanh(double x) {
  // Beyond 19, exp(-2|x|) < 2^-54 and the quotient below rounds to 1 exactly.
  if (std::abs(x) > 19) return x < 0 ? -1.0 : 1.0;
  const double t = std::exp(-2.0 * std::abs(x));
  const double r = (1.0 - t) / (1.0 + t);
  return x < 0 ? -r : r;
}

// The turn exp(-i pi s / 4) that undoes a phase scrambling by s * 45 degrees.
cdouble unscrambleTurn(double s);

class Constellation {
 public:
  // From the waveform's tables: bits per symbol (1..8), the demapper (at least
  // 2^bits whole values below 2^bits), the QAM points (at least 2^bits; not
  // read for phase constellations; demapper may be null for a stage that needs
  // no bit groups) and the scrambler (one value per position
  // of a data block; whole values below 2^bits for QAM). The caller checks
  // these beforehand: the receive blocks report their own argument errors.
  Constellation(int bits, const double* demapper, const cdouble* points, const double* scrambler,
                int64_t positions);

  int bits() const { return bits_; }
  int size() const { return M_; }
  bool phase() const { return phase_; }
  int64_t positions() const { return static_cast<int64_t>(key_.size()); }
  // Mean energy of the points, every point equally likely (the scrambler
  // makes them so).
  double energy() const { return energy_; }
  // The squared minimum distance between points relative to that of the four
  // phase points (2): 1 exactly for those, smaller for denser alphabets.
  double decisionScale() const { return scale_; }
  // Point k before scrambling and its bit group.
  cdouble point(int k) const { return point_[static_cast<std::size_t>(k)]; }
  int value(int k) const { return value_[static_cast<std::size_t>(k)]; }

  // The turn that undoes the scrambling at position j of a block,
  // exp(-i pi s / 4) (phase constellations).
  cdouble unscramble(int64_t j) const { return rot_[static_cast<std::size_t>(j)]; }
  // The point sent for point number k (before scrambling) at position j.
  cdouble sent(int k, int64_t j) const;

  // The nearest point that can be sent at position j (scrambled, as sent).
  cdouble decide(cdouble x, int64_t j) const;
  // Mean of the point sent at position j given an unbiased estimate x of it
  // with noise variance v, every point equally likely a priori, and the
  // variance left about that mean (exact for every constellation).
  cdouble soft(cdouble x, double v, int64_t j, double& var) const;

  // Exact log-likelihood ratios ln(P(b = 0 | y) / P(b = 1 | y)) of the bits of
  // n symbols, symbol i at position i mod positions(), bits most significant
  // first; nv holds the noise variances (stride 0: one for all).
  void llr(const cdouble* y, int64_t n, const double* nv, int nvStride, double* out) const;

  // Max-log ratios: per bit, (the squared distance from y to the nearest
  // point whose bit is 1, minus that to the nearest point whose bit is 0)
  // over the noise variance; no exponentials. For the QAM alphabets this is
  // a nearest-point search over fixed halves of the table (the scrambler's
  // exclusive or only flips the sign of a bit's ratio), eight points at a time;
  // the phase alphabets write llr()'s exact ratios (a closed form for two and
  // four points).
  void llrMaxLog(const cdouble* y, int64_t n, const double* nv, int nvStride, double* out) const;

  // The other way: from a priori ratios of the bits (in the order llr writes
  // them, bits taken as independent) the mean of each point sent and its
  // variance about that mean.
  void softSymbols(const double* llr, int64_t n, cdouble* mean, double* var) const;

 private:
  int bits_ = 0, M_ = 0;
  bool phase_ = true;
  double energy_ = 1;
  double scale_ = 1;
  std::vector<cdouble> point_;  // before scrambling
  std::vector<double> re_, im_;  // the same points' parts, apart (loops on vector lanes)
  std::vector<int> value_;
  std::vector<cdouble> rot_;    // phase: the turn undoing position j's scrambling
  std::vector<int> key_;        // the scrambler value of position j
  // dist[p] = |x - point p|^2 for every point, then the index of the first
  // nearest one.
  int distances(cdouble x, double* dist) const;
  bool grayQuarter_ = false;    // four phase points carrying 00, 01, 11, 10
  // QAM whose point k carries bit group k: the points in single precision,
  // re, im and |p|^2 / 2, padded to whole groups of eight (llrMaxLog).
  bool identityLabels_ = false;
  std::vector<float> qr_, qi_, qh_;
};

}  // namespace hfw
