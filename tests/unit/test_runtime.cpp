// Run-time layer: array growth, checks, numeric rules, call-site stack, NativeHost.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "runtime/call_site.h"
#include "runtime/checks.h"
#include "runtime/dyn_array.h"
#include "runtime/host.h"
#include "runtime/native_host.h"
#include "runtime/numeric.h"
#include "runtime/run_error.h"

using namespace hfw;

namespace {

// Runs f and returns the identifier of the RunError it raises ("" when none).
template <class F>
std::string idOf(F&& f) {
  try {
    f();
  } catch (const RunError& e) {
    return e.kind() == ErrorKind::Program ? "program:" + e.message() : e.identifier();
  }
  return "";
}

}  // namespace

TEST(RuntimeDynArray, GrowthRuleAndZeroFill) {
  DynArray<double> a;
  a.ensureCapacity(0);
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(a.allocatedSize(), 0);

  struct Case {
    int32_t from, grow, capacity;
  } cases[] = {{0, 5, 16}, {0, 17, 32}, {0, 16, 16}, {0, 1000, 1024}};
  for (const auto& c : cases) {
    DynArray<double> b;
    b.resize(c.from);
    b.resize(c.grow);
    EXPECT_EQ(b.allocatedSize(), c.capacity) << c.grow;
  }

  // Capacity 20 grown to 100: 20, 40, 80, 160; old elements kept, new ones 0.
  DynArray<double> c;
  c.resize(20);
  EXPECT_EQ(c.allocatedSize(), 32);
  EXPECT_EQ(detail::grownCapacity(20, 100), 160);
  for (int i = 0; i < 20; ++i) c[i] = i + 1;
  c.resize(100);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(c[i], i + 1);
  for (int i = 20; i < 100; ++i) EXPECT_EQ(c[i], 0.0);

  // Shrinking keeps capacity and storage; regrowing reads zeros past the old count.
  const double* storage = c.data();
  c.resize(3);
  EXPECT_EQ(c.allocatedSize(), 128);
  EXPECT_EQ(c.data(), storage);
  c.resize(5);
  EXPECT_EQ(c[2], 3.0);
  EXPECT_EQ(c[3], 0.0);
}

// A view of storage owned elsewhere: read in place, never written or freed;
// a copy owns its storage, and growing a view moves it to storage of its own.
TEST(RuntimeDynArray, BorrowedViewLeavesTheOwnersStorageAlone) {
  std::vector<double> owner = {1, 2, 3, 4, 5, 6};
  {
    const auto v = DynArray<double>::borrowed(owner.data(), 2, 3, 2);
    EXPECT_EQ(v.data(), owner.data());
    EXPECT_EQ(v.rows(), 2);
    EXPECT_EQ(v.cols(), 3);
    EXPECT_FALSE(v.canFreeData());
    DynArray<double> copy = v;
    EXPECT_NE(copy.data(), owner.data());
    EXPECT_TRUE(copy.canFreeData());
    copy[0] = 9;
    DynArray<double> grown = DynArray<double>::borrowed(owner.data(), 6, 1, 1);
    grown.resize(40);
    EXPECT_NE(grown.data(), owner.data());
    EXPECT_EQ(grown[5], 6);
    EXPECT_EQ(grown[39], 0);
  }
  EXPECT_EQ(owner, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(DynArray<double>::borrowed(owner.data(), 0, 1, 1).data(), nullptr);
}

TEST(RuntimeDynArray, CheckedSizes) {
  DynArray<double> a;
  EXPECT_EQ(idOf([&] { a.resize(65536, 65536); }), check_id::kSizeOverflow);
  EXPECT_EQ(idOf([&] { a.resize(-1); }), check_id::kNonNegative);
  // Copies are deep and independent.
  auto b = DynArray<cdouble>::columnOf({{1, 2}, {3, 4}});
  DynArray<cdouble> c = b;
  c[0] = 0;
  EXPECT_EQ(b[0], cdouble(1, 2));
}

TEST(RuntimeChecks, IdentifiersAndMessagesNameVariableAndSite) {
  try {
    checkIndex(5.0, 4, HFW_SITE("dados_inter"));
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Check);
    EXPECT_EQ(e.identifier(), check_id::kIndex);
    EXPECT_NE(e.message().find("dados_inter"), std::string::npos);
    EXPECT_NE(e.message().find("1 to 4"), std::string::npos);
    EXPECT_NE(e.message().find("TestBody"), std::string::npos);  // the function of the check site
  }
  EXPECT_EQ(idOf([] { checkIndex(2.5, 4, HFW_SITE("x")); }), check_id::kInteger);
  EXPECT_EQ(idOf([] { checkIndex(std::nan(""), 4, HFW_SITE("x")); }), check_id::kInteger);
  EXPECT_EQ(idOf([] { checkIndex(0.0, 4, HFW_SITE("x")); }), check_id::kIndex);
  EXPECT_EQ(checkIndex(4.0, 4, HFW_SITE("x")), 4);
  EXPECT_EQ(idOf([] { checkInteger(0.5, HFW_SITE("x")); }), check_id::kInteger);
  EXPECT_EQ(idOf([] { checkNonNegative(-1, HFW_SITE("x")); }), check_id::kNonNegative);
  EXPECT_EQ(idOf([] { checkSizeEq(3, 4, HFW_SITE("x")); }), check_id::kSizeEq);
  EXPECT_EQ(idOf([] { checkSubAssign(3, 1, 3, 2, HFW_SITE("x")); }), check_id::kSubAssign);
  EXPECT_EQ(idOf([] { sizeMul(1 << 20, 1 << 12, HFW_SITE("x")); }), check_id::kSizeOverflow);
}

TEST(RuntimeErrors, ThreeKinds) {
  try {
    raiseProgramError("ERRO! texto");
  } catch (const RunError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Program);
    EXPECT_EQ(e.identifier(), "");
    EXPECT_EQ(e.message(), "ERRO! texto");
  }
  try {
    raiseCatalogueError("Coder:toolbox:int_forloop_overflow", "int32");
  } catch (const RunError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Catalogue);
    EXPECT_EQ(e.identifier(), "Coder:toolbox:int_forloop_overflow");
    EXPECT_NE(e.message().find("int32"), std::string::npos);
  }
}

TEST(RuntimeNumeric, ShapingRule) {
  struct Case {
    int64_t m;
    double r, c;
    const char* id;
  } cases[] = {
      {6, 2, 3, ""},
      {6, 2.5, 2.4, "Coder:MATLAB:NonIntegerInput"},
      {6, 2, 3.5, "Coder:MATLAB:NonIntegerInput"},
      {6, INFINITY, 0, "Coder:MATLAB:NonIntegerInput"},
      {6, 3e9, 1, "Coder:MATLAB:pmaxsize"},
      {0, 2, 0, "Coder:toolbox:reshape_emptyReshapeLimit"},  // empty into more than one row
      {6, 7, 1, "Coder:toolbox:reshape_emptyReshapeLimit"},
      {6, 1, 7, "Coder:toolbox:reshape_emptyReshapeLimit"},
      {6, 4, 2, "Coder:MATLAB:getReshapeDims_notSameNumel"},
      {0, 1, 0, ""},
      {6, -2, -3, check_id::kNonNegative},
  };
  for (const auto& c : cases) EXPECT_EQ(idOf([&] { reshapeDims(c.m, c.r, c.c); }), c.id) << c.m << " " << c.r << " " << c.c;
  EXPECT_EQ(idOf([] { reshapeRows(7, 2); }), "Coder:MATLAB:NonIntegerInput");
}

TEST(RuntimeNumeric, RemainderRule) {
  EXPECT_EQ(modRule(5, 0), 5);
  EXPECT_EQ(modRule(-1, 8), 7);
  EXPECT_EQ(modRule(13, 8), 5);
  EXPECT_EQ(modRule(5, -3), -1);
  EXPECT_EQ(modRule(0.3, 0.1), 0.0);  // within the tolerance of a whole quotient
  EXPECT_NEAR(modRule(0.35, 0.1), 0.05, 1e-15);
  EXPECT_EQ(toUint16(2.5), 3);
  EXPECT_EQ(toUint16(70000), 65535);
  EXPECT_EQ(toUint16(-3), 0);
  EXPECT_EQ(toUint16(std::nan("")), 0);
}

TEST(RuntimeNumeric, ColonRule) {
  auto v = colonDouble(21, 4, 85);
  ASSERT_EQ(v.numel(), 17);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(v[i], 21 + 4 * i);
  EXPECT_EQ(colonDouble(5, 1, 4).numel(), 0);
  EXPECT_EQ(colonDouble(1, 0, 4).numel(), 0);
  auto n = colonDouble(std::nan(""), 1, 3);
  ASSERT_EQ(n.numel(), 1);
  EXPECT_TRUE(std::isnan(n[0]));
  EXPECT_EQ(idOf([] { colonDouble(1, 1, INFINITY); }), "Coder:MATLAB:pmaxsize");
  // 0:0.1:1 ends exactly at 1 and has 11 elements.
  auto f = colonDouble(0, 0.1, 1);
  ASSERT_EQ(f.numel(), 11);
  EXPECT_EQ(f[10], 1.0);
  EXPECT_EQ(f[5], 0.5);
}

TEST(RuntimeCallSite, UnwindingRestoresTheStack) {
  const int32_t before = CallSiteStack::current().count();
  auto deep = [] {
    HFW_CALL("outer");
    {
      HFW_CALL("middle");
      HFW_CALL("inner");
      EXPECT_EQ(CallSiteStack::current().describe().substr(0, 22), "outer > middle > inner");
      checkIndex(9.0, 3, HFW_SITE("v"));
    }
  };
  try {
    deep();
    FAIL();
  } catch (const RunError& e) {
    EXPECT_NE(e.message().find("outer > middle > inner"), std::string::npos) << e.message();
  }
  EXPECT_EQ(CallSiteStack::current().count(), before);
}

TEST(RuntimeNativeHost, DeterministicSaveAndRestore) {
  NativeHost h(7);
  const double first = h.uniform();
  NativeHost g(7);
  {
    RngGuard guard(g, 42);
    auto u = g.rand(1000);
    for (double x : u) {
      EXPECT_GE(x, 0.0);
      EXPECT_LT(x, 1.0);
    }
    guard.restore();
  }
  EXPECT_EQ(g.uniform(), first);  // caller's stream untouched

  // Failure after seeding: the guard puts the caller's settings back.
  NativeHost k(7);
  try {
    RngGuard guard(k, 3);
    k.rand(10);
    raiseProgramError("fail");
  } catch (const RunError&) {
  }
  EXPECT_EQ(k.uniform(), first);
  EXPECT_EQ(k.counts().seed, 1);
  EXPECT_EQ(k.counts().restore, 1);

  // Same seed, same values; normals have mean ~0 and variance ~1.
  NativeHost a, b;
  a.seed(5);
  b.seed(5);
  auto x = a.randn(1, 20000), y = b.randn(1, 20000);
  double s = 0, s2 = 0;
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(x[i], y[i]);
    s += x[i];
    s2 += x[i] * x[i];
  }
  // Standard errors: 1/sqrt(20000) = 0.007 for the mean, 0.01 for the variance.
  EXPECT_NEAR(s / 20000, 0.0, 0.03);
  EXPECT_NEAR(s2 / 20000, 1.0, 0.04);
  EXPECT_EQ(idOf([&] { a.seed(-1); }), "hfw:host:invalidSeed");
}

// randn and randnInto draw candidate pairs a block of words at a time; their
// values and the state they leave must be those of normal() called once per
// value: odd counts (the pair's second value kept for the next draw), counts
// across the generator's blocks of 624 words, and uniforms between them that
// shift the words by two.
TEST(RuntimeNativeHost, BatchedNormalsAreTheValuesOfSingleDraws) {
  struct Step {
    char kind;  // 'n' randn column, 'm' randn matrix 3-by-n, 'i' randnInto, 'u' rand, '1' normal()
    int count;
  };
  const std::vector<std::vector<Step>> cases = {
      {{'n', 1}, {'n', 1}, {'n', 2}, {'n', 3}, {'i', 5}, {'1', 1}, {'i', 4}},
      {{'u', 1}, {'n', 1000}, {'u', 3}, {'i', 777}, {'1', 3}, {'n', 2}},
      {{'i', 0}, {'n', 0}, {'m', 301}, {'u', 155}, {'i', 20001}, {'u', 1}},
      {{'1', 1}, {'i', 4097}, {'u', 2}, {'n', 311}, {'i', 1}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    NativeHost batched(11 + static_cast<uint32_t>(c)), single(11 + static_cast<uint32_t>(c));
    std::vector<double> got, want;
    for (const Step& st : cases[c]) {
      if (st.kind == 'u') {
        for (double x : batched.rand(st.count)) got.push_back(x);
        for (int k = 0; k < st.count; ++k) want.push_back(single.uniform());
        continue;
      }
      const int n = st.kind == 'm' ? 3 * st.count : st.count;
      if (st.kind == 'n' || st.kind == 'm') {
        const DynArray<double> v = st.kind == 'n' ? batched.randn(n, 1) : batched.randn(3, st.count);
        ASSERT_EQ(v.numel(), n);
        got.insert(got.end(), v.begin(), v.end());
      } else if (st.kind == 'i') {
        std::vector<double> v(static_cast<std::size_t>(n) + 1, -7.0);
        batched.randnInto(v.data(), n);
        EXPECT_EQ(v.back(), -7.0) << "case " << c << ": written past the end";
        got.insert(got.end(), v.begin(), v.end() - 1);
      } else {
        for (int k = 0; k < n; ++k) got.push_back(batched.normal());
      }
      for (int k = 0; k < n; ++k) want.push_back(single.normal());
    }
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k)
      ASSERT_EQ(std::memcmp(&got[k], &want[k], sizeof(double)), 0) << "case " << c << ", value " << k;
    // The generators are left in the same state.
    EXPECT_EQ(batched.normal(), single.normal()) << "case " << c;
    EXPECT_EQ(batched.uniform(), single.uniform()) << "case " << c;
  }
}

#include <sys/resource.h>

namespace {

// Runs in a child with a capped address space, so that the failure is certain.
[[noreturn]] void allocateBeyondTheLimit() {
  rlimit lim{std::size_t{1} << 30, std::size_t{1} << 30};
  setrlimit(RLIMIT_AS, &lim);
  DynArray<double> held = DynArray<double>::column(1 << 20);  // 8 MiB the call holds
  std::string id;
  try {
    auto huge = DynArray<cdouble>::column(1 << 28);  // 4 GiB
  } catch (const RunError& e) {
    id = e.identifier();
  }
  auto again = DynArray<double>::column(1 << 20);  // still usable afterwards
  std::exit(id == check_id::kOutOfMemory && again.numel() == (1 << 20) && held.numel() > 0 ? 0 : 1);
}

}  // namespace

// An allocation that cannot be satisfied ends with the out-of-memory error
// and the process goes on.
TEST(RuntimeDynArrayDeathTest, OutOfMemoryIsAnErrorNotACrash) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves address space beyond any cap";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer reserves address space beyond any cap";
#endif
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(allocateBeyondTheLimit(), ::testing::ExitedWithCode(0), "");
}
