/*
 * Resamples, mixes and filters complex samples piece by piece, and keeps an output file under a
 * temporary name until it is complete. The signal stages hold their position or history between
 * calls, so one object serves one signal, fed in order. Resampler and ImageFilter append to the
 * caller's vector and need a final flush() to release their tails, while Mixer works in place and
 * holds nothing back. Failures are raised as SignalError, with numbers formatted by num().
 */
#include "signalio/file_parts.h"

#include <soxr.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <numbers>

namespace hfw::signalio {

// A roll-off of 0.25 at 2400 symbols/s gives 3000 Hz.
double occupiedBandwidth(double symbolRate, double rolloff) { return symbolRate * (1 + rolloff); }

std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::string utcNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  // gmtime_r fills the caller's struct, so concurrent calls share no static buffer.
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

void checkPassband(const std::string& what, double rate, double centre, double bw) {
  const double lo = centre - bw / 2, hi = centre + bw / 2;
  // Both limits are strict: a band that touches 0 or half the rate is refused. At 96000 Hz centred
  // on 24000 Hz, a width of 48000 Hz gives lo = 0 and fails. A NaN fails the comparisons and is
  // refused too.
  if (lo > 0 && hi < rate / 2) return;
  std::string msg = "hfw: " + what + ": a real passband signal " + num(bw) + " Hz wide centred on " + num(centre) +
                    " Hz occupies " + num(lo) + " to " + num(hi) + " Hz, which does not fit between 0 and " +
                    num(rate / 2) + " Hz (half the sample rate " + num(rate) + " Hz)";
  // Up to twice the bandwidth no centre can fit, so the message asks for a higher rate; above it
  // the range of usable centres is not empty and is given.
  if (rate <= 2 * bw)
    msg += "; a sample rate above " + num(2 * bw) + " Hz is needed (96000 Hz carries it centred on 24000 Hz)";
  else
    msg += "; choose a centre frequency above " + num(bw / 2) + " Hz and below " + num(rate / 2 - bw / 2) + " Hz";
  throw SignalError(msg);
}

// ---- Resampler -----------------------------------------------------------------------

Resampler::Resampler(double inRate, double outRate) : ratio_(outRate / inRate) {
  // A null soxr_ is the mark for equal rates that process(), flush() and passThrough() test.
  if (inRate == outRate) return;
  soxr_error_t err = nullptr;
  // A complex sample is handed over as two interleaved doubles, which is why soxr_create gets 2
  // channels; the counts n, idone and odone are then complex samples.
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
  soxr_ = soxr_create(inRate, outRate, 2, &err, &io, &q, &rt);
  if (err != nullptr || soxr_ == nullptr)
    throw SignalError("hfw: cannot resample from " + num(inRate) + " Hz to " + num(outRate) + " Hz: " +
                      (err ? err : "libsoxr failed"));
}

Resampler::~Resampler() {
  if (soxr_) soxr_delete(static_cast<soxr_t>(soxr_));
}

void Resampler::process(const cdouble* in, std::size_t n, std::vector<cdouble>& out) {
  if (!soxr_) {
    out.insert(out.end(), in, in + n);
    return;
  }
  std::size_t used = 0;
  while (used < n) {
    // Room for the expected output plus a margin: 1000 inputs at ratio 2 reserve 2064. The vector
    // is cut back to what was really produced after the call.
    const std::size_t room = static_cast<std::size_t>(std::ceil(static_cast<double>(n - used) * ratio_)) + 64;
    const std::size_t at = out.size();
    out.resize(at + room);
    std::size_t idone = 0, odone = 0;
    const soxr_error_t err = soxr_process(static_cast<soxr_t>(soxr_), in + used, n - used, &idone, out.data() + at,
                                          room, &odone);
    out.resize(at + odone);
    if (err) throw SignalError(std::string("hfw: resampling failed: ") + err);
    used += idone;
    // Without progress on either side the loop would never end.
    if (idone == 0 && odone == 0) break;
  }
}

void Resampler::flush(std::vector<cdouble>& out) {
  if (!soxr_) return;
  // A null input tells soxr that the signal is over. The rest comes in blocks of up to 4096 until
  // a call yields nothing, so no input may follow.
  for (;;) {
    const std::size_t room = 4096, at = out.size();
    out.resize(at + room);
    std::size_t odone = 0;
    const soxr_error_t err =
        soxr_process(static_cast<soxr_t>(soxr_), nullptr, 0, nullptr, out.data() + at, room, &odone);
    out.resize(at + odone);
    if (err) throw SignalError(std::string("hfw: resampling failed: ") + err);
    if (odone == 0) break;
  }
}

// ---- Mixer ---------------------------------------------------------------------------

Mixer::Mixer(double f, double fs, int sign) : f_(f), fs_(fs), sign_(sign) {
  for (int j = 0; j < 256; ++j) {
    // Whole turns are removed by fmod before the division, which keeps the angle small and the
    // sine and cosine accurate.
    const double ph = sign_ * 2 * std::numbers::pi * std::fmod(f_ * j, fs_) / fs_;
    step_[static_cast<std::size_t>(j)] = cdouble(std::cos(ph), std::sin(ph));
  }
}

cdouble Mixer::phasorAt(int64_t k) const {
  // In a long signal f * k can need more digits than a double holds; the product and its reduction
  // to a fraction of a turn use long double where the platform's is wider.
  const long double turns = std::fmod(static_cast<long double>(f_) * static_cast<long double>(k),
                                      static_cast<long double>(fs_)) /
                            static_cast<long double>(fs_);
  const double ph = sign_ * 2 * std::numbers::pi * static_cast<double>(turns);
  return {std::cos(ph), std::sin(ph)};
}

void Mixer::apply(cdouble* x, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    // Rounds down to a multiple of 256. At k_ = 300 the block starts at 256, j0 is 44 and at most
    // 212 samples follow before the next base is computed, so a sample's factor depends on its
    // index alone.
    const int64_t blockStart = k_ & ~int64_t{255};
    const cdouble base = phasorAt(blockStart);
    const std::size_t j0 = static_cast<std::size_t>(k_ - blockStart);
    const std::size_t m = std::min<std::size_t>(256 - j0, n - i);
    for (std::size_t j = 0; j < m; ++j) x[i + j] *= base * step_[j0 + j];
    i += m;
    k_ += static_cast<int64_t>(m);
  }
}

// ---- ImageFilter ---------------------------------------------------------------------

ImageFilter::ImageFilter(double rate, double centre, double bw) {
  // The image lies at -2 fc, but sampling repeats it at rate - 2 fc, which is nearer to 0 once the
  // centre exceeds a quarter of the rate.
  const double image = std::min(2 * centre, rate - 2 * centre);  // nearest image centre from 0
  // The lower bound on stop keeps the transition at least a thousandth of the rate wide, so dw
  // below is never zero or negative.
  const double pass = bw / 2, stop = std::max(image - bw / 2, pass + rate / 1000);
  const double A = 80, beta = 0.1102 * (A - 8.7);
  const double dw = 2 * std::numbers::pi * (stop - pass) / rate;
  // Kaiser's length estimate, made odd. For rate 96000, centre 24000 and bandwidth 3000, pass is
  // 1500, stop 46500 and n is 11.
  std::size_t n = static_cast<std::size_t>(std::ceil((A - 8) / (2.285 * dw))) | 1;
  // Both limits are odd, so n stays odd and the delay is a whole number of samples; at least 3
  // taps keep M from being 0 in t / M.
  n = std::min<std::size_t>(std::max<std::size_t>(n, 3), 511);
  const double cut = (pass + stop) / 2 / rate;  // cycles per sample
  const double M = static_cast<double>(n - 1) / 2;
  h_.resize(n);
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) - M;
    const double sinc = t == 0 ? 2 * cut : std::sin(2 * std::numbers::pi * cut * t) / (std::numbers::pi * t);
    const double r = t / M;
    h_[i] = sinc * std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1 - r * r))) / std::cyl_bessel_i(0.0, beta);
    sum += h_[i];
  }
  // Scales the taps to sum to 1, so a constant input keeps its amplitude.
  for (double& v : h_) v /= sum;
  // The signal is treated as preceded by zeros. The first (n - 1) / 2 outputs are the filter's
  // delay and get dropped, 5 of them for 11 taps.
  hist_.assign(n - 1, cdouble(0, 0));
  skip_ = (n - 1) / 2;
}

void ImageFilter::process(const cdouble* in, std::size_t n, std::vector<cdouble>& out) {
  const std::size_t T = h_.size();
  // The saved inputs go in front of the new ones, so the result does not depend on where the
  // signal was cut, even for pieces shorter than the filter.
  std::vector<cdouble> x(hist_);
  x.insert(x.end(), in, in + n);
  for (std::size_t k = 0; k < n; ++k) {
    // y[k] = sum_i h[i] x[k + T - 1 - i] (x begins with the T - 1 earlier inputs)
    double re = 0, im = 0;
    const cdouble* p = x.data() + k + T - 1;
    for (std::size_t i = 0; i < T; ++i) {
      re += h_[i] * p[-static_cast<std::ptrdiff_t>(i)].real();
      im += h_[i] * p[-static_cast<std::ptrdiff_t>(i)].imag();
    }
    if (skip_ > 0) {
      --skip_;
      continue;
    }
    out.emplace_back(re, im);
  }
  hist_.assign(x.end() - static_cast<std::ptrdiff_t>(T - 1), x.end());
}

void ImageFilter::flush(std::vector<cdouble>& out) {
  // As many zeros as outputs were dropped at the start, so over the whole signal the output is as
  // long as the input.
  const std::vector<cdouble> zeros((h_.size() - 1) / 2, cdouble(0, 0));
  process(zeros.data(), zeros.size(), out);
}

// ---- PendingFile ---------------------------------------------------------------------

PendingFile::PendingFile(std::string finalPath)
    : final_(std::move(finalPath)), temp_(final_ + ".part" + std::to_string(::getpid())) {}

PendingFile::~PendingFile() {
  // Also runs after a failed rename, since committed_ is set only on success. The process id in
  // the temporary name keeps two processes writing the same file apart.
  if (!committed_) std::remove(temp_.c_str());
}

void PendingFile::commit() {
  // Both names are in the same directory, so POSIX rename replaces an existing file in one step.
  // The writer must have closed the file by now.
  if (std::rename(temp_.c_str(), final_.c_str()) != 0)
    throw SignalError("hfw: cannot move the finished file into place as '" + final_ + "'");
  committed_ = true;
}

}  // namespace hfw::signalio
