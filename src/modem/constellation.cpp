#include "modem/constellation.h"

#include <algorithm>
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
  grayQuarter_ = M_ == 4 && value_[0] == 0 && value_[1] == 1 && value_[2] == 3 && value_[3] == 2;
}

cdouble Constellation::sent(int k, int64_t j) const {
  if (phase_) return point_[static_cast<std::size_t>(k)] * std::conj(rot_[static_cast<std::size_t>(j)]);
  return point_[static_cast<std::size_t>(k ^ key_[static_cast<std::size_t>(j)])];
}

cdouble Constellation::decide(cdouble x, int64_t j) const {
  if (!phase_) {
    // Every point can be sent at every position (the exclusive or permutes them).
    int best = 0;
    double bd = std::numeric_limits<double>::infinity();
    for (int p = 0; p < M_; ++p) {
      const double d = std::norm(x - point_[static_cast<std::size_t>(p)]);
      if (d < bd) {
        bd = d;
        best = p;
      }
    }
    return point_[static_cast<std::size_t>(best)];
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
  double metric[kMaxPoints];
  double top = -std::numeric_limits<double>::infinity();
  for (int p = 0; p < M_; ++p) {
    metric[p] = -std::norm(w - point_[static_cast<std::size_t>(p)]) / v;
    top = std::max(top, metric[p]);
  }
  double total = 0, e2 = 0;
  cdouble m = 0;
  for (int p = 0; p < M_; ++p) {
    const double a = std::exp(metric[p] - top);
    total += a;
    m += a * point_[static_cast<std::size_t>(p)];
    e2 += a * std::norm(point_[static_cast<std::size_t>(p)]);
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
    if (phase_) {
      for (int k = 0; k < M_; ++k) {
        const double p = std::exp(logp[k] - top);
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
        const double p = std::exp(logp[k] - top);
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
