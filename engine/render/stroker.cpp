// The stroke outliner (see stroker.h). All subdivision runs on fixed stacks
// in the function's frame; arcs have at most four pieces of 45 degrees.
#include "render/stroker.h"

#include <string.h>

#include "render/fill.h"
#include "swf/fixed.h"
#include "swf/trig.h"

namespace {

const int32_t kDegree = 0x10000;  // 1 degree in 16.16

// The negation runs in unsigned arithmetic, so INT32_MIN causes no signed overflow; it comes back
// as itself, still negative.
inline int32_t Abs32(int32_t v) { return v < 0 ? (int32_t)(0u - (uint32_t)v) : v; }

// A cheap length without a root: the longer side plus half the shorter. (3, 4) gives 7 - 1 = 6
// where the true length is 5. The result is never below the true length, so it suits thresholds
// but not scaling.
inline int32_t Octagonal(int32_t dx, int32_t dy)
{
    dx = Abs32(dx);
    dy = Abs32(dy);
    int32_t m = dx < dy ? dx : dy;
    return dx + dy - (m >> 1);
}

inline bool SamePoint(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

// Zero has no sign here, so a leg that is flat on an axis never counts as turning back.
inline bool OppositeSigns(int32_t a, int32_t b) { return (a < 0 && b > 0) || (a > 0 && b < 0); }

// Zero gives -1, so the caller gets a direction even for a chord with no extent.
inline int32_t SignOf(int32_t v) { return v > 0 ? 1 : -1; }

void AddLine(StrokerContext* s, const Point& p0, const Point& p1)
{
    EdgeBuilder_AddLine(&s->builder, &p0, &p1);
}

void AddCurve(StrokerContext* s, const CurveSegment& c)
{
    EdgeBuilder_AddCurve(&s->builder, &c);
}

// Remembers where a stroke starts, or joins the new piece to the last one.
void ThinJoin(StrokerContext* s, const Point& plusStart, const Point& start, const Point& minusStart, bool testEqual)
{
    // The first piece has nothing to join. Its start is kept until Stroker_End, which closes the
    // loop or caps the start with it.
    if (!s->pending) {
        s->firstPlus = plusStart;
        s->firstPoint = start;
        s->firstMinus = minusStart;
        s->pending = 1;
        return;
    }
    // The plus side runs backwards, so its link goes from the new start to the old end; the minus
    // link goes from the old end to the new start. Swapping either would break the loop's
    // direction.
    if (!testEqual || !SamePoint(plusStart, s->lastPlus))
        AddLine(s, plusStart, s->lastPlus);
    if (!testEqual || !SamePoint(s->lastMinus, minusStart))
        AddLine(s, s->lastMinus, minusStart);
}

// The moves of the two copies of a thin piece along one axis, from the
// sign s of its chord.
void ThinOffsets(int32_t width, int32_t sign, int32_t* plus, int32_t* minus)
{
    *plus = 0;
    *minus = 0;
    // For widths 1 to 3 the copies end up exactly width units apart, with plus on the side given
    // by sign. At width 1 the band covers the unit above the coordinate whichever way the segment
    // runs: sign 1 moves plus by 1, sign -1 moves minus by 1.
    if (width <= 1) {
        if (sign > 0)
            *plus = 1;
        else
            *minus = 1;
    } else if (width == 2) {
        *plus = sign;
        *minus = -sign;
    } else {
        *plus = sign;
        *minus = -2 * sign;
    }
}

void ThinLine(StrokerContext* s, const Point& p0, const Point& p1)
{
    // dx is taken backwards so that the sign picks the same side as Normal, which is (dy, -dx). A
    // line from (0, 0) to (10, 2) at width 2 has dx = -10 and is not steep, so plus moves to y - 1
    // and minus to y + 1.
    int32_t dx = p0.x - p1.x;
    int32_t dy = p1.y - p0.y;
    bool steep = Abs32(dx) < Abs32(dy);
    int32_t plusMove, minusMove;
    ThinOffsets(s->width, SignOf(steep ? dy : dx), &plusMove, &minusMove);
    Point plus0 = p0, plus1 = p1, minus0 = p0, minus1 = p1;
    if (steep) {
        plus0.x += plusMove;
        plus1.x += plusMove;
        minus0.x += minusMove;
        minus1.x += minusMove;
    } else {
        plus0.y += plusMove;
        plus1.y += plusMove;
        minus0.y += minusMove;
        minus1.y += minusMove;
    }
    // The join reads the previous piece's ends, so it has to come before they are replaced below.
    ThinJoin(s, plus0, p0, minus0, true);
    AddLine(s, plus1, plus0);
    AddLine(s, minus0, minus1);
    s->lastPlus = plus1;
    s->lastPoint = p1;
    s->lastMinus = minus1;
}

// True when neither axis turns back and both control legs are steep or both are flat. One
// whole-unit move along a single axis then suits the entire piece.
bool CurveIsSimple(const CurveSegment& c)
{
    if (OppositeSigns(c.cy - c.y0, c.y1 - c.cy))
        return false;
    if (OppositeSigns(c.x0 - c.cx, c.cx - c.x1))
        return false;
    bool startSteep = Abs32(c.x0 - c.cx) < Abs32(c.cy - c.y0);
    bool endSteep = Abs32(c.cx - c.x1) < Abs32(c.y1 - c.cy);
    return startSteep == endSteep;
}

void ThinCurvePiece(StrokerContext* s, const CurveSegment& c)
{
    // The chord alone picks the axis and side for the whole piece, with the same reversed dx as in
    // ThinLine.
    int32_t dx = c.x0 - c.x1;
    int32_t dy = c.y1 - c.y0;
    bool steep = Abs32(dx) < Abs32(dy);
    int32_t plusMove, minusMove;
    ThinOffsets(s->width, SignOf(steep ? dy : dx), &plusMove, &minusMove);
    CurveSegment plus = c, minus = c;
    if (steep) {
        plus.x0 += plusMove;
        plus.cx += plusMove;
        plus.x1 += plusMove;
        minus.x0 += minusMove;
        minus.cx += minusMove;
        minus.x1 += minusMove;
    } else {
        plus.y0 += plusMove;
        plus.cy += plusMove;
        plus.y1 += plusMove;
        minus.y0 += minusMove;
        minus.cy += minusMove;
        minus.y1 += minusMove;
    }
    Point start = {c.x0, c.y0};
    Point plusStart = {plus.x0, plus.y0}, minusStart = {minus.x0, minus.y0};
    // Neighbouring pieces may be moved along different axes and leave a gap, so the links are
    // added without comparing the points.
    ThinJoin(s, plusStart, start, minusStart, false);
    CurveSegment reversed;
    Curve_Reverse(&plus, &reversed);
    AddCurve(s, reversed);
    AddCurve(s, minus);
    s->lastPlus = {plus.x1, plus.y1};
    s->lastPoint = {c.x1, c.y1};
    s->lastMinus = {minus.x1, minus.y1};
}

// A piece with flatness of 2 or less is taken as it is, even if it turns back or changes
// steepness.
bool ThinNeedsSplit(const CurveSegment& c) { return Curve_Flatness(&c) > 2 && !CurveIsSimple(c); }

bool ThickNeedsSplit(const CurveSegment& c) { return Curve_NeedsSplit(&c); }

// Halves a curve, first halves first, while needsSplit says so and fewer
// than maxDepth levels are open, and strokes each piece.
void Subdivide(StrokerContext* s, const CurveSegment& segment, int32_t maxDepth,
               bool (*needsSplit)(const CurveSegment&), void (*stroke)(StrokerContext*, const CurveSegment&))
{
    // Each split leaves one waiting half per level, so at most maxDepth + 1 entries are in use.
    // The arrays are sized for the thin depth; a larger maxDepth would overrun them.
    CurveSegment stack[STROKER_THIN_DEPTH + 1];
    int32_t depth[STROKER_THIN_DEPTH + 1];
    int top = 0;
    stack[0] = segment;
    depth[0] = 0;
    while (top >= 0) {
        // Worked on as a copy, because the split writes the second half over this entry.
        CurveSegment c = stack[top];
        int32_t d = depth[top];
        if (d < maxDepth && needsSplit(c)) {
            // The second half waits below the first, which is worked first.
            Curve_SplitHalf(&c, &stack[top + 1], &stack[top]);
            depth[top] = d + 1;
            depth[top + 1] = d + 1;
            top++;
            continue;
        }
        // Pieces leave in order along the curve, which the joins rely on: each one links to the
        // piece stroked just before it.
        top--;
        stroke(s, c);
    }
}

// Normal of (dx, dy) on the plus side, scaled to r.
Point Normal(int32_t dx, int32_t dy, int32_t r)
{
    // For a segment running along +x, (10, 0), this is (0, -10) before scaling, so the plus side
    // lies towards smaller y.
    Point n = {dy, -dx};
    Vec_SetLength(&n, r);
    return n;
}

void ThickPiece(StrokerContext* s, const CurveSegment& c)
{
    // An odd width loses its half unit: width 5 gives radius 2.
    int32_t r = s->width >> 1;
    Point p0 = {c.x0, c.y0}, p1 = {c.x1, c.y1};
    // A control point lying on an end leaves that leg without length or direction, so the normal
    // there comes from the chord instead.
    bool controlAtStart = c.cx == c.x0 && c.cy == c.y0;
    bool controlAtEnd = c.cx == c.x1 && c.cy == c.y1;
    Point n0 = controlAtStart ? Normal(c.x1 - c.x0, c.y1 - c.y0, r) : Normal(c.cx - c.x0, c.cy - c.y0, r);
    Point n1 = n0;
    if (!c.isLine)
        n1 = controlAtEnd ? Normal(c.x1 - c.x0, c.y1 - c.y0, r) : Normal(c.x1 - c.cx, c.y1 - c.cy, r);
    Point plus0 = {p0.x + n0.x, p0.y + n0.y}, plus1 = {p1.x + n1.x, p1.y + n1.y};
    Point minus0 = {p0.x - n0.x, p0.y - n0.y}, minus1 = {p1.x - n1.x, p1.y - n1.y};
    if (!c.isLine) {
        CurveSegment plus, minus, reversed;
        Curve_Offset(&c, &plus0, &plus1, &plus);
        Curve_Offset(&c, &minus0, &minus1, &minus);
        Curve_Reverse(&plus, &reversed);
        AddCurve(s, reversed);
        AddCurve(s, minus);
    } else {
        AddLine(s, plus1, plus0);
        AddLine(s, minus0, minus1);
    }
    if (!s->pending) {
        s->firstPlus = plus0;
        s->firstPoint = p0;
        s->firstMinus = minus0;
        s->pending = 1;
    } else {
        // Both sides are joined around the shared point. On the inner side of a corner the turn
        // exceeds 180 degrees, and Stroker_RoundJoin then falls back to a straight line.
        Stroker_RoundJoin(s, &plus0, &s->lastPlus, &s->lastPoint);
        Stroker_RoundJoin(s, &s->lastMinus, &minus0, &s->lastPoint);
    }
    s->lastPlus = plus1;
    s->lastPoint = p1;
    s->lastMinus = minus1;
}

// Long horizontal and vertical lines go onto pixel centres (odd pixel
// widths) or pixel boundaries (even ones) when pixels are subdivided.
void Snap(const StrokerContext* s, CurveSegment* c)
{
    int32_t minLength;
    // Both limits equal three device pixels, 6 / 2 and 12 / 4. With one unit per pixel there is
    // nothing to align.
    if (s->unit == 2)
        minLength = 6;
    else if (s->unit == 4)
        minLength = 12;
    else
        return;
    bool vertical = c->x0 == c->x1 && Abs32(c->y1 - c->y0) > minLength;
    bool horizontal = !vertical && c->y0 == c->y1 && Abs32(c->x1 - c->x0) > minLength;
    if (!vertical && !horizontal)
        return;
    int32_t v = vertical ? c->x0 : c->y0;
    // Two units per pixel: odd values are centres and even ones boundaries. At width 6 (three
    // pixels) 4 becomes 5; at width 4 (two pixels) 5 becomes 6.
    if (s->unit == 2) {
        if (s->width == 6)
            v |= 1;
        else if (s->width == 4)
            v = (v + 1) & ~1;
        else
            return;
    } else {
        // Four units per pixel: centres lie at 2 past a multiple of 4. At widths 4 and 12, 9
        // becomes 10; at width 8 it becomes 8, the nearest boundary.
        if (s->width == 4 || s->width == 12)
            v = (v & ~3) + 2;
        else if (s->width == 8)
            v = (v + 2) & ~3;
        else
            return;
    }
    if (vertical)
        c->x0 = c->x1 = v;
    else
        c->y0 = c->y1 = v;
}

}  // namespace

void Stroker_InitDefault(StrokerContext* s)
{
    memset(s, 0, sizeof(*s));
    s->builder.rule = FILL_RULE_NON_ZERO;
    s->unit = 1;
    s->width = 1;
    s->lastEnd.x = RECT_EMPTY;
}

// The unit stays 1. Another value has to be set after this call and before Stroker_Begin, which
// derives the least width from it.
void Stroker_InitForText(StrokerContext* s, Stage* stage, ShapeEdge** edgeList)
{
    Stroker_InitDefault(s);
    s->builder.stage = stage;
    s->builder.edgeList = edgeList;
}

void Stroker_InitForShape(StrokerContext* s, Stage* stage, ShapeEdge** edgeList)
{
    Stroker_InitForText(s, stage, edgeList);
    s->thick = 0;
    s->pending = 0;
    s->width = 1;
}

void Stroker_Begin(StrokerContext* s, int32_t width, FillInstance* fill)
{
    // No stroke is thinner than one device pixel. With a unit of 4 the width is at least 4, so
    // every stroke there takes the thick path.
    s->width = width > s->unit ? width : s->unit;
    s->thick = s->width > STROKER_THIN_MAX;
    s->builder.fill0 = fill;
    s->builder.fill1 = nullptr;
    s->builder.rule = FILL_RULE_NON_ZERO;
    // An open stroke is dropped here without its caps, so Stroker_End must be called before the
    // next stroke begins.
    s->pending = 0;
    s->lastEnd.x = RECT_EMPTY;
}

void Stroker_AddSegment(StrokerContext* s, const CurveSegment* segment)
{
    // A segment shrunk to a point has no direction to offset along. A stroke made only of such
    // segments never becomes pending and draws nothing.
    if (segment->x0 == segment->cx && segment->cx == segment->x1 && segment->y0 == segment->cy &&
        segment->cy == segment->y1)
        return;
    if (!s->thick) {
        if (segment->isLine) {
            Point p0 = {segment->x0, segment->y0}, p1 = {segment->x1, segment->y1};
            ThinLine(s, p0, p1);
        } else {
            Subdivide(s, *segment, STROKER_THIN_DEPTH, ThinNeedsSplit, ThinCurvePiece);
        }
        return;
    }
    // Snapping moves the ends, so it works on a copy; lastEnd below keeps the end as the caller
    // gave it.
    CurveSegment c = *segment;
    if (c.isLine)
        Snap(s, &c);
    Subdivide(s, c, STROKER_THICK_DEPTH, ThickNeedsSplit, ThickPiece);
    s->lastEnd.x = segment->x1;
    s->lastEnd.y = segment->y1;
}

void Stroker_End(StrokerContext* s)
{
    if (!s->pending)
        return;
    // A closed stroke joins each side to itself and becomes two loops, one per side. An open one
    // links the sides at both ends and becomes a single loop.
    if (SamePoint(s->lastPoint, s->firstPoint)) {
        if (s->thick) {
            Stroker_RoundJoin(s, &s->firstPlus, &s->lastPlus, &s->lastPoint);
            Stroker_RoundJoin(s, &s->lastMinus, &s->firstMinus, &s->lastPoint);
        } else {
            AddLine(s, s->firstPlus, s->lastPlus);
            AddLine(s, s->lastMinus, s->firstMinus);
        }
    } else if (s->thick) {
        Stroker_RoundJoin(s, &s->firstPlus, &s->firstMinus, &s->firstPoint);
        Stroker_RoundJoin(s, &s->lastMinus, &s->lastPlus, &s->lastPoint);
    } else {
        AddLine(s, s->firstPlus, s->firstMinus);
        AddLine(s, s->lastMinus, s->lastPlus);
    }
    s->pending = 0;
}

void Stroker_RoundJoin(StrokerContext* s, const Point* from, const Point* to, const Point* centre)
{
    if (Octagonal(to->x - from->x, to->y - from->y) < 5) {
        AddLine(s, *from, *to);
        return;
    }
    int64_t a0 = Fixed_Atan2Deg(from->y - centre->y, from->x - centre->x, 16, 16);
    int64_t a1 = Fixed_Atan2Deg(to->y - centre->y, to->x - centre->x, 16, 16);
    const int64_t full = 360 * (int64_t)kDegree;
    // Whole turns are added until a0 is not below a1, as the arc runs towards falling angles. From
    // 10 to 350 degrees, a0 becomes 370 and the turn is 20.
    if (a0 < a1)
        a0 += ((a1 - a0 + full - 1) / full) * full;
    int64_t turn = a0 - a1;
    if (turn <= kDegree || turn > 180 * (int64_t)kDegree) {
        AddLine(s, *from, *to);
        return;
    }
    // A piece spans less than 46 degrees: a turn of 45.5 takes one piece and 46 takes two. The
    // largest turn, 180, gives 224 / 45 = 4, which just fits the controls array.
    int32_t n = (int32_t)((turn + 44 * (int64_t)kDegree) / (45 * (int64_t)kDegree));
    if (n < 1)
        n = 1;
    int32_t step = (int32_t)(turn / n);
    // The tangents at both ends of a piece meet at radius / cos(step / 2). For 45 degrees and
    // radius 10 that is about 10.8.
    int32_t radius = Fixed_Div(s->width >> 1, Fixed_CosDeg(step / 2, 16, 16));
    Point controls[4];
    for (int32_t i = 0; i < n; i++) {
        // Controls sit in the middle of each step. A half turn from 90 degrees puts them at 67.5,
        // 22.5, -22.5 and -67.5.
        int32_t angle = (int32_t)(a0 - step / 2 - (int64_t)i * step);
        Vec_FromPolar(radius, angle, centre, &controls[i]);
    }
    Point start = *from;
    for (int32_t i = 0; i < n; i++) {
        // The last piece ends exactly on the target so the loop stays closed. Inner ends lie
        // midway between two controls, so neighbouring pieces share a tangent.
        Point end = *to;
        if (i + 1 < n)
            end = {(controls[i].x + controls[i + 1].x) >> 1, (controls[i].y + controls[i + 1].y) >> 1};
        CurveSegment piece;
        Curve_SetQuad(&start, &controls[i], &end, &piece);
        AddCurve(s, piece);
        start = end;
    }
}

bool Curve_NeedsSplit(const CurveSegment* c)
{
    if (c->isLine)
        return false;
    int32_t d = Curve_Flatness(c);
    // Only a strong bend for its chord is split: with a chord of 20, flatness 11 splits and 9 does
    // not.
    return d > 6 && Octagonal(c->x1 - c->x0, c->y1 - c->y0) < 2 * d;
}

void Curve_Offset(const CurveSegment* c, const Point* q0, const Point* q1, CurveSegment* out)
{
    Point chord = {c->x0 - c->x1, c->y0 - c->y1};
    Point moved = {q0->x - q1->x, q0->y - q1->y};
    int32_t chordLength = Vec_Length(&chord);
    // The outer side of a bend grows and the inner one shrinks: a chord of 100 moved to 110 gives
    // 1.1, and a leg of (50, 40) becomes (55, 44). Ends that coincide keep scale 1, which avoids
    // dividing by zero.
    int32_t scale = chordLength < 1 ? 0x10000 : Fixed_Div(Vec_Length(&moved), chordLength);
    Point leg0 = {c->cx - c->x0, c->cy - c->y0};
    Point leg1 = {c->cx - c->x1, c->cy - c->y1};
    Point control;
    if (Octagonal(leg1.x, leg1.y) < Octagonal(leg0.x, leg0.y)) {
        Vec_Scale(&leg0, scale, &control);
        control.x += q0->x;
        control.y += q0->y;
    } else {
        Vec_Scale(&leg1, scale, &control);
        control.x += q1->x;
        control.y += q1->y;
    }
    Curve_SetQuad(q0, &control, q1, out);
}
