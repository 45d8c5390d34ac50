// The edge builder: turns lines and quadratic curves into the raster edges
// the scanline rasteriser consumes. Every edge runs strictly downwards (the
// top end first), is y-monotone, at most 256 units tall when it is a curve,
// and fits 16-bit coordinates; it carries the slots of the fills on its two
// sides, its fill rule and the direction it was drawn in.
#ifndef LUMARIND_RENDER_EDGE_BUILDER_H
#define LUMARIND_RENDER_EDGE_BUILDER_H

#include <stdint.h>

#include "render/curve.h"
#include "swf/geom.h"

struct FillInstance;
struct Stage;

struct ShapeEdge {
    ShapeEdge* next;        // the owning object's edge list
    ShapeEdge* bucketNext;  // the rasteriser's row bucket
    uint16_t fill0Slot;
    uint16_t fill1Slot;
    int16_t x0, y0;         // top, y0 < y1
    int16_t cx, cy;
    int16_t x1, y1;
    uint8_t isLine;         // may be stepped as a straight line
    uint8_t rule;           // FILL_RULE_*
    int8_t direction;       // +1 drawn top-down, -1 swapped
    uint8_t pad;
};
static_assert(sizeof(ShapeEdge) == 28, "ShapeEdge is 28 bytes");

enum {
    EDGE_BUILDER_STACK = 10,
    EDGE_MAX_CURVE_HEIGHT = 256,
    EDGE_LARGE_LIMIT = 32000,   // bounds beyond this need clamping
    EDGE_FAR_LIMIT = 16000      // pieces beyond this are dropped or moved aside
};

struct EdgeBuilder {
    Stage* stage;               // its edge pool supplies the edges
    FillInstance* fill0;
    FillInstance* fill1;
    ShapeEdge** edgeList;       // new edges are pushed at the head
    uint8_t largeCoords;        // device bounds beyond +-32000: clamp pieces
    uint8_t rule;
};

void EdgeBuilder_AddLine(EdgeBuilder* b, const Point* p0, const Point* p1);
void EdgeBuilder_AddCurve(EdgeBuilder* b, const CurveSegment* segment);
void EdgeBuilder_MakeVerticalLine(CurveSegment* s, int32_t x);
// Returns every edge of a list to the stage's edge pool and empties it.
void EdgeBuilder_FreeEdges(Stage* stage, ShapeEdge** list);

#endif
