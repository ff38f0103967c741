#include "receiver/block_equalize.h"

#include <algorithm>
#include <cmath>

#include "receiver/channel_estimate.h"  // kFloor

namespace hfw::receiver {

namespace {

constexpr double kStillChannel = 0.02;  // relative change across a block below which it is one segment
constexpr int kMaxSegments = 4;
constexpr double kFeedbackLimit = 0.5;  // a block's estimates feed the next pass when their noise is below this
constexpr double kSettled = 0.03;       // a block whose symbol means moved by less than this part of its noise in a pass is done

// The frequency response of a few taps over the period: hf = sum over taps of
// h[j] times tap j's phase ramp. Vector lanes take neighbouring frequencies;
// multiplications and additions stay separate (no fused forms), so every
// build gives the same bits.
__attribute__((target_clones("avx2", "default"))) void responseFromTaps(const cdouble* h, int taps, int n,
                                                                       const double* __restrict rampRe,
                                                                       const double* __restrict rampIm,
                                                                       double* __restrict re, double* __restrict im) {
  // The sums start from zero: the first tap's terms are added to 0.0 (which
  // turns a -0 into +0, as the sums always did) rather than to a cleared array.
  for (int j = 0; j < taps; ++j) {
    const double hr = h[j].real(), hi = h[j].imag();
    const double* __restrict er = rampRe + static_cast<std::ptrdiff_t>(j) * n;
    const double* __restrict ei = rampIm + static_cast<std::ptrdiff_t>(j) * n;
    if (j == 0) {
      for (int f = 0; f < n; ++f) {
        re[f] = 0.0 + (hr * er[f] - hi * ei[f]);
        im[f] = 0.0 + (hr * ei[f] + hi * er[f]);
      }
      continue;
    }
    for (int f = 0; f < n; ++f) {
      re[f] += hr * er[f] - hi * ei[f];
      im[f] += hr * ei[f] + hi * er[f];
    }
  }
  if (taps == 0)
    for (int f = 0; f < n; ++f) {
      re[f] = 0;
      im[f] = 0;
    }
}

}  // namespace

__attribute__((target_clones("avx2", "default"))) void subtractThroughTaps(
    int taps, int n, const int* lags, int lagHi, const double* __restrict hre, const double* __restrict him,
    const double* __restrict sre, const double* __restrict sim, double* __restrict er, double* __restrict ei) {
  for (int j = 0; j < taps; ++j) {
    const double* __restrict hr = hre + static_cast<std::ptrdiff_t>(j) * n;
    const double* __restrict hi = him + static_cast<std::ptrdiff_t>(j) * n;
    const double* __restrict xr = sre + (lagHi - lags[j]);
    const double* __restrict xi = sim + (lagHi - lags[j]);
    for (int i = 0; i < n; ++i) {
      er[i] -= hr[i] * xr[i] - hi[i] * xi[i];
      ei[i] -= hr[i] * xi[i] + hi[i] * xr[i];
    }
  }
}

// The MMSE weights of a segment: with the channel's response hr + i hi and
// the residual's spectrum a (interleaved), b = conj(H) a w, w = 1 / (vbar |H|^2
// + s2), and g2w = |H|^2 w for the caller's sum; frequency by frequency on
// vector lanes.
static __attribute__((target_clones("avx2", "default"))) void weighSpectrum(int n, const double* __restrict hr,
                                                                    const double* __restrict hi,
                                                                    const double* __restrict a, double vbar,
                                                                    double s2, double* __restrict b,
                                                                    double* __restrict g2w) {
  for (int f = 0; f < n; ++f) {
    const double g2 = hr[f] * hr[f] + hi[f] * hi[f];
    const double w = 1.0 / (vbar * g2 + s2);
    const double ar = a[2 * f], ai = a[2 * f + 1];
    b[2 * f] = (hr[f] * ar + hi[f] * ai) * w;
    b[2 * f + 1] = (hr[f] * ai - hi[f] * ar) * w;
    g2w[f] = g2 * w;
  }
}

BlockEqualizer::BlockEqualizer(int64_t dataLength, int64_t probeLength, const std::vector<int>& lags, int A,
                               double sigma2)
    : dataLen_(dataLength),
      N_(static_cast<int>(dataLength + probeLength)),
      lags_(lags),
      A_(A),
      sigma2_(sigma2),
      Ks_(static_cast<int>(lags.size())),
      fft_(N_),
      lagLo_(*std::min_element(lags.begin(), lags.end())),
      lagHi_(*std::max_element(lags.begin(), lags.end())),
      hbar_(static_cast<std::size_t>(Ks_)),
      hseg_(static_cast<std::size_t>(Ks_)),
      hsum2_(static_cast<std::size_t>(Ks_)),
      rampRe_(static_cast<std::size_t>(N_) * static_cast<std::size_t>(Ks_)),
      rampIm_(static_cast<std::size_t>(N_) * static_cast<std::size_t>(Ks_)),
      hfRe_(static_cast<std::size_t>(N_)),
      hfIm_(static_cast<std::size_t>(N_)),
      hre_(static_cast<std::size_t>(N_) * static_cast<std::size_t>(Ks_)),
      him_(static_cast<std::size_t>(N_) * static_cast<std::size_t>(Ks_)),
      wt_(static_cast<std::size_t>(N_)),
      sre_(static_cast<std::size_t>(N_ + lagHi_ - lagLo_)),
      sim_(static_cast<std::size_t>(N_ + lagHi_ - lagLo_)),
      er_(static_cast<std::size_t>(N_)),
      ei_(static_cast<std::size_t>(N_)) {
  // exp(-2 pi i m / N) once per m, then each tap's ramp read off at f lag mod N.
  const int N = N_;
  std::vector<double> c(static_cast<std::size_t>(N)), s(static_cast<std::size_t>(N));
  const double step = 2 * 3.14159265358979323846 / N;
  for (int m = 0; m < N; ++m) {
    c[static_cast<std::size_t>(m)] = std::cos(step * m);
    s[static_cast<std::size_t>(m)] = -std::sin(step * m);
  }
  for (int j = 0; j < Ks_; ++j) {
    const int64_t lag = ((lags_[static_cast<std::size_t>(j)] % N) + N) % N;
    double* er = &rampRe_[static_cast<std::size_t>(j) * static_cast<std::size_t>(N)];
    double* ei = &rampIm_[static_cast<std::size_t>(j) * static_cast<std::size_t>(N)];
    for (int f = 0; f < N; ++f) {
      const auto m = static_cast<std::size_t>((lag * f) % N);
      er[f] = c[m];
      ei[f] = s[m];
    }
  }
}

void BlockEqualizer::equalize(SymbolStream& st, const ChannelTrack& track, int64_t ds, cdouble* out, double* outVar) {
  const int N = N_, Ks = Ks_, A = A_;
  const int64_t dataLen = dataLen_;
  const int64_t w0 = ds - A;
  std::vector<cdouble>& hbar = hbar_;
  std::vector<double>& hsum2 = hsum2_;
  // The channel over the window, its mean, and how much it changes.
  double* hre = hre_.data();
  double* him = him_.data();
  track.fillSplit(static_cast<double>(w0), N, N, hre, him, wt_.data());
  for (int j = 0; j < Ks; ++j) {
    const double* hr = hre + static_cast<std::ptrdiff_t>(j) * N;
    const double* hi = him + static_cast<std::ptrdiff_t>(j) * N;
    double sr = 0, si = 0, s2 = 0;
    for (int i = 0; i < N; ++i) {
      sr += hr[i];
      si += hi[i];
      s2 += hr[i] * hr[i] + hi[i] * hi[i];
    }
    hbar[static_cast<std::size_t>(j)] = cdouble(sr, si);
    hsum2[static_cast<std::size_t>(j)] = s2;
  }
  double change = 0, level = 0;
  for (int j = 0; j < Ks; ++j) {
    hbar[static_cast<std::size_t>(j)] /= N;
    const std::ptrdiff_t r0 = static_cast<std::ptrdiff_t>(j) * N;
    change += std::norm(cdouble(hre[r0 + N - 1], him[r0 + N - 1]) - cdouble(hre[r0], him[r0]));
    level += std::norm(hbar[static_cast<std::size_t>(j)]);
  }
  // What the symbols' means (probe symbols known, data from the previous
  // pass) do not explain: the residual through the channel as it moves.
  // The data of the block reach only inside the window (the channel spans
  // less than a probe), so the residual's convolution is also circular.
  // Symbol w0 + i - lag of the means sits at sre[i - lag + lagHi].
  const int ns = N + lagHi_ - lagLo_;
  {
    const cdouble* sm = &st.s(w0 - lagHi_);
    for (int i = 0; i < ns; ++i) {
      sre_[static_cast<std::size_t>(i)] = sm[i].real();
      sim_[static_cast<std::size_t>(i)] = sm[i].imag();
    }
    const cdouble* y = &st.y(w0);
    for (int i = 0; i < N; ++i) {
      er_[static_cast<std::size_t>(i)] = y[i].real();
      ei_[static_cast<std::size_t>(i)] = y[i].imag();
    }
  }
  subtractThroughTaps(Ks, N, lags_.data(), lagHi_, hre, him, sre_.data(), sim_.data(), er_.data(), ei_.data());
  cdouble* a = fft_.a();
  double vbar = 0;
  for (int i = 0; i < N; ++i) {
    a[i] = cdouble(er_[static_cast<std::size_t>(i)], ei_[static_cast<std::size_t>(i)]);
    vbar += st.v(w0 + i);
  }
  vbar /= N;
  fft_.forwardA();  // a keeps the residual's spectrum for every segment
  cdouble* b = fft_.b();

  // A channel that moves within the block while much of the data is
  // still unknown is equalised in segments, each over the whole window
  // with the channel frozen at the segment's middle; what the frozen
  // channel misses counts as noise.
  const double rel = level > 0 ? vbar * change / level : 0;
  const int G = rel < kStillChannel ? 1 : static_cast<int>(std::min<double>(kMaxSegments, 1 + std::floor(std::sqrt(rel / kStillChannel))));
  for (int g = 0; g < G; ++g) {
    const int64_t j0 = dataLen * g / G, j1 = dataLen * (g + 1) / G;
    const cdouble* hs = hbar.data();
    if (G > 1) {
      const std::ptrdiff_t mid = A + (j0 + j1) / 2;
      for (int j = 0; j < Ks; ++j)
        hseg_[static_cast<std::size_t>(j)] = cdouble(hre[static_cast<std::ptrdiff_t>(j) * N + mid],
                                                      him[static_cast<std::ptrdiff_t>(j) * N + mid]);
      hs = hseg_.data();
    }
    // Sum over the window of |h_n - hs|^2, from the sums kept above.
    double miss = 0;
    for (int j = 0; j < Ks; ++j) {
      const cdouble sum = hbar[static_cast<std::size_t>(j)] * static_cast<double>(N);
      miss += hsum2[static_cast<std::size_t>(j)] - 2 * (std::conj(hs[j]) * sum).real() + N * std::norm(hs[j]);
    }
    const double s2 = sigma2_ + vbar * std::max(miss, 0.0) / N;
    responseFromTaps(hs, Ks, N, rampRe_.data(), rampIm_.data(), hfRe_.data(), hfIm_.data());
    // Soft interference cancellation in the frequency domain: with vbar
    // the symbols' mean variance about their means, each symbol is
    // estimated from the residual without its own mean:
    // x = xm + IFFT(H* R / (vbar |H|^2 + s2)) / gamma, unbiased, of variance
    // 1/gamma - vbar. The first pass (no data means) is the linear MMSE
    // equaliser helped by the known probes.
    double* g2w = wt_.data();
    weighSpectrum(N, hfRe_.data(), hfIm_.data(), reinterpret_cast<const double*>(a), vbar, s2,
                  reinterpret_cast<double*>(b), g2w);
    double gamma = 0;
    for (int f = 0; f < N; ++f) gamma += g2w[f];
    gamma /= N;
    fft_.backwardB();
    const double scale = 1.0 / (static_cast<double>(N) * gamma);
    const double nv = std::max(1.0 / gamma - vbar, kFloor);
    for (int64_t j = j0; j < j1; ++j) {
      out[j] = st.s(ds + j) + b[A + j] * scale;
      outVar[j] = nv;
    }
  }
}

bool symbolMeansFromEstimates(SymbolStream& st, const Constellation& alphabet, int64_t ds, int64_t dataLen,
                              const cdouble* out, const double* outVar, bool judgeSettled,
                              std::vector<cdouble>& before) {
  std::copy(&st.s(ds), &st.s(ds) + dataLen, before.begin());
  const double limit = kFeedbackLimit * alphabet.decisionScale();
  if (alphabet.phase() && alphabet.size() == 4) {
    // The four-point case of Constellation::soft, written out for speed.
    constexpr double h = 0.7071067811865476;
    cdouble* sd = &st.s(ds);
    double* vd = &st.v(ds);
    for (int64_t j = 0; j < dataLen; ++j) {
      if (outVar[j] > limit) {
        sd[j] = 0;
        vd[j] = 1;
        continue;
      }
      const double rr = alphabet.unscramble(j).real(), ri = alphabet.unscramble(j).imag();
      const double xr = out[j].real(), xi = out[j].imag();
      const double wr = xr * rr - xi * ri, wi = xr * ri + xi * rr;
      const double g = 2 * h / outVar[j];
      const double mu = h * fastTanh(g * (wr + wi) * h), mq = h * fastTanh(g * (wi - wr) * h);
      const double mr = (mu - mq) * h, mi = (mu + mq) * h;
      vd[j] = std::max(0.0, 1.0 - (mr * mr + mi * mi));
      sd[j] = cdouble(mr * rr + mi * ri, mi * rr - mr * ri);  // m times conj(rot)
    }
  } else {
    for (int64_t j = 0; j < dataLen; ++j) {
      if (outVar[j] > limit) {
        st.s(ds + j) = 0;
        st.v(ds + j) = alphabet.energy();
      } else {
        st.s(ds + j) = alphabet.soft(out[j], outVar[j], j, st.v(ds + j));
      }
    }
  }
  if (!judgeSettled) return false;
  double moved = 0, noise = 0;
  for (int64_t j = 0; j < dataLen; ++j) {
    moved += std::norm(st.s(ds + j) - before[static_cast<std::size_t>(j)]);
    noise += outVar[j];
  }
  return moved < kSettled * noise;
}

}  // namespace hfw::receiver
