/*
 * Fails unless the test binary is built with four-byte pointers.
 */
#include <gtest/gtest.h>
TEST(BuildSmoke, Is32Bit) { EXPECT_EQ(4u, sizeof(void*)); }
