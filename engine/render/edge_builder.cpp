// The edge builder. A segment is worked on an explicit stack of at most
// EDGE_BUILDER_STACK pieces: each piece is oriented top-down, split at its
// vertical extremum when its control point lies outside its y range, halved
// while it is a curve taller than 256 units, and, for far-off geometry,
// clamped into the 16-bit range: pieces beyond +-16000 vertically are
// dropped (the raster clip never reaches them), pieces wholly beyond
// +-16000 sideways become vertical lines at +-32000, which keep their
// effect on the fill state of every row they cross.
#include "render/edge_builder.h"

#include "core/pool.h"
#include "render/fill.h"
#include "swf/fixed.h"
#include "swf/stage.h"

// Turns lines and curves into pooled edges that run top-down, with a direction telling whether the
// source ran down (1) or up (-1). Every edge is pushed onto the front of the builder's list with
// its current fill slots, 0 standing for no fill. Plain lines are stored at once; curves, and
// lines in large coordinates, go through the splitting loop of EdgeBuilder_AddCurve. When the pool
// is empty the edge is dropped, and those already in the list remain.
static ShapeEdge* EdgeBuilder_NewEdge(EdgeBuilder* b)
{
    ShapeEdge* e = (ShapeEdge*)Pool_Alloc(&b->stage->edgePool);
    if (!e)
        return nullptr;
    e->bucketNext = nullptr;
    e->fill0Slot = b->fill0 ? b->fill0->slot : 0;
    e->fill1Slot = b->fill1 ? b->fill1->slot : 0;
    e->rule = b->rule;
    e->pad = 0;
    e->next = *b->edgeList;
    *b->edgeList = e;
    return e;
}

void EdgeBuilder_AddLine(EdgeBuilder* b, const Point* p0, const Point* p1)
{
    // A horizontal line crosses no row, so it needs no edge.
    if (p0->y == p1->y)
        return;
    if (b->largeCoords) {
        CurveSegment s;
        Curve_SetLine(p0, p1, &s);
        EdgeBuilder_AddCurve(b, &s);
        return;
    }
    const Point* top = p0;
    const Point* bottom = p1;
    int8_t direction = 1;
    if (p1->y < p0->y) {
        top = p1;
        bottom = p0;
        direction = -1;
    }
    ShapeEdge* e = EdgeBuilder_NewEdge(b);
    if (!e)
        return;
    // The 16-bit casts rely on largeCoords being set for geometry that does not fit.
    e->x0 = (int16_t)top->x;
    e->y0 = (int16_t)top->y;
    e->x1 = (int16_t)bottom->x;
    e->y1 = (int16_t)bottom->y;
    e->cx = (int16_t)((top->x + bottom->x) >> 1);
    e->cy = (int16_t)((top->y + bottom->y) >> 1);
    e->isLine = 1;
    e->direction = direction;
}

// Expects a segment already oriented top-down, as only its top is clamped upwards and only its
// bottom downwards.
void EdgeBuilder_MakeVerticalLine(CurveSegment* s, int32_t x)
{
    s->x0 = s->cx = s->x1 = x;
    if (s->y0 < -EDGE_LARGE_LIMIT)
        s->y0 = -EDGE_LARGE_LIMIT;
    if (s->y1 > EDGE_LARGE_LIMIT)
        s->y1 = EDGE_LARGE_LIMIT;
    s->isLine = 1;
    s->cy = (s->y0 + s->y1) >> 1;
}

static void EdgeBuilder_AddChord(EdgeBuilder* b, const CurveSegment* s)
{
    // In large coordinates this comes back to EdgeBuilder_AddCurve as a line, with a fresh stack
    // to split it on.
    Point p0 = {s->x0, s->y0}, p1 = {s->x1, s->y1};
    EdgeBuilder_AddLine(b, &p0, &p1);
}

void EdgeBuilder_AddCurve(EdgeBuilder* b, const CurveSegment* segment)
{
    // Equal ends alone are not enough to skip a curve: with y values 0, 100, 0 it still crosses
    // rows.
    if (segment->y0 == segment->cy && segment->cy == segment->y1)
        return;
    CurveSegment stack[EDGE_BUILDER_STACK];
    stack[0] = *segment;
    int depth = 1;
    while (depth > 0) {
        CurveSegment* s = &stack[depth - 1];
        // w is the top-down copy that becomes the edge; s keeps the source direction, so pieces
        // split from it find their own direction again.
        CurveSegment w = *s;
        int8_t direction = 1;
        if (w.y1 < w.y0) {
            Curve_Reverse(&w, &w);
            direction = -1;
        }
        if (!w.isLine) {
            bool monotone = true;
            if (w.cy < w.y0) {
                // An overshoot of up to 2 units is flattened, which saves a split.
                if (w.y0 - w.cy <= 2)
                    w.cy = w.y0;
                else
                    monotone = false;
            } else if (w.cy > w.y1) {
                if (w.cy - w.y1 <= 2)
                    w.cy = w.y1;
                else
                    monotone = false;
            }
            if (!monotone) {
                // With the stack full, the piece is replaced by its chord.
                if (depth >= EDGE_BUILDER_STACK) {
                    EdgeBuilder_AddChord(b, s);
                    depth--;
                    continue;
                }
                // The parameter where y turns: for y values 0, 100, 0 it is -100 / -200, one half,
                // and both pieces end at 50. The control point lies outside both ends here, so the
                // divisor cannot be 0.
                int32_t t = Fixed_Div(s->y0 - s->cy, s->y0 - 2 * s->cy + s->y1);
                if (t <= 1) {
                    // The turn falls on an end point, so the control point is moved level with it,
                    // in s too, as a later split reads s.
                    s->cy = s->y0;
                    w.cy = s->y0;
                } else if (t >= 65535) {
                    s->cy = s->y1;
                    w.cy = s->y1;
                } else {
                    Curve_SplitAt(s, t, &stack[depth - 1], &stack[depth]);
                    depth++;
                    continue;
                }
            }
            if (w.y1 - w.y0 > EDGE_MAX_CURVE_HEIGHT) {
                if (depth >= EDGE_BUILDER_STACK) {
                    EdgeBuilder_AddChord(b, s);
                    depth--;
                    continue;
                }
                // A curve with y values 0, 300, 600 becomes two of height 300, then four of 150.
                Curve_SplitHalf(s, &stack[depth], &stack[depth - 1]);
                depth++;
                continue;
            }
        }
        if (w.y0 != w.y1) {
            if (b->largeCoords) {
                Rect r;
                Curve_Bounds(&w, &r);
                if (r.ymax < -EDGE_FAR_LIMIT || r.ymin > EDGE_FAR_LIMIT) {
                    depth--;
                    continue;
                }
                if (r.xmin < -EDGE_LARGE_LIMIT || r.xmax > EDGE_LARGE_LIMIT || r.ymin < -EDGE_LARGE_LIMIT ||
                    r.ymax > EDGE_LARGE_LIMIT || (int64_t)r.xmax - r.xmin > EDGE_LARGE_LIMIT ||
                    (int64_t)r.ymax - r.ymin > EDGE_LARGE_LIMIT) {
                    if (r.xmax < -EDGE_FAR_LIMIT) {
                        EdgeBuilder_MakeVerticalLine(&w, -EDGE_LARGE_LIMIT);
                    } else if (r.xmin > EDGE_FAR_LIMIT) {
                        EdgeBuilder_MakeVerticalLine(&w, EDGE_LARGE_LIMIT);
                    } else if (depth < EDGE_BUILDER_STACK) {
                        // A shallow line from x = 0 to 64000 is halved at 32000: the first half is
                        // kept, the second becomes a vertical line at 32000.
                        Curve_SplitHalf(s, &stack[depth], &stack[depth - 1]);
                        depth++;
                        continue;
                    } else {
                        // Copied first, because s points into the stack entry being given up.
                        CurveSegment chord = *s;
                        depth--;
                        EdgeBuilder_AddChord(b, &chord);
                        continue;
                    }
                }
            }
            ShapeEdge* e = EdgeBuilder_NewEdge(b);
            if (!e)
                return;
            e->x0 = (int16_t)w.x0;
            e->y0 = (int16_t)w.y0;
            e->cx = (int16_t)w.cx;
            e->cy = (int16_t)w.cy;
            e->x1 = (int16_t)w.x1;
            e->y1 = (int16_t)w.y1;
            // A nearly flat curve is marked as a line, with its control point still stored.
            e->isLine = w.isLine ? 1 : (Curve_Flatness(&w) < 2 ? 1 : 0);
            e->direction = direction;
        }
        depth--;
    }
}

void EdgeBuilder_FreeEdges(Stage* stage, ShapeEdge** list)
{
    ShapeEdge* e = *list;
    while (e) {
        // Read before the edge goes back to the pool.
        ShapeEdge* next = e->next;
        Pool_Free(&stage->edgePool, e);
        e = next;
    }
    *list = nullptr;
}
