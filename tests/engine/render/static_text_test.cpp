// Static text (DefineText over DefineFont glyphs) through the public API:
// glyphs scaled by height / 1024 and advanced along the baseline, a glyph
// count of 0 and a font id naming a shape are corrupt, a font id naming
// nothing draws nothing.
#include <gtest/gtest.h>

#include "shape_render_kit.h"

using namespace shapes;

namespace {

// A square glyph over the whole em: (0, -1024) to (1024, 0).
SwfBuilder SquareGlyph()
{
    // The outline starts at the em's top left, (0, -1024), and runs right, down, left and up. Its
    // four edges return to the start, so the fill is closed. The box ends on y 0, which puts the
    // glyph entirely above the baseline.
    SwfBuilder g;
    g.ShapeBits(1, 0);
    SB::StyleChange sc;
    sc.moveX = 0;
    sc.moveY = -1024;
    sc.fill1 = 1;
    g.StyleChangeRecord(sc);
    g.StraightEdge(1024, 0).StraightEdge(0, 1024).StraightEdge(-1024, 0).StraightEdge(0, -1024);
    g.EndShape();
    return g;
}

// Character id 1 is either the font or a plain shape, while the record names fontId. Passing 7
// therefore refers to an undefined id, and shapeAsFont makes id 1 the wrong kind of character.
// With glyphs at 0 the record is written with an empty glyph list.
SwfBuilder TextMovie(ShapeRig& rig, uint16_t fontId, int glyphs, bool shapeAsFont = false)
{
    SwfBuilder m = rig.Movie();
    if (shapeAsFont)
        m.DefineShape(1, Bounds(0, 0, 10, 10), RectData(0, 0, 10, 10, {0, 0, 0}));
    else
        m.DefineFont(1, {SquareGlyph()});
    SB::TextRecord r;
    r.fontId = fontId;
    r.height = 400;  // 20 pixels
    r.color = SB::Color{255, 0, 0};
    r.x = (int16_t)Px(5);
    r.y = (int16_t)Px(30);
    for (int i = 0; i < glyphs; ++i)
        r.glyphs.push_back({0, Px(22)});
    m.DefineText(2, Bounds(0, 0, 60, 40), {}, {r});
    m.PlaceObject(2, 1).ShowFrame().End();
    return m;
}

class StaticText : public ::testing::TestWithParam<int> {};

TEST_P(StaticText, GlyphsAreScaledAndAdvanced)
{
    ShapeRig rig(60, 40);
    SwfBuilder m = TextMovie(rig, 1, 2);
    ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
    rig.Step();
    EXPECT_TRUE(rig.host.Errors().empty());
    // The glyph is 20 pixels square with its baseline at y 30 and its pen at x 5, so it covers x 5
    // to 24 and y 10 to 29. An advance of 22 puts the second at x 27 to 46, leaving columns 25 and
    // 26 white.
    EXPECT_EQ(0xFFFF0000u, rig.At(5, 10));
    EXPECT_EQ(0xFFFF0000u, rig.At(24, 29));
    EXPECT_EQ(kWhite, rig.At(25, 20));
    EXPECT_EQ(kWhite, rig.At(26, 20));
    EXPECT_EQ(0xFFFF0000u, rig.At(27, 20));
    EXPECT_EQ(0xFFFF0000u, rig.At(46, 29));
    EXPECT_EQ(kWhite, rig.At(47, 20));
    EXPECT_EQ(kWhite, rig.At(10, 30));
    EXPECT_EQ(kWhite, rig.At(10, 9));
}

TEST_P(StaticText, BadRecords)
{
    struct Case {
        const char* what;
        uint16_t font;
        int glyphs;
        bool shapeAsFont;
        bool corrupt;
    } cases[] = {
        {"glyph count 0", 1, 0, false, true},
        {"font id names a shape", 1, 1, true, true},
        {"font id names nothing", 7, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own rig, so an error reported by one movie cannot satisfy or spoil
        // the checks of the next.
        ShapeRig rig(60, 40);
        SwfBuilder m = TextMovie(rig, c.font, c.glyphs, c.shapeAsFont);
        ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
        rig.Step();
        if (c.corrupt) {
            ASSERT_FALSE(rig.host.Errors().empty());
            EXPECT_EQ(3, rig.host.Errors()[0]);
        } else {
            EXPECT_TRUE(rig.host.Errors().empty());
            // This pixel lies inside the first glyph's box, so it would be red if the text had
            // been drawn.
            EXPECT_EQ(kWhite, rig.At(10, 20));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Quality, StaticText, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "High" : "Low"; });

}  // namespace
