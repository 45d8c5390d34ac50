#include <gtest/gtest.h>

// The record layouts assume the 32-bit build.
TEST(BuildSmoke, PointersAreFourBytes) { EXPECT_EQ(4u, sizeof(void*)); }
