// Antialiasing runs: recording the visible stacks of each sub-row per x
// interval, and resolving a pixel row from them.
//
// Units: run bounds are sub-pixels (half pixels); a pixel x covers the
// sub-pixel columns 2x and 2x + 1. A run colour is the sum over its
// recorded sub-rows of one column's colour, so a full pixel is that sum
// halved, and a pixel cut by an edge adds the colours of its two columns
// and divides by four.
#include "render/aa_runs.h"

#include <stddef.h>
#include <string.h>

#include "core/player.h"
#include "core/pool.h"
#include "render/raster.h"
#include "script/arena.h"

void Raster_AaFreeRuns(RasterContext* ctx)
{
    AaRun* r = ctx->aaRuns;
    while (r) {
        AaRun* next = r->next;
        Raster_SpareRun(ctx, r);
        r = next;
    }
    ctx->aaRuns = ctx->aaCursor = nullptr;
}

static inline AaRun* Raster_AaSplit(AaRun* run, RasterContext* ctx, int32_t x)
{
    AaRun* right = Raster_TakeRun(ctx);
    if (!right)
        return nullptr;
    if (run->transparent) {
        *right = *run;
    } else {
        // An opaque run holds one layer per group.
        memcpy(right, run, offsetof(AaRun, layers));
        right->layers[0] = run->layers[0];
        right->layers[AA_LAYERS_PER_GROUP] = run->layers[AA_LAYERS_PER_GROUP];
    }
    right->x0 = (int16_t)x;
    right->x1 = run->x1;
    right->next = run->next;
    run->x1 = (int16_t)x;
    run->next = right;
    return right;
}

AaRun* Raster_AaSplitRun(AaRun* run, RasterContext* ctx, int32_t x) { return Raster_AaSplit(run, ctx, x); }

enum { AA_SPAN_PER_PIXEL = 1, AA_SPAN_TRANSPARENT = 2 };

static inline uint32_t Raster_AaStackFlags(FillInstance* const* stack, int32_t count)
{
    uint32_t flags = 0;
    for (int32_t i = 0; i < count; i++) {
        if (stack[i]->kind != FILL_KIND_SOLID)
            flags |= AA_SPAN_PER_PIXEL;
        if (stack[i]->transparent)
            flags |= AA_SPAN_TRANSPARENT;
    }
    return flags;
}

// Records a visible stack (count layers, topmost first, with its flags) as
// the run's next group.
static inline void Raster_AaRecordGroup(AaRun* run, FillInstance* const* stack, int32_t count, uint32_t flags)
{
    uint32_t g = run->groupCount;
    if (count <= 0 || g >= AA_GROUPS)
        return;
    if (flags & AA_SPAN_PER_PIXEL)
        run->perPixel = 1;
    if (flags & AA_SPAN_TRANSPARENT)
        run->transparent = 1;
    FillInstance** dst = &run->layers[g * AA_LAYERS_PER_GROUP];
    if (g == 0) {
        for (int32_t i = 0; i < count; i++)
            dst[i] = stack[i];
    } else {
        bool differ = run->layerCount[0] != count;
        for (int32_t i = 0; i < count; i++) {
            dst[i] = stack[i];
            differ |= run->layers[i] != stack[i];
        }
        if (differ)
            run->layersDiffer = 1;
    }
    run->layerCount[g] = (uint8_t)count;
    run->groupCount = (uint8_t)(g + 1);
}

void Raster_AaCollectLayers(AaRun* run, RasterContext* ctx, FillInstance* layers)
{
    (void)layers;  // the context's layer list is the one recorded
    FillInstance* stack[AA_LAYERS_PER_GROUP];
    int32_t n = Raster_CollectVisible(ctx, stack, AA_LAYERS_PER_GROUP);
    if (n > 0)
        Raster_AaRecordGroup(run, stack, n, Raster_AaStackFlags(stack, n));
}

void Raster_AaRecordSpan(RasterContext* ctx, int32_t x)
{
    int32_t from = ctx->currentX;
    ctx->currentX = x;
    // Runs cover exactly the clip: a span past either side must not reach
    // pixels outside the row.
    if (from < ctx->clip.xmin)
        from = ctx->clip.xmin;
    if (x > ctx->clip.xmax)
        x = ctx->clip.xmax;
    if (from >= x)
        return;
    FillInstance* stack[AA_LAYERS_PER_GROUP];
    int32_t n;
    uint32_t flags;
    FillInstance* top = ctx->layers;
    if (top && !top->transparent && !top->clipLink && top->kind != FILL_KIND_CLIP) {
        // An opaque, unclipped top hides everything below it.
        stack[0] = top;
        n = 1;
        flags = top->kind != FILL_KIND_SOLID ? AA_SPAN_PER_PIXEL : 0;
    } else {
        n = Raster_CollectVisible(ctx, stack, AA_LAYERS_PER_GROUP);
        if (n <= 0)
            return;
        flags = Raster_AaStackFlags(stack, n);
    }
    AaRun* run = ctx->aaCursor;
    while (run && run->x1 <= from)
        run = run->next;
    if (!run)
        return;
    if (run->x0 < from) {
        run = Raster_AaSplit(run, ctx, from);
        if (!run)
            return;
    }
    while (run && run->x0 < x) {
        if (run->x1 > x) {
            AaRun* right = Raster_AaSplit(run, ctx, x);
            Raster_AaRecordGroup(run, stack, n, flags);
            ctx->aaCursor = right ? right : run;
            return;
        }
        Raster_AaRecordGroup(run, stack, n, flags);
        ctx->aaCursor = run;
        run = run->next;
    }
}

// The colour of one layer at pixel x of the row, through its sample cache.
static inline WidePixel Raster_AaSample(FillInstance* f, int32_t x, int32_t row)
{
    if (f->kind == FILL_KIND_SOLID)
        return f->colour;
    int32_t key = (int32_t)(((uint32_t)row << 16) | ((uint32_t)x & 0xFFFF));
    if (f->lastSample != key) {
        Fill_Dispatch.pixel[f->kind < FILL_PIXEL_SAMPLERS ? f->kind : 0](f, x, &f->colour);
        f->lastSample = key;
    }
    WidePixel c = f->colour;
    if (!f->transparent)
        c.ar |= 0x00FF0000;
    return c;
}

static inline WidePixel Raster_AaStackColour(FillInstance* const* layers, int32_t count, int32_t x, int32_t row)
{
    if (count == 1 && layers[0]->kind == FILL_KIND_SOLID)
        return layers[0]->colour;
    WidePixel c = WidePixel_Make(0, 0, 0, 0);
    for (int32_t i = count - 1; i >= 0; i--) {
        WidePixel s = Raster_AaSample(layers[i], x, row);
        uint32_t a = s.ar >> 16;
        if (a == 255)
            c = s;
        else if (a != 0)
            c = WidePixel_Over(s, c);
    }
    return c;
}

static inline void Raster_AaRunColour(AaRun* run, int32_t x, int32_t row, AaAccumulator* out)
{
    if (!run->layersDiffer) {
        WidePixel c = Raster_AaStackColour(run->layers, run->layerCount[0], x, row);
        out->gb = c.gb * run->groupCount;
        out->ar = c.ar * run->groupCount;
        return;
    }
    out->gb = out->ar = 0;
    for (uint32_t g = 0; g < run->groupCount; g++) {
        WidePixel c = Raster_AaStackColour(&run->layers[g * AA_LAYERS_PER_GROUP], run->layerCount[g], x, row);
        out->gb += c.gb;
        out->ar += c.ar;
    }
}

void Raster_AaRunColor(RasterContext* ctx, AaRun* run, int32_t x, int32_t row, AaAccumulator* out)
{
    (void)ctx;
    Raster_AaRunColour(run, x, row, out);
}

static void Raster_AaFinishPixel(RasterContext* ctx, AaAccumulator* acc)
{
    if (acc->x == AA_NO_PIXEL || (acc->ar >> 16) == 0)
        return;
    WidePixel c;
    c.gb = (acc->gb >> acc->shift) & 0x00FF00FF;
    c.ar = (acc->ar >> acc->shift) & 0x00FF00FF;
    uint32_t* p = ctx->rowPixels + acc->x;
    if ((c.ar >> 16) == 255 || !ctx->readBack)
        *p = WidePixel_Pack(&c);
    else
    {
        WidePixel o = WidePixel_Over(c, WidePixel_Unpack(*p));
        *p = WidePixel_Pack(&o);
    }
}

static inline void Raster_AaAccumulate(RasterContext* ctx, AaAccumulator* acc, const AaAccumulator* colour,
                                       int32_t x)
{
    if (acc->x != x) {
        Raster_AaFinishPixel(ctx, acc);
        acc->gb = acc->ar = 0;
        acc->x = x;
    }
    acc->gb += colour->gb;
    acc->ar += colour->ar;
}

void Raster_AaAccumulatePixel(RasterContext* ctx, AaAccumulator* acc, const AaAccumulator* colour, int32_t x)
{
    Raster_AaAccumulate(ctx, acc, colour, x);
}

// Paints the full pixels [i, g) of a run whose colour must be evaluated
// (differing groups, or a single sub-row).
static void Raster_AaPaintEvaluated(RasterContext* ctx, AaRun* run, int32_t i, int32_t g, AaAccumulator* colour,
                                    bool* haveColour)
{
    bool pack = (run->groupCount == 2 && !run->transparent) || !ctx->readBack;
    if (pack && !run->perPixel) {
        // One colour along the run, stored as it is.
        if (!*haveColour) {
            Raster_AaRunColour(run, i, ctx->rowY, colour);
            *haveColour = true;
        }
        WidePixel c;
        c.gb = (colour->gb >> 1) & 0x00FF00FF;
        c.ar = (colour->ar >> 1) & 0x00FF00FF;
        uint32_t packed = WidePixel_Pack(&c);
        uint32_t* p = ctx->rowPixels;
        for (int32_t x = i; x < g; x++)
            p[x] = packed;
        return;
    }
    Player* player = ctx->player;
    Arena* arena = &player->scratchArena;
    int32_t saved = arena->used;
    WidePixel* buf = (WidePixel*)Arena_AllocOrRaise(arena, player, FILL_WIDE_CHUNK * sizeof(WidePixel));
    if (buf) {
        for (int32_t x = i; x < g; x += FILL_WIDE_CHUNK) {
            int32_t end = x + FILL_WIDE_CHUNK < g ? x + FILL_WIDE_CHUNK : g;
            for (int32_t px = x; px < end; px++) {
                if (run->perPixel || !*haveColour) {
                    Raster_AaRunColour(run, px, ctx->rowY, colour);
                    *haveColour = true;
                }
                buf[px - x].gb = (colour->gb >> 1) & 0x00FF00FF;
                buf[px - x].ar = (colour->ar >> 1) & 0x00FF00FF;
            }
            if (pack)
                Raster_PackSpan(ctx, x, end, buf);
            else
                Raster_CompositeRowChunk(ctx, x, end, buf);
        }
    }
    arena->used = saved;
}

void Raster_AaResolveRow(RasterContext* ctx)
{
    int32_t row = ctx->rowY;
    AaAccumulator acc;
    acc.gb = acc.ar = 0;
    acc.x = AA_NO_PIXEL;
    acc.shift = 2;
    AaRun* run = ctx->aaRuns;
    while (run) {
        AaRun* next = run->next;
        if (run->groupCount > 0) {
            int32_t x0 = run->x0, x1 = run->x1;
            int32_t i = x0 >> 1, g = x1 >> 1;
            AaAccumulator colour;
            bool haveColour = false;
            if (i == g) {
                if ((x0 ^ x1) & 1) {
                    Raster_AaRunColour(run, i, row, &colour);
                    Raster_AaAccumulate(ctx, &acc, &colour, i);
                }
            } else {
                if (x0 & 1) {
                    Raster_AaRunColour(run, i, row, &colour);
                    haveColour = true;
                    Raster_AaAccumulate(ctx, &acc, &colour, i);
                    i++;
                }
                if (i < g) {
                    if (run->layersDiffer || run->groupCount != 2) {
                        if (run->perPixel)
                            haveColour = false;
                        Raster_AaPaintEvaluated(ctx, run, i, g, &colour, &haveColour);
                    } else if (run->transparent) {
                        const FillInstance* bottom = run->layers[run->layerCount[0] - 1];
                        if (!run->perPixel && !bottom->transparent) {
                            // Solid layers over an opaque one fold into the
                            // stack's colour: what the compositor would make.
                            if (!haveColour) {
                                Raster_AaRunColour(run, i, row, &colour);
                                haveColour = true;
                            }
                            WidePixel c;
                            c.gb = colour.gb >> 1;
                            c.ar = colour.ar >> 1;
                            uint32_t packed = WidePixel_Pack(&c);
                            uint32_t* p = ctx->rowPixels;
                            for (int32_t x = i; x < g; x++)
                                p[x] = packed;
                        } else {
                            Raster_CompositeSpan(ctx, i, g, run->layers, run->layerCount[0]);
                        }
                    } else {
                        FillInstance* f = run->layers[0];
                        Fill_Dispatch.direct[f->painterIndex < FILL_DIRECT_PAINTERS ? f->painterIndex : 1](f, i, g);
                    }
                }
                if (x1 & 1) {
                    if (run->perPixel || !haveColour)
                        Raster_AaRunColour(run, g, row, &colour);
                    Raster_AaAccumulate(ctx, &acc, &colour, g);
                }
            }
        }
        Raster_SpareRun(ctx, run);
        run = next;
    }
    Raster_AaFinishPixel(ctx, &acc);
    ctx->aaRuns = ctx->aaCursor = nullptr;
}
