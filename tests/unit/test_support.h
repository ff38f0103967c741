// Small helpers shared by the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "runtime/dyn_array.h"
#include "runtime/run_error.h"

namespace hfw::test_support {

using Vec = std::vector<double>;

inline Vec vec(const DynArray<double>& a) { return Vec(a.begin(), a.end()); }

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
