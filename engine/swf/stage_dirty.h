// The dirty region: what must be drawn again, kept as at most four rects in
// the rasteriser's units (device pixels shifted left by aaFactor >> 1, so a
// pixel is 2 units with antialiasing). A new rect is cut to the clip rect
// (the frame buffer) and, when four exist, the pair whose union adds the
// least area is merged. Before a render the list is normalised: rects whose
// union is smaller than their sum are merged, and rects that still overlap
// are split into bands so that no pixel is drawn twice.
#ifndef LUMARIND_SWF_STAGE_DIRTY_H
#define LUMARIND_SWF_STAGE_DIRTY_H

#include <stdint.h>

#include "swf/geom.h"

struct FrameBufferDesc;
struct Stage;

// Adds a rect (raster units); inflate grows it by 2 pixels on every side.
// Only the part inside the clip rect is kept; a rect without area there is
// dropped. An interrupted render is abandoned, and the next render starts
// again at the first rect.
void Stage_Invalidate(Stage* stage, const Rect* rect, bool inflate);
// Merges the cheapest pair; unforced only when the union is smaller than
// the two areas together. False when nothing was merged.
bool Stage_MergeDirtyPair(Stage* stage, bool forced);
void Stage_NormalizeDirtyRects(Stage* stage);
// Two overlapping rects become two touching ones that cover the same
// pixels: a top band with the middle band, then the bottom band, or the
// top band, then the middle band with the bottom one, whichever is smaller.
void Rect_SplitOverlapping(Rect* a, Rect* b);

// The frame buffer's rect (2000 x 2000 pixels without one) in raster units.
void Stage_UpdateClipRect(Stage* stage);
// The whole clip is dirty and the whole tree must be looked at again.
void Stage_RedrawAll(Stage* stage);
void Stage_SetFrameBuffer(Stage* stage, FrameBufferDesc* frameBuffer);

// aaFactor >> 1: raster units per pixel as a shift.
int32_t Stage_SubPixelShift(const Stage* stage);
// A rect in raster units as device pixels (arithmetic shifts).
void Stage_RectToDevicePixels(const Stage* stage, const Rect* rect, Rect* out);

#endif
