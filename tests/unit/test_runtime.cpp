#include <gtest/gtest.h>

#include "runtime/dyn_array.h"

TEST(Runtime, Placeholder) { EXPECT_EQ(hfw::DynArray<double>::column(3).numel(), 3); }
