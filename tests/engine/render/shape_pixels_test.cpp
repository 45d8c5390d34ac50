// Shapes through the public API, at quality low and high: exact interior
// pixels of a square, two fills meeting without a seam, fill1 alone, an
// even-odd star with its hole, half-transparent red over white, a placed
// colour transform, nested sprites, masks (what they clip and what they do
// not, a mask with a new-styles record), gradients, a 1-px outline, and the
// nesting limit of the walk.
#include <gtest/gtest.h>

#include "engine/core/player.h"
#include "engine/render/fill.h"
#include "engine/render/gradient.h"
#include "shape_render_kit.h"

using namespace shapes;

namespace {

class ShapePixels : public ::testing::TestWithParam<int> {};

TEST_P(ShapePixels, SquareCoversExactlyItsPixels)
{
    ShapeRig rig;
    SwfBuilder m = rig.Movie();
    m.DefineShape(1, Bounds(10, 10, 30, 30), RectData(10, 10, 30, 30, {255, 0, 0}));
    m.PlaceObject(1, 1).ShowFrame().End();
    ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
    rig.Step();
    EXPECT_FALSE(rig.Errors());
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            bool in = x >= 10 && x < 30 && y >= 10 && y < 30;
            ASSERT_EQ(in ? 0xFFFF0000u : kWhite, rig.At(x, y)) << x << "," << y;
        }
}

TEST_P(ShapePixels, TwoFillsShareAnEdgeWithoutSeam)
{
    ShapeRig rig;
    SwfBuilder s;
    s.ShapeStyles({SB::FillStyle::Solid({255, 0, 0}), SB::FillStyle::Solid({0, 0, 255})}, {}, false);
    // Left square fill1 red; the shared edge at x = 20 carries red on one
    // side and blue on the other; the right square closes blue.
    SB::StyleChange a;
    a.moveX = Px(20);
    a.moveY = Px(5);
    a.fill0 = 2;
    a.fill1 = 1;
    s.StyleChangeRecord(a);
    s.StraightEdge(0, Px(30));
    SB::StyleChange b;
    b.fill0 = 0;
    b.fill1 = 1;
    s.StyleChangeRecord(b);
    s.StraightEdge(-Px(15), 0).StraightEdge(0, -Px(30)).StraightEdge(Px(15), 0);
    SB::StyleChange c;
    c.moveX = Px(20);
    c.moveY = Px(35);
    c.fill0 = 0;
    c.fill1 = 2;
    s.StyleChangeRecord(c);
    s.StraightEdge(Px(15), 0).StraightEdge(0, -Px(30)).StraightEdge(-Px(15), 0);
    s.EndShape();
    SwfBuilder m = rig.Movie();
    m.DefineShape(1, Bounds(5, 5, 35, 35), s);
    m.PlaceObject(1, 1).ShowFrame().End();
    ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
    rig.Step();
    for (int32_t y = 5; y < 35; ++y) {
        EXPECT_EQ(0xFFFF0000u, rig.At(19, y)) << y;
        EXPECT_EQ(0xFF0000FFu, rig.At(20, y)) << y;
        EXPECT_EQ(0xFFFF0000u, rig.At(5, y));
        EXPECT_EQ(0xFF0000FFu, rig.At(34, y));
    }
    EXPECT_EQ(kWhite, rig.At(4, 20));
    EXPECT_EQ(kWhite, rig.At(35, 20));
}

TEST_P(ShapePixels, Fill0OnlyAndFill1OnlyDrawTheSame)
{
    for (bool side1 : {false, true}) {
        ShapeRig rig;
        SwfBuilder s;
        s.ShapeStyles({SB::FillStyle::Solid({0, 128, 0})}, {}, false);
        Polygon(s, {{Px(8), Px(8)}, {Px(32), Px(8)}, {Px(32), Px(32)}, {Px(8), Px(32)}}, 1, side1);
        s.EndShape();
        SwfBuilder m = rig.Movie();
        m.DefineShape(1, Bounds(8, 8, 32, 32), s);
        m.PlaceObject(1, 1).ShowFrame().End();
        ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
        rig.Step();
        EXPECT_EQ(0xFF008000u, rig.At(8, 8));
        EXPECT_EQ(0xFF008000u, rig.At(31, 31));
        EXPECT_EQ(kWhite, rig.At(32, 20));
        EXPECT_EQ(kWhite, rig.At(20, 7));
    }
}

TEST_P(ShapePixels, SelfOverlappingStarHasAnEvenOddHole)
{
    ShapeRig rig(100, 100);
    SwfBuilder s;
    s.ShapeStyles({SB::FillStyle::Solid({0, 0, 255})}, {}, false);
    // A pentagram through five points of a circle of radius 45 around
    // (50, 50), each point joined to the next but one.
    Polygon(s, {{Px(50), Px(5)}, {Px(76), Px(86)}, {Px(7), Px(36)}, {Px(93), Px(36)}, {Px(24), Px(86)}}, 1);
    s.EndShape();
    SwfBuilder m = rig.Movie();
    m.DefineShape(1, Bounds(5, 5, 95, 95), s);
    m.PlaceObject(1, 1).ShowFrame().End();
    ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
    rig.Step();
    EXPECT_EQ(kWhite, rig.At(50, 55));        // the pentagon in the middle
    EXPECT_EQ(0xFF0000FFu, rig.At(50, 20));   // the top point
    EXPECT_EQ(0xFF0000FFu, rig.At(20, 40));   // the left point
    EXPECT_EQ(kWhite, rig.At(50, 90));        // between the lower points
}

TEST_P(ShapePixels, HalfRedOverWhite)
{
    ShapeRig rig;
    SwfBuilder m = rig.Movie();
    m.DefineShape(1, Bounds(10, 10, 30, 30), RectData(10, 10, 30, 30, {255, 0, 0, 128}, true), SB::TagDefineShape3);
    m.PlaceObject(1, 1).ShowFrame().End();
    ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
    rig.Step();
    // red 255 x 129 >> 8 = 128, plus white x (256 - 128) >> 8 = 127.
    EXPECT_EQ(0xFFFF7F7Fu, rig.At(20, 20));
    EXPECT_EQ(0xFFFF7F7Fu, rig.At(10, 10));
    EXPECT_EQ(kWhite, rig.At(9, 20));
}

TEST_P(ShapePixels, PlacedColourTransform)
{
    ShapeRig rig;
    SwfBuilder m = rig.Movie();
    m.DefineShape(1, Bounds(10, 10, 30, 30), RectData(10, 10, 30, 30, {255, 0, 0}));
    SB::Place place;
    place.depth = 1;
    place.id = 1;
    SB::Cxform cx;
    cx.multR = 0;
    cx.addG = 255;
    cx.addB = 64;
    place.cxform = cx;
    m.PlaceObject2(place).ShowFrame().End();
    ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
    rig.Step();
    EXPECT_EQ(0xFF00FF40u, rig.At(20, 20));
}

TEST_P(ShapePixels, NestedSpritesCompose)
{
    ShapeRig rig;
    SwfBuilder m = rig.Movie();
    m.DefineShape(1, Bounds(0, 0, 10, 10), RectData(0, 0, 10, 10, {0, 0, 255}));
    SwfBuilder inner;
    inner.PlaceObject(1, 1, SB::Matrix::Translate(Px(5), Px(0))).ShowFrame().End();
    m.DefineSprite(2, 1, inner);
    SwfBuilder outer;
    outer.PlaceObject(2, 1, SB::Matrix::Translate(Px(0), Px(7))).ShowFrame().End();
    m.DefineSprite(3, 1, outer);
    m.PlaceObject(3, 1, SB::Matrix::Translate(Px(10), Px(10))).ShowFrame().End();
    ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
    rig.Step();
    rig.Step();
    EXPECT_EQ(0xFF0000FFu, rig.At(15, 17));
    EXPECT_EQ(0xFF0000FFu, rig.At(24, 26));
    EXPECT_EQ(kWhite, rig.At(14, 17));
    EXPECT_EQ(kWhite, rig.At(25, 26));
    EXPECT_EQ(kWhite, rig.At(15, 16));
    EXPECT_FALSE(rig.Errors());
}

// Depth 1: a mask over the left half (clip depth 3); depths 2 and 3 cover
// rows 0-9 and 10-19 fully; depth 4 covers rows 20-29 fully.
SwfBuilder MaskMovie(ShapeRig& rig, bool newStyles)
{
    SwfBuilder m = rig.Movie();
    SwfBuilder mask;
    mask.ShapeStyles({SB::FillStyle::Solid({0, 255, 0})}, {}, false);
    if (newStyles) {
        SB::StyleChange sc;
        sc.newStyles = true;
        mask.StyleChangeRecord(sc);
        mask.ShapeStyles({SB::FillStyle::Solid({0, 0, 255}), SB::FillStyle::Solid({9, 9, 9})}, {}, false);
        Polygon(mask, {{0, 0}, {Px(20), 0}, {Px(20), Px(40)}, {0, Px(40)}}, 2);
    } else {
        Polygon(mask, {{0, 0}, {Px(20), 0}, {Px(20), Px(40)}, {0, Px(40)}}, 1);
    }
    mask.EndShape();
    m.DefineShape(1, Bounds(0, 0, 20, 40), mask);
    m.DefineShape(2, Bounds(0, 0, 40, 10), RectData(0, 0, 40, 10, {255, 0, 0}));
    m.DefineShape(3, Bounds(0, 10, 40, 20), RectData(0, 10, 40, 20, {0, 0, 255}));
    m.DefineShape(4, Bounds(0, 20, 40, 30), RectData(0, 20, 40, 30, {0, 0, 0}));
    SB::Place mp;
    mp.depth = 1;
    mp.id = 1;
    mp.clipDepth = 3;
    m.PlaceObject2(mp);
    m.PlaceObject(2, 2).PlaceObject(3, 3).PlaceObject(4, 4).ShowFrame().End();
    return m;
}

TEST_P(ShapePixels, MaskClipsTheDepthsItCoversOnly)
{
    for (bool newStyles : {false, true}) {
        SCOPED_TRACE(newStyles ? "new styles" : "one array");
        ShapeRig rig;
        SwfBuilder m = MaskMovie(rig, newStyles);
        ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
        rig.Step();
        EXPECT_FALSE(rig.Errors());
        EXPECT_FALSE(rig.p->dead);
        EXPECT_EQ(0xFFFF0000u, rig.At(5, 5));
        EXPECT_EQ(kWhite, rig.At(25, 5));
        EXPECT_EQ(0xFF0000FFu, rig.At(19, 15));
        EXPECT_EQ(kWhite, rig.At(20, 15));
        EXPECT_EQ(0xFF000000u, rig.At(5, 25));
        EXPECT_EQ(0xFF000000u, rig.At(35, 25));
        EXPECT_EQ(kWhite, rig.At(5, 35));  // the mask paints nothing itself
    }
}

TEST_P(ShapePixels, GradientsPaintTheirRamp)
{
    ShapeRig rig(64, 64);
    SwfBuilder s;
    // A linear gradient over x 0..64 pixels (the square of 32768 twips
    // scaled by 1280 / 32768) and a radial one centred at (48, 48).
    SB::Matrix lin{(int32_t)(0x10000LL * 1280 / 32768), 0, 0, (int32_t)(0x10000LL * 1280 / 32768), Px(32), Px(16)};
    SB::Matrix rad{(int32_t)(0x10000LL * 640 / 32768), 0, 0, (int32_t)(0x10000LL * 640 / 32768), Px(48), Px(48)};
    s.ShapeStyles({SB::FillStyle::Gradient(0x10, lin, {{0, {255, 0, 0}}, {255, {0, 0, 255}}}),
                   SB::FillStyle::Gradient(0x12, rad, {{0, {0, 255, 0}}, {255, {0, 0, 0}}})},
                  {}, false);
    Polygon(s, {{0, 0}, {Px(64), 0}, {Px(64), Px(32)}, {0, Px(32)}}, 1);
    Polygon(s, {{0, Px(32)}, {Px(64), Px(32)}, {Px(64), Px(64)}, {0, Px(64)}}, 2);
    s.EndShape();
    SwfBuilder m = rig.Movie();
    m.DefineShape(1, Bounds(0, 0, 64, 64), s);
    m.PlaceObject(1, 1).ShowFrame().End();
    ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
    rig.Step();
    EXPECT_FALSE(rig.Errors());
    uint32_t left = rig.At(0, 10), right = rig.At(63, 10), mid = rig.At(32, 10);
    EXPECT_GE((left >> 16) & 0xFF, 0xF0u);
    EXPECT_LE(left & 0xFF, 0x0Fu);
    EXPECT_GE(right & 0xFF, 0xF0u);
    EXPECT_LE((right >> 16) & 0xFF, 0x0Fu);
    EXPECT_NEAR((int)((mid >> 16) & 0xFF), 128, 8);
    EXPECT_NEAR((int)(mid & 0xFF), 128, 8);
    // Radial: green at the centre, black at the rim and beyond.
    uint32_t centre = rig.At(48, 48);
    EXPECT_GE((centre >> 8) & 0xFF, 0xF0u);
    EXPECT_EQ(0xFF000000u, rig.At(1, 62));
}

// Whole-pixel frames exist only without antialiasing.
TEST(ShapeOutline, OnePixelAtLowQualityIsAFrame)
{
    ShapeRig rig;
    SwfBuilder s;
    s.ShapeStyles({}, {{20, {0, 0, 0}}}, false);
    SB::StyleChange sc;
    sc.moveX = Px(10);
    sc.moveY = Px(10);
    sc.line = 1;
    s.StyleChangeRecord(sc);
    s.StraightEdge(Px(20), 0).StraightEdge(0, Px(20)).StraightEdge(-Px(20), 0).StraightEdge(0, -Px(20));
    s.EndShape();
    SwfBuilder m = rig.Movie();
    m.DefineShape(1, Bounds(9, 9, 31, 31), s);
    m.PlaceObject(1, 1).ShowFrame().End();
    ASSERT_TRUE(rig.Load(m, 0));
    rig.Step();
    int32_t inked = 0;
    int32_t x0 = 40, x1 = -1, y0 = 40, y1 = -1;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if (rig.At(x, y) != kWhite) {
                ASSERT_EQ(0xFF000000u, rig.At(x, y));
                inked++;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    // One pixel wide all round a 21 x 21 box.
    int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
    EXPECT_EQ(21, w);
    EXPECT_EQ(21, h);
    EXPECT_EQ(2 * w + 2 * h - 4, inked);
}

// A chain of sprites nested `levels` deep under the root, the innermost
// holding a square.
SwfBuilder NestedMovie(ShapeRig& rig, int levels)
{
    SwfBuilder m = rig.Movie();
    m.DefineShape(1, Bounds(10, 10, 30, 30), RectData(10, 10, 30, 30, {255, 0, 0}));
    uint16_t inner = 1;
    for (int i = 0; i < levels; ++i) {
        SwfBuilder tags;
        tags.PlaceObject(inner, 1).ShowFrame().End();
        m.DefineSprite((uint16_t)(10 + i), 1, tags);
        inner = (uint16_t)(10 + i);
    }
    m.PlaceObject(inner, 1).ShowFrame().End();
    return m;
}

TEST_P(ShapePixels, NestingLimitOfTheWalk)
{
    // The stage's root, the level's node and 12 sprites hold the shape at
    // the 15th level; one sprite more needs a 16th.
    for (int sprites : {12, 13}) {
        ShapeRig rig;
        SwfBuilder m = NestedMovie(rig, sprites);
        ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
        for (int i = 0; i < 20 && !rig.p->dead; ++i)
            rig.Step();
        if (sprites == 12) {
            EXPECT_TRUE(rig.host.Errors().empty());
            EXPECT_EQ(0xFFFF0000u, rig.At(20, 20));
        } else {
            ASSERT_FALSE(rig.host.Errors().empty());
            EXPECT_EQ(2, rig.host.Errors()[0]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Quality, ShapePixels, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "High" : "Low"; });

}  // namespace
