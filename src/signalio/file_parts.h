// Pieces the signal files share: the resampler, the mixer that moves a
// signal to and from its passband centre, and a file that becomes visible
// under its final name only once it is complete.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "signalio/signal_file.h"

namespace hfw::signalio {

// Complex samples from one rate to another, in pieces, through libsoxr
// (high quality, linear phase; its delay is taken out, so output sample k
// stands at time k / outRate from the first input sample). Equal rates pass
// the samples through unchanged.
class Resampler {
 public:
  Resampler(double inRate, double outRate);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;
  // Appends the output the input gives so far to `out`.
  void process(const cdouble* in, std::size_t n, std::vector<cdouble>& out);
  // The input has ended: appends the rest.
  void flush(std::vector<cdouble>& out);
  bool passThrough() const { return soxr_ == nullptr; }

 private:
  void* soxr_ = nullptr;
  double ratio_ = 1;
};

// Multiplies sample k (counted from the file's first sample) by
// exp(sign * i * 2 pi * f * k / fs). The phase is computed exactly at every
// 256th sample and stepped in between, so the result does not depend on how
// the signal is cut into pieces.
class Mixer {
 public:
  Mixer(double f, double fs, int sign);
  void apply(cdouble* x, std::size_t n);

 private:
  cdouble phasorAt(int64_t k) const;
  double f_, fs_;
  int sign_;
  int64_t k_ = 0;
  std::array<cdouble, 256> step_{};
};

// The low-pass filter that removes the image a real signal leaves at
// -2 fc after it is moved down to baseband: a Kaiser-windowed sinc (80 dB)
// passing the band (|f| <= bw/2), stopping from the image's nearest edge,
// at most 511 taps. Its delay is taken out: output k is input k filtered.
class ImageFilter {
 public:
  ImageFilter(double rate, double centre, double bw);
  // Appends the filtered samples available so far to `out`.
  void process(const cdouble* in, std::size_t n, std::vector<cdouble>& out);
  void flush(std::vector<cdouble>& out);
  std::size_t taps() const { return h_.size(); }

 private:
  std::vector<double> h_;
  std::vector<cdouble> hist_;  // the last taps - 1 inputs
  std::size_t skip_;           // outputs still to drop (the delay)
};

// A file written under a temporary name beside its final one; commit()
// renames it into place, the destructor of an uncommitted one removes it.
class PendingFile {
 public:
  explicit PendingFile(std::string finalPath);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  const std::string& tempPath() const { return temp_; }
  const std::string& finalPath() const { return final_; }
  void commit();

 private:
  std::string final_, temp_;
  bool committed_ = false;
};

// ISO 8601 UTC time of now, to the second ("2026-12-18T04:05:06Z").
std::string utcNow();

// Number to text as a message shows it (%.10g).
std::string num(double v);

// The band check of a real passband signal: [centre - bw/2, centre + bw/2]
// inside (0, rate/2). Raises SignalError naming `what` (the file) otherwise.
void checkPassband(const std::string& what, double rate, double centre, double bw);

}  // namespace hfw::signalio
