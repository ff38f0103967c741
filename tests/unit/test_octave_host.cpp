// OctaveHost against values printed by octave-cli 7.3 (%.17g):
//   rng(5, "twister"); rand(3, 1); g = randn(200000, 1);
// and the seed conversions (2.5 rounds to 3; Inf and 0 give the same state).
// tests/python/ compares whole block outputs against Octave on top of this.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/octave_host.h"
#include "runtime/run_error.h"

namespace {

TEST(OctaveHost, DrawsAsOctavesTwister) {
  hfw::OctaveHost h;
  auto saved = h.seed(5);
  const auto u = h.rand(3);
  EXPECT_EQ(u[0], 0.62290169488970193);
  EXPECT_EQ(u[1], 0.74178698926072939);
  EXPECT_EQ(u[2], 0.79519356556569665);
  // randn has a state of its own, seeded alike: the uniform draws above do not move it.
  const auto g = h.randn(200000, 1);
  EXPECT_EQ(g[0], -0.48614470765981083);
  EXPECT_EQ(g[1], -0.166061291716779);
  EXPECT_EQ(g[2], -0.013558129013266886);
  // Draws from the ziggurat's tail strip (beyond 3.654), one of each sign.
  EXPECT_EQ(g[3887], 3.802992957196409);
  EXPECT_EQ(g[12016], -4.2399813892465774);

  h.seed(2.5);
  EXPECT_EQ(h.uniform(), 0.23796462709189137);  // rng(2.5) is rng(3)
  EXPECT_EQ(h.normal(), -2.9811859790299833);
  h.seed(INFINITY);
  const double inf = h.uniform();
  h.seed(0);
  EXPECT_EQ(h.uniform(), inf);

  // Restoring puts both states back.
  h.restore(*saved);
  hfw::OctaveHost fresh;
  EXPECT_EQ(h.uniform(), fresh.uniform());
  EXPECT_EQ(h.normal(), fresh.normal());

  EXPECT_THROW(h.seed(-1), hfw::RunError);
  EXPECT_THROW(h.seed(NAN), hfw::RunError);
}

}  // namespace
