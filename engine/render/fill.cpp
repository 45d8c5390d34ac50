// Fill instances (being built; the entry points are in place).
#include "render/fill.h"

#include <string.h>

#include "render/raster.h"

const PaintDispatch Fill_Dispatch = {};
const uint16_t Fill_Reciprocal[256] = {};

WidePixel WidePixel_Premultiply(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    if (a == 0)
        return WidePixel_Make(0, 0, 0, 0);
    if (a < 255) {
        r = (r * (a + 1)) >> 8;
        g = (g * (a + 1)) >> 8;
        b = (b * (a + 1)) >> 8;
    }
    return WidePixel_Make(b, g, r, a);
}
void Fill_Init(FillInstance* fill, RasterContext* ctx)
{
    int32_t depth = fill->depth;
    memset(fill, 0, sizeof(*fill));
    fill->depth = depth;
    fill->ctx = ctx;
}
void Fill_SetSolidColour(FillInstance* fill, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    fill->colour = WidePixel_Premultiply(r, g, b, a);
    fill->transparent = a < 255;
}
void Fill_Build(FillInstance* fill) { fill->flags |= FILL_FLAG_BUILT; }
void Fill_Release(FillInstance* fill) { fill->flags &= ~(FILL_FLAG_BUILT | FILL_FLAG_OWNS_DATA); }
void Fill_GrowSlots(RasterContext*, uint32_t) {}
void Fill_TakeSlot(RasterContext*, FillInstance*) {}
void Fill_FreeSlot(RasterContext*, FillInstance* fill) { fill->slot = 0; }
FillInstance* Fill_FromSlot(const RasterContext*, uint32_t) { return nullptr; }
void Fill_SetupSolid(FillInstance*) {}
void Fill_BuildPattern4x4(uint32_t packed, int32_t, uint32_t out[16])
{
    for (int i = 0; i < 16; i++)
        out[i] = packed;
}
FillInstance* Render_NewClipLayer(Stage*, FillInstance**) { return nullptr; }
void FillRule_TwoSided(RasterContext*, ActiveEdge*) {}
void FillRule_EvenOdd(RasterContext*, ActiveEdge*) {}
void FillRule_NonZero(RasterContext*, ActiveEdge*) {}
void Raster_BlendSpanOver(const WidePixel*, WidePixel*, int32_t) {}
void Raster_BlendSpanColor(const WidePixel*, WidePixel*, int32_t) {}
WidePixel WidePixel_Over(WidePixel src, WidePixel) { return src; }
void Paint_SolidDirect(FillInstance*, int32_t, int32_t) {}
void Paint_SolidViaWide(FillInstance*, int32_t, int32_t) {}
void Paint_SolidBlend(FillInstance*, int32_t, int32_t, WidePixel*) {}
void Sample_SolidPixel(FillInstance* fill, int32_t, WidePixel* out) { *out = fill->colour; }
