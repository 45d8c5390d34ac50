// Curve segments: construction, bounds, flatness and de Casteljau splits.
#include "render/curve.h"

// Builds line and quadratic segments, measures them and cuts them with integer arithmetic. A line
// stores its midpoint as control point, so it passes through the same split code as a curve, and
// both pieces just copy isLine. The two pieces of a split share one computed middle point, which
// leaves no gap between them. The splits and the reversal save what they still need before they
// write, which is what lets an output be the input.
static inline int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }

void Curve_SetQuad(const Point* p0, const Point* c, const Point* p1, CurveSegment* out)
{
    out->x0 = p0->x;
    out->y0 = p0->y;
    out->cx = c->x;
    out->cy = c->y;
    out->x1 = p1->x;
    out->y1 = p1->y;
    out->isLine = 0;
}

void Curve_SetLine(const Point* p0, const Point* p1, CurveSegment* out)
{
    out->x0 = p0->x;
    out->y0 = p0->y;
    out->x1 = p1->x;
    out->y1 = p1->y;
    out->cx = (p0->x + p1->x) >> 1;
    out->cy = (p0->y + p1->y) >> 1;
    out->isLine = 1;
}

void Curve_Bounds(const CurveSegment* s, Rect* out)
{
    // Takes the box of the end points and the control point, which holds the curve but can be
    // larger: with y values 0, 100, 0 it reaches 100, the curve only 50.
    Rect_FromPoints(s->x0, s->y0, s->x1, s->y1, out);
    if (!s->isLine) {
        if (s->cx < out->xmin)
            out->xmin = s->cx;
        if (s->cx > out->xmax)
            out->xmax = s->cx;
        if (s->cy < out->ymin)
            out->ymin = s->cy;
        if (s->cy > out->ymax)
            out->ymax = s->cy;
    }
}

int32_t Curve_Flatness(const CurveSegment* s)
{
    if (s->isLine)
        return 0;
    int32_t dx = Abs32(((s->x0 + s->x1) >> 1) - s->cx);
    int32_t dy = Abs32(((s->y0 + s->y1) >> 1) - s->cy);
    // Longer side plus about half the shorter: offsets 3 and 4 give 7 - 1 = 6, where the true
    // distance is 5.
    int32_t m = dx < dy ? dx : dy;
    return dx + dy - (m >> 1);
}

void Curve_SplitHalf(const CurveSegment* s, CurveSegment* first, CurveSegment* second)
{
    int32_t q0x = (s->x0 + s->cx) >> 1, q0y = (s->y0 + s->cy) >> 1;
    int32_t q1x = (s->cx + s->x1) >> 1, q1y = (s->cy + s->y1) >> 1;
    int32_t mx = (q0x + q1x) >> 1, my = (q0y + q1y) >> 1;
    int32_t x0 = s->x0, y0 = s->y0, x1 = s->x1, y1 = s->y1;
    uint8_t isLine = s->isLine;
    first->x0 = x0;
    first->y0 = y0;
    first->cx = q0x;
    first->cy = q0y;
    first->x1 = mx;
    first->y1 = my;
    first->isLine = isLine;
    second->x0 = mx;
    second->y0 = my;
    second->cx = q1x;
    second->cy = q1y;
    second->x1 = x1;
    second->y1 = y1;
    second->isLine = isLine;
}

void Curve_SplitAt(const CurveSegment* s, int32_t t, CurveSegment* first, CurveSegment* second)
{
    Point p0 = {s->x0, s->y0}, c = {s->cx, s->cy}, p1 = {s->x1, s->y1};
    Point q0, q1, m;
    // The later point goes first in each of these calls.
    Vec_Lerp(&c, &p0, t, &q0);
    Vec_Lerp(&p1, &c, t, &q1);
    Vec_Lerp(&q1, &q0, t, &m);
    uint8_t isLine = s->isLine;
    first->x0 = p0.x;
    first->y0 = p0.y;
    first->cx = q0.x;
    first->cy = q0.y;
    first->x1 = m.x;
    first->y1 = m.y;
    first->isLine = isLine;
    second->x0 = m.x;
    second->y0 = m.y;
    second->cx = q1.x;
    second->cy = q1.y;
    second->x1 = p1.x;
    second->y1 = p1.y;
    second->isLine = isLine;
}

void Curve_Reverse(const CurveSegment* s, CurveSegment* out)
{
    int32_t x0 = s->x0, y0 = s->y0;
    out->x0 = s->x1;
    out->y0 = s->y1;
    out->x1 = x0;
    out->y1 = y0;
    out->cx = s->cx;
    out->cy = s->cy;
    out->isLine = s->isLine;
}
