/*
 * Turns lines and quadratic curves into edge lists and checks the form the rasterizer relies on:
 * each edge runs down, a curve's control point stays within its rows, and the drawing direction
 * survives as a sign. BuilderKit feeds segments to one EdgeBuilder, which adds to the kit's list,
 * and Edges copies that list out sorted by top row. Fixed cases pin the limits for dropping,
 * snapping, splitting and clamping, while random curves check that the pieces together cross each
 * row as often as the curve does. The curve helpers behind the splitting are tested last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "raster_kit.h"

namespace {

struct BuiltEdge {
    int x0, y0, cx, cy, x1, y1, isLine, direction;
};

// The builder holds the address of this object's own list, so a kit must stay where it was made
// and not be copied.
struct BuilderKit {
    RasterKit kit{16, 16};
    FillInstance* f0;
    FillInstance* f1;
    ShapeEdge* list = nullptr;
    EdgeBuilder b;

    // A largeCoords of 1 is what the tests of far geometry pass to have coordinates clamped.
    explicit BuilderKit(uint8_t largeCoords = 0, uint8_t rule = FILL_RULE_TWO_SIDED)
    {
        f0 = kit.Solid(0xFF0000FF);
        f1 = kit.Solid(0xFF00FF00);
        b.stage = kit.stage();
        b.fill0 = f0;
        b.fill1 = f1;
        b.edgeList = &list;
        b.largeCoords = largeCoords;
        b.rule = rule;
    }
    ~BuilderKit()
    {
        // Edges and fills go back while the kit they came from still exists; members are destroyed
        // only after this body.
        EdgeBuilder_FreeEdges(kit.stage(), &list);
        Fill_Release(f0);
        Fill_Release(f1);
    }
    void Line(int x0, int y0, int x1, int y1)
    {
        Point p0 = {x0, y0}, p1 = {x1, y1};
        EdgeBuilder_AddLine(&b, &p0, &p1);
    }
    void Quad(int x0, int y0, int cx, int cy, int x1, int y1)
    {
        Point p0 = {x0, y0}, c = {cx, cy}, p1 = {x1, y1};
        CurveSegment s;
        Curve_SetQuad(&p0, &c, &p1, &s);
        EdgeBuilder_AddCurve(&b, &s);
    }
    std::vector<BuiltEdge> Edges() const
    {
        std::vector<BuiltEdge> out;
        for (ShapeEdge* e = list; e; e = e->next) {
            out.push_back({e->x0, e->y0, e->cx, e->cy, e->x1, e->y1, e->isLine, e->direction});
            // Edges name their fills by slot number rather than by pointer, and every piece of a
            // split segment must carry the same pair.
            EXPECT_EQ(e->fill0Slot, f0->slot);
            EXPECT_EQ(e->fill1Slot, f1->slot);
            EXPECT_EQ(e->rule, b.rule);
        }
        // Pieces with the same top row can come out in either order, so a test must not rely on
        // which is first.
        std::sort(out.begin(), out.end(), [](const BuiltEdge& a, const BuiltEdge& c) { return a.y0 < c.y0; });
        return out;
    }
};

TEST(EdgeBuilder, LinesAndSimpleCurves)
{
    {
        BuilderKit k;
        k.Line(0, 5, 10, 5);           // horizontal
        k.Quad(0, 7, 5, 7, 10, 7);     // three points on one row
        // A segment with no height crosses no row, so it leaves no edge.
        EXPECT_TRUE(k.Edges().empty());
    }
    {
        BuilderKit k;
        k.Line(10, 20, 0, 0);  // drawn bottom-up
        auto e = k.Edges();
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].x0, 0);
        EXPECT_EQ(e[0].y0, 0);
        EXPECT_EQ(e[0].x1, 10);
        EXPECT_EQ(e[0].y1, 20);
        // A line gets its midpoint as control point, (5, 10) here.
        EXPECT_EQ(e[0].cx, 5);
        EXPECT_EQ(e[0].cy, 10);
        EXPECT_EQ(e[0].isLine, 1);
        EXPECT_EQ(e[0].direction, -1);
    }
    {
        BuilderKit k;
        // Splitting for so small an overshoot is avoided: the control's y moves to the top row and
        // its x stays, which is enough to keep the edge monotone.
        k.Quad(0, 10, 5, 8, 10, 30);  // control 2 above the top: snapped
        auto e = k.Edges();
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].cy, 10);
        EXPECT_EQ(e[0].cx, 5);
        EXPECT_EQ(e[0].direction, 1);
        EXPECT_EQ(e[0].isLine, 0);
    }
    {
        BuilderKit k;
        // The top is at t = 30 / 260, where y is about 96.5, so the curve first rises from 100 and
        // then falls to 300.
        k.Quad(0, 100, 50, 70, 100, 300);  // far above: split at the extremum
        auto e = k.Edges();
        ASSERT_EQ(e.size(), 2u);
        // Both pieces start at the extremum: the rising part swapped.
        EXPECT_EQ(e[0].y0, e[1].y0);
        EXPECT_LT(e[0].y0, 100);
        // Both pieces share their top row, so they are told apart by the bottom: the rising one
        // ends at the start point's row 100.
        const BuiltEdge& up = e[0].y1 == 100 ? e[0] : e[1];
        const BuiltEdge& down = e[0].y1 == 100 ? e[1] : e[0];
        EXPECT_EQ(up.direction, -1);
        EXPECT_EQ(down.direction, 1);
        EXPECT_EQ(down.y1, 300);
        for (const BuiltEdge& x : e) {
            EXPECT_LT(x.y0, x.y1);
            EXPECT_GE(x.cy, x.y0);
            EXPECT_LE(x.cy, x.y1);
        }
    }
    {
        BuilderKit k;
        // The height limit for a curve includes 256.
        k.Quad(0, 0, 40, 128, 0, 256);  // monotone, 256 tall: one edge
        EXPECT_EQ(k.Edges().size(), 1u);
    }
    {
        BuilderKit k;
        k.Quad(0, 0, 40, 128, 0, 257);  // 257 tall: halved
        auto e = k.Edges();
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[0].y0, 0);
        // The halves must meet on the same row, or a row would be lost or counted twice at the
        // joint.
        EXPECT_EQ(e[0].y1, e[1].y0);
        EXPECT_EQ(e[1].y1, 257);
    }
    {
        BuilderKit k;
        k.Quad(0, 0, 6, 10, 10, 20);  // 1 unit off the chord's midpoint
        auto e = k.Edges();
        ASSERT_EQ(e.size(), 1u);
        // Marked as a line for being nearly straight, yet it keeps its own control x of 6 rather
        // than the chord's 5.
        EXPECT_EQ(e[0].isLine, 1);
        EXPECT_EQ(e[0].cx, 6);
    }
}

TEST(EdgeBuilder, FarGeometryIsClampedInto16Bits)
{
    {
        BuilderKit k(1);
        k.Line(-50000, 0, -40000, 100);
        auto e = k.Edges();
        ASSERT_EQ(e.size(), 1u);
        // Both ends are pinned to the same x, but the edge is kept with all its rows: it still has
        // to switch the fill on for what lies to its right.
        EXPECT_EQ(e[0].x0, -32000);
        EXPECT_EQ(e[0].x1, -32000);
        EXPECT_EQ(e[0].y0, 0);
        EXPECT_EQ(e[0].y1, 100);
        EXPECT_EQ(e[0].isLine, 1);
    }
    {
        BuilderKit k(1);
        k.Line(0, 17000, 10, 18000);  // below every raster row
        EXPECT_TRUE(k.Edges().empty());
    }
    {
        BuilderKit k(1);
        // 80,000 rows are more than 16-bit coordinates can span, so the line has to be cut as well
        // as clamped.
        k.Line(0, -40000, 0, 40000);
        auto e = k.Edges();
        ASSERT_FALSE(e.empty());
        // Rows -16000 .. 16000 stay covered, once, by pieces within 32000.
        int y = e[0].y0;
        EXPECT_LE(y, -16000);
        for (const BuiltEdge& x : e) {
            EXPECT_EQ(x.y0, y);
            EXPECT_LE(x.y1 - x.y0, 32000);
            y = x.y1;
        }
        EXPECT_GE(y, 16000);
    }
    {
        // A huge curve crossing the origin: every piece fits and the pieces
        // chain from top to bottom.
        BuilderKit k(1);
        // The y values already run downwards, so these pieces are cut for size and not at an
        // extremum. At t = 1/2 the curve is at (600000, 25005), far to the right of both ends.
        k.Quad(-900000, -300000, 2000000, 10, -700000, 400000);
        auto e = k.Edges();
        ASSERT_FALSE(e.empty());
        for (const BuiltEdge& x : e) {
            EXPECT_LT(x.y0, x.y1);
            EXPECT_GE(x.y0, -32000);
            EXPECT_LE(x.y1, 32000);
            EXPECT_GE(x.x0, -32000);
            EXPECT_LE(x.x0, 32000);
        }
    }
}

// Random curves: every edge runs down, is monotone, at most 256 tall when a
// curve, and the pieces cover the curve's rows with a consistent winding.
TEST(EdgeBuilder, PiecesAreMonotoneAndCoverTheCurve)
{
    // A fixed seed gives the same curves in each run, so a failing trial number can be repeated.
    uint32_t s = 12345;
    auto next = [&s](int range) {
        s = s * 1103515245u + 12345u;
        // Gives -range..range. The low 8 bits are dropped because they repeat quickly in a
        // generator of this kind.
        return (int)((s >> 8) % (2 * range + 1)) - range;
    };
    for (int trial = 0; trial < 300; trial++) {
        BuilderKit k;
        int x0 = next(3000), y0 = next(3000), cx = next(3000), cy = next(3000), x1 = next(3000), y1 = next(3000);
        k.Quad(x0, y0, cx, cy, x1, y1);
        // Rows -3000..2999 land on entries 1..6000, which leaves one spare at each end.
        std::vector<int> winding(6002, 0);  // net crossings of each row
        for (ShapeEdge* e = k.list; e; e = e->next) {
            ASSERT_LT(e->y0, e->y1);
            ASSERT_GE(e->cy, e->y0);
            ASSERT_LE(e->cy, e->y1);
            // Lines have no such height limit.
            if (!e->isLine) {
                ASSERT_LE(e->y1 - e->y0, 256);
            }
            // The bottom row is left out, so two pieces that meet on a row count it once.
            for (int y = e->y0; y < e->y1; y++)
                winding[y + 3001] += e->direction;
        }
        // A path from y0 to y1 crosses each row between them once, net.
        for (int y = -3000; y < 3000; y++) {
            // Rows the curve passes on the way up and again on the way down cancel to 0. From y0 =
            // 10 to y1 = 40 just rows 10..39 count 1, even if the curve first climbs above 10.
            int expect = (y >= y0 && y < y1) ? 1 : ((y >= y1 && y < y0) ? -1 : 0);
            ASSERT_EQ(winding[y + 3001], expect) << "trial " << trial << " row " << y;
        }
    }
}

TEST(Curve, SplitsBoundsAndFlatness)
{
    Point p0 = {0, 0}, c = {100, 0}, p1 = {100, 100};
    CurveSegment s, a, b;
    Curve_SetQuad(&p0, &c, &p1, &s);
    Curve_SplitHalf(&s, &a, &b);
    // The midpoint is (p0 + 2c + p1) / 4: x = (0 + 200 + 100) / 4 = 75 and y = 100 / 4 = 25.
    EXPECT_EQ(a.x1, 75);
    EXPECT_EQ(a.y1, 25);
    EXPECT_EQ(b.x0, 75);
    EXPECT_EQ(a.cx, 50);
    EXPECT_EQ(b.cy, 50);
    Curve_SplitAt(&s, 0x4000, &a, &b);  // t = 1/4
    EXPECT_EQ(a.cx, 25);
    EXPECT_EQ(a.x1, 44);  // 2 t (1-t) 100 + t^2 100 = 43.75
    EXPECT_EQ(a.y1, 6);   // t^2 100 = 6.25
    Rect r;
    Curve_Bounds(&s, &r);
    EXPECT_EQ(r.xmin, 0);
    EXPECT_EQ(r.xmax, 100);
    EXPECT_EQ(r.ymax, 100);
    // The control is 50 off the chord's midpoint in both x and y. The sum less half the smaller
    // gives 75, close to the true distance of about 70.7.
    EXPECT_EQ(Curve_Flatness(&s), 50 + 50 - 25);
    CurveSegment line;
    Curve_SetLine(&p0, &p1, &line);
    EXPECT_EQ(Curve_Flatness(&line), 0);
    EXPECT_EQ(line.cx, 50);
    // Source and target are the same segment, so neither end may be overwritten before it has been
    // read.
    Curve_Reverse(&s, &s);
    EXPECT_EQ(s.x0, 100);
    EXPECT_EQ(s.y0, 100);
    EXPECT_EQ(s.y1, 0);
}

}  // namespace
