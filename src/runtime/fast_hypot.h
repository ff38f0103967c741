// hypot without the call: the C library's algorithm for finite arguments of
// ordinary size, inlined so that it runs in the hot loops of frame lock and
// demodulation, with a vector form for several lanes at once.
//
// For arguments whose magnitudes lie in [2^-459, 2^511] the result is
// that of the two-step method the C library uses there (a square root of the
// sum of squares, corrected once by the residual); everything else (zeros
// paired with tiny values, huge values, infinities, NaN) goes to std::hypot.
// The unit tests hold the two to bitwise equality.
#pragma once

#include <cmath>
#include <cstdint>

namespace hfw {

namespace hypot_detail {
inline constexpr double kLarge = 0x1p+511;
inline constexpr double kTiny = 0x1p-459;
inline constexpr double kEps = 0x1p-54;
}  // namespace hypot_detail

// ax >= ay, both in the ordinary range.
[[gnu::always_inline]] inline double hypotKernel(double ax, double ay) {
  const double h = std::sqrt(ax * ax + ay * ay);
  double t1, t2;
  if (h <= 2.0 * ay) {
    const double d = h - ay;
    t1 = ax * (2.0 * d - ax);
    t2 = (d - 2.0 * (ax - ay)) * d;
  } else {
    const double d = h - ax;
    t1 = 2.0 * d * (ax - 2.0 * ay);
    t2 = (4.0 * d - ay) * ay + d * d;
  }
  return h - (t1 + t2) / (2.0 * h);
}

[[gnu::always_inline]] inline double fastHypot(double x, double y) {
  using namespace hypot_detail;
  x = std::fabs(x);
  y = std::fabs(y);
  const double ax = x < y ? y : x;
  const double ay = x < y ? x : y;
  if (!(ax <= kLarge)) return std::hypot(x, y);
  if (ay < kTiny) {
    if (ax >= ay / kEps) return ax + ay;
    return std::hypot(x, y);
  }
  if (ay <= ax * kEps) return ax + ay;
  return hypotKernel(ax, ay);
}

// The vector helpers are always inlined, so no vector ever crosses a call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Lane-wise hypot of GCC vectors of doubles (V) with matching integer masks
// (Mask). Lanes outside the ordinary range are finished one by one. Sqrt
// supplies the lane-wise square root (Sqrt::apply), so that a caller compiled
// for wider vectors can hand in its own instruction.
template <class V, class Mask, int W, class Sqrt>
[[gnu::always_inline]] inline V fastHypotLanes(V x, V y) {
  using namespace hypot_detail;
  const Mask absBits = (Mask{} + 1) * INT64_MAX;  // every lane 0x7fff...
  x = reinterpret_cast<V>(reinterpret_cast<Mask>(x) & absBits);
  y = reinterpret_cast<V>(reinterpret_cast<Mask>(y) & absBits);
  const V ax = x < y ? y : x;
  const V ay = x < y ? x : y;
  const V h = Sqrt::apply(ax * ax + ay * ay);
  const Mask first = h <= 2.0 * ay;
  const V d = first ? h - ay : h - ax;
  const V t1 = first ? ax * (2.0 * d - ax) : 2.0 * d * (ax - 2.0 * ay);
  const V t2 = first ? (d - 2.0 * (ax - ay)) * d : (4.0 * d - ay) * ay + d * d;
  V r = h - (t1 + t2) / (2.0 * h);
  r = ay <= ax * kEps ? ax + ay : r;
  const Mask odd = ~(ax <= kLarge) | (ay < kTiny);
  bool any = false;
  for (int l = 0; l < W; ++l) any |= odd[l] != 0;
  if (__builtin_expect(any, 0))
    for (int l = 0; l < W; ++l)
      if (odd[l]) r[l] = fastHypot(x[l], y[l]);
  return r;
}

// The lane-wise square root done one lane at a time.
template <class V, int W>
struct SqrtByLane {
  [[gnu::always_inline]] static V apply(V s) {
    V r;
    for (int l = 0; l < W; ++l) r[l] = __builtin_sqrt(s[l]);
    return r;
  }
};

#pragma GCC diagnostic pop

}  // namespace hfw
