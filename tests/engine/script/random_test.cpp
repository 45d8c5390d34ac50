// The random generator: the noise hash and the register's steps against
// values worked out independently, seeding from the tick, and the
// non-positive range rule.
#include <gtest/gtest.h>

#include "script/random.h"

namespace {

uint32_t g_tickValue;
int g_tickCalls;
uint32_t FakeTick(void)
{
    g_tickCalls++;
    return g_tickValue;
}

TEST(RandomNoise, KnownValues)
{
    // Inputs that make the arithmetic shifts see negative values.
    const struct {
        int32_t x, noise;
    } cases[] = {
        {0, 1235843709},
        {1, -288242957},
        {-1, -524010894},
        {71, 1161103241},
        {123456789, -484881865},
        {INT32_MIN, 1284888316},
        {INT32_MAX, -1550080524},
        {-134217728, -402246217},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.noise, Random_Noise(c.x)) << c.x;
}

TEST(RandomNext, SeedsFromTheTickThenStepsTheRegister)
{
    RandomState rs = {0, 0, 0};
    g_tickValue = 12345;
    g_tickCalls = 0;
    const struct {
        uint32_t state;
        int32_t value;
    } steps[] = {
        {1207965724, 81666754},  // 12345 is odd: shifted and xored with the tap
        {603982862, 1538388318},
        {301991431, 922769477},
        {1090519811, 1491069488},
        {1753219457, 474929855},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(s.value, Random_Next(&rs, FakeTick));
        EXPECT_EQ(s.state, rs.state);
    }
    EXPECT_EQ(1, g_tickCalls);
    EXPECT_EQ(0x48000000u, rs.tap);
    EXPECT_EQ(0x7FFFFFFFu, rs.limit);
}

TEST(RandomNext, ZeroTickStaysUnseededAndSeedsAgain)
{
    RandomState rs = {0, 0, 0};
    g_tickValue = 0;
    g_tickCalls = 0;
    EXPECT_EQ(Random_Noise(0) & 0x7FFFFFFF, Random_Next(&rs, FakeTick));
    EXPECT_EQ(0u, rs.state);
    g_tickValue = 12345;
    EXPECT_EQ(81666754, Random_Next(&rs, FakeTick));
    EXPECT_EQ(2, g_tickCalls);
}

TEST(RandomInt, RangeAndNonPositiveBounds)
{
    RandomState rs = {0, 0, 0};
    g_tickValue = 777;
    g_tickCalls = 0;
    EXPECT_EQ(0, Random_Int(0, &rs, FakeTick));
    EXPECT_EQ(0, Random_Int(-5, &rs, FakeTick));
    EXPECT_EQ(0u, rs.state);  // not seeded, not advanced
    EXPECT_EQ(0, g_tickCalls);

    int seen[10] = {0};
    for (int i = 0; i < 2000; i++) {
        uint32_t before = rs.state;
        int32_t v = Random_Int(10, &rs, FakeTick);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 10);
        ASSERT_NE(before, rs.state);
        seen[v]++;
    }
    for (int k = 0; k < 10; k++)
        EXPECT_GT(seen[k], 100) << k;  // every value turns up
    EXPECT_EQ(0, Random_Int(1, &rs, FakeTick));
}

} // namespace
