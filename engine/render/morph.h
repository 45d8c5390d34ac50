// Morph shapes: a start and an end shape with matching edges and styles,
// drawn at a placed instance's ratio (a 16.16 fraction, 0 = start). The
// styles, the edges and the bounds are interpolated and handed to the same
// edge builder and stroker as a plain shape's.
#ifndef LUMARIND_RENDER_MORPH_H
#define LUMARIND_RENDER_MORPH_H

#include <stdint.h>

#include "swf/geom.h"

struct ShapeParseContext;
struct WidePixel;

// a + (b - a) * t, the product rounded as every 16.16 product; the
// difference is taken in 64 bits so that opposite-signed ends near the
// limits of 32 bits interpolate between them.
int32_t Morph_Lerp(int32_t a, int32_t b, int32_t t);

void Rect_Lerp(const Rect* start, const Rect* end, int32_t t, Rect* out);
void Matrix_Lerp(const Matrix* start, const Matrix* end, int32_t t, Matrix* out);
// The four 16-bit lanes (blue, green, red, alpha).
void WidePixel_Lerp(const WidePixel* start, const WidePixel* end, int32_t t, WidePixel* out);
// The four bytes of a packed colour; t < 1 is the start, t > 65535 the end.
uint32_t Color_Lerp(uint32_t start, uint32_t end, int32_t t);

// The morph fill and line style arrays at the cursor, at the context's
// ratio, into the context's tables. False when the step must stop or the
// data is bad (then the error is raised).
bool ShapeParser_ReadMorphStyles(ShapeParseContext* ctx);
// A morph node's edges: the context is begun at the character's data with
// the node, matrix, colour transform and ratio set. deviceBounds may be
// null.
bool Render_BuildMorphEdges(ShapeParseContext* ctx, const Rect* deviceBounds);

#endif
