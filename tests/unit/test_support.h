// Small helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "runtime/dyn_array.h"
#include "runtime/run_error.h"

namespace hfw::test_support {

using Vec = std::vector<double>;

inline Vec vec(const DynArray<double>& a) { return Vec(a.begin(), a.end()); }

inline DynArray<double> col(const Vec& v) {
  DynArray<double> a = DynArray<double>::column(static_cast<int32_t>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) a[static_cast<int64_t>(i)] = v[i];
  return a;
}

// The RunError that f raises (a test failure when it raises none).
template <class F>
RunError errorOf(F&& f) {
  try {
    f();
  } catch (const RunError& e) {
    return e;
  }
  ADD_FAILURE() << "the call did not fail";
  return RunError(ErrorKind::Check, "", "");
}

}  // namespace hfw::test_support
