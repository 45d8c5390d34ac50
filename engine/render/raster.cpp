// Scanline rasteriser (being built; the entry points are in place).
#include "render/raster.h"

#include <string.h>

void Raster_Init(RasterContext* ctx, Player* player, EngineHeap* heap)
{
    memset(ctx, 0, sizeof(*ctx));
    ctx->aaFactor = 1;
    ctx->subRows = 1;
    ctx->reserved = 1;
    ctx->player = player;
    ctx->heap = heap;
}
void Raster_Destroy(RasterContext*, uint32_t) {}
void Raster_TrimPools(RasterContext*) {}
void Raster_SetTarget(RasterContext* ctx, FrameBufferDesc* target, const Rect*, int32_t aaFactor)
{
    ctx->target = target;
    if (aaFactor)
        ctx->aaFactor = (uint8_t)aaFactor;
}
void Raster_ResetRows(RasterContext*) {}
void Raster_AddEdges(RasterContext*, ShapeEdge*, FillInstance*, FillInstance*) {}
int32_t Raster_BucketEdges(RasterContext*, ShapeEdge*) { return 0; }
bool Raster_Render(RasterContext*) { return true; }
bool Raster_RenderAll(RasterContext*) { return true; }
void Raster_RestartFromTop(RasterContext* ctx) { ctx->resumeRow = ctx->clip.ymin; }
void Raster_ClearRowState(RasterContext* ctx) { ctx->currentRow = ctx->resumeRow = 0; }
void Raster_FreeActiveEdges(RasterContext*) {}
void Raster_MatrixToPixels(const RasterContext* ctx, const Matrix* m, Matrix* out)
{
    if (ctx->aaFactor == 1)
        *out = *m;
    else
        Matrix_Scale(m, 0x8000, out);
}
void Raster_RectToSubpixels(const RasterContext*, const Rect* r, Rect* out) { *out = *r; }
void Raster_RectToPixels(const RasterContext*, const Rect* r, Rect* out) { *out = *r; }
void Raster_ReadRowWide(RasterContext*, int32_t, int32_t, WidePixel*) {}
void Raster_FillRowWhite(RasterContext*, int32_t, int32_t, WidePixel*) {}
void Raster_PackSpan(RasterContext*, int32_t, int32_t, const WidePixel*) {}
void Raster_CompositeRowChunk(RasterContext*, int32_t, int32_t, const WidePixel*) {}
void Raster_CompositeSpan(RasterContext*, int32_t, int32_t, FillInstance**, int32_t) {}
void Raster_PaintSpan(RasterContext*, int32_t) {}
int32_t Raster_CollectVisible(RasterContext*, FillInstance**, int32_t) { return 0; }
void Raster_ActivateEdge(RasterContext*, ActiveEdge*, const ShapeEdge*, int32_t) {}
void Raster_StepEdge(ActiveEdge*, int32_t) {}
