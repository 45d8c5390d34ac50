/*
 * Checks the arithmetic of colour transforms, in which each channel is multiplied by a factor with
 * 256 as 1.0, shifted down by 8, added to and clamped to a byte. One table of colours goes through
 * both the packed and the wide-pixel routine, so the two must agree. Further tests cover the
 * flags, which are stored beside the pairs and take part in comparison, the joining of two
 * transforms into the outer one, and the transforming of gradient stops in place.
 */
#include <gtest/gtest.h>

#include "engine/render/cxform.h"
#include "engine/render/fill.h"

namespace {

// The list must hold eight values. The flags are stored as given and not worked out from the
// pairs, so a test can make a transform whose flags and pairs disagree.
Cxform Make(int32_t flags, std::initializer_list<int> pairs)  // alpha, red, green, blue as mul, add
{
    Cxform c;
    int i = 0;
    const int* v = pairs.begin();
    for (i = 0; i < 4; i++) {
        c.pairs[i].mul = (int16_t)v[2 * i];
        c.pairs[i].add = (int16_t)v[2 * i + 1];
    }
    c.flags = flags;
    return c;
}

struct ColourCase {
    const char* name;
    Cxform cx;
    uint32_t in;   // byte 0 red, 1 green, 2 blue, 3 alpha
    uint32_t out;
};

TEST(Cxform, AppliesToPackedColoursAndWidePixels)
{
    // In the clamped row alpha 192 * 2 = 384 stops at 255, red 16 * 2 + 100 = 132 (0x84), green
    // 240 - 300 stops at 0, and blue 240 / 2 = 120 (0x78).
    const ColourCase cases[] = {
        {"identity flags 0 ignores pairs", Make(0, {0, 9, 0, 9, 0, 9, 0, 9}), 0x80402010, 0x80402010},
        {"inversion", Make(3, {256, 0, -256, 255, -256, 255, -256, 255}), 0x80402010, 0x80BFDFEF},
        {"alpha from add only", Make(3, {0, 128, 256, 0, 256, 0, 256, 0}), 0x11223344, 0x80223344},
        {"clamped high and low", Make(3, {512, 0, 512, 100, 256, -300, 128, 0}), 0xC0F0F010, 0xFF780084},
        {"adds only", Make(2, {256, 1, 256, -1, 256, 300, 256, 0}), 0x10203040, 0x1120FF3F},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cxform_ApplyColor(&c.cx, c.in), c.out);
        // The same on a wide pixel (lanes blue, green, red, alpha).
        WidePixel w = WidePixel_Make((c.in >> 16) & 0xFF, (c.in >> 8) & 0xFF, c.in & 0xFF, c.in >> 24);
        Cxform_ApplyWide(&c.cx, &w, 1);
        // Each 32-bit half holds two 16-bit lanes, and the upper one must not pick up a carry or
        // borrow from the lower.
        EXPECT_EQ(w.gb & 0xFFFF, (c.out >> 16) & 0xFF);
        EXPECT_EQ(w.gb >> 16, (c.out >> 8) & 0xFF);
        EXPECT_EQ(w.ar & 0xFFFF, c.out & 0xFF);
        EXPECT_EQ(w.ar >> 16, c.out >> 24);
    }
}

TEST(Cxform, FlagsIdentityAndEquality)
{
    Cxform c;
    Cxform_SetIdentity(&c);
    EXPECT_EQ(c.flags, 0);
    // Writing a pair leaves the flags stale until Cxform_UpdateFlags runs.
    c.pairs[CXFORM_GREEN].add = 3;
    Cxform_UpdateFlags(&c);
    EXPECT_EQ(c.flags, CXFORM_HAS_ADD);
    // 256 is the neutral factor, so even 255 counts as a multiplier.
    c.pairs[CXFORM_ALPHA].mul = 255;
    Cxform_UpdateFlags(&c);
    EXPECT_EQ(c.flags, CXFORM_HAS_ADD | CXFORM_HAS_MUL);

    // Equal pairs with different flags (a record read with multipliers of
    // 256 against one without) compare unequal.
    Cxform a, b;
    Cxform_SetIdentity(&a);
    Cxform_SetIdentity(&b);
    EXPECT_TRUE(Cxform_Equals(&a, &b));
    b.flags = CXFORM_HAS_MUL;
    EXPECT_FALSE(Cxform_Equals(&a, &b));
}

TEST(Cxform, ConcatComposesInnerFirstAndSaturates)
{
    Cxform identity;
    Cxform_SetIdentity(&identity);
    Cxform outer = Make(3, {128, 10, 256, 0, 512, -20, 256, 5});
    Cxform kept = outer;
    Cxform_Concat(&outer, &identity);
    EXPECT_TRUE(Cxform_Equals(&outer, &kept));

    Cxform inner = Make(1, {256, 0, 256, 0, 256, 0, 256, 0});  // flags 1, all 256
    // Recomputed flags would be 0 here, since every factor is neutral, and the comparison below
    // would fail.
    Cxform copy = identity;
    Cxform_Concat(&copy, &inner);
    EXPECT_TRUE(Cxform_Equals(&copy, &inner));  // flags copied as they were

    // add = add_o + mul_o * add_i >> 8, mul = mul_o * mul_i >> 8.
    Cxform o = Make(3, {128, 10, 256, 0, 512, -20, 256, 5});
    Cxform i = Make(3, {256, 100, 64, 40, 128, 8, 256, 0});
    Cxform_Concat(&o, &i);
    EXPECT_EQ(o.pairs[CXFORM_ALPHA].mul, 128);
    EXPECT_EQ(o.pairs[CXFORM_ALPHA].add, 10 + 50);
    EXPECT_EQ(o.pairs[CXFORM_RED].mul, 64);
    EXPECT_EQ(o.pairs[CXFORM_RED].add, 40);
    EXPECT_EQ(o.pairs[CXFORM_GREEN].mul, 256);
    EXPECT_EQ(o.pairs[CXFORM_GREEN].add, -20 + 16);
    EXPECT_EQ(o.flags, CXFORM_HAS_MUL | CXFORM_HAS_ADD);
    // Applying the result equals applying inner, then outer.
    Cxform o2 = Make(3, {128, 10, 256, 0, 512, -20, 256, 5});
    // Chosen so that no channel clamps between the two steps: alpha 128 gives 228, then 124, and
    // 124 in one step. Alpha 255 would clamp at 255 after the inner step and end at 137 instead of
    // 187.
    uint32_t colour = 0x80402010;
    EXPECT_EQ(Cxform_ApplyColor(&o, colour), Cxform_ApplyColor(&o2, Cxform_ApplyColor(&i, colour)));

    // 4096 x 4096 >> 8 = 65536 does not fit 16 bits: it saturates instead
    // of wrapping to 0 (which would black out the object).
    Cxform big = Make(3, {4096, 0, 4096, 0, 4096, 0, 4096, 30000});
    Cxform big2 = Make(3, {4096, 0, 4096, 0, 4096, 0, 4096, 30000});
    Cxform_Concat(&big, &big2);
    EXPECT_EQ(big.pairs[CXFORM_RED].mul, 32767);
    // 30000 + (4096 * 30000 >> 8) = 510000, also far past 16 bits.
    EXPECT_EQ(big.pairs[CXFORM_BLUE].add, 32767);
    Cxform neg = Make(3, {-4096, 0, 256, 0, 256, 0, 256, 0});
    Cxform_Concat(&neg, &big2);
    EXPECT_EQ(neg.pairs[CXFORM_ALPHA].mul, -32768);
}

TEST(Cxform, StopsAreCutToEightAndTransformed)
{
    uint8_t stops[10 * 4];
    for (int i = 0; i < 40; i++)
        stops[i] = (uint8_t)(i * 6);
    uint8_t count = 10;
    // Red's factor of 0 with 255 added gives 255 whatever the stop held, so a stop that was
    // skipped stands out.
    Cxform c = Make(3, {256, 0, 0, 255, 256, 0, 256, 0});  // red = 255
    Cxform_ApplyStops(&c, &count, stops, 4);
    EXPECT_EQ(count, 8);
    for (int s = 0; s < 8; s++) {
        EXPECT_EQ(stops[s * 4], 255);
        EXPECT_EQ(stops[s * 4 + 1], (uint8_t)((s * 4 + 1) * 6));
    }
    EXPECT_EQ(stops[8 * 4], 8 * 4 * 6);  // beyond the cut: untouched
}

}  // namespace
