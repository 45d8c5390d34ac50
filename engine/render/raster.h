// The scanline rasteriser: turns the y-monotone edges of the objects of one
// dirty rectangle into pixels of the 32-bit frame buffer. Edges are bucketed
// by their first row, activated when the scan reaches it, kept sorted by x
// and stepped row by row (lines by a 16.16 slope, quadratics by forward
// differences). Crossing an edge toggles its fills in a depth-sorted layer
// list; the span between two crossings is painted with the visible layers.
// With antialiasing factor 2 rows and columns are half pixels and the
// visible stacks of the two sub-rows are resolved once per pixel row.
//
// The pass is sliced: it stops at a pixel-row boundary when the step's time
// runs out or the host aborts, keeping its active edges, and goes on from
// resumeRow in the next call.
#ifndef LUMARIND_RENDER_RASTER_H
#define LUMARIND_RENDER_RASTER_H

#include <stdint.h>

#include "core/pool.h"
#include "render/aa_runs.h"
#include "render/edge_builder.h"
#include "render/fill.h"
#include "swf/geom.h"

struct EngineHeap;
struct FrameBufferDesc;
struct Player;

enum {
    RASTER_STEP_VERTICAL = 0,
    RASTER_STEP_LINE = 1,
    RASTER_STEP_CURVE = 2,        // forward differences (antialiased)
    RASTER_STEP_CURVE_EXACT = 3,  // interpolated onto each row's top
    RASTER_ACTIVE_EDGE_SIZE = 52,
    RASTER_ACTIVE_EDGES_PER_CHUNK = 19,
    RASTER_RUNS_PER_CHUNK = 8,
    RASTER_RAMP_SIZE = 1032,
    RASTER_COLOUR_TABLE_SIZE = 1028,  // 1025 bytes, rounded to words
    RASTER_GRADIENT_SIZE = 100,
    RASTER_GRADIENTS_PER_CHUNK = 10,
    RASTER_MAX_LAYERS = 255,
    RASTER_CHECK_ROWS = 50,       // rows between two time checks
    RASTER_NO_CLIP_ROWS = 2000    // pixels of the clip without a frame buffer
};

struct ActiveEdge {
    ActiveEdge* next;
    ActiveEdge* prev;
    int16_t x;          // at the current row, rounded
    int16_t endRow;     // retired before this row
    int32_t dx;         // line: 16.16 slope; curve: first x difference (24 fraction bits)
    int32_t dy;         // curve: first y difference (24 fraction bits)
    int32_t ddx, ddy;   // curve: second differences (24 fraction bits)
    int32_t xAcc, yAcc; // 16.16
    uint16_t stepsLeft; // curve steps not yet taken
    int16_t endX;       // x1: the last curve step lands on it
    FillInstance* fill0;
    FillInstance* fill1;
    int8_t direction;
    uint8_t rule;
    uint8_t stepKind;
    uint8_t pad;
};
static_assert(sizeof(ActiveEdge) == RASTER_ACTIVE_EDGE_SIZE, "ActiveEdge is 52 bytes");

struct RasterContext;
// Supplies the background of a transparent stack for x0..x1-1 of the row.
typedef void (*RowStartFn)(RasterContext* ctx, int32_t x0, int32_t x1, WidePixel* out);

enum {
    RASTER_POOL_ACTIVE_EDGES = 0,
    RASTER_POOL_RUNS = 1,
    RASTER_POOL_RAMPS = 2,
    RASTER_POOL_COLOUR_TABLES = 3,
    RASTER_POOL_GRADIENTS = 4,
    RASTER_POOLS = 5
};

struct RasterContext {
    uint8_t aaFactor;           // 1, or 2 for 2 x 2 supersampling
    uint8_t subRows;            // 1 or 2, with aaFactor
    uint8_t reserved;
    uint8_t readBack;           // blend transparent pixels over the frame buffer
    uint8_t edgesAdded;
    int32_t objectSequence;     // depth stamp of the next object
    FrameBufferDesc* target;
    int32_t targetWord;
    Rect clip;                  // raster units; max edges exclusive
    Rect clipPixels;            // device pixels
    int32_t ditherPhase;
    int32_t reserved2;
    FillInstance* layers;       // fills inside at currentX, highest depth first
    int32_t currentX;
    ActiveEdge* activeEdges;    // ascending x
    ShapeEdge** buckets;
    int32_t bucketCapacity;
    int32_t rowCount;
    int32_t currentRow;
    int32_t resumeRow;
    AaRun* aaRuns;
    AaRun* aaCursor;
    Pool pools[RASTER_POOLS];
    uint32_t* rowPixels;        // the current pixel row
    int32_t rowY;
    RowStartFn rowStart;
    uint16_t squares[258];      // i * i, 0xFFFF from 256
    // fill slot table: a used entry holds its fill, a free one the next free index
    uintptr_t* slots;
    uint16_t slotCount;
    uint16_t freeCount;
    uint16_t freeHead;
    // gradient ramp cache
    void** ramps;
    uint32_t rampCount;
    uint32_t rampCapacity;
    // from the target at Raster_SetTarget (pixels are taken at render time)
    int32_t stride;             // bytes
    int32_t targetHeight;
    int32_t targetFormat;
    uint32_t* pixels;           // while a render holds the lock
    // Records retired during a pass wait here for reuse, so that rows take
    // nothing from the pools; the pass gives them back when it returns.
    ActiveEdge* spareEdges;
    AaRun* spareRuns;
    Player* player;
    EngineHeap* heap;
};

void Raster_Init(RasterContext* ctx, Player* player, EngineHeap* heap);
// Flag bit 0 also frees the context (made by Heap_New).
void Raster_Destroy(RasterContext* ctx, uint32_t flags);
void Raster_TrimPools(RasterContext* ctx);
// aaFactor 0 keeps the current factor; clip in device pixels, or null.
void Raster_SetTarget(RasterContext* ctx, FrameBufferDesc* target, const Rect* clip, int32_t aaFactor);
void Raster_ResetRows(RasterContext* ctx);
// Buckets an object's edges and stamps its fills (linked by nextInObject)
// with the next depth step and the clip link (null, FILL_CLIP_CHAIN_END or
// the innermost clip layer).
void Raster_AddEdges(RasterContext* ctx, ShapeEdge* edges, FillInstance* fills, FillInstance* clipLink);
int32_t Raster_BucketEdges(RasterContext* ctx, ShapeEdge* edges);
// True when the clip is finished (or there was nothing to do); false when
// the pass stopped early or the target gave no pixels.
bool Raster_Render(RasterContext* ctx);
bool Raster_RenderAll(RasterContext* ctx);
void Raster_RestartFromTop(RasterContext* ctx);
void Raster_ClearRowState(RasterContext* ctx);
void Raster_FreeActiveEdges(RasterContext* ctx);
void Raster_MatrixToPixels(const RasterContext* ctx, const Matrix* m, Matrix* out);
void Raster_RectToSubpixels(const RasterContext* ctx, const Rect* r, Rect* out);
void Raster_RectToPixels(const RasterContext* ctx, const Rect* r, Rect* out);

// Row-start callbacks.
void Raster_ReadRowWide(RasterContext* ctx, int32_t x0, int32_t x1, WidePixel* out);
void Raster_FillRowWhite(RasterContext* ctx, int32_t x0, int32_t x1, WidePixel* out);

// Span operations of the painters (x in device pixels of the current row).
void Raster_PackSpan(RasterContext* ctx, int32_t x0, int32_t x1, const WidePixel* wide);
void Raster_CompositeRowChunk(RasterContext* ctx, int32_t x0, int32_t x1, const WidePixel* wide);
void Raster_CompositeSpan(RasterContext* ctx, int32_t x0, int32_t x1, FillInstance** layers, int32_t count);
// Paints [currentX, x) of the current row with the listed layers.
void Raster_PaintSpanPixels(RasterContext* ctx, int32_t x);
// Paints (or, antialiased, records) [currentX, x) with the listed layers.
// The list code below takes aa (antialiasing factor 2) as an argument, so
// that the row loop, made for each factor, tests it on no span.
inline void Raster_PaintSpanAs(RasterContext* ctx, int32_t x, bool aa)
{
    if (aa)
        Raster_AaRecordSpan(ctx, x);
    else
        Raster_PaintSpanPixels(ctx, x);
}
inline void Raster_PaintSpan(RasterContext* ctx, int32_t x) { Raster_PaintSpanAs(ctx, x, ctx->aaFactor != 1); }

// The layer list: the fills inside at the current scan position, highest
// depth first. A change first paints the span up to the edge with the
// layers as they were, unless it is hidden under an opaque, unclipped layer
// above it: then the pending span simply goes on. Inline, as the row loop
// runs these on every crossing.

// Paints the pending span before a change that shows: the list as it was
// up to x, or, with nothing listed, only the position moves on.
inline void Fill_PaintBeforeChange(RasterContext* ctx, int32_t x, bool aa)
{
    if (ctx->layers)
        Raster_PaintSpanAs(ctx, x, aa);
    else
        ctx->currentX = x;
}

// Works out a fill's FILL_LAYER_* bits from its kind, transparency and clip
// link. The rasteriser does so for the fills of every edge it activates and
// of every edge still active when a pass goes on, so that a listed fill's
// bits are always current; the list code reads only the bits.
inline void Fill_SetLayerClass(FillInstance* fill)
{
    uint32_t c;
    if (fill->kind == FILL_KIND_CLIP || fill->clipLink)
        c = FILL_LAYER_SPECIAL;
    else
        c = (fill->transparent ? 0u : (uint32_t)FILL_LAYER_OPAQUE) |
            (fill->kind != FILL_KIND_SOLID ? (uint32_t)FILL_LAYER_PER_PIXEL : 0u);
    fill->layerClass = (uint8_t)c;
}

// Links fill in below the listed layers of greater or equal depth.
inline void Fill_InsertLayer(RasterContext* ctx, FillInstance* fill, int32_t x, bool aa)
{
    FillInstance** link = &ctx->layers;
    FillInstance* l = *link;
    const int32_t depth = fill->depth;
    uint32_t above = 0;
    while (l && l->depth >= depth) {
        above |= l->layerClass;
        link = &l->nextLayer;
        l = *link;
    }
    if (!(above & FILL_LAYER_OPAQUE))
        Fill_PaintBeforeChange(ctx, x, aa);
    fill->nextLayer = *link;
    *link = fill;
    fill->winding = 1;
}

inline void Fill_RemoveLayer(RasterContext* ctx, FillInstance* fill, int32_t x, bool aa)
{
    FillInstance** link = &ctx->layers;
    FillInstance* l = *link;
    uint32_t above = 0;
    while (l && l != fill) {
        above |= l->layerClass;
        link = &l->nextLayer;
        l = *link;
    }
    if (!l) {
        // Not listed after all (a stale count): nothing to remove.
        fill->winding = 0;
        return;
    }
    if (!(above & FILL_LAYER_OPAQUE))
        Fill_PaintBeforeChange(ctx, x, aa);
    *link = fill->nextLayer;
    fill->nextLayer = nullptr;
    fill->winding = 0;
}

inline void Fill_Toggle(RasterContext* ctx, FillInstance* fill, int32_t x, bool aa)
{
    if (fill->winding == 0)
        Fill_InsertLayer(ctx, fill, x, aa);
    else
        Fill_RemoveLayer(ctx, fill, x, aa);
}

// The non-zero rule for a crossing of direction d at x.
inline void Fill_WindNonZero(RasterContext* ctx, FillInstance* fill, int32_t d, int32_t x, bool aa)
{
    int32_t w = fill->winding;
    if (w == 0) {
        Fill_InsertLayer(ctx, fill, x, aa);
        fill->winding = (int8_t)d;
    } else if (w == -d) {
        Fill_RemoveLayer(ctx, fill, x, aa);
    } else {
        // The count saturates rather than wrapping through 0, so that 0
        // always means "not listed".
        w += d;
        if (w > 127)
            w = 127;
        if (w < -127)
            w = -127;
        fill->winding = (int8_t)w;
    }
}

// Raises the fatal error of a clip chain that ends where a clip is due.
// Declared hidden, as defined, so that its callers on the span paths need
// no 32-bit PIC GOT register for it.
__attribute__((visibility("hidden"))) void Raster_CorruptClipChain(RasterContext* ctx);

// The visible layers at the current position, top down, into out (at most
// max; beyond, the last slot is overwritten); stops at the first opaque one.
// Clip layers are never painted; a clipped layer shows only where every
// clip layer of its chain is listed. -1 after a corrupt clip chain (fatal
// error 3 raised).
// kinds receives non-zero exactly when a collected layer is not a solid
// fill (clip layers are never collected).
//
// The usual stack, plain layers down to an opaque one, is taken inline;
// from the first clip layer or clipped fill, or once max is reached, the
// collection goes on out of line (n layers collected before it, perPixel
// non-zero when one of them is not solid). max is at least 1.
__attribute__((visibility("hidden"))) int32_t Raster_CollectVisibleFrom(RasterContext* ctx, FillInstance* l,
                                                                      FillInstance** out, int32_t max, int32_t n,
                                                                      uint32_t perPixel, uint32_t* kinds);

inline int32_t Raster_CollectVisibleKinds(RasterContext* ctx, FillInstance** out, int32_t max, uint32_t* kinds)
{
    int32_t n = 0;
    uint32_t k = 0;
    FillInstance* l = ctx->layers;
    if (l) {
        for (;;) {
            const uint32_t c = l->layerClass;
            if (c & (FILL_LAYER_SPECIAL | FILL_LAYER_OPAQUE)) {
                if (c & FILL_LAYER_SPECIAL)
                    return Raster_CollectVisibleFrom(ctx, l, out, max, n, k & FILL_LAYER_PER_PIXEL, kinds);
                out[n++] = l;
                k |= c;
                break;
            }
            out[n++] = l;
            k |= c;
            l = l->nextLayer;
            if (!l)
                break;
            if (n == max)
                return Raster_CollectVisibleFrom(ctx, l, out, max, n, k & FILL_LAYER_PER_PIXEL, kinds);
        }
    }
    *kinds = k & FILL_LAYER_PER_PIXEL;
    return n;
}

inline int32_t Raster_CollectVisible(RasterContext* ctx, FillInstance** out, int32_t max)
{
    uint32_t kinds;
    return Raster_CollectVisibleKinds(ctx, out, max, &kinds);
}

// Per-row steps, exposed for the tests of activation and stepping.
void Raster_ActivateEdge(RasterContext* ctx, ActiveEdge* active, const ShapeEdge* edge, int32_t row);
void Raster_StepEdge(ActiveEdge* active, int32_t nextRow);
// Returns the spare records of a pass to their pools.
void Raster_ReleaseSpares(RasterContext* ctx);

inline AaRun* Raster_TakeRun(RasterContext* ctx)
{
    AaRun* r = ctx->spareRuns;
    if (r) {
        ctx->spareRuns = r->next;
        return r;
    }
    return (AaRun*)Pool_Alloc(&ctx->pools[RASTER_POOL_RUNS]);
}
inline void Raster_SpareRun(RasterContext* ctx, AaRun* r)
{
    r->next = ctx->spareRuns;
    ctx->spareRuns = r;
}

#endif
