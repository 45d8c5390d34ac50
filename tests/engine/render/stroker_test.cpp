// The stroke outliner: thin copies, snapping, joins and caps, judged by the
// area the edges enclose under the non-zero rule (sampled at pixel centres)
// and, where the geometry is exact, by the edges themselves.
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "engine/core/player.h"
#include "engine/core/pool.h"
#include "engine/render/edge_builder.h"
#include "engine/render/stroker.h"
#include "engine/swf/stage.h"
#include "support/fake_host.h"

namespace {

struct StrokeKit {
    FakeHost host;
    Player* p = nullptr;
    ShapeEdge* edges = nullptr;
    StrokerContext s;

    explicit StrokeKit(int unit = 1)
    {
        p = host.CreatePlayer();
        Stroker_InitForShape(&s, &p->stage, &edges);
        s.unit = (uint8_t)unit;
    }
    ~StrokeKit() { EdgeBuilder_FreeEdges(&p->stage, &edges); }

    void Line(int x0, int y0, int x1, int y1)
    {
        Point a = {x0, y0}, b = {x1, y1};
        CurveSegment c;
        Curve_SetLine(&a, &b, &c);
        Stroker_AddSegment(&s, &c);
    }
    void Curve(int x0, int y0, int cx, int cy, int x1, int y1)
    {
        Point a = {x0, y0}, c = {cx, cy}, b = {x1, y1};
        CurveSegment seg;
        Curve_SetQuad(&a, &c, &b, &seg);
        Stroker_AddSegment(&s, &seg);
    }
    // A polyline stroke.
    void Stroke(int width, std::vector<Point> points)
    {
        Stroker_Begin(&s, width, nullptr);
        for (size_t i = 1; i < points.size(); i++)
            Line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
        Stroker_End(&s);
    }

    int Count() const
    {
        int n = 0;
        for (ShapeEdge* e = edges; e; e = e->next)
            n++;
        return n;
    }

    // Non-zero winding of the point (x, y) in raster units.
    int Winding(double x, double y) const
    {
        int w = 0;
        for (const ShapeEdge* e = edges; e; e = e->next) {
            if (y < e->y0 || y >= e->y1)
                continue;
            double ex;
            if (e->isLine) {
                ex = e->x0 + (e->x1 - e->x0) * (y - e->y0) / (double)(e->y1 - e->y0);
            } else {
                // y(t) = (1-t)^2 y0 + 2t(1-t) cy + t^2 y1 is monotone here.
                double a = e->y0 - 2.0 * e->cy + e->y1, b = 2.0 * (e->cy - e->y0), c = e->y0 - y;
                double t;
                if (fabs(a) < 1e-9) {
                    t = -c / b;
                } else {
                    double d = sqrt(fmax(0.0, b * b - 4 * a * c));
                    t = (-b + d) / (2 * a);
                    if (t < -1e-9 || t > 1 + 1e-9)
                        t = (-b - d) / (2 * a);
                }
                ex = (1 - t) * (1 - t) * e->x0 + 2 * t * (1 - t) * e->cx + t * t * e->x1;
            }
            if (ex < x)
                w += e->direction;
        }
        return w;
    }
    bool Inside(double x, double y) const { return Winding(x, y) != 0; }
    // Covered pixel centres of one row, as [first, last] runs.
    std::vector<int> Row(int y, int from, int to) const
    {
        std::vector<int> out;
        for (int x = from; x < to; x++)
            if (Inside(x + 0.5, y + 0.5))
                out.push_back(x);
        return out;
    }
    bool EveryWindingIsZeroOrOne(int x0, int y0, int x1, int y1) const
    {
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                int w = Winding(x + 0.5, y + 0.5);
                if (w != 0 && w != 1)
                    return false;
            }
        return true;
    }
};

TEST(Stroker, WidthAndThicknessFollowTheUnit)
{
    struct Case {
        int unit, width, expectWidth;
        bool thick;
    } cases[] = {{2, 1, 2, false}, {2, 3, 3, false}, {2, 4, 4, true}, {1, 0, 1, false}, {4, 2, 4, true}};
    for (const Case& c : cases) {
        StrokeKit k(c.unit);
        Stroker_Begin(&k.s, c.width, nullptr);
        EXPECT_EQ(c.expectWidth, k.s.width);
        EXPECT_EQ(c.thick, k.s.thick != 0);
        EXPECT_EQ(FILL_RULE_NON_ZERO, k.s.builder.rule);
    }
}

TEST(Stroker, ThinHorizontalCopiesSitOnTheSidesOfTheDirection)
{
    // Drawn right to left the plus copy is above (9), the minus copy below
    // (11): only the two straight caps are edges, at x 0 and 20.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        StrokeKit k;
        if (reversed)
            k.Stroke(2, {{20, 10}, {0, 10}});
        else
            k.Stroke(2, {{0, 10}, {20, 10}});
        ASSERT_EQ(2, k.Count());
        for (ShapeEdge* e = k.edges; e; e = e->next) {
            EXPECT_EQ(9, e->y0);
            EXPECT_EQ(11, e->y1);
            EXPECT_TRUE(e->x0 == 0 || e->x0 == 20);
            // The loop runs one way round whichever way the line was drawn.
            int expected = e->x0 == 0 ? 1 : -1;
            EXPECT_EQ(expected, e->direction) << "cap at x " << e->x0;
        }
        EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}),
                  k.Row(9, -5, 25));
        EXPECT_TRUE(k.Row(8, -5, 25).empty());
        EXPECT_TRUE(k.Row(11, -5, 25).empty());
    }
}

TEST(Stroker, ThinWidthsCoverWholeUnits)
{
    // A steep line moves its copies sideways: widths 1, 2 and 3 cover 1, 2
    // and 3 units of every row it crosses.
    for (int width = 1; width <= 3; width++) {
        SCOPED_TRACE(width);
        StrokeKit k;
        k.Stroke(width, {{10, 0}, {14, 40}});
        for (int y = 2; y < 38; y++)
            EXPECT_EQ((size_t)width, k.Row(y, 0, 30).size()) << "row " << y;
        EXPECT_TRUE(k.EveryWindingIsZeroOrOne(0, -5, 30, 45));
    }
}

TEST(Stroker, LongStraightLinesSnapToThePixelGrid)
{
    struct Case {
        int unit, width, x, length;
        int left, right;  // covered units [left, right) of a middle row
    } cases[] = {
        {2, 6, 8, 10, 6, 12},   // 3 pixels: onto a pixel centre (9)
        {2, 6, 8, 6, 5, 11},    // too short to move
        {2, 4, 9, 10, 8, 12},   // 2 pixels: onto the boundary (10)
        {4, 8, 9, 20, 4, 12},   // 2 pixels at 4 units: (9 + 2) & ~3 = 8
        {4, 12, 9, 20, 4, 16},  // 3 pixels: (9 & ~3) + 2 = 10
        {1, 6, 8, 10, 5, 11},   // no subdivision: no snapping
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " width " << c.width << " x " << c.x);
        StrokeKit k(c.unit);
        k.Stroke(c.width, {{c.x, 0}, {c.x, c.length}});
        std::vector<int> row = k.Row(c.length / 2, -20, 40);
        ASSERT_FALSE(row.empty());
        EXPECT_EQ(c.left, row.front());
        EXPECT_EQ(c.right - 1, row.back());
        EXPECT_EQ((size_t)(c.right - c.left), row.size());
    }
}

TEST(Stroker, ThickOpenStrokesGetRoundCaps)
{
    StrokeKit k;
    k.Stroke(20, {{100, 100}, {200, 100}});
    EXPECT_TRUE(k.Inside(150, 95));
    EXPECT_TRUE(k.Inside(150, 105));
    EXPECT_FALSE(k.Inside(150, 111.5));
    // Half circles of radius 10 beyond each end, not squares.
    EXPECT_TRUE(k.Inside(92, 100.5));
    EXPECT_TRUE(k.Inside(208, 100.5));
    EXPECT_FALSE(k.Inside(92, 92));
    EXPECT_FALSE(k.Inside(208, 108));
    EXPECT_FALSE(k.Inside(88.5, 100));
    EXPECT_FALSE(k.Inside(211.5, 100));
    EXPECT_TRUE(k.EveryWindingIsZeroOrOne(80, 80, 220, 120));
}

TEST(Stroker, CornersAreRoundOutsideAndStraightInside)
{
    StrokeKit k;
    k.Stroke(8, {{0, 0}, {100, 0}, {100, 100}});
    EXPECT_TRUE(k.Inside(50, 2));
    EXPECT_TRUE(k.Inside(102, 50));
    // Outside the corner the arc of radius 4 leaves the square's corner out.
    EXPECT_TRUE(k.Inside(102.5, -2.5));
    EXPECT_FALSE(k.Inside(103.7, -3.7));
    // Inside the corner the two sides overlap and stay filled once.
    EXPECT_TRUE(k.Inside(97, 3));
    EXPECT_FALSE(k.Inside(90, 10));
}

TEST(Stroker, ClosedStrokesJoinWithoutCaps)
{
    StrokeKit k;
    k.Stroke(8, {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
    EXPECT_TRUE(k.Inside(-3, 50));
    EXPECT_TRUE(k.Inside(50, -3));
    EXPECT_FALSE(k.Inside(50, 50));  // the hole stays open
    // The start corner is joined round like the others, not capped.
    EXPECT_FALSE(k.Inside(-3.7, -3.7));
    EXPECT_TRUE(k.Inside(-2.5, -2.5));
}

TEST(Stroker, ZeroLengthSegmentsDrawNothing)
{
    for (int width : {1, 2, 20}) {
        StrokeKit k;
        Stroker_Begin(&k.s, width, nullptr);
        k.Line(5, 5, 5, 5);
        k.Curve(5, 5, 5, 5, 5, 5);
        Stroker_End(&k.s);
        EXPECT_EQ(0, k.Count()) << "width " << width;
    }
}

TEST(Stroker, JoinTurnsBelowOneDegreeAreStraight)
{
    // Offset points 1000 units from the centre: a turn of 1 degree is one
    // straight edge from one to the other, larger turns arcs of up to four
    // quadratic pieces whose ends lie on the circle.
    for (double degrees : {0.5, 1.0, 30.0, 90.0, 170.0}) {
        SCOPED_TRACE(degrees);
        StrokeKit k;
        Stroker_Begin(&k.s, 2000, nullptr);
        Point centre = {0, 0};
        double a = degrees * M_PI / 180;
        Point from = {(int32_t)lround(1000 * cos(a)), (int32_t)lround(1000 * sin(a))};
        Point to = {1000, 0};
        Stroker_RoundJoin(&k.s, &from, &to, &centre);
        ASSERT_GE(k.Count(), 1);
        bool straight = k.Count() == 1 && k.edges->isLine && k.edges->cx == (k.edges->x0 + k.edges->x1) >> 1;
        if (degrees <= 1.0) {
            EXPECT_TRUE(straight);
            continue;
        }
        EXPECT_FALSE(straight);
        // Every piece of the arc starts and ends on the circle of radius 1000.
        for (ShapeEdge* e = k.edges; e; e = e->next) {
            EXPECT_NEAR(1000, hypot(e->x0, e->y0), 5);
            EXPECT_NEAR(1000, hypot(e->x1, e->y1), 5);
        }
    }
}

TEST(Stroker, InsideAndReflexJoinsAreStraight)
{
    StrokeKit k;
    Stroker_Begin(&k.s, 20, nullptr);
    Point centre = {0, 0}, from = {10, 0}, to = {0, 10};  // a turn of -90: inside a corner
    Stroker_RoundJoin(&k.s, &from, &to, &centre);
    ASSERT_EQ(1, k.Count());
    EXPECT_TRUE(k.edges->isLine);
}

TEST(Stroker, ThinCurvesStayOneBandWide)
{
    StrokeKit k;
    Stroker_Begin(&k.s, 1, nullptr);
    k.Curve(0, 0, 60, 0, 60, 60);
    Stroker_End(&k.s);
    EXPECT_TRUE(k.EveryWindingIsZeroOrOne(-5, -5, 70, 70));
    for (int y = 5; y < 55; y++) {
        std::vector<int> row = k.Row(y, -5, 70);
        ASSERT_FALSE(row.empty()) << "row " << y;
        EXPECT_LE(row.back() - row.front(), 3) << "row " << y;
    }
}

TEST(Stroker, ThickCurvesKeepTheirWidth)
{
    StrokeKit k;
    Stroker_Begin(&k.s, 20, nullptr);
    k.Curve(0, 200, 100, 0, 200, 200);
    Stroker_End(&k.s);
    EXPECT_TRUE(k.EveryWindingIsZeroOrOne(-20, -20, 220, 220));
    // Along the curve, points 8 units to either side are covered and points
    // 13 units away are not.
    for (double t = 0.1; t < 0.95; t += 0.1) {
        double x = 200 * t, y = 200 * (1 - t) * (1 - t) + 200 * t * t;
        double tx = 200, ty = -400 * (1 - t) + 400 * t;
        double len = hypot(tx, ty), nx = ty / len, ny = -tx / len;
        EXPECT_TRUE(k.Inside(x + 8 * nx, y + 8 * ny)) << t;
        EXPECT_TRUE(k.Inside(x - 8 * nx, y - 8 * ny)) << t;
        EXPECT_FALSE(k.Inside(x + 13 * nx, y + 13 * ny)) << t;
        EXPECT_FALSE(k.Inside(x - 13 * nx, y - 13 * ny)) << t;
    }
}

TEST(CurveOps, NeedsSplitAndOffset)
{
    struct Split {
        CurveSegment c;
        bool expected;
    } splits[] = {
        {{0, 0, 50, 0, 100, 0, 1}, false},     // a line
        {{0, 0, 50, 6, 100, 0, 0}, false},     // d = 6
        {{0, 0, 50, 7, 100, 0, 0}, false},     // d = 7 but the chord is long
        {{0, 0, 10, 40, 20, 0, 0}, true},      // a sharp curve
        {{0, 0, 0, 100, 0, 0, 0}, true},       // folded back on itself
    };
    for (const Split& s : splits)
        EXPECT_EQ(s.expected, Curve_NeedsSplit(&s.c)) << s.c.cx << "," << s.c.cy;
    // Moving both ends out by the same vector moves the control with them.
    CurveSegment c = {0, 0, 50, 50, 100, 0, 0};
    Point q0 = {0, -10}, q1 = {100, -10};
    CurveSegment out;
    Curve_Offset(&c, &q0, &q1, &out);
    EXPECT_EQ(0, out.x0);
    EXPECT_EQ(-10, out.y0);
    EXPECT_EQ(50, out.cx);
    EXPECT_EQ(40, out.cy);
    EXPECT_EQ(100, out.x1);
    EXPECT_EQ(-10, out.y1);
    EXPECT_EQ(0, out.isLine);
    // A chord three times as long triples the control leg, taken from the
    // end when the legs are equal and from the start when that one is longer.
    Point w0 = {-100, 0}, w1 = {200, 0};
    Curve_Offset(&c, &w0, &w1, &out);
    EXPECT_EQ(200, out.x1);
    EXPECT_EQ(200 - 150, out.cx);
    EXPECT_EQ(150, out.cy);
    CurveSegment skew = {0, 0, 80, 40, 100, 0, 0};
    Curve_Offset(&skew, &w0, &w1, &out);
    EXPECT_EQ(-100 + 240, out.cx);
    EXPECT_EQ(120, out.cy);
}

}  // namespace
