// The bitmap painters as they stood before the unscaled-row fast path and
// the span-wide colour transform: a frozen copy that the tests compare the
// engine's painters with, byte for byte. It reads the same BitmapFill
// records (set up by the engine) and picks its own samplers by format.
#pragma once

#include "engine/render/bitmap_fill.h"

namespace frozen {

void Paint_BitmapDirect(FillInstance* fill, int32_t x0, int32_t x1);
void Paint_BitmapCopy(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* buffer);
void Paint_BitmapBlend(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* buffer);
void Sample_BitmapPixel(FillInstance* fill, int32_t x, WidePixel* out);

}  // namespace frozen
