// Edge builder (being built; the entry points are in place).
#include "render/edge_builder.h"

void EdgeBuilder_AddLine(EdgeBuilder*, const Point*, const Point*) {}
void EdgeBuilder_AddCurve(EdgeBuilder*, const CurveSegment*) {}
void EdgeBuilder_MakeVerticalLine(CurveSegment* s, int32_t x)
{
    s->x0 = s->cx = s->x1 = x;
}
void EdgeBuilder_FreeEdges(Stage*, ShapeEdge** list) { *list = nullptr; }
