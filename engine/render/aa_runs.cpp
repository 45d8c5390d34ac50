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
    // Copied whole, opaque or not: every slot of a run stays defined, so
    // that groups compare slot for slot without looking at the counts.
    *right = *run;
    right->x0 = (int16_t)x;
    right->x1 = run->x1;
    right->next = run->next;
    run->x1 = (int16_t)x;
    run->next = right;
    return right;
}

AaRun* Raster_AaSplitRun(AaRun* run, RasterContext* ctx, int32_t x) { return Raster_AaSplit(run, ctx, x); }

enum { AA_SPAN_PER_PIXEL = 1, AA_SPAN_TRANSPARENT = 2 };

// Every layer of a visible stack but the last is transparent (collection
// stops at the first opaque one), so the stack is transparent exactly when
// its top is.
static inline uint32_t Raster_AaStackFlags(FillInstance* const* stack, uint32_t kinds)
{
    return (stack[0]->transparent ? AA_SPAN_TRANSPARENT : 0) | (kinds ? AA_SPAN_PER_PIXEL : 0);
}

// Collects the visible stack into a group's worth of slots, the unused ones
// null, with its flags; returns the layer count (0 or less: nothing).
static inline int32_t Raster_AaCollect(RasterContext* ctx, FillInstance** stack, uint32_t* flags)
{
    for (int32_t i = 0; i < AA_LAYERS_PER_GROUP; i++)
        stack[i] = nullptr;
    uint32_t kinds;
    int32_t n = Raster_CollectVisibleKinds(ctx, stack, AA_LAYERS_PER_GROUP, &kinds);
    if (n > 0)
        *flags = Raster_AaStackFlags(stack, kinds);
    return n;
}

// Records a visible stack (count > 0 layers, topmost first, unused slots
// null, with its flags) as the run's next group. A second group equal to
// the first is not stored again: the resolver reads group 1 only when
// layersDiffer is set.
static inline void Raster_AaRecordGroup(AaRun* run, FillInstance* const* stack, int32_t count, uint32_t flags)
{
    uint32_t g = run->groupCount;
    if (g >= AA_GROUPS)
        return;
    run->perPixel |= (uint8_t)(flags & AA_SPAN_PER_PIXEL);
    run->transparent |= (uint8_t)((flags & AA_SPAN_TRANSPARENT) >> 1);
    if (g == 0) {
        memcpy(run->layers, stack, sizeof(FillInstance*) * AA_LAYERS_PER_GROUP);
    } else {
        // Unused slots are null in both, so all six compare.
        FillInstance* const* g0 = run->layers;
        uintptr_t differ = (uintptr_t)(run->layerCount[0] ^ count);
        differ |= ((uintptr_t)g0[0] ^ (uintptr_t)stack[0]) | ((uintptr_t)g0[1] ^ (uintptr_t)stack[1]);
        differ |= ((uintptr_t)g0[2] ^ (uintptr_t)stack[2]) | ((uintptr_t)g0[3] ^ (uintptr_t)stack[3]);
        differ |= ((uintptr_t)g0[4] ^ (uintptr_t)stack[4]) | ((uintptr_t)g0[5] ^ (uintptr_t)stack[5]);
        static_assert(AA_LAYERS_PER_GROUP == 6, "six slots compared");
        if (differ) {
            memcpy(&run->layers[AA_LAYERS_PER_GROUP], stack, sizeof(FillInstance*) * AA_LAYERS_PER_GROUP);
            run->layersDiffer = 1;
        }
    }
    run->layerCount[g] = (uint8_t)count;
    run->groupCount = (uint8_t)(g + 1);
}

void Raster_AaCollectLayers(AaRun* run, RasterContext* ctx, FillInstance* layers)
{
    (void)layers;  // the context's layer list is the one recorded
    FillInstance* stack[AA_LAYERS_PER_GROUP];
    uint32_t flags = 0;
    int32_t n = Raster_AaCollect(ctx, stack, &flags);
    if (n > 0)
        Raster_AaRecordGroup(run, stack, n, flags);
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
    uint32_t flags = 0;
    int32_t n = Raster_AaCollect(ctx, stack, &flags);
    if (n <= 0)
        return;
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

// The colour of a stack of solid layers: a single layer's own colour, else
// composited bottom-up from transparent black, alpha 0 leaving the colour.
// "Over" with alpha 255 gives the source itself (the destination's lanes
// vanish under the mask), so only alpha 0 needs a test.
static inline WidePixel Raster_AaSolidStackColour(FillInstance* const* layers, int32_t count)
{
    WidePixel c = layers[count - 1]->colour;
    if (count == 1)
        return c;
    if ((c.ar >> 16) == 0)
        c.gb = c.ar = 0;
    for (int32_t i = count - 2; i >= 0; i--) {
        WidePixel s = layers[i]->colour;
        uint32_t a = s.ar >> 16;
        uint32_t k = 256 - a;
        WidePixel o;
        o.gb = (s.gb + (((c.gb * k) >> 8) & 0x00FF00FF)) & 0x00FF00FF;
        o.ar = (s.ar + (((c.ar * k) >> 8) & 0x00FF00FF)) & 0x00FF00FF;
        if (a != 0)
            c = o;
    }
    return c;
}

// Sampled colours stay out of line: the solid path below is the hot one.
static void Raster_AaSampledColour(AaRun* run, int32_t x, int32_t row, AaAccumulator* out)
{
    Raster_AaRunColour(run, x, row, out);
}

// A run's colour (see Raster_AaRunColour); runs of solid layers take the
// short way.
static inline void Raster_AaColourOf(AaRun* run, int32_t x, int32_t row, AaAccumulator* out)
{
    if (run->perPixel) {
        Raster_AaSampledColour(run, x, row, out);
        return;
    }
    WidePixel c = Raster_AaSolidStackColour(run->layers, run->layerCount[0]);
    if (!run->layersDiffer) {
        out->gb = c.gb * run->groupCount;
        out->ar = c.ar * run->groupCount;
        return;
    }
    out->gb = c.gb;
    out->ar = c.ar;
    if (run->groupCount > 1) {
        WidePixel d = Raster_AaSolidStackColour(&run->layers[AA_LAYERS_PER_GROUP], run->layerCount[1]);
        out->gb += d.gb;
        out->ar += d.ar;
    }
}

void Raster_AaRunColor(RasterContext* ctx, AaRun* run, int32_t x, int32_t row, AaAccumulator* out)
{
    (void)ctx;
    Raster_AaRunColour(run, x, row, out);
}

static inline void Raster_AaFinishPixel(RasterContext* ctx, AaAccumulator* acc)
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
            Raster_AaColourOf(run, i, ctx->rowY, colour);
            *haveColour = true;
        }
        WidePixel c;
        c.gb = (colour->gb >> 1) & 0x00FF00FF;
        c.ar = (colour->ar >> 1) & 0x00FF00FF;
        Fill_StorePacked(ctx->rowPixels + i, g - i, WidePixel_Pack(&c));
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
                    Raster_AaColourOf(run, px, ctx->rowY, colour);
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
                    Raster_AaColourOf(run, i, row, &colour);
                    Raster_AaAccumulate(ctx, &acc, &colour, i);
                }
            } else {
                if (x0 & 1) {
                    Raster_AaColourOf(run, i, row, &colour);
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
                                Raster_AaColourOf(run, i, row, &colour);
                                haveColour = true;
                            }
                            WidePixel c;
                            c.gb = colour.gb >> 1;
                            c.ar = colour.ar >> 1;
                            Fill_StorePacked(ctx->rowPixels + i, g - i, WidePixel_Pack(&c));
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
                        Raster_AaColourOf(run, g, row, &colour);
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
