// The rasteriser: exact pixels from the integer formulas, fill rules, clip
// chains, curve stepping, crop and slicing invariants, and leaks.
#include <math.h>

#include <algorithm>
#include <vector>

#include "raster_kit.h"

namespace {

Rect R(int x0, int y0, int x1, int y1)
{
    Rect r = {x0, x1, y0, y1};
    return r;
}

const uint32_t kBackground = 0xFF3366CC;

void AddRect(RasterKit& k, FillInstance* f, double x0, double y0, double x1, double y1, int aa,
             FillInstance* clipLink = nullptr, uint8_t rule = FILL_RULE_NON_ZERO)
{
    k.Object({f}, clipLink);
    k.Path(Scene_Rect(x0, y0, x1, y1), aa, f, nullptr, rule);
}

void AddBackground(RasterKit& k, int aa, uint32_t argb = kBackground)
{
    AddRect(k, k.Solid(argb), -3, -2, k.width + 4, k.height + 3, aa);
}

// ---------------------------------------------------------------------------
// Exact pixels

TEST(RasterPixels, PremultiplyAndOverFollowTheIntegerFormulas)
{
    const uint32_t alphas[] = {0, 1, 128, 254, 255};
    for (int aa = 1; aa <= 2; aa++) {
        for (uint32_t a : alphas) {
            SCOPED_TRACE(testing::Message() << "aa " << aa << " alpha " << a);
            uint32_t colour = (a << 24) | 0xC86432;
            uint32_t expect = Ref_Over(Ref_Premultiply(colour), kBackground);
            {
                RasterKit k(40, 30);
                AddBackground(k, aa);
                AddRect(k, k.Solid(colour), 5, 5, 30, 20, aa);
                k.Render(nullptr, aa);
                EXPECT_EQ(k.At(10, 10), expect);
                EXPECT_EQ(k.At(29, 19), expect);
                EXPECT_EQ(k.At(30, 10), kBackground);
            }
            {
                // Blending over what the frame buffer holds.
                RasterKit k(40, 30);
                k.FillBuffer(0xFF102030);
                AddRect(k, k.Solid(colour), 5, 5, 30, 20, aa);
                k.Render(nullptr, aa, true);
                EXPECT_EQ(k.At(10, 10), Ref_Over(Ref_Premultiply(colour), 0xFF102030));
                EXPECT_EQ(k.At(2, 2), 0xFF102030u);
            }
        }
    }
}

// (a + b) >> 1 per channel.
uint32_t Mean(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int i = 0; i < 4; i++)
        out |= (uint32_t)((Channel(a, i) + Channel(b, i)) >> 1) << (8 * i);
    return out;
}

TEST(RasterPixels, HalfCoveredPixelsAreTheMeanOfTheirHalves)
{
    for (uint32_t colour : {0xFF20A040u, 0x80FF0000u}) {
        RasterKit k(40, 30);
        AddBackground(k, 2);
        // Left edge at sub-pixel 21 (pixel 10.5), top at sub-row 11 (row 5.5),
        // right and bottom on whole pixels.
        AddRect(k, k.Solid(colour), 10.5, 5.5, 30, 20, 2);
        k.Render(nullptr, 2);
        uint32_t inside = Ref_Over(Ref_Premultiply(colour), kBackground);
        EXPECT_EQ(k.At(20, 10), inside);
        EXPECT_EQ(k.At(10, 10), Mean(inside, kBackground));  // odd sub-pixel column
        EXPECT_EQ(k.At(20, 5), Mean(inside, kBackground));   // one sub-row of two
        EXPECT_EQ(k.At(9, 10), kBackground);
        EXPECT_EQ(k.At(30, 10), kBackground);
        // The corner pixel has one of its four samples covered.
        uint32_t corner = 0;
        for (int i = 0; i < 4; i++)
            corner |= (uint32_t)((Channel(inside, i) + 3 * Channel(kBackground, i)) >> 2) << (8 * i);
        EXPECT_EQ(k.At(10, 5), corner);
    }
}

TEST(RasterPixels, PartialCoverageBlendsOverTheFrameBuffer)
{
    // Without a background, a pixel row covered in one sub-row of two gets
    // half the colour and half the alpha, composited over what is there;
    // a pixel with nothing covered is left alone.
    const uint32_t base = 0xFF204060, colour = 0xFFF08010;
    RasterKit k(40, 30);
    k.FillBuffer(base);
    AddRect(k, k.Solid(colour), 10.5, 5.5, 30, 20, 2);
    k.Render(nullptr, 2, true);
    uint32_t half = 0;
    for (int i = 0; i < 4; i++)
        half |= (uint32_t)(Channel(colour, i) >> 1) << (8 * i);
    EXPECT_EQ(k.At(20, 5), Ref_Over(half, base));   // one sub-row
    EXPECT_EQ(k.At(10, 10), Ref_Over(half, base));  // one sub-pixel column
    EXPECT_EQ(k.At(20, 10), colour);
    EXPECT_EQ(k.At(5, 5), base);
    uint32_t quarter = 0;
    for (int i = 0; i < 4; i++)
        quarter |= (uint32_t)(Channel(colour, i) >> 2) << (8 * i);
    EXPECT_EQ(k.At(10, 5), Ref_Over(quarter, base));
}

// Half pixels where shapes begin and end along a row, with gaps between
// them and nothing under them: each pixel is the sum of its two columns'
// colours (both sub-rows covered) divided by four, over the frame buffer.
TEST(RasterPixels, HalfPixelsAtEitherEndOfShapesWithGapsBetween)
{
    const uint32_t base = 0xFF204060;
    const uint32_t colours[] = {0xFFF08010, 0x8010F080, 0xFF3050A0, 0xC0A0A0A0, 0xFF00FF00};
    // [x0, x1) in pixels: odd ends with a gap after, an odd start after a
    // gap, a shape one column wide at an odd column and at an even one, and
    // two shapes meeting inside a pixel.
    const double spans[][2] = {{2, 5.5}, {6.5, 9}, {10.5, 11}, {12, 12.5}, {14, 15.5}};
    const double meet[] = {15.5, 18};
    RasterKit k(24, 4);
    k.FillBuffer(base);
    for (int i = 0; i < 5; i++)
        AddRect(k, k.Solid(colours[i]), spans[i][0], 1, spans[i][1], 3, 2);
    AddRect(k, k.Solid(colours[1]), meet[0], 1, meet[1], 3, 2);
    k.Render(nullptr, 2, true);
    // The colour of sub-pixel column c, premultiplied (0 where uncovered).
    auto column = [&](int c) -> uint32_t {
        double x = c / 2.0 + 0.25;
        for (int i = 0; i < 5; i++)
            if (x >= spans[i][0] && x < spans[i][1])
                return Ref_Premultiply(colours[i]);
        if (x >= meet[0] && x < meet[1])
            return Ref_Premultiply(colours[1]);
        return 0;
    };
    for (int x = 0; x < 24; x++) {
        uint32_t a = column(2 * x), b = column(2 * x + 1), sum = 0;
        for (int i = 0; i < 4; i++)
            sum |= (uint32_t)((2 * Channel(a, i) + 2 * Channel(b, i)) >> 2) << (8 * i);
        uint32_t expect = Channel(sum, 3) == 0 ? base : Channel(sum, 3) == 255 ? sum : Ref_Over(sum, base);
        EXPECT_EQ(k.At(x, 2), expect) << "x " << x;
        EXPECT_EQ(k.At(x, 0), base) << "x " << x;
    }
}

TEST(RasterPixels, SharedEdgeBetweenTwoFillsShowsNoBackground)
{
    const uint32_t green = 0xFF00FF00;
    for (int aa = 1; aa <= 2; aa++) {
        for (double bottom : {50.0, 33.5}) {
            SCOPED_TRACE(testing::Message() << "aa " << aa << " bottom " << bottom);
            RasterKit k(60, 60);
            AddBackground(k, aa, green);
            FillInstance* red = k.Solid(0xFFFF0000);
            FillInstance* blue = k.Solid(0xFF0000FF);
            k.Object({red, blue});
            ScenePath right, left, diagonal;
            right.push_back({{50, 10}, {50, 30}, {50, bottom}, true});
            left.push_back({{10, bottom}, {10, 30}, {10, 10}, true});
            diagonal.push_back({{10.25, 10}, {30, 30}, {50, bottom}, true});
            k.Path(right, aa, red, nullptr, FILL_RULE_TWO_SIDED);
            k.Path(left, aa, blue, nullptr, FILL_RULE_TWO_SIDED);
            k.Path(diagonal, aa, blue, red, FILL_RULE_TWO_SIDED);
            k.Render(nullptr, aa);
            for (int y = 11; y < (int)bottom - 1; y++)
                for (int x = 11; x < 49; x++)
                    ASSERT_EQ(Channel(k.At(x, y), 1), 0) << x << "," << y;
        }
    }
}

TEST(RasterPixels, NonZeroAndEvenOddOverlaps)
{
    struct Case {
        const char* name;
        uint8_t rule;
        bool innerClockwise;
        bool overlapFilled;
    } cases[] = {
        {"non-zero, same direction", FILL_RULE_NON_ZERO, true, true},
        {"non-zero, opposite direction", FILL_RULE_NON_ZERO, false, false},
        {"even-odd, same direction", FILL_RULE_EVEN_ODD, true, false},
        {"even-odd, opposite direction", FILL_RULE_EVEN_ODD, false, false},
    };
    const uint32_t colour = 0xFF804020;
    for (const Case& c : cases) {
        for (int aa = 1; aa <= 2; aa++) {
            SCOPED_TRACE(testing::Message() << c.name << " aa " << aa);
            RasterKit k(60, 60);
            AddBackground(k, aa);
            FillInstance* f = k.Solid(colour);
            k.Object({f});
            k.Path(Scene_Rect(5, 5, 40, 40), aa, f, nullptr, c.rule);
            k.Path(Scene_Rect(20, 20, 55, 55, c.innerClockwise), aa, f, nullptr, c.rule);
            k.Render(nullptr, aa);
            EXPECT_EQ(k.At(10, 10), colour);
            EXPECT_EQ(k.At(50, 50), colour);
            EXPECT_EQ(k.At(30, 30), c.overlapFilled ? colour : kBackground);
        }
    }
}

TEST(RasterPixels, DeepStacksKeepTheTopLayersAndTheLastReached)
{
    // 300 translucent layers over an opaque background: without
    // antialiasing 254 of them and the background are composited; runs
    // hold 5 and the background.
    const uint32_t colour = 0x0A50A0F0;
    for (int aa = 1; aa <= 2; aa++) {
        RasterKit k(20, 10, 2000000);
        AddBackground(k, aa);
        for (int i = 0; i < 300; i++)
            AddRect(k, k.Solid(colour), 2, 2, 18, 8, aa);
        k.Render(nullptr, aa);
        uint32_t expect = kBackground;
        for (int i = 0; i < (aa == 1 ? 254 : 5); i++)
            expect = Ref_Over(Ref_Premultiply(colour), expect);
        EXPECT_EQ(k.At(10, 5), expect) << "aa " << aa;
        EXPECT_EQ(k.At(1, 5), kBackground);
    }
}

TEST(RasterPixels, ClipChainsShowOnlyWhereEveryMaskCovers)
{
    const uint32_t colour = 0xFF00C000;
    for (int aa = 1; aa <= 2; aa++) {
        RasterKit k(100, 100);
        AddBackground(k, aa);
        FillInstance* clipA = k.Clip();
        AddRect(k, clipA, 0, 0, 60, 60, aa, FILL_CLIP_CHAIN_END, FILL_RULE_EVEN_ODD);
        FillInstance* clipB = k.Clip();
        AddRect(k, clipB, 20, 20, 100, 100, aa, clipA, FILL_RULE_EVEN_ODD);
        AddRect(k, k.Solid(colour), 0, 0, 100, 100, aa, clipB);
        // Clipped by the outer mask only, translucent.
        AddRect(k, k.Solid(0x80FF0000), 70, 0, 100, 10, aa, clipA);
        k.Render(nullptr, aa);
        EXPECT_EQ(k.At(40, 40), colour);
        EXPECT_EQ(k.At(10, 40), kBackground);   // outside B
        EXPECT_EQ(k.At(70, 70), kBackground);   // outside A
        EXPECT_EQ(k.At(80, 5), kBackground);    // outside A as well
        EXPECT_TRUE(k.host.Errors().empty());
    }
}

TEST(RasterPixels, PlainLayersOverClippedOnesAndClippedOnesOverChanges)
{
    // A mask over the left half. Case "plain over clipped": a translucent
    // plain layer above a translucent clipped one, both across the whole
    // width: inside the mask both show, outside only the plain one. Case
    // "clipped over a change": an opaque clipped layer across the width
    // above a translucent one that ends at x = 75, outside the mask: the
    // clipped layer hides nothing there, so the end shows.
    const uint32_t plain = 0x8000FF00, clipped = 0x80FF0000, opaque = 0xFF0000FF;
    const uint32_t bg = kBackground, P = Ref_Premultiply(plain), C = Ref_Premultiply(clipped);
    struct Case {
        bool plainOverClipped;
        int x;
        uint32_t expect;
    } cases[] = {
        {true, 20, Ref_Over(P, Ref_Over(C, bg))},
        {true, 80, Ref_Over(P, bg)},
        {false, 20, opaque},
        {false, 70, Ref_Over(C, bg)},
        {false, 80, bg},
    };
    for (int aa = 1; aa <= 2; aa++)
        for (const Case& c : cases) {
            RasterKit k(100, 20);
            AddBackground(k, aa);
            FillInstance* mask = k.Clip();
            AddRect(k, mask, 0, 0, 50, 20, aa, FILL_CLIP_CHAIN_END, FILL_RULE_EVEN_ODD);
            if (c.plainOverClipped) {
                AddRect(k, k.Solid(clipped), 0, 0, 100, 20, aa, mask);
                AddRect(k, k.Solid(plain), 0, 0, 100, 20, aa);
            } else {
                AddRect(k, k.Solid(clipped), 0, 0, 75, 20, aa);
                AddRect(k, k.Solid(opaque), 0, 0, 100, 20, aa, mask);
            }
            k.Render(nullptr, aa);
            EXPECT_EQ(k.At(c.x, 10), c.expect) << "aa " << aa << " x " << c.x << " plain over clipped "
                                               << c.plainOverClipped;
        }
}

TEST(RasterPixels, AFillClippedByTheChainMarkerIsCorrupt)
{
    RasterKit k(20, 20);
    AddRect(k, k.Solid(0x80FF0000), 2, 2, 18, 18, 1, FILL_CLIP_CHAIN_END);
    k.Render(nullptr, 1);
    std::vector<int32_t> errors = k.host.Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], 3);
    EXPECT_TRUE(k.p->dead);
}

// A plain layer over the corrupt one: the spans over the corrupt fill are
// left unpainted, and (antialiased) the runs of the row stay whole, so that
// what lies right of it is painted as without it.
TEST(RasterPixels, APlainLayerOverACorruptChainPaintsOnlyWhereTheChainIsNot)
{
    for (int aa = 1; aa <= 2; aa++) {
        SCOPED_TRACE(testing::Message() << "aa " << aa);
        RasterKit ref(20, 20);
        AddRect(ref, ref.Solid(0x800000FF), 0, 0, 10, 20, aa);
        AddRect(ref, ref.Solid(0xFF00FF00), 18, 0, 20, 20, aa);
        ref.Render(nullptr, aa);
        RasterKit k(20, 20);
        AddRect(k, k.Solid(0x80FF0000), 2, 2, 18, 18, aa, FILL_CLIP_CHAIN_END);
        AddRect(k, k.Solid(0x800000FF), 0, 0, 10, 20, aa);
        AddRect(k, k.Solid(0xFF00FF00), 18, 0, 20, 20, aa);
        k.Render(nullptr, aa);
        std::vector<int32_t> errors = k.host.Errors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0], 3);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++) {
                const bool corrupt = x >= 2 && x < 18 && y >= 2 && y < 18;
                ASSERT_EQ(k.At(x, y), corrupt ? 0u : ref.At(x, y)) << "x " << x << " y " << y;
            }
    }
}

// ---------------------------------------------------------------------------
// Curves

struct Quad {
    double x0, y0, cx, cy, x1, y1;
    double X(double t) const { return (1 - t) * (1 - t) * x0 + 2 * t * (1 - t) * cx + t * t * x1; }
    double Y(double t) const { return (1 - t) * (1 - t) * y0 + 2 * t * (1 - t) * cy + t * t * y1; }
    // t where the (y-monotone, increasing) curve reaches y.
    double TAt(double y) const
    {
        double lo = 0, hi = 1;
        for (int i = 0; i < 60; i++) {
            double m = (lo + hi) / 2;
            (Y(m) < y ? lo : hi) = m;
        }
        return (lo + hi) / 2;
    }
    void XRange(double ya, double yb, double* lo, double* hi) const
    {
        double ta = TAt(ya), tb = TAt(yb);
        *lo = std::min(X(ta), X(tb));
        *hi = std::max(X(ta), X(tb));
        double d = x0 - 2 * cx + x1;
        if (fabs(d) > 1e-12) {
            double te = (x0 - cx) / d;
            if (te > ta && te < tb) {
                *lo = std::min(*lo, X(te));
                *hi = std::max(*hi, X(te));
            }
        }
    }
};

// Steps an edge row by row as the rasteriser does and checks each row's x
// against the exact curve over that row;
// activation at any row gives the state that stepping reached.
void CheckEdgeSteps(RasterContext* ctx, const ShapeEdge& e)
{
    Quad q = {(double)e.x0, (double)e.y0, (double)e.cx, (double)e.cy, (double)e.x1, (double)e.y1};
    ActiveEdge a;
    Raster_ActivateEdge(ctx, &a, &e, e.y0);
    for (int r = e.y0; r < e.y1; r++) {
        double lo, hi;
        if (e.isLine) {
            double t = (r - e.y0) / (double)(e.y1 - e.y0);
            lo = hi = e.x0 + t * (e.x1 - e.x0);
        } else {
            q.XRange(r, std::min<double>(r + 1, e.y1), &lo, &hi);
        }
        ASSERT_GE(a.x, lo - 1) << "row " << r;
        ASSERT_LE(a.x, hi + 1) << "row " << r;
        if (r > e.y0 && (r - e.y0) % 7 == 0) {
            ActiveEdge b;
            Raster_ActivateEdge(ctx, &b, &e, r);
            ASSERT_EQ(b.x, a.x) << "activated at row " << r;
            ASSERT_EQ(b.xAcc, a.xAcc);
            ASSERT_EQ(b.yAcc, a.yAcc);
        }
        Raster_StepEdge(&a, r + 1);
    }
    if (!e.isLine) {
        // Stepping past the last row lands on the end point itself.
        Raster_StepEdge(&a, e.y1);
        EXPECT_EQ(a.x, e.x1);
    }
}

TEST(RasterCurves, EachRowLiesOnTheCurve)
{
    struct Case {
        const char* name;
        int x0, y0, cx, cy, x1, y1;
        uint8_t large;
    } cases[] = {
        {"wide control far sideways", 110, -796, -1848, -562, 344, -552, 0},
        {"tall", 0, 0, 3000, 5000, 100, 10000, 0},
        {"tall and thin", 0, -15000, 1, 0, 0, 15000, 0},
        {"control just past the end", 0, 0, 500, 101, 1000, 100, 0},
        {"control past the start", 0, 0, 500, -3, 1000, 100, 0},
        {"horizontal tangent at the top", 0, 0, 2000, 0, 2000, 100, 0},
        {"nearly horizontal", 0, 0, -3000, 50, 100, 51, 0},
        {"one row tall, far sideways", -20000, 7, 30000, 7, 20000, 8, 0},
        {"large coordinates", 30000, -200, -30000, 100, 29000, 300, 0},
        {"beyond 16 bits", -70000, -30000, 90000, 2000, -50000, 40000, 1},
    };
    for (const Case& c : cases) {
        for (int aa = 1; aa <= 2; aa++) {
            SCOPED_TRACE(testing::Message() << c.name << " aa " << aa);
            RasterKit k(8, 8);
            k.ctx.aaFactor = (uint8_t)aa;
            FillInstance* f = k.Solid(0xFF000000);
            ShapeEdge* list = nullptr;
            EdgeBuilder b = {k.stage(), f, nullptr, &list, c.large, FILL_RULE_NON_ZERO};
            Point p0 = {c.x0, c.y0}, cp = {c.cx, c.cy}, p1 = {c.x1, c.y1};
            CurveSegment s;
            Curve_SetQuad(&p0, &cp, &p1, &s);
            EdgeBuilder_AddCurve(&b, &s);
            ASSERT_NE(list, nullptr);
            Quad original = {(double)c.x0, (double)c.y0, (double)c.cx, (double)c.cy, (double)c.x1, (double)c.y1};
            for (ShapeEdge* e = list; e; e = e->next) {
                CheckEdgeSteps(&k.ctx, *e);
                if (c.large || e->isLine)
                    continue;
                // Split points stay on the original curve.
                for (int end = 0; end < 2; end++) {
                    double px = end ? e->x1 : e->x0, py = end ? e->y1 : e->y0, best = 1e9;
                    for (int i = 0; i <= 20000; i++) {
                        double t = i / 20000.0;
                        best = std::min(best, hypot(original.X(t) - px, original.Y(t) - py));
                    }
                    EXPECT_LT(best, 1.5);
                }
            }
            EdgeBuilder_FreeEdges(k.stage(), &list);
        }
    }
}

// A curve's differences are 2^24 * (b * n + a) / n^2 and 2^24 * 2a / n^2
// for its n steps, rounded to nearest (halves away from zero), exactly: a
// quotient one off shifts every later step. Curves of every height the
// short form takes, with numerators at and beside multiples of n^2.
TEST(RasterCurves, DifferencesAreTheRoundedRatiosExactly)
{
    RasterKit k(8, 8);
    k.ctx.aaFactor = 2;
    auto rounded = [](int64_t num, int64_t den) {
        int64_t v = num * (1 << 24);
        return v >= 0 ? (v + den / 2) / den : -((-v + den / 2) / den);
    };
    uint32_t seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 8) % (uint32_t)(2 * range + 1)) - range;
    };
    int checked = 0;
    for (int h = 1; h <= 362; h++) {
        for (int i = 0; i < 24; i++) {
            ShapeEdge e = {};
            e.x0 = (int16_t)next(16000);
            e.y0 = (int16_t)next(8000);
            e.y1 = (int16_t)(e.y0 + h);
            e.cy = (int16_t)(e.y0 + (next(h) + h) / 2);
            const int span = i < 8 ? 16000 : i < 16 ? 300 : 3;
            e.cx = (int16_t)std::max(-16000, std::min(16000, e.x0 + next(span)));
            e.x1 = (int16_t)std::max(-16000, std::min(16000, e.x0 + next(span)));
            if (i % 4 == 3) {
                // Second differences that are whole multiples of 2^24 / n^2.
                e.cx = e.x0;
                e.x1 = e.x0;
            }
            e.direction = 1;
            e.rule = FILL_RULE_NON_ZERO;
            ActiveEdge a;
            Raster_ActivateEdge(&k.ctx, &a, &e, e.y0);
            const int64_t n = a.stepsLeft, n2 = n * n;
            ASSERT_GE(n, 2 * h);
            const int64_t ax = e.x0 - 2 * e.cx + e.x1, bx = 2 * (e.cx - e.x0);
            const int64_t ay = e.y0 - 2 * e.cy + e.y1, by = 2 * (e.cy - e.y0);
            SCOPED_TRACE(testing::Message() << "edge (" << e.x0 << "," << e.y0 << ") (" << e.cx << "," << e.cy
                                            << ") (" << e.x1 << "," << e.y1 << ")");
            ASSERT_EQ(a.dx, (int32_t)rounded(bx * n + ax, n2));
            ASSERT_EQ(a.ddx, (int32_t)rounded(2 * ax, n2));
            ASSERT_EQ(a.dy, (int32_t)rounded(by * n + ay, n2));
            ASSERT_EQ(a.ddy, (int32_t)rounded(2 * ay, n2));
            checked++;
        }
    }
    EXPECT_EQ(checked, 362 * 24);
}

// Rows of a convex blob well inside it: the pixels between the first and
// the last of the fill's colour are all that colour.
TEST(RasterCurves, ClosedBlobsLeakNothingAtTheirJoins)
{
    const uint32_t colour = 0xFF102030;
    for (int aa = 1; aa <= 2; aa++) {
        for (uint32_t seed = 1; seed <= 12; seed++) {
            RasterKit k(120, 120);
            AddBackground(k, aa);
            FillInstance* f = k.Solid(colour);
            k.Object({f});
            double cx = 60 + seed * 0.37, cy = 60 - seed * 0.29;
            k.Path(Scene_Blob(cx, cy, 20 + seed * 2.3, 7, seed, 0.08), aa, f, nullptr,
                   seed & 1 ? FILL_RULE_NON_ZERO : FILL_RULE_EVEN_ODD);
            k.Render(nullptr, aa);
            int top = 120, bottom = -1;
            for (int y = 0; y < 120; y++)
                for (int x = 0; x < 120; x++)
                    if (k.At(x, y) == colour) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            ASSERT_LT(top, bottom);
            for (int y = top + 1; y < bottom; y++) {
                int first = -1, last = -1;
                for (int x = 0; x < 120; x++)
                    if (k.At(x, y) == colour) {
                        if (first < 0)
                            first = x;
                        last = x;
                    }
                for (int x = first; x <= last; x++)
                    ASSERT_EQ(k.At(x, y), colour) << "aa " << aa << " seed " << seed << " at " << x << "," << y;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Crop invariant

// Opaque and translucent blobs of curves and lines under all three rules,
// edges starting above and left of any clip, and a two-level clip chain.
void BuildScene(RasterKit& k, int aa, bool background)
{
    if (background)
        AddBackground(k, aa, 0xFFF0E8E0);
    FillInstance* f = k.Solid(0xFF2040A0);
    k.Object({f});
    k.Path(Scene_Blob(30.3, 25.7, 24, 7, 1), aa, f, nullptr, FILL_RULE_EVEN_ODD);
    const uint32_t colours[] = {0x80C02020, 0xC020C040, 0x40101010, 0xF0FFFF00, 0x2000A0FF};
    for (int i = 0; i < 5; i++) {
        FillInstance* t = k.Solid(colours[i]);
        k.Object({t});
        k.Path(Scene_Blob(-4 + i * 21.7, 8 + i * 13.1, 18 + i * 3, 7, 10 + i), aa, t, nullptr, (uint8_t)(i % 3));
    }
    // A self-crossing star of lines: its centre is filled under non-zero
    // and a hole under even-odd.
    for (int rule = FILL_RULE_EVEN_ODD; rule <= FILL_RULE_NON_ZERO; rule++) {
        FillInstance* s = k.Solid(rule == FILL_RULE_EVEN_ODD ? 0xA0008080 : 0xFF804000);
        k.Object({s});
        ScenePath star;
        double cx = rule == FILL_RULE_EVEN_ODD ? 25.5 : 70.25, cy = 60.75;
        for (int i = 0; i < 5; i++) {
            double a0 = i * 4 * 3.14159265 / 5, a1 = (i + 1) * 4 * 3.14159265 / 5;
            ScenePoint p0 = {cx + 20 * sin(a0), cy - 20 * cos(a0)}, p1 = {cx + 20 * sin(a1), cy - 20 * cos(a1)};
            star.push_back({p0, {(p0.x + p1.x) / 2, (p0.y + p1.y) / 2}, p1, true});
        }
        k.Path(star, aa, s, nullptr, (uint8_t)rule);
    }
    // Two fills meeting on a diagonal.
    FillInstance* red = k.Solid(0xFFE00000);
    FillInstance* blue = k.Solid(0xC00000E0);
    k.Object({red, blue});
    ScenePath right = {{{90, 40}, {90, 60}, {90, 80}, true}};
    ScenePath left = {{{60, 80}, {60, 60}, {60, 40}, true}};
    ScenePath diagonal = {{{60, 40}, {77, 55}, {90, 80}, false}};
    k.Path(right, aa, red, nullptr, FILL_RULE_TWO_SIDED);
    k.Path(left, aa, blue, nullptr, FILL_RULE_TWO_SIDED);
    k.Path(diagonal, aa, blue, red, FILL_RULE_TWO_SIDED);
    // Clip chain: a translucent blob inside mask B inside mask A.
    FillInstance* clipA = k.Clip();
    k.Object({clipA}, FILL_CLIP_CHAIN_END);
    k.Path(Scene_Blob(60, 70, 28, 7, 40), aa, clipA, nullptr, FILL_RULE_NON_ZERO);
    FillInstance* clipB = k.Clip();
    k.Object({clipB}, clipA);
    k.Path(Scene_Rect(40.5, 50, 101, 101), aa, clipB, nullptr, FILL_RULE_EVEN_ODD);
    FillInstance* c = k.Solid(0xB0FF00FF);
    k.Object({c}, clipB);
    k.Path(Scene_Blob(55, 75, 30, 7, 41), aa, c, nullptr, FILL_RULE_NON_ZERO);
}

TEST(RasterCrop, AnyRectEqualsThatRectOfTheFullRender)
{
    const int w = 97, h = 90;
    const Rect rects[] = {
        R(0, 0, w, h), R(1, 1, w - 1, h - 1), R(7, 3, 50, 41), R(8, 4, 51, 42), R(w - 13, h - 9, w, h),
        R(0, 45, w, 46), R(33, 0, 34, h), R(20, 20, 21, 21), R(-10, -10, 30, 30), R(60, 50, w + 50, h + 7),
    };
    for (int aa = 1; aa <= 2; aa++) {
        for (int background = 0; background < 2; background++) {
            SCOPED_TRACE(testing::Message() << "aa " << aa << " background " << background);
            RasterKit full(w, h);
            BuildScene(full, aa, background);
            const uint32_t base = 0xFF406080;
            full.FillBuffer(base);
            full.Render(nullptr, aa, !background);
            RasterKit k(w, h);
            BuildScene(k, aa, background);
            for (const Rect& r : rects) {
                SCOPED_TRACE(testing::Message() << "rect " << r.xmin << "," << r.ymin << " " << r.xmax << ","
                                                << r.ymax);
                const uint32_t sentinel = 0xFEEDBEEF;
                if (background) {
                    k.FillBuffer(sentinel);
                } else {
                    // Blending over the buffer: the same base inside, a
                    // sentinel outside.
                    k.FillBuffer(sentinel);
                    for (int y = std::max(0, r.ymin); y < std::min(h, r.ymax); y++)
                        for (int x = std::max(0, r.xmin); x < std::min(w, r.xmax); x++)
                            k.px[(size_t)y * w + x] = base;
                }
                k.Render(&r, aa, !background);
                for (int y = 0; y < h; y++)
                    for (int x = 0; x < w; x++) {
                        bool inside = x >= r.xmin && x < r.xmax && y >= r.ymin && y < r.ymax;
                        ASSERT_EQ(k.At(x, y), inside ? full.At(x, y) : sentinel) << x << "," << y;
                    }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Slicing

TEST(RasterSlicing, StopsOnThe52ndRowOfASliceAndResumesToTheSamePixels)
{
    const int w = 60, h = 150;
    for (int aa = 1; aa <= 2; aa++) {
        SCOPED_TRACE(testing::Message() << "aa " << aa);
        RasterKit full(w, h);
        BuildScene(full, aa, true);
        full.Render(nullptr, aa);

        RasterKit k(w, h);
        BuildScene(k, aa, true);
        const uint32_t sentinel = 0xFEEDBEEF;
        k.FillBuffer(sentinel);
        Rect clip = R(0, 5, w, h);
        k.Begin(&clip, aa);
        // The step has run for 10 seconds: the first check fires.
        k.p->activitySeconds = 100;
        FakeClock_SetSeconds(110);
        k.p->stepState = 0;
        ASSERT_FALSE(Raster_Render(&k.ctx));
        EXPECT_EQ(k.p->stepState, 5);
        EXPECT_EQ(k.ctx.resumeRow, 5 * aa + 52);
        int doneRows = 52 / aa;  // pixel rows 5 .. 5 + doneRows - 1 are drawn
        for (int x = 0; x < w; x++) {
            EXPECT_EQ(k.At(x, 5 + doneRows - 1), full.At(x, 5 + doneRows - 1));
            EXPECT_EQ(k.At(x, 5 + doneRows), sentinel);
        }
        EXPECT_EQ(k.ctx.aaRuns, nullptr);
        // Time left again: every later slice is 51 rows long once more.
        FakeClock_SetSeconds(100);
        int slices = 0;
        int lastResume = k.ctx.resumeRow;
        k.p->activitySeconds = 100;
        while (true) {
            FakeClock_SetSeconds(110);
            bool done = Raster_Render(&k.ctx);
            if (done)
                break;
            EXPECT_EQ(k.ctx.resumeRow, lastResume + 52);
            lastResume = k.ctx.resumeRow;
            ASSERT_LT(++slices, 100);
        }
        for (int y = 5; y < h; y++)
            for (int x = 0; x < w; x++)
                ASSERT_EQ(k.At(x, y), full.At(x, y)) << x << "," << y;
        EXPECT_EQ(k.ctx.activeEdges, nullptr);
        FakeClock_SetSeconds(0);
    }
}

TEST(RasterSlicing, AnAbortStopsBeforeTheRowAndKeepsItsStart)
{
    for (int aa = 1; aa <= 2; aa++) {
        RasterKit k(40, 40);
        BuildScene(k, aa, true);
        k.FillBuffer(0);
        Rect clip = R(0, 3, 40, 40);
        k.Begin(&clip, aa);
        k.p->abortWord = 1;
        EXPECT_FALSE(Raster_Render(&k.ctx));
        EXPECT_EQ(k.p->stepState, 4);
        EXPECT_EQ(k.ctx.resumeRow, 3 * aa);
        EXPECT_EQ(k.At(10, 10), 0u);
        k.p->abortWord = 0;
        k.p->stepState = 0;
        Raster_FreeActiveEdges(&k.ctx);
        Raster_RestartFromTop(&k.ctx);
        EXPECT_TRUE(Raster_Render(&k.ctx));
        EXPECT_NE(k.At(10, 10), 0u);
    }
}

TEST(RasterSlicing, AbandonedRendersLeakNoSlotOrPoolElement)
{
    RasterKit k(80, 120);
    uint32_t slotsFree = k.ctx.freeCount;
    for (int i = 0; i < 1000; i++) {
        int aa = 1 + (i & 1);
        BuildScene(k, aa, true);
        k.Begin(nullptr, aa);
        k.p->activitySeconds = 100;
        FakeClock_SetSeconds(110);
        ASSERT_FALSE(Raster_Render(&k.ctx));
        FakeClock_SetSeconds(100);
        // Abandoned as an invalidation does it.
        Raster_FreeActiveEdges(&k.ctx);
        k.Clear();
        k.p->stepState = 0;
    }
    EXPECT_EQ(k.ctx.freeCount, slotsFree);
    EXPECT_EQ(k.ctx.pools[RASTER_POOL_ACTIVE_EDGES].inUse, 0u);
    EXPECT_EQ(k.ctx.pools[RASTER_POOL_RUNS].inUse, 0u);
    EXPECT_EQ(k.stage()->edgePool.inUse, 0u);
    EXPECT_EQ(k.stage()->fillPool.inUse, 0u);
    EXPECT_EQ(k.ctx.layers, nullptr);
    EXPECT_FALSE(k.p->outOfMemory);
    FakeClock_SetSeconds(0);
}

TEST(RasterSlicing, NothingAddedRendersNothing)
{
    RasterKit k(10, 10);
    k.FillBuffer(7);
    k.Begin(nullptr, 2);
    EXPECT_TRUE(Raster_Render(&k.ctx));
    EXPECT_TRUE(Raster_RenderAll(&k.ctx));
    EXPECT_EQ(k.At(5, 5), 7u);
}

}  // namespace
