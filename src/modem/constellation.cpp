#include "modem/constellation.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>

namespace hfw {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// ln(sum exp(m)) of a few values, stable for large |m|.
double logSumExp(const double* m, int count) {
  double top = -std::numeric_limits<double>::infinity();
  for (int i = 0; i < count; ++i) top = std::max(top, m[i]);
  if (std::isinf(top)) return top;
  double s = 0;
  for (int i = 0; i < count; ++i) s += std::exp(m[i] - top);
  return top + std::log(s);
}

// The largest alphabet: 256 points.
constexpr int kMaxPoints = 256;

// Eight single-precision lanes (two SSE registers, or one AVX register where
// the kernel is built for it; no fused multiply-add in either, so both give
// the same bits).
typedef float Lanes __attribute__((vector_size(32)));

// Max-log ratios of n QAM symbols whose point k carries bit group k (M = 2^nb
// points, M >= 8, in groups of eight: point 8 v + l is lane l of group v).
// With e_p = |p|^2 / 2 - Re(y conj p) = (|y - p|^2 - |y|^2) / 2, the ratio of
// bit b of the sent point is 2 (min e over the points whose bit b is 1 -
// min e over those whose bit b is 0) / N0; the scrambler value s at the
// symbol's position turns the sent point's bit b into the data bit b xor s_b,
// a change of sign. The bits that number the groups are halves of the groups,
// the bits that number the lanes halves of the lanes of the groups' lane-wise
// minimum. Symbols too large for single precision to keep their distances
// apart go through the scalar double path (false is returned for those, the
// caller redoing them).
__attribute__((always_inline)) inline bool maxLogQamKernel(const float* qr, const float* qi, const float* qh, int nb,
                                                           cdouble y, double g, int s, double* o) {
  const double ar = std::fabs(y.real()), ai = std::fabs(y.imag());
  if (!(ar < 1e4 && ai < 1e4)) return false;
  const int groups = (1 << nb) >> 3;
  const float yr = static_cast<float>(y.real()), yi = static_cast<float>(y.imag());
  Lanes e[kMaxPoints / 8];
  Lanes all;
  for (int v = 0; v < groups; ++v) {
    Lanes r, i, h;
    std::memcpy(&r, qr + 8 * v, sizeof r);
    std::memcpy(&i, qi + 8 * v, sizeof i);
    std::memcpy(&h, qh + 8 * v, sizeof h);
    const Lanes t = r * yr;
    const Lanes u = i * yi;
    e[v] = h - (t + u);
    all = v == 0 ? e[v] : (e[v] < all ? e[v] : all);
  }
  for (int b = 0; b < nb; ++b) {
    const int mask = 1 << (nb - 1 - b);
    float m0, m1;
    if (mask >= 8) {
      const int gm = mask >> 3;
      Lanes z = e[0], w = e[gm];
      for (int v = 1; v < groups; ++v) {
        if (v & gm) w = e[v] < w ? e[v] : w;
        else z = e[v] < z ? e[v] : z;
      }
      m0 = z[0], m1 = w[0];
      for (int l = 1; l < 8; ++l) {
        m0 = z[l] < m0 ? z[l] : m0;
        m1 = w[l] < m1 ? w[l] : m1;
      }
    } else {
      m0 = all[0], m1 = all[mask];
      for (int l = 1; l < 8; ++l) {
        if (l & mask) m1 = all[l] < m1 ? all[l] : m1;
        else m0 = all[l] < m0 ? all[l] : m0;
      }
    }
    const double r = (static_cast<double>(m1) - static_cast<double>(m0)) * g;
    o[b] = (s & mask) ? -r : r;
  }
  return true;
}

struct MaxLogArgs {
  const float *qr, *qi, *qh;
  int nb;
  const cdouble* y;
  int64_t n;
  const double* nv;
  int nvStride;
  const int* key;
  int64_t L;
  double* out;
  std::vector<int64_t>* left;  // symbols for the double path
};

void maxLogQamPortable(const MaxLogArgs& a) {
  int64_t j = 0;
  for (int64_t i = 0; i < a.n; ++i) {
    if (!maxLogQamKernel(a.qr, a.qi, a.qh, a.nb, a.y[i], 2.0 / a.nv[i * a.nvStride], a.key[j], a.out + i * a.nb))
      a.left->push_back(i);
    if (++j == a.L) j = 0;
  }
}

__attribute__((target("avx2"))) void maxLogQamAvx2(const MaxLogArgs& a) {
  int64_t j = 0;
  for (int64_t i = 0; i < a.n; ++i) {
    if (!maxLogQamKernel(a.qr, a.qi, a.qh, a.nb, a.y[i], 2.0 / a.nv[i * a.nvStride], a.key[j], a.out + i * a.nb))
      a.left->push_back(i);
    if (++j == a.L) j = 0;
  }
}

bool haveAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

}  // namespace

cdouble unscrambleTurn(double s) { return cdouble(std::cos(-kPi * s / 4), std::sin(-kPi * s / 4)); }

Constellation::Constellation(int bits, const double* demapper, const cdouble* points, const double* scrambler,
                             int64_t positions)
    : bits_(bits), M_(1 << bits), phase_(bits <= 3) {
  point_.resize(static_cast<std::size_t>(M_));
  value_.resize(static_cast<std::size_t>(M_));
  for (int k = 0; k < M_; ++k) {
    if (phase_) {
      const double th = (kTwoPi * k) / M_;
      point_[static_cast<std::size_t>(k)] = cdouble(std::cos(th), std::sin(th));
    } else {
      point_[static_cast<std::size_t>(k)] = points[k];
    }
    value_[static_cast<std::size_t>(k)] = demapper ? static_cast<int>(demapper[k]) : k;
  }
  for (const cdouble& p : point_) {
    re_.push_back(p.real());
    im_.push_back(p.imag());
  }
  double e = 0;
  for (const cdouble& p : point_) e += std::norm(p);
  energy_ = phase_ ? 1.0 : e / M_;
  if (!(phase_ && M_ == 4)) {
    double d2 = std::numeric_limits<double>::infinity();
    for (int a = 0; a < M_; ++a)
      for (int b = a + 1; b < M_; ++b)
        d2 = std::min(d2, std::norm(point_[static_cast<std::size_t>(a)] - point_[static_cast<std::size_t>(b)]));
    scale_ = d2 / 2;
  }
  rot_.resize(static_cast<std::size_t>(positions));
  key_.resize(static_cast<std::size_t>(positions));
  for (int64_t j = 0; j < positions; ++j) {
    const double s = scrambler[j];
    rot_[static_cast<std::size_t>(j)] = unscrambleTurn(s);
    key_[static_cast<std::size_t>(j)] = phase_ ? 0 : static_cast<int>(s);
  }
  if (!phase_) {
    identityLabels_ = M_ >= 8;
    for (int k = 0; k < M_; ++k) identityLabels_ = identityLabels_ && value_[static_cast<std::size_t>(k)] == k;
    if (identityLabels_) {
      qr_.resize(static_cast<std::size_t>(M_));
      qi_.resize(static_cast<std::size_t>(M_));
      qh_.resize(static_cast<std::size_t>(M_));
      for (int k = 0; k < M_; ++k) {
        const cdouble p = point_[static_cast<std::size_t>(k)];
        qr_[static_cast<std::size_t>(k)] = static_cast<float>(p.real());
        qi_[static_cast<std::size_t>(k)] = static_cast<float>(p.imag());
        qh_[static_cast<std::size_t>(k)] = static_cast<float>(0.5 * std::norm(p));
      }
    }
  }
  grayQuarter_ = M_ == 4 && value_[0] == 0 && value_[1] == 1 && value_[2] == 3 && value_[3] == 2;
}

cdouble Constellation::sent(int k, int64_t j) const {
  if (phase_) return point_[static_cast<std::size_t>(k)] * std::conj(rot_[static_cast<std::size_t>(j)]);
  return point_[static_cast<std::size_t>(k ^ key_[static_cast<std::size_t>(j)])];
}

// The distances as std::norm(x - point) forms them (the same operations in the
// same order, so the same bits), in a loop the compiler puts on vector lanes.
int Constellation::distances(cdouble x, double* dist) const {
  const double xr = x.real(), xi = x.imag();
  const double* re = re_.data();
  const double* im = im_.data();
  for (int p = 0; p < M_; ++p) {
    const double dr = xr - re[p], di = xi - im[p];
    dist[p] = dr * dr + di * di;
  }
  int best = 0;
  double bd = std::numeric_limits<double>::infinity();
  for (int p = 0; p < M_; ++p)
    if (dist[p] < bd) {
      bd = dist[p];
      best = p;
    }
  return best;
}

cdouble Constellation::decide(cdouble x, int64_t j) const {
  if (!phase_) {
    // Every point can be sent at every position (the exclusive or permutes them).
    double dist[kMaxPoints];
    return point_[static_cast<std::size_t>(distances(x, dist))];
  }
  const cdouble r = rot_[static_cast<std::size_t>(j)];
  const cdouble w = x * r;
  cdouble p;
  if (M_ == 4) {
    p = std::abs(w.real()) >= std::abs(w.imag()) ? cdouble(w.real() >= 0 ? 1 : -1, 0)
                                                 : cdouble(0, w.imag() >= 0 ? 1 : -1);
  } else if (M_ == 2) {
    p = cdouble(w.real() >= 0 ? 1 : -1, 0);
  } else {
    double k = std::round(std::atan2(w.imag(), w.real()) * M_ / (2 * kPi));
    p = std::polar(1.0, 2 * kPi * k / M_);
  }
  return p * std::conj(r);
}

cdouble Constellation::soft(cdouble x, double v, int64_t j, double& var) const {
  if (phase_ && M_ == 4) {
    // Points 1, i, -1, -i: independent axes after a turn by -45 degrees.
    const cdouble r = rot_[static_cast<std::size_t>(j)];
    const cdouble w = x * r;
    constexpr double h = 0.7071067811865476;
    const double u = (w.real() + w.imag()) * h, q = (w.imag() - w.real()) * h;
    const double mu = h * fastTanh(2 * h * u / v), mq = h * fastTanh(2 * h * q / v);
    const cdouble m((mu - mq) * h, (mu + mq) * h);
    var = std::max(0.0, 1.0 - std::norm(m));
    return m * std::conj(r);
  }
  if (phase_ && M_ == 2) {
    const cdouble r = rot_[static_cast<std::size_t>(j)];
    const cdouble w = x * r;
    const double m = fastTanh(2 * w.real() / v);
    var = std::max(0.0, 1.0 - m * m);
    return cdouble(m, 0) * std::conj(r);
  }
  // Every other alphabet: the posterior over its points, exactly. Phase points
  // are compared after the turn that undoes the scrambling; QAM points as sent.
  const cdouble w = phase_ ? x * rot_[static_cast<std::size_t>(j)] : x;
  // A point e^45 times less likely than the nearest one changes no sum below
  // by as much as a rounding (256 of them add up to 1e-17 of the nearest
  // point's weight): it gets no exponential. Which points are that far is
  // read first from the distances, one multiplication each, with a margin
  // (46) far wider than the rounding of the quotients -d/v while they stay
  // below 1e12; the rest is decided as over every point (the same divisions,
  // test and sums, in the same order), so the result is the same to the bit.
  double dist[kMaxPoints];
  const int nearest = distances(w, dist);
  const double dmin = dist[nearest], inv = 1 / v;
  int near[kMaxPoints];
  int n = 0;
  if (v > 0 && dmin * inv < 1e12) {
    for (int p = 0; p < M_; ++p) {  // without a branch: most points are far
      near[n] = p;
      n += (dist[p] - dmin) * inv <= 46;
    }
  } else {
    for (int p = 0; p < M_; ++p) near[n++] = p;
  }
  double metric[kMaxPoints];
  double top = -std::numeric_limits<double>::infinity();
  for (int c = 0; c < n; ++c) {
    metric[c] = -dist[near[c]] / v;
    top = std::max(top, metric[c]);
  }
  double total = 0, e2 = 0;
  cdouble m = 0;
  for (int c = 0; c < n; ++c) {
    if (metric[c] - top < -45) continue;
    const double a = std::exp(metric[c] - top);
    const cdouble pt = point_[static_cast<std::size_t>(near[c])];
    total += a;
    m += a * pt;
    e2 += a * std::norm(pt);
  }
  m /= total;
  var = std::max(0.0, e2 / total - std::norm(m));
  return phase_ ? m * std::conj(rot_[static_cast<std::size_t>(j)]) : m;
}

void Constellation::llr(const cdouble* y, int64_t n, const double* nv, int nvStride, double* out) const {
  const int64_t L = positions();
  int64_t j = 0;
  if (grayQuarter_) {
    // With w the descrambled symbol, the points 1, i, -1, -i carry 00, 01, 11,
    // 10: bit 1 is 0 on the side Re w + Im w > 0, bit 2 on the side
    // Re w - Im w > 0, and each likelihood ratio depends on its own axis alone:
    // llr1 = 2 (Re w + Im w) / N0, llr2 = 2 (Re w - Im w) / N0.
    for (int64_t i = 0; i < n; ++i) {
      const double yr = y[i].real(), yi = y[i].imag();
      const double rr = rot_[static_cast<std::size_t>(j)].real(), ri = rot_[static_cast<std::size_t>(j)].imag();
      const double a = yr * rr - yi * ri;
      const double b = yr * ri + yi * rr;
      const double g = 2.0 / nv[i * nvStride];
      out[2 * i] = (a + b) * g;
      out[2 * i + 1] = (a - b) * g;
      if (++j == L) j = 0;
    }
    return;
  }
  const int nb = bits_;
  double metric[kMaxPoints], zero[kMaxPoints / 2], one[kMaxPoints / 2], e[kMaxPoints];
  for (int64_t i = 0; i < n; ++i) {
    const double g = 2.0 / nv[i * nvStride];
    double* o = out + i * nb;
    if (phase_) {
      // -|w - p|^2 / N0 up to terms common to every point (|p| = 1).
      const cdouble w = y[i] * rot_[static_cast<std::size_t>(j)];
      for (int k = 0; k < M_; ++k)
        metric[k] = (w.real() * point_[static_cast<std::size_t>(k)].real() +
                     w.imag() * point_[static_cast<std::size_t>(k)].imag()) * g;
      for (int b = 0; b < nb; ++b) {
        int nz = 0, no = 0;
        const int mask = 1 << (nb - 1 - b);
        for (int k = 0; k < M_; ++k) {
          if (value_[static_cast<std::size_t>(k)] & mask) one[no++] = metric[k];
          else zero[nz++] = metric[k];
        }
        o[b] = logSumExp(zero, nz) - logSumExp(one, no);
      }
    } else {
      // metric[k] for point number k before scrambling, sent as point k xor s.
      const int s = key_[static_cast<std::size_t>(j)];
      const double h = 0.5 * g;  // 1 / N0
      double top = -std::numeric_limits<double>::infinity();
      for (int p = 0; p < M_; ++p) {
        const double dr = y[i].real() - point_[static_cast<std::size_t>(p)].real();
        const double di = y[i].imag() - point_[static_cast<std::size_t>(p)].imag();
        const double m = -(dr * dr + di * di) * h;
        metric[p ^ s] = m;
        top = std::max(top, m);
      }
      for (int k = 0; k < M_; ++k) e[k] = std::exp(metric[k] - top);
      for (int b = 0; b < nb; ++b) {
        const int mask = 1 << (nb - 1 - b);
        double s0 = 0, s1 = 0;
        for (int k = 0; k < M_; ++k) {
          if (value_[static_cast<std::size_t>(k)] & mask) s1 += e[k];
          else s0 += e[k];
        }
        if (s0 > 1e-250 && s1 > 1e-250) {
          o[b] = std::log(s0) - std::log(s1);
        } else {  // one side underflows: each side from its own largest term
          int nz = 0, no = 0;
          for (int k = 0; k < M_; ++k) {
            if (value_[static_cast<std::size_t>(k)] & mask) one[no++] = metric[k];
            else zero[nz++] = metric[k];
          }
          o[b] = logSumExp(zero, nz) - logSumExp(one, no);
        }
      }
    }
    if (++j == L) j = 0;
  }
}

void Constellation::llrMaxLog(const cdouble* y, int64_t n, const double* nv, int nvStride, double* out) const {
  if (phase_) {
    llr(y, n, nv, nvStride, out);
    return;
  }
  const int nb = bits_;
  const int64_t L = positions();
  std::vector<int64_t> left;
  if (identityLabels_) {
    const MaxLogArgs a{qr_.data(), qi_.data(), qh_.data(), nb, y, n, nv, nvStride, key_.data(), L, out, &left};
    if (haveAvx2()) maxLogQamAvx2(a);
    else maxLogQamPortable(a);
  } else {
    left.resize(static_cast<std::size_t>(n));
    for (int64_t i = 0; i < n; ++i) left[static_cast<std::size_t>(i)] = i;
  }
  // Any labelling, any size of symbol: the nearest point of each bit value
  // over point numbers before scrambling, in double precision.
  double metric[kMaxPoints];
  for (const int64_t i : left) {
    const int s = key_[static_cast<std::size_t>(i % L)];
    for (int p = 0; p < M_; ++p) metric[p ^ s] = std::norm(y[i] - point_[static_cast<std::size_t>(p)]);
    const double g = 1.0 / nv[i * nvStride];
    for (int b = 0; b < nb; ++b) {
      const int mask = 1 << (nb - 1 - b);
      double m0 = std::numeric_limits<double>::infinity(), m1 = m0;
      for (int k = 0; k < M_; ++k) {
        double& m = (value_[static_cast<std::size_t>(k)] & mask) ? m1 : m0;
        m = std::min(m, metric[k]);
      }
      out[i * nb + b] = (m1 - m0) * g;
    }
  }
}

void Constellation::softSymbols(const double* llr, int64_t n, cdouble* mean, double* var) const {
  const int nb = bits_;
  const int64_t L = positions();
  double logp[kMaxPoints];
  int64_t j = 0;
  for (int64_t i = 0; i < n; ++i) {
    // ln P(point k) up to a common term: each bit adds +L/2 when 0, -L/2 when 1.
    double top = -std::numeric_limits<double>::infinity();
    for (int k = 0; k < M_; ++k) {
      double a = 0;
      for (int b = 0; b < nb; ++b) {
        const double Lb = llr[i * nb + b];
        a += (value_[static_cast<std::size_t>(k)] >> (nb - 1 - b)) & 1 ? -0.5 * Lb : 0.5 * Lb;
      }
      logp[k] = a;
      top = std::max(top, a);
    }
    double total = 0;
    cdouble m = 0;
    // The likeliest point's term is exp(+0) = 1 (taken without the call; any
    // other difference, NaN included, goes through exp as before).
    if (phase_) {
      for (int k = 0; k < M_; ++k) {
        const double d = logp[k] - top;
        const double p = d == 0 ? 1.0 : std::exp(d);
        total += p;
        m += p * point_[static_cast<std::size_t>(k)];
      }
      m /= total;
      // Scrambled by pi/4 times the scrambler's value at this position.
      mean[i] = m * std::conj(rot_[static_cast<std::size_t>(j)]);
      var[i] = std::clamp(1.0 - std::norm(m), 0.0, 1.0);
    } else {
      const int s = key_[static_cast<std::size_t>(j)];
      double e2 = 0;
      for (int k = 0; k < M_; ++k) {
        const double d = logp[k] - top;
        const double p = d == 0 ? 1.0 : std::exp(d);
        const cdouble c = point_[static_cast<std::size_t>(k ^ s)];
        total += p;
        m += p * c;
        e2 += p * std::norm(c);
      }
      m /= total;
      mean[i] = m;
      var[i] = std::clamp(e2 / total - std::norm(m), 0.0, 1.0);
    }
    if (++j == L) j = 0;
  }
}

}  // namespace hfw
