// CurveSegment: the working form of a straight or quadratic piece of an
// outline, in device (or sub-pixel) units, and the small geometric
// operations on it that the edge builder and the stroker share.
#ifndef LUMARIND_RENDER_CURVE_H
#define LUMARIND_RENDER_CURVE_H

#include <stdint.h>

#include "swf/geom.h"

struct CurveSegment {
    int32_t x0, y0;
    int32_t cx, cy;  // for a line, the midpoint of its ends
    int32_t x1, y1;
    uint8_t isLine;
};
static_assert(sizeof(CurveSegment) == 28, "CurveSegment is 28 bytes");

void Curve_SetQuad(const Point* p0, const Point* c, const Point* p1, CurveSegment* out);
void Curve_SetLine(const Point* p0, const Point* p1, CurveSegment* out);
void Curve_Bounds(const CurveSegment* s, Rect* out);
// 0 for a line; else the octagonal distance of the control point from the
// chord's midpoint.
int32_t Curve_Flatness(const CurveSegment* s);
// de Casteljau at 1/2; either output may be the input.
void Curve_SplitHalf(const CurveSegment* s, CurveSegment* first, CurveSegment* second);
// de Casteljau at a 16.16 parameter; either output may be the input.
void Curve_SplitAt(const CurveSegment* s, int32_t t, CurveSegment* first, CurveSegment* second);
void Curve_Reverse(const CurveSegment* s, CurveSegment* out);

#endif
