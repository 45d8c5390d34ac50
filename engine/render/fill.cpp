// Fill instances, the slot table, the fill-rule handlers and the solid
// painters.
//
// The fill-rule handlers toggle fills in the context's layer list; its
// operations are inline in raster.h, where the row loop shares them.
#include "render/fill.h"

#include <string.h>

#include "core/heap.h"
#include "core/player.h"
#include "core/player_frame_buffer.h"
#include "render/bitmap_fill.h"
#include "render/gradient.h"
#include "render/raster.h"
#include "script/arena.h"

// Gives each fill a 16-bit slot number that edges can carry, prepares it for the current target,
// lists it while a row is scanned, and blends or stores spans of solid colour. A fill goes through
// Fill_Init, then gets its colour or other data, then Fill_Build, the rule handlers and the
// painters, and ends in Fill_Release. The slot table belongs to the RasterContext, and a free
// entry holds the index of the next free one. The order inside this dispatch table matters: rules
// follow the FILL_RULE_* values, and samplers follow FILL_KIND_*, with no entry for clip layers.
const PaintDispatch Fill_Dispatch = {
    {Paint_SolidDirect, Paint_SolidViaWide, Paint_BitmapDirect, Paint_GradientDirect},
    {Paint_SolidBlend, Paint_BitmapBlend, Paint_BitmapCopy, Paint_GradientBlend, Paint_GradientCopy},
    {FillRule_TwoSided, FillRule_EvenOdd, FillRule_NonZero},
    {Sample_SolidPixel, Sample_BitmapPixel, Sample_GradientPixel},
};

// Adding (a == 0) keeps the divisor from being zero even in the branch not taken. 65280 is 255 *
// 256, so c * T[a] >> 8 undoes the premultiplication: for a = 128 the entry is 510, and a lane of
// 64 gives 127. The largest entry, 65280 for a = 1, still fits 16 bits.
#define R4(a) (a == 0 ? 0 : 65280 / ((a) + (a == 0)))
#define R16(b) R4(b), R4(b + 1), R4(b + 2), R4(b + 3), R4(b + 4), R4(b + 5), R4(b + 6), R4(b + 7), \
    R4(b + 8), R4(b + 9), R4(b + 10), R4(b + 11), R4(b + 12), R4(b + 13), R4(b + 14), R4(b + 15)
const uint16_t Fill_Reciprocal[256] = {
    R16(0), R16(16), R16(32), R16(48), R16(64), R16(80), R16(96), R16(112),
    R16(128), R16(144), R16(160), R16(176), R16(192), R16(208), R16(224), R16(240),
};
#undef R16
#undef R4

// Expects inputs of 0..255. The factor a + 1 makes a full lane come out as exactly a: 255 at a =
// 128 gives 255 * 129 >> 8 = 128. No colour lane can therefore exceed alpha, which the blend
// functions need to keep their sums within 255.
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

// ---------------------------------------------------------------------------
// Slots

void Fill_GrowSlots(RasterContext* ctx, uint32_t n)
{
    // The larger table is built beside the old one and swapped in last, so a failed allocation
    // leaves the slots and the free chain as they were.
    uint32_t count = ctx->slotCount;
    // The count is 16-bit: a table past 65,535 entries would wrap it and
    // free slots beyond the table.
    if (count + n > FILL_SLOT_LIMIT)
        n = FILL_SLOT_LIMIT - count;
    if (n == 0 || !ctx->heap)
        return;
    uint32_t newCount = count + n;
    uintptr_t* table = (uintptr_t*)Heap_Alloc(ctx->heap, newCount * sizeof(uintptr_t));
    if (!table)
        return;
    // Entry 0 is never handed out, because slot 0 means "none" and also ends the free chain.
    table[0] = 0;
    if (count > 1)
        memcpy(table + 1, ctx->slots + 1, (count - 1) * sizeof(uintptr_t));
    uint32_t first = count == 0 ? 1 : count;
    // New entries are chained in rising order, and the last one links to the old free head.
    // Growing an empty table by 256 frees entries 1 to 255; growing it again by 256 adds 256 to
    // 511.
    for (uint32_t i = first; i < newCount; i++)
        table[i] = i + 1 < newCount ? i + 1 : ctx->freeHead;
    if (first < newCount) {
        ctx->freeHead = (uint16_t)first;
        ctx->freeCount = (uint16_t)(ctx->freeCount + (newCount - first));
    }
    if (ctx->slots)
        Heap_Free(ctx->heap, ctx->slots);
    ctx->slots = table;
    ctx->slotCount = (uint16_t)newCount;
}

// When the table cannot grow, the fill keeps slot 0, and Fill_FromSlot gives null for it.
void Fill_TakeSlot(RasterContext* ctx, FillInstance* fill)
{
    fill->slot = 0;
    if (ctx->freeHead == 0)
        Fill_GrowSlots(ctx, FILL_SLOT_GROWTH);
    uint16_t slot = ctx->freeHead;
    if (slot == 0 || !ctx->slots)
        return;
    ctx->freeHead = (uint16_t)ctx->slots[slot];
    ctx->slots[slot] = (uintptr_t)fill;
    ctx->freeCount--;
    fill->slot = slot;
}

void Fill_FreeSlot(RasterContext* ctx, FillInstance* fill)
{
    uint16_t slot = fill->slot;
    if (slot == 0 || !ctx || !ctx->slots)
        return;
    // A slot that does not hold this fill is left alone: freeing it twice
    // would hand one slot to two fills.
    if (slot < ctx->slotCount && ctx->slots[slot] == (uintptr_t)fill) {
        // The slot goes to the head of the chain and is the next one taken, so an edge that still
        // carries this number would then name a different fill.
        ctx->slots[slot] = ctx->freeHead;
        ctx->freeHead = slot;
        ctx->freeCount++;
    }
    fill->slot = 0;
}

FillInstance* Fill_FromSlot(const RasterContext* ctx, uint32_t slot)
{
    if (slot == 0 || slot >= ctx->slotCount || !ctx->slots)
        return nullptr;
    uintptr_t entry = ctx->slots[slot];
    // Free entries hold indexes below 65,536; fills live far above that.
    return entry > 0xFFFF ? (FillInstance*)entry : nullptr;
}

// ---------------------------------------------------------------------------
// Lifecycle

void Fill_Init(FillInstance* fill, RasterContext* ctx)
{
    fill->ctx = ctx;
    fill->nextLayer = nullptr;
    fill->nextInObject = nullptr;
    fill->winding = 0;
    fill->kind = FILL_KIND_SOLID;
    fill->transparent = 0;
    fill->clipLink = nullptr;
    fill->data = nullptr;
    // Only these two bits are cleared; other flag bits keep whatever the storage held.
    fill->flags &= ~(FILL_FLAG_BUILT | FILL_FLAG_OWNS_DATA);
    // This overwrites the slot number, so a fill that still holds a slot must go through
    // Fill_Release first, or its table entry stays taken.
    Fill_TakeSlot(ctx, fill);
}

void Fill_InitClipLayer(FillInstance* fill, RasterContext* ctx)
{
    Fill_Init(fill, ctx);
    fill->depth = 0;
    fill->kind = FILL_KIND_CLIP;
    fill->transparent = 1;
    if (ctx->target)
        Fill_Build(fill);
}

void Fill_SetSolidColour(FillInstance* fill, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    // The packed copy in data is made by Fill_Build, which skips a fill already built, so the
    // colour has to be set before building.
    fill->colour = WidePixel_Premultiply(r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF);
    fill->transparent = (a & 0xFF) < 255;
}

void Fill_BuildPattern4x4(uint32_t packed, int32_t phase, uint32_t out[16])
{
    (void)phase;  // solid colours are not dithered
    for (int i = 0; i < 16; i++)
        out[i] = packed;
}

void Fill_SetupSolid(FillInstance* fill)
{
    fill->painterIndex = 0;
    fill->compositeIndex = 0;
    const RasterContext* ctx = fill->ctx;
    uint32_t packed = 0;
    if (ctx && ctx->target && ctx->targetFormat == FRAME_BUFFER_FORMAT_32) {
        uint32_t pattern[16];
        Fill_BuildPattern4x4(WidePixel_Pack(&fill->colour), ctx->ditherPhase, pattern);
        // All 16 pattern entries are equal, so the first stands for the whole pattern.
        packed = pattern[0];
    }
    // The pointer field holds the colour value itself, not an address. It stays 0 unless the
    // target is in the 32-bit format, so Paint_SolidDirect depends on that format, while the other
    // solid painters read fill->colour.
    fill->data = (void*)(uintptr_t)packed;
}

void Fill_Build(FillInstance* fill)
{
    if (fill->flags & FILL_FLAG_BUILT)
        return;
    switch (fill->kind) {
    case FILL_KIND_SOLID:
        Fill_SetupSolid(fill);
        break;
    case FILL_KIND_GRADIENT:
        Fill_SetupGradient(fill);
        break;
    case FILL_KIND_BITMAP:
        Fill_SetupBitmap(fill);
        break;
    // A clip layer has nothing to prepare and is only marked as built.
    default:
        break;
    }
    // Forgets any sample cached before the set-up.
    fill->lastSample = FILL_NO_SAMPLE;
    fill->flags |= FILL_FLAG_BUILT;
}

void Fill_Release(FillInstance* fill)
{
    if (fill->flags & (FILL_FLAG_BUILT | FILL_FLAG_OWNS_DATA)) {
        fill->flags &= ~FILL_FLAG_BUILT;
        // Gradients and bitmaps have their own release functions. A solid fill is kept away from
        // Heap_Free because its data is a colour, not a block.
        if (fill->kind == FILL_KIND_GRADIENT)
            Gradient_ReleaseFill(fill);
        else if (fill->kind == FILL_KIND_BITMAP)
            Fill_ReleaseBitmap(fill);
        else if ((fill->flags & FILL_FLAG_OWNS_DATA) && fill->data && fill->ctx && fill->ctx->heap &&
            fill->kind != FILL_KIND_SOLID)
            Heap_Free(fill->ctx->heap, fill->data);
        fill->data = nullptr;
        fill->flags &= ~FILL_FLAG_OWNS_DATA;
    }
    // Done outside the flag test, since a fill that was never built still holds the slot from
    // Fill_Init.
    Fill_FreeSlot(fill->ctx, fill);
}

// ---------------------------------------------------------------------------
// Layer list and fill rules

// These take edges that were not activated by the rasteriser, so they work
// out the layer bits of the fills they list themselves.
void FillRule_TwoSided(RasterContext* ctx, ActiveEdge* edge)
{
    // The fills on both sides change at this edge: one typically ends where the other begins.
    if (edge->fill0) {
        Fill_SetLayerClass(edge->fill0);
        Fill_Toggle(ctx, edge->fill0, edge->x, ctx->aaFactor != 1);
    }
    if (edge->fill1) {
        Fill_SetLayerClass(edge->fill1);
        Fill_Toggle(ctx, edge->fill1, edge->x, ctx->aaFactor != 1);
    }
}

void FillRule_EvenOdd(RasterContext* ctx, ActiveEdge* edge)
{
    // Only fill0 counts under this rule; a fill1 on the edge is ignored.
    if (edge->fill0) {
        Fill_SetLayerClass(edge->fill0);
        Fill_Toggle(ctx, edge->fill0, edge->x, ctx->aaFactor != 1);
    }
}

void FillRule_NonZero(RasterContext* ctx, ActiveEdge* edge)
{
    if (edge->fill0) {
        Fill_SetLayerClass(edge->fill0);
        // The direction, +1 or -1, goes into the winding count. Two nested contours drawn the same
        // way take it through 0, 1, 2, 1, 0, so the inner area stays filled where even-odd would
        // leave a hole.
        Fill_WindNonZero(ctx, edge->fill0, edge->direction, edge->x, ctx->aaFactor != 1);
    }
}

// ---------------------------------------------------------------------------
// Wide spans and solid painters

void Raster_BlendSpanOver(const WidePixel* src, WidePixel* dst, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        // Using 256 - a leaves dst unchanged at a = 0 and, for premultiplied lanes, stops the sum
        // at 255: with a = 128 a full dst lane gives 255 * 128 >> 8 = 127, and 127 + 128 = 255.
        // The product of a lane is at most 255 * 256, so it never carries into the lane above.
        uint32_t k = 256 - (src[i].ar >> 16);
        dst[i].gb = (src[i].gb + (((dst[i].gb * k) >> 8) & 0x00FF00FF)) & 0x00FF00FF;
        dst[i].ar = (src[i].ar + (((dst[i].ar * k) >> 8) & 0x00FF00FF)) & 0x00FF00FF;
    }
}

void Raster_BlendSpanColor(const WidePixel* colour, WidePixel* dst, int32_t n)
{
    uint32_t a = colour->ar >> 16;
    uint32_t sgb = colour->gb, sar = colour->ar;
    // An opaque colour replaces the pixels outright, so dst is not read.
    if (a == 255) {
        for (int32_t i = 0; i < n; i++)
            dst[i] = *colour;
        return;
    }
    uint32_t k = 256 - a;
    for (int32_t i = 0; i < n; i++) {
        dst[i].gb = (sgb + (((dst[i].gb * k) >> 8) & 0x00FF00FF)) & 0x00FF00FF;
        dst[i].ar = (sar + (((dst[i].ar * k) >> 8) & 0x00FF00FF)) & 0x00FF00FF;
    }
}

void Paint_SolidDirect(FillInstance* fill, int32_t x0, int32_t x1)
{
    Fill_StorePacked(fill->ctx->rowPixels + x0, x1 - x0, (uint32_t)(uintptr_t)fill->data);
}

void Paint_SolidViaWide(FillInstance* fill, int32_t x0, int32_t x1)
{
    RasterContext* ctx = fill->ctx;
    Arena* arena = &ctx->player->scratchArena;
    // The scratch buffer is handed back by restoring this mark, also when the allocation gave
    // nothing and the span stays unpainted.
    int32_t saved = arena->used;
    WidePixel* buffer = (WidePixel*)Arena_AllocOrRaise(arena, ctx->player, FILL_WIDE_CHUNK * sizeof(WidePixel));
    if (buffer) {
        // One chunk of colour serves the whole span, so Raster_PackSpan must leave the buffer
        // unchanged. A span of 500 pixels is packed as 240, 240 and 20 from the same buffer.
        int32_t fillN = x1 - x0 < FILL_WIDE_CHUNK ? x1 - x0 : FILL_WIDE_CHUNK;
        for (int32_t i = 0; i < fillN; i++)
            buffer[i] = fill->colour;
        for (int32_t x = x0; x < x1; x += FILL_WIDE_CHUNK) {
            int32_t end = x + FILL_WIDE_CHUNK < x1 ? x + FILL_WIDE_CHUNK : x1;
            Raster_PackSpan(ctx, x, end, buffer);
        }
    }
    arena->used = saved;
}

void Paint_SolidBlend(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* buffer)
{
    // buffer[0] is the pixel at x0, and x1 is exclusive.
    Raster_BlendSpanColor(&fill->colour, buffer, x1 - x0);
}

void Sample_SolidPixel(FillInstance* fill, int32_t x, WidePixel* out)
{
    (void)x;
    *out = fill->colour;
}

