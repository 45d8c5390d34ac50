// Morph shapes: the interpolation table, and morphs through the public API
// at quality low and high against plain shapes written at the interpolated
// coordinates; record pairing of the two edge lists, the redraw of a ratio
// change, gradients, masks, and corrupt data.
#include <gtest/gtest.h>

#include "engine/core/player.h"
#include "engine/core/player_error.h"
#include "engine/render/fill.h"
#include "engine/render/gradient.h"
#include "engine/render/morph.h"
#include "shape_render_kit.h"
#include "support/image_fixtures.h"

using namespace shapes;

namespace {

// ---------------------------------------------------------------------------
// Interpolation

TEST(MorphLerp, RatiosAndExtremes)
{
    struct Case {
        int32_t a, b, t, want;
    };
    // The expected values follow a + ((b - a) * t + 0x8000 >> 16) with a wide product. From 100 to
    // 301 at 32768 the scaled difference is 100.5, which rounds to 101 and gives 201. In the
    // widest row the difference is 2^32 - 1, so a subtraction held in 32 bits would wrap and miss
    // the wanted 0.
    const Case cases[] = {
        {100, 300, 0, 100},
        {100, 300, 32768, 200},
        {100, 301, 32768, 201},       // 100.5 rounds up
        {100, 299, 32768, 200},       // 99.5 too
        {0, 65536, 65535, 65535},     // the end less 1/65536 of the difference
        {0, -65536, 65535, -65535},
        {300, 100, 32768, 200},
        {7, 7, 40000, 7},
        // Opposite signs near the limits: the difference is wider than 32 bits.
        {INT32_MIN, INT32_MAX, 0, INT32_MIN},
        {INT32_MIN, INT32_MAX, 32768, 0},
        {INT32_MIN, INT32_MAX, 65535, INT32_MAX - 65536},
        {INT32_MAX, INT32_MIN, 32768, 0},
        {INT32_MAX, INT32_MIN, 65535, INT32_MIN + 65536},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, Morph_Lerp(c.a, c.b, c.t)) << c.a << " " << c.b << " " << c.t;

    // The initialiser order is xmin, xmax, ymin, ymax. The ymin pair spans the full 32-bit range,
    // so the rectangle version has to widen the difference just as the scalar one does.
    Rect s = {-100, 100, INT32_MIN, 0}, e = {100, 300, INT32_MAX, 64};
    Rect r;
    Rect_Lerp(&s, &e, 32768, &r);
    EXPECT_EQ(0, r.xmin);
    EXPECT_EQ(200, r.xmax);
    EXPECT_EQ(0, r.ymin);
    EXPECT_EQ(32, r.ymax);

    // Signs are mixed on purpose: c runs from 0 to -0x4000 and ty from -600 to 600, so halfway
    // they must come out at -0x2000 and exactly 0.
    Matrix ms = {0x8000, 0, 0, 0x10000, 200, -600}, me = {0x10000, 0x4000, -0x4000, 0x20000, 600, 600};
    Matrix m;
    Matrix_Lerp(&ms, &me, 32768, &m);
    EXPECT_EQ(0xC000, m.a);
    EXPECT_EQ(0x2000, m.b);
    EXPECT_EQ(-0x2000, m.c);
    EXPECT_EQ(0x18000, m.d);
    EXPECT_EQ(400, m.tx);
    EXPECT_EQ(0, m.ty);
    // Ratio 0 must give back the start matrix bit for bit, which is why the whole struct is
    // compared rather than each member within a tolerance.
    Matrix_Lerp(&ms, &me, 0, &m);
    EXPECT_EQ(0, memcmp(&m, &ms, sizeof(m)));

    // Packed colours byte by byte; the ends are exact.
    EXPECT_EQ(0x80800080u, Color_Lerp(0xFF0000FFu, 0x00FF0000u, 32768));
    EXPECT_EQ(0xFF0000FFu, Color_Lerp(0xFF0000FFu, 0x00FF0000u, 0));
    // 65536 is accepted here as the exact end, one past the largest value a 16-bit ratio can hold.
    EXPECT_EQ(0x00FF0000u, Color_Lerp(0xFF0000FFu, 0x00FF0000u, 65536));
    // At 65535 a byte still reaches its end, unlike the 32-bit case above: 255 * 65535 / 65536 is
    // about 254.996, and rounding makes it 255.
    EXPECT_EQ(0x00FF0000u, Color_Lerp(0xFF0000FFu, 0x00FF0000u, 65535));

    // Halves round up here too: 0 to 255 gives 128, and 255 to 128 passes 191.5 and gives 192.
    WidePixel ws = WidePixel_Make(0, 255, 10, 255), we = WidePixel_Make(255, 0, 20, 128), w;
    WidePixel_Lerp(&ws, &we, 32768, &w);
    EXPECT_EQ(WidePixel_Make(128, 128, 15, 192).gb, w.gb);
    EXPECT_EQ(WidePixel_Make(128, 128, 15, 192).ar, w.ar);
}

// ---------------------------------------------------------------------------
// Pixels

int32_t L(int32_t a, int32_t b, uint16_t t) { return (int32_t)(a + (((int64_t)(b - a) * t + 0x8000) >> 16)); }
// Applies L to each channel, which gives the expected colours independently of the engine's
// Color_Lerp. The bytes are promoted to int before the subtraction, so falling channels work: 255
// to 0 at 32768 gives 128.
SB::Color LC(SB::Color a, SB::Color b, uint16_t t)
{
    return {(uint8_t)L(a.r, b.r, t), (uint8_t)L(a.g, b.g, t), (uint8_t)L(a.b, b.b, t), (uint8_t)L(a.a, b.a, t)};
}

using Pts = std::vector<std::pair<int32_t, int32_t>>;
// Pairs the points by index over the length of a, so b must have at least as many points. L
// subtracts in 32 bits before it widens, so the coordinates must stay far from the limits of
// int32_t; pixel positions on a small stage do.
Pts LerpPts(const Pts& a, const Pts& b, uint16_t t)
{
    Pts o;
    for (size_t i = 0; i < a.size(); ++i)
        o.push_back({L(a[i].first, b[i].first, t), L(a[i].second, b[i].second, t)});
    return o;
}

// An edge list: index bits, one polygon (fill 1 and optionally line 1).
SwfBuilder Edges(const Pts& pts, int fillBits, int lineBits, bool withStyle = true)
{
    SwfBuilder e;
    e.ShapeBits(fillBits, lineBits);
    // A start list carries style indices, while an end list made here carries geometry alone. Its
    // index fields then have zero bits, so the opening record may hold a move but no fill or line.
    if (withStyle) {
        Polygon(e, pts, 1, true, lineBits ? std::optional<uint32_t>(1) : std::nullopt);
    } else {
        SB::StyleChange sc;
        sc.moveX = pts[0].first;
        sc.moveY = pts[0].second;
        e.StyleChangeRecord(sc);
        // Runs to pts.size() inclusive, and the modulo wraps the last step to point 0. Four points
        // therefore give four edges, the fourth closing the polygon.
        for (size_t i = 1; i <= pts.size(); ++i)
            e.StraightEdge(pts[i % pts.size()].first - pts[i - 1].first,
                           pts[i % pts.size()].second - pts[i - 1].second);
    }
    e.EndShape();
    return e;
}

// The parameter is the player quality, 0 or 1, set by the instantiation at the end of the file.
// The tests pass it both to the morph and to the plain shape, so each picture is compared within
// one quality.
class MorphPixels : public ::testing::TestWithParam<int> {};

// The frame of a movie with the morph (id 1) placed at ratio, or of the
// plain shape (id 2) drawn instead.
std::vector<uint32_t> Draw(int quality, const std::function<void(SwfBuilder&)>& define, uint16_t id,
                           std::optional<uint16_t> ratio, int32_t size = 60, std::vector<int32_t>* errors = nullptr)
{
    // A new rig for each call keeps two drawings independent: the second cannot profit from
    // anything the first one left cached or painted.
    ShapeRig rig(size, size);
    SwfBuilder m = rig.Movie();
    // The definitions are written before the placement that refers to them by id.
    define(m);
    SB::Place p;
    p.depth = 1;
    p.id = id;
    p.ratio = ratio;
    m.PlaceObject2(p).ShowFrame().End();
    // EXPECT is used instead of ASSERT because a fatal assertion needs a function that returns
    // void, and this one returns the pixels.
    EXPECT_TRUE(rig.Load(m, (int16_t)quality));
    rig.Step();
    // A caller that passes a list gets the player's errors to judge for itself; otherwise an error
    // fails the test right here.
    if (errors)
        *errors = rig.host.Errors();
    else
        EXPECT_FALSE(rig.Errors());
    return rig.pixels;
}

TEST_P(MorphPixels, RatiosDrawThePlainShapeAtTheInterpolatedPoints)
{
    // The end quadrilateral is not a scaled or shifted copy of the square. Each corner travels its
    // own way, so points paired wrongly or moved by one common offset would show.
    const Pts a = {{Px(10), Px(10)}, {Px(30), Px(10)}, {Px(30), Px(30)}, {Px(10), Px(30)}};
    const Pts b = {{Px(20), Px(14)}, {Px(50), Px(6)}, {Px(56), Px(50)}, {Px(14), Px(40)}};
    const SB::Color c0 = {255, 0, 0, 255}, c1 = {0, 64, 255, 128};
    const SB::Color l0 = {0, 0, 0, 255}, l1 = {0, 200, 0, 255};
    // Both ends and the middle. At 65535 the rounding already reaches the end for values this
    // small: the line width is 20 + 40 = 60, not 59.
    for (uint16_t t : {(uint16_t)0, (uint16_t)32768, (uint16_t)65535}) {
        auto morph = [&](SwfBuilder& m) {
            SB::MorphFill f;
            f.start = c0;
            f.end = c1;
            SB::MorphLine l;
            // Halfway the width is 40, which L gives for the plain shape's line as well.
            l.startWidth = 20;
            l.endWidth = 60;
            l.start = l0;
            l.end = l1;
            m.DefineMorphShape(1, Bounds(9, 9, 31, 31), Bounds(5, 5, 57, 51), {f}, {l}, Edges(a, 1, 1),
                               Edges(b, 0, 0, false));
        };
        auto plain = [&](SwfBuilder& m) {
            SwfBuilder s;
            // The expected fill, line width and line colour come from the test's own helpers.
            // Halfway the fill is {128, 32, 128, 192}, so alpha is interpolated along with the
            // colour.
            s.ShapeStyles({SB::FillStyle::Solid(LC(c0, c1, t))}, {{(uint16_t)L(20, 60, t), LC(l0, l1, t)}}, true);
            Polygon(s, LerpPts(a, b, t), 1, true, 1);
            s.EndShape();
            m.DefineShape(2, Bounds(5, 5, 57, 51), s, SB::TagDefineShape3);
        };
        // Kept in a variable because two pixel checks follow. Equality alone would also hold if
        // both pictures were blank.
        std::vector<uint32_t> got = Draw(GetParam(), morph, 1, t);
        EXPECT_TRUE(got == Draw(GetParam(), plain, 2, std::nullopt)) << t;
        // Pixel (25, 25) lies inside the outline at each of the three ratios, so it must never
        // show the white background.
        EXPECT_NE(kWhite, got[(size_t)25 * 60 + 25]) << t;
        EXPECT_EQ(t > 0, got[(size_t)12 * 60 + 12] == kWhite) << t;  // the start corner is left behind
    }
}

TEST_P(MorphPixels, StraightStartAndCurvedEndMakeACurve)
{
    // Start: a triangle; end: the same with its top side bent upwards.
    auto morph = [&](SwfBuilder& m) {
        SB::MorphFill f;
        f.start = f.end = {0, 0, 255, 255};
        SwfBuilder s, e;
        s.ShapeBits(1, 0);
        SB::StyleChange sc;
        sc.moveX = Px(10);
        sc.moveY = Px(40);
        sc.fill1 = 1;
        s.StyleChangeRecord(sc);
        // The triangle runs (10, 40), (50, 40), (30, 50) and back. Its first side is the one that
        // meets a curve in the end list.
        s.StraightEdge(Px(40), 0).StraightEdge(-Px(20), Px(10)).StraightEdge(-Px(20), -Px(10)).EndShape();
        e.ShapeBits(0, 0);
        SB::StyleChange me;
        me.moveX = Px(10);
        me.moveY = Px(40);
        e.StyleChangeRecord(me);
        // The curve goes from (10, 40) to (50, 40) with its control point at (30, 4). The other
        // two sides match the start list, so a difference in the picture comes from the straight
        // and curved pair.
        e.CurvedEdge(Px(20), -Px(36), Px(20), Px(36)).StraightEdge(-Px(20), Px(10)).StraightEdge(-Px(20), -Px(10));
        e.EndShape();
        m.DefineMorphShape(1, Bounds(10, 20, 50, 50), Bounds(10, 4, 50, 50), {f}, {}, s, e);
    };
    // Halfway: the straight side's midpoint (30, 40) and the control point
    // (30, 4) meet at (30, 22).
    auto plain = [&](SwfBuilder& m) {
        SwfBuilder s;
        s.ShapeStyles({SB::FillStyle::Solid({0, 0, 255})}, {}, true);
        SB::StyleChange sc;
        sc.moveX = Px(10);
        sc.moveY = Px(40);
        sc.fill1 = 1;
        s.StyleChangeRecord(sc);
        // The control offset of -18 px is half of the end's -36 px, since a straight side taken as
        // a curve has its control point on its own midpoint.
        s.CurvedEdge(Px(20), -Px(18), Px(20), Px(18)).StraightEdge(-Px(20), Px(10)).StraightEdge(-Px(20), -Px(10));
        s.EndShape();
        m.DefineShape(2, Bounds(10, 4, 50, 50), s, SB::TagDefineShape3);
    };
    std::vector<uint32_t> got = Draw(GetParam(), morph, 1, 32768);
    EXPECT_TRUE(got == Draw(GetParam(), plain, 2, std::nullopt));
    // The halfway curve peaks at 0.25 * 40 + 0.5 * 22 + 0.25 * 40 = 31 px. Row 36 thus lies
    // between the curve and the old side at 40, and is blue only if the side was really bent.
    EXPECT_EQ(0xFF0000FFu, got[(size_t)36 * 60 + 30]);  // above the straight side: the curve bulges
}

// The start list has one move and four edges; the end list has a second move between its second
// and third edge. If that move were paired with an edge, the third start edge would lose its
// partner and the later corners would land in the wrong place.
TEST_P(MorphPixels, MoveInTheEndEdgesKeepsTheListsInStep)
{
    const Pts a = {{Px(10), Px(10)}, {Px(30), Px(10)}, {Px(30), Px(30)}, {Px(10), Px(30)}};
    const Pts b = {{Px(20), Px(20)}, {Px(50), Px(20)}, {Px(50), Px(50)}, {Px(20), Px(50)}};
    auto morph = [&](SwfBuilder& m) {
        SB::MorphFill f;
        f.start = f.end = {0, 128, 0, 255};
        SwfBuilder e;
        e.ShapeBits(0, 0);
        SB::StyleChange sc;
        sc.moveX = b[0].first;
        sc.moveY = b[0].second;
        e.StyleChangeRecord(sc);
        e.StraightEdge(Px(30), 0).StraightEdge(0, Px(30));
        SB::StyleChange again;  // a move to where the pen already is
        again.moveX = b[2].first;
        again.moveY = b[2].second;
        e.StyleChangeRecord(again);
        e.StraightEdge(-Px(30), 0).StraightEdge(0, -Px(30)).EndShape();
        m.DefineMorphShape(1, Bounds(10, 10, 30, 30), Bounds(20, 20, 50, 50), {f}, {}, Edges(a, 1, 0), e);
    };
    auto plain = [&](SwfBuilder& m) {
        SwfBuilder s;
        s.ShapeStyles({SB::FillStyle::Solid({0, 128, 0})}, {}, true);
        // With differences this small, LerpPts at 65535 gives the end points themselves, so the
        // expected picture is the square from 20 to 50 px.
        Polygon(s, LerpPts(a, b, 65535), 1);
        s.EndShape();
        m.DefineShape(2, Bounds(20, 20, 50, 50), s, SB::TagDefineShape3);
    };
    EXPECT_TRUE(Draw(GetParam(), morph, 1, 65535) == Draw(GetParam(), plain, 2, std::nullopt));
}

// With one end edge for four start edges there is no reference picture to compare with. The test
// asks for two things: the first drawing raises no error, and repeated drawings agree, which they
// might not if the missing edges were filled from leftover memory.
TEST_P(MorphPixels, ShortEndEdgesDrawTheSameEveryRun)
{
    const Pts a = {{Px(10), Px(10)}, {Px(30), Px(10)}, {Px(30), Px(30)}, {Px(10), Px(30)}};
    auto morph = [&](SwfBuilder& m) {
        SB::MorphFill f;
        f.start = f.end = {200, 0, 200, 255};
        SwfBuilder e;
        e.ShapeBits(0, 0);
        SB::StyleChange sc;
        sc.moveX = Px(20);
        sc.moveY = Px(20);
        e.StyleChangeRecord(sc);
        e.StraightEdge(Px(30), 0).EndShape();  // one edge for four
        m.DefineMorphShape(1, Bounds(10, 10, 30, 30), Bounds(10, 10, 50, 30), {f}, {}, Edges(a, 1, 0), e);
    };
    std::vector<int32_t> errors;
    // The error list is passed so that Draw hands the errors over instead of checking them itself.
    std::vector<uint32_t> first = Draw(GetParam(), morph, 1, 32768, 60, &errors);
    EXPECT_TRUE(errors.empty());
    for (int run = 0; run < 3; ++run)
        EXPECT_TRUE(first == Draw(GetParam(), morph, 1, 32768, 60, &errors));
}

TEST_P(MorphPixels, InteriorEdgeWithOneFillOnBothSidesLeavesNoStreak)
{
    // Two squares of one fill; the shared side at x = 20 has fill 1 on both
    // of its sides.
    auto records = [](SwfBuilder& s) {
        // This record opens the shared side, drawn down from (20, 10) to (20, 30). Both fill
        // indices are 1, so crossing it must not count as leaving the shape.
        SB::StyleChange a;
        a.moveX = Px(20);
        a.moveY = Px(10);
        a.fill0 = 1;
        a.fill1 = 1;
        s.StyleChangeRecord(a);
        s.StraightEdge(0, Px(20));
        // No move is given, so the pen goes on from (20, 30). Clearing fill 0 alone leaves fill 1
        // in force for the three outer sides of the left square.
        SB::StyleChange b;
        b.fill0 = 0;
        s.StyleChangeRecord(b);
        s.StraightEdge(-Px(10), 0).StraightEdge(0, -Px(20)).StraightEdge(Px(10), 0);
        // Returns the pen to the lower end of the shared side for the right square. No fill is
        // named, so the indices set before it still apply.
        SB::StyleChange c;
        c.moveX = Px(20);
        c.moveY = Px(30);
        s.StyleChangeRecord(c);
        s.StraightEdge(Px(10), 0).StraightEdge(0, -Px(20)).StraightEdge(-Px(10), 0);
        s.EndShape();
    };
    auto morph = [&](SwfBuilder& m) {
        SB::MorphFill f;
        f.start = f.end = {255, 0, 0, 255};
        SwfBuilder s;
        s.ShapeBits(1, 0);
        records(s);
        SwfBuilder e;
        // Unlike the other end lists, this one needs a fill index bit, because the shared records
        // write fill indices and their fields must have the declared width.
        e.ShapeBits(1, 0);
        records(e);
        m.DefineMorphShape(1, Bounds(10, 10, 30, 30), Bounds(10, 10, 30, 30), {f}, {}, s, e);
    };
    auto plain = [&](SwfBuilder& m) {
        SwfBuilder s;
        s.ShapeStyles({SB::FillStyle::Solid({255, 0, 0})}, {}, true);
        s.Align();
        // ShapeStyles wrote the index bits; the records follow.
        records(s);
        m.DefineShape(2, Bounds(10, 10, 30, 30), s, SB::TagDefineShape3);
    };
    // Start and end are the same figure, so the ratio cannot move anything and the plain shape
    // needs no interpolation.
    std::vector<uint32_t> got = Draw(GetParam(), morph, 1, 32768, 40);
    EXPECT_TRUE(got == Draw(GetParam(), plain, 2, std::nullopt, 40));
    // Column 20 is the first one to the right of the shared side, where a miscounted crossing
    // would leave a line of background.
    for (int32_t y = 10; y < 30; ++y)
        EXPECT_EQ(0xFFFF0000u, got[(size_t)y * 40 + 20]) << y;
}

TEST_P(MorphPixels, GradientStopsAndMatrixInterpolate)
{
    // Halfway the scale 0x800 to 0x1000 becomes 0xC00, and the centre moves from 20 to 25 px, as
    // the plain gradient below spells out.
    SB::Matrix gs{0x800, 0, 0, 0x800, Px(20), Px(20)}, ge{0x1000, 0, 0, 0x1000, Px(30), Px(30)};
    auto morph = [&](SwfBuilder& m) {
        SB::MorphFill f;
        f.type = 0x10;
        f.startMatrix = gs;
        f.endMatrix = ge;
        // Each stop moves in position as well as colour. The positions go 0 to 64 and 255 to 191,
        // giving 32 and 223 halfway; the colours give {128, 0, 128} and {128, 255, 128}.
        f.stops = {{0, {255, 0, 0, 255}, 64, {0, 0, 255, 255}}, {255, {0, 255, 0, 255}, 191, {255, 255, 255, 255}}};
        m.DefineMorphShape(1, Bounds(0, 0, 60, 60), Bounds(0, 0, 60, 60), {f}, {},
                           Edges({{0, 0}, {Px(60), 0}, {Px(60), Px(60)}, {0, Px(60)}}, 1, 0),
                           Edges({{0, 0}, {Px(60), 0}, {Px(60), Px(60)}, {0, Px(60)}}, 0, 0, false));
    };
    auto plain = [&](SwfBuilder& m) {
        SwfBuilder s;
        SB::Matrix g{0xC00, 0, 0, 0xC00, Px(25), Px(25)};
        s.ShapeStyles({SB::FillStyle::Gradient(0x10, g, {{32, {128, 0, 128}}, {223, {128, 255, 128}}})}, {}, true);
        Polygon(s, {{0, 0}, {Px(60), 0}, {Px(60), Px(60)}, {0, Px(60)}}, 1);
        s.EndShape();
        m.DefineShape(2, Bounds(0, 0, 60, 60), s, SB::TagDefineShape3);
    };
    EXPECT_TRUE(Draw(GetParam(), morph, 1, 32768) == Draw(GetParam(), plain, 2, std::nullopt));
}


// A square morph (10..20 px to 30..40 px) of one solid fill.
void SquareMorph(SwfBuilder& m, uint16_t id = 1, std::optional<uint32_t> endOffset = std::nullopt,
                 std::vector<SB::MorphFill> fills = {})
{
    const Pts a = {{Px(10), Px(10)}, {Px(20), Px(10)}, {Px(20), Px(20)}, {Px(10), Px(20)}};
    const Pts b = {{Px(30), Px(30)}, {Px(40), Px(30)}, {Px(40), Px(40)}, {Px(30), Px(40)}};
    // Without fills the square is opaque red at both ends, so changes in the picture come from the
    // motion alone.
    if (fills.empty()) {
        SB::MorphFill f;
        f.start = f.end = {255, 0, 0, 255};
        fills.push_back(f);
    }
    // The optional offset goes to the builder as given, which lets the corrupt data tests point
    // the end edges somewhere else.
    m.DefineMorphShape(id, Bounds(10, 10, 20, 20), Bounds(30, 30, 40, 40), fills, {}, Edges(a, 1, 0),
                       Edges(b, 0, 0, false), endOffset);
}

TEST_P(MorphPixels, MovingTheRatioRedrawsOnlyTheOldAndNewBounds)
{
    ShapeRig rig(60, 60);
    SwfBuilder m = rig.Movie(2);
    SquareMorph(m);
    SB::Place p;
    p.id = 1;
    p.ratio = 0;
    m.PlaceObject2(p).ShowFrame();
    // Names no id, only a new ratio. Both placements keep the default depth, so this one changes
    // the object placed in the first frame.
    SB::Place move;
    move.move = true;
    move.ratio = 65535;
    m.PlaceObject2(move).ShowFrame().End();
    ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
    rig.Step();
    EXPECT_EQ(0xFFFF0000u, rig.At(15, 15));
    EXPECT_EQ(kWhite, rig.At(35, 35));
    // A colour the movie does not use. The frame buffer is filled with it between the steps, so a
    // pixel that still holds it was not painted by the second step.
    const uint32_t kMark = 0x0BADF00Du;
    std::fill(rig.pixels.begin(), rig.pixels.end(), kMark);
    rig.Step();
    EXPECT_FALSE(rig.Errors());
    EXPECT_EQ(kWhite, rig.At(15, 15));        // the old area is drawn again
    EXPECT_EQ(0xFFFF0000u, rig.At(35, 35));   // the new one shows the end shape
    EXPECT_EQ(0xFFFF0000u, rig.At(30, 30));
    EXPECT_EQ(kWhite, rig.At(41, 41));
    // Away from both areas nothing is drawn.
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            // Covers both squares, 10 to 40 px together, with a margin of 4 px. Pixels between the
            // squares are not checked, so redrawing one joined rectangle passes as well as
            // redrawing two.
            bool near = x >= 6 && x < 44 && y >= 6 && y < 44;
            if (!near) {
                ASSERT_EQ(kMark, rig.At(x, y)) << x << "," << y;
            }
        }
}

TEST_P(MorphPixels, MorphMaskClips)
{
    auto scene = [&](bool morph) {
        // The flag is captured by value because the returned function is called after scene has
        // returned, when its parameter no longer exists.
        return [morph](SwfBuilder& m) {
            if (morph) {
                SquareMorph(m, 3);
            } else {
                // The square morph at ratio 32768: 20..30 px.
                m.DefineShape(3, Bounds(20, 20, 30, 30), RectData(20, 20, 30, 30, {255, 0, 0}));
            }
            m.DefineShape(2, Bounds(0, 0, 60, 60), RectData(0, 0, 60, 60, {0, 0, 255}));
            SB::Place mask;
            mask.depth = 1;
            mask.id = 3;
            mask.ratio = 32768;
            // The mask sits at depth 1 and clips up to depth 3, which takes in the blue rectangle
            // at depth 2.
            mask.clipDepth = 3;
            m.PlaceObject2(mask);
            SB::Place under;
            under.depth = 2;
            under.id = 2;
            m.PlaceObject2(under);
        };
    };
    auto draw = [&](bool morph) {
        ShapeRig rig(60, 60);
        SwfBuilder m = rig.Movie();
        scene(morph)(m);
        m.ShowFrame().End();
        EXPECT_TRUE(rig.Load(m, (int16_t)GetParam()));
        rig.Step();
        EXPECT_FALSE(rig.Errors());
        return rig.pixels;
    };
    std::vector<uint32_t> got = draw(true);
    EXPECT_TRUE(got == draw(false));
    // Blue inside 20 to 30 px shows the content through the mask, not the mask's own red.
    EXPECT_EQ(0xFF0000FFu, got[(size_t)25 * 60 + 25]);
    // This pixel belongs to the start square and the next one to the end square. Both must be
    // white, so a mask stuck at either end fails.
    EXPECT_EQ(kWhite, got[(size_t)15 * 60 + 15]);
    EXPECT_EQ(kWhite, got[(size_t)35 * 60 + 35]);
}

TEST_P(MorphPixels, BitmapFillMatrixInterpolates)
{
    // A 4 x 4 lossless bitmap clipped over a square that stays put (clipped,
    // so the pixels outside it repeat its edges, not its tiles); its matrix
    // grows from x20 at (10, 10) to x40 at (30, 30), so halfway it is
    // exactly x30 at (20, 20).
    SwfBytes argb(LosslessRowBytes(5, 4) * 4);
    // Alpha is 0xFF throughout, so the colour bytes need no premultiplying. They vary from pixel
    // to pixel, wrapping at 256, so that a wrong scale or offset shows.
    for (size_t i = 0; i < argb.size(); i += 4) {
        argb[i] = 0xFF;
        argb[i + 1] = (uint8_t)(i * 13);
        argb[i + 2] = (uint8_t)(255 - i * 7);
        argb[i + 3] = (uint8_t)(i * 3);
    }
    const Pts sq = {{Px(0), Px(0)}, {Px(60), Px(0)}, {Px(60), Px(60)}, {Px(0), Px(60)}};
    // The scales are 16.16: 0x140000 is 20 and 0x280000 is 40, so the middle one, 0x1E0000, is
    // exactly 30 and no rounding disturbs the comparison.
    const SB::Matrix m0 = {0x140000, 0, 0, 0x140000, Px(10), Px(10)};
    const SB::Matrix m1 = {0x280000, 0, 0, 0x280000, Px(30), Px(30)};
    const SB::Matrix half = {0x1E0000, 0, 0, 0x1E0000, Px(20), Px(20)};
    // Both movies define the bitmap themselves, ahead of the shape that uses it as id 5.
    auto bitmap = [&](SwfBuilder& m) { m.Tag(SB::TagDefineBitsLossless2, MakeLosslessBody(5, 5, 4, 4, {}, 4, argb), true); };
    auto morph = [&](SwfBuilder& m) {
        bitmap(m);
        SB::MorphFill f;
        f.type = 0x41;
        f.bitmapId = 5;
        f.startMatrix = m0;
        f.endMatrix = m1;
        m.DefineMorphShape(1, Bounds(0, 0, 60, 60), Bounds(0, 0, 60, 60), {f}, {}, Edges(sq, 1, 0),
                           Edges(sq, 0, 0, false));
    };
    auto plain = [&](SwfBuilder& m) {
        bitmap(m);
        SwfBuilder s;
        s.ShapeStyles({SB::FillStyle::Bitmap(0x41, 5, half)}, {}, true);
        Polygon(s, sq, 1, true, std::nullopt);
        s.EndShape();
        m.DefineShape(2, Bounds(0, 0, 60, 60), s, SB::TagDefineShape3);
    };
    std::vector<uint32_t> got = Draw(GetParam(), morph, 1, 32768);
    EXPECT_TRUE(got == Draw(GetParam(), plain, 2, std::nullopt));
    // The square itself does not move, so this makes sure that the ratio reaches the bitmap
    // matrix: at ratio 0 the picture must differ.
    EXPECT_FALSE(got == Draw(GetParam(), morph, 1, 0));
}

TEST(MorphBitmapSlices, AFillWhoseDecodeMeetsTheTimeLimitIsBuiltInTheNextStep)
{
    // A tall JPEG fills a plain shape and a morph; its decode is cut by
    // the step's time limit in the first step. The shape is built in a
    // later step and the frame then equals the one drawn without the cut.
    SwfBytes jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    SwfBytes image = MakeJpeg({60, 400});
    jpeg.insert(jpeg.end(), image.begin(), image.end());
    const Pts sq = {{Px(0), Px(0)}, {Px(60), Px(0)}, {Px(60), Px(60)}, {Px(0), Px(60)}};
    // Used for both ends of the morph and for the plain fill, so the two variants differ in how
    // the shape is defined and not in how the image lies.
    const SB::Matrix unit = {0x140000, 0, 0, 0x140000, 0, 0};
    for (bool morphShape : {false, true}) {
        SCOPED_TRACE(morphShape ? "morph" : "plain");
        // Plays the same movie with or without the cut. The first step's status and centre pixel
        // go out through the pointers, and the return value is the picture after the later steps.
        auto run = [&](bool cut, uint16_t* firstStatus, uint32_t* centreAfterFirst) {
            ShapeRig rig(60, 60);
            SwfBuilder m = rig.Movie();
            m.Tag(SB::TagDefineBitsJpeg2, SwfBuilder().U16(5).Raw(jpeg), true);
            if (morphShape) {
                SB::MorphFill f;
                f.type = 0x41;
                f.bitmapId = 5;
                f.startMatrix = unit;
                f.endMatrix = unit;
                m.DefineMorphShape(1, Bounds(0, 0, 60, 60), Bounds(0, 0, 60, 60), {f}, {}, Edges(sq, 1, 0),
                                   Edges(sq, 0, 0, false));
            } else {
                SwfBuilder s;
                s.ShapeStyles({SB::FillStyle::Bitmap(0x41, 5, unit)}, {}, true);
                Polygon(s, sq, 1, true, std::nullopt);
                s.EndShape();
                m.DefineShape(1, Bounds(0, 0, 60, 60), s, SB::TagDefineShape3);
            }
            SB::Place p;
            p.depth = 1;
            p.id = 1;
            p.ratio = 0;
            m.PlaceObject2(p).ShowFrame().End();
            EXPECT_TRUE(rig.Load(m, 0));
            // The clock is set after Load and just before the first step, so reads made while
            // loading do not use up the count.
            if (cut)
                FakeClock_SetSecondsAfterReads(2, 100);
            *firstStatus = rig.Step();
            *centreAfterFirst = rig.At(30, 30);
            // The later steps give a cut decode time to finish. The uncut run makes the same
            // number of them, so both pictures come from the same point of the movie.
            for (int i = 0; i < 6; i++)
                rig.Step();
            EXPECT_FALSE(rig.Errors());
            return rig.pixels;
        };
        uint16_t whole = 0, sliced = 0;
        uint32_t wholeCentre = 0, slicedCentre = 0;
        std::vector<uint32_t> reference = run(false, &whole, &wholeCentre);
        std::vector<uint32_t> got = run(true, &sliced, &slicedCentre);
        EXPECT_EQ(1, whole);
        EXPECT_EQ(5, sliced) << "the first step stops at its limit";
        // The uncut run already has its final centre pixel after one step, which makes it a fair
        // measure for the cut run in the next check.
        EXPECT_EQ(reference[(size_t)30 * 60 + 30], wholeCentre);
        EXPECT_NE(wholeCentre, slicedCentre) << "the cut step does not draw the shape";
        EXPECT_TRUE(got == reference);
        EXPECT_NE(0x12345678u, got[(size_t)30 * 60 + 30]);
    }
}

TEST(MorphGradients, NodesAtOneRatioShareOneRamp)
{
    SB::MorphFill f;
    f.type = 0x10;
    // The gradient centre follows the square's centre, from (15, 15) to (35, 35).
    f.startMatrix = {0x800, 0, 0, 0x800, Px(15), Px(15)};
    f.endMatrix = {0x800, 0, 0, 0x800, Px(35), Px(35)};
    f.stops = {{0, {255, 0, 0, 255}, 0, {0, 0, 255, 255}}, {255, {0, 255, 0, 255}, 255, {0, 0, 0, 255}}};
    for (bool same : {true, false}) {
        ShapeRig rig(60, 60);
        SwfBuilder m = rig.Movie();
        SquareMorph(m, 1, std::nullopt, {f});
        for (uint16_t depth : {1, 2}) {
            SB::Place p;
            p.depth = depth;
            p.id = 1;
            // Depth 1 stays at 20000, and depth 2 takes either the same ratio or 40000. In the
            // second case the first stop's red is 177 at one depth and 99 at the other, so one
            // ramp could not serve both.
            p.ratio = same || depth == 1 ? 20000 : 40000;
            m.PlaceObject2(p);
        }
        m.ShowFrame().End();
        ASSERT_TRUE(rig.Load(m, 1));
        rig.Step();
        EXPECT_FALSE(rig.Errors());
        EXPECT_EQ(same ? 1u : 2u, rig.p->stage.raster.rampCount) << same;
    }
}

TEST(MorphCorrupt, BadOffsetsStopsAndStreamsRaiseCorruptData)
{
    SB::MorphFill nine;
    nine.type = 0x10;
    // The positions rise from 0 to 224 and stay within a byte, so the number of stops is the one
    // unusual thing about this fill.
    for (int i = 0; i < 9; ++i)
        nine.stops.push_back({(uint8_t)(i * 28), {255, 0, 0, 255}, (uint8_t)(i * 28), {0, 0, 255, 255}});
    struct Case {
        const char* what;
        std::optional<uint32_t> offset;
        bool fromEnd;  // the end edges begin on the movie's last byte
        std::vector<SB::MorphFill> fills;
    };
    // The first three rows go wrong in different ways: one is negative when read as signed, one is
    // plainly past the end, and one could overflow 32 bits when added to a position.
    const Case cases[] = {
        {"negative offset", 0x80000000u, false, {}},
        {"offset past the movie", 0x00100000u, false, {}},
        {"offset near the top of 32 bits", 0x7FFFFFF0u, false, {}},
        {"nine gradient stops", std::nullopt, false, {nine}},
        {"end edges run off the data", std::nullopt, true, {}},
    };
    for (const Case& c : cases) {
        // For the last row the offset is first written as a recognisable marker, because its real
        // value depends on the length of the finished movie.
        std::optional<uint32_t> offset = c.fromEnd ? std::optional<uint32_t>(0xA5A5A5A5u) : c.offset;
        ShapeRig rig(60, 60);
        SwfBuilder m = rig.Movie();
        SquareMorph(m, 1, offset, c.fills);
        SB::Place p;
        p.id = 1;
        p.ratio = 0;
        m.PlaceObject2(p).ShowFrame().End();
        if (c.fromEnd) {
            // The end edges start on the movie's last byte, so their
            // records run off the data.
            SwfBytes bytes = m.Finish();
            size_t field = 0;
            // Stops at the marker's first byte. If there is none, it ends with field + 4 past the
            // size, which the assertion below catches.
            while (field + 4 <= bytes.size() && !(bytes[field] == 0xA5 && bytes[field + 1] == 0xA5 &&
                                                   bytes[field + 2] == 0xA5 && bytes[field + 3] == 0xA5))
                ++field;
            ASSERT_LT(field + 4, bytes.size());
            // The offset counts from the end of its own four-byte field. With 200 bytes and the
            // field at 50 it is 199 - 54 = 145, and 54 + 145 is byte 199, the last one.
            uint32_t o = (uint32_t)(bytes.size() - 1 - (field + 4));
            m.PatchU32(field, o);
        }
        // Loading succeeds even with the bad data; the error is expected once the step has run.
        ASSERT_TRUE(rig.Load(m, 1)) << c.what;
        rig.Step();
        std::vector<int32_t> errors = rig.host.Errors();
        ASSERT_FALSE(errors.empty()) << c.what;
        // Looks at the first error alone, so further errors that follow from it do not matter.
        EXPECT_EQ(PLAYER_ERR_CORRUPT_SWF, errors[0]) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Quality, MorphPixels, ::testing::Values(0, 1));

}  // namespace
