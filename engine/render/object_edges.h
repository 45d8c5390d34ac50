// Object edge building: the raster edges and fill instances of one drawn
// object (a shape, a morph shape at its ratio, the glyphs of a static text;
// text fields join with their module), made once and kept on its display node
// until the node changes. The record loop here turns one SHAPE, a shape's
// or a glyph's, into fills, strokes and edges. Rectangle outlines serve
// text-field borders and the focus rectangle.
#ifndef LUMARIND_RENDER_OBJECT_EDGES_H
#define LUMARIND_RENDER_OBJECT_EDGES_H

#include <stdint.h>

#include "render/cxform.h"
#include "swf/geom.h"

struct DisplayNode;
struct Player;
struct FillInstance;
struct ShapeEdge;
struct ShapeParseContext;
struct Stage;
struct StrokerContext;

// Node coordinates to raster units, and the colour transform.
struct RenderTransform {
    Matrix matrix;
    Cxform cxform;
};
static_assert(sizeof(RenderTransform) == 44, "a render transform is 44 bytes");

enum {
    TEXT_MAX_FIELD_BITS = 32,
    FONT_FLAG_WIDE_OFFSETS = 0x08
};

// False when the object must be built again in a later step.
bool Render_BuildObjectEdges(DisplayNode* node, const RenderTransform* transform);
// The record loop over the SHAPE at the context's cursor; deviceBounds may
// be null.
bool Render_BuildShapeEdges(ShapeParseContext* ctx, bool withStyles, const Rect* deviceBounds);
// Bounds whose coordinates or extent pass the edge builder's plain range.
bool Render_IsLargeBounds(const Rect* b);
// A build stopped for the step (dead player, abort word, a step state set),
// not for bad data: it must be retried later.
bool Render_MustRetryBuild(Player* player);
// A mask's clip layer pushed onto list; null when the pool has none.
FillInstance* Render_NewClipLayer(Stage* stage, FillInstance** list);
// One side of a rectangle as an edge under the non-zero rule, clamped to the
// edge range like any other geometry.
void Render_AddRectSide(const Point* p0, const Point* p1, FillInstance* fill, Stage* stage, ShapeEdge** edgeList);
// The rect's four sides through matrix; with a stroker, one closed stroke of
// width 1.
void Render_AddRectOutline(const Rect* rect, const Matrix* matrix, FillInstance* fill, Stage* stage,
                           ShapeEdge** edgeList, StrokerContext* stroker);

#endif
