// Writes a SigMF pair of exactly representable samples for the check with
// NumPy: x[k] = ((k mod 2048) - 1024 + i ((7k mod 4096) - 2048)) / 1024, at
// 96 000 Hz, centre 7 070 000 Hz, with two annotations.
// Usage: hfw_signal_fixture PATH N
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "signalio/signal_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hfw_signal_fixture PATH N\n");
    return 2;
  }
  const long n = std::atol(argv[2]);
  using hfw::signalio::cdouble;
  std::vector<cdouble> x(static_cast<std::size_t>(n));
  for (long k = 0; k < n; ++k)
    x[static_cast<std::size_t>(k)] = cdouble(static_cast<double>(k % 2048) - 1024, static_cast<double>(7 * k % 4096) - 2048) / 1024.0;
  hfw::signalio::WriteOptions o;
  o.basebandRate = 96000;
  o.centre = 7070000;
  o.hfw["fixture"] = true;
  try {
    auto w = hfw::signalio::createSignal(argv[1], o);
    w->annotate({10, 100, "first", {}});
    w->annotate({n / 2, n / 4, "second", {}});
    for (long i = 0; i < n; i += 4096) w->write(x.data() + i, static_cast<std::size_t>(std::min(4096L, n - i)));
    w->finish();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
