#include "receiver/fft.h"

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/run_error.h"

namespace hfw::receiver {

namespace {

std::mutex& fftwMutex() {
  static std::mutex m;
  return m;
}

// The plans of the sizes met so far, destroyed when the program ends.
struct PlanCache {
  std::vector<std::pair<int, FftPlans>> plans;
  void clear() {
    for (auto& e : plans) {
      fftw_destroy_plan(e.second.fwd);
      fftw_destroy_plan(e.second.bwd);
    }
    plans.clear();
  }
  ~PlanCache() {
    std::lock_guard<std::mutex> g(fftwMutex());
    clear();
  }
};

}  // namespace

FftPlans fftPlansFor(int n) {
  std::mutex& mu = fftwMutex();  // made before the cache, so that it outlives it
  static PlanCache cache;
  std::lock_guard<std::mutex> g(mu);
  for (const auto& e : cache.plans)
    if (e.first == n) return e.second;
  fftw_complex* tmp = fftw_alloc_complex(static_cast<std::size_t>(n));
  if (tmp == nullptr) raiseCheckError("hfw:runtime:outOfMemory", "hfwEqualize: out of memory for the FFT plans.");
  const FftPlans p{fftw_plan_dft_1d(n, tmp, tmp, FFTW_FORWARD, FFTW_ESTIMATE),
                   fftw_plan_dft_1d(n, tmp, tmp, FFTW_BACKWARD, FFTW_ESTIMATE)};
  fftw_free(tmp);
  // Kept until the program ends: another thread may be running a plan, and a
  // process meets only a few sizes.
  cache.plans.emplace_back(n, p);
  return p;
}

Fft::Fft(int n) : n_(n) {
  a_ = fftw_alloc_complex(static_cast<std::size_t>(n));
  b_ = fftw_alloc_complex(static_cast<std::size_t>(n));
  if (a_ == nullptr || b_ == nullptr) {
    fftw_free(a_);
    fftw_free(b_);
    raiseCheckError("hfw:runtime:outOfMemory", "hfwEqualize: out of memory for the FFT buffers.");
  }
  try {
    plans_ = fftPlansFor(n);
  } catch (...) {
    fftw_free(a_);
    fftw_free(b_);
    throw;
  }
}

Fft::~Fft() {
  fftw_free(a_);
  fftw_free(b_);
}

}  // namespace hfw::receiver
