// The stroke outliner: turns the segments of a stroked line into the outline
// of the stroke's area, as raster edges under the non-zero rule with the
// line's fill on their first side. Thin strokes (1 to 3 raster units) are
// pairs of copies of the segment moved by whole units, so hairlines stay
// crisp; thick strokes are offset along the normals and get round joins and
// caps made of quadratic arcs. The minus side runs with the segment and the
// plus side against it, so every stroke is a closed loop.
#ifndef LUMARIND_RENDER_STROKER_H
#define LUMARIND_RENDER_STROKER_H

#include <stdint.h>

#include "render/curve.h"
#include "render/edge_builder.h"
#include "swf/geom.h"

struct FillInstance;
struct Stage;

enum {
    STROKER_THIN_MAX = 3,        // widths up to this are thin
    STROKER_THIN_DEPTH = 7,      // subdivision levels of a thin curve
    STROKER_THICK_DEPTH = 5      // and of a thick one
};

struct StrokerContext {
    EdgeBuilder builder;  // rule non-zero, fill0 the stroke's fill
    uint8_t unit;         // raster units per device pixel: 1, 2 or 4
    uint8_t thick;        // width > 3
    uint8_t pending;      // the current stroke has its first segment
    uint8_t pad;
    int32_t width;        // raster units, at least unit
    Point firstPlus, firstPoint, firstMinus;
    Point lastPlus, lastPoint, lastMinus;
    Point lastEnd;        // x = INT32_MIN: none
};

void Stroker_InitDefault(StrokerContext* s);
void Stroker_InitForText(StrokerContext* s, Stage* stage, ShapeEdge** edgeList);
void Stroker_InitForShape(StrokerContext* s, Stage* stage, ShapeEdge** edgeList);
void Stroker_Begin(StrokerContext* s, int32_t width, FillInstance* fill);
void Stroker_AddSegment(StrokerContext* s, const CurveSegment* segment);
void Stroker_End(StrokerContext* s);
// An arc of the stroke's radius around centre from one offset point to
// another, or a straight line where the turn is not visible or lies inside
// a corner.
void Stroker_RoundJoin(StrokerContext* s, const Point* from, const Point* to, const Point* centre);

bool Curve_NeedsSplit(const CurveSegment* segment);
// The curve whose ends moved to q0 and q1, its control point moved with the
// longer control leg, scaled as the chord.
void Curve_Offset(const CurveSegment* segment, const Point* q0, const Point* q1, CurveSegment* out);

#endif
