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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/player.h"
#include "core/pool.h"
#include "render/raster.h"
#include "script/arena.h"

// ---------------------------------------------------------------------------
// Colours of the resolver: a WidePixel's four 16-bit lanes (blue, green,
// red, alpha), in one SSE2 register where there is one. Lanes hold sums of
// at most four colours of 0..255, so they never reach into each other, and
// every operation gives what the 32-bit two-lane forms give.

#if defined(__SSE2__)

typedef __m128i AaColour;

static inline AaColour AaColour_Zero() { return _mm_setzero_si128(); }
static inline AaColour AaColour_Load(const WidePixel* w) { return _mm_loadl_epi64((const __m128i*)(const void*)w); }
static inline AaColour AaColour_Add(AaColour a, AaColour b) { return _mm_add_epi16(a, b); }
static inline uint32_t AaColour_Alpha(AaColour c) { return (uint32_t)_mm_extract_epi16(c, 3); }
static inline AaColour AaColour_Half(AaColour c)
{
    return _mm_and_si128(_mm_srli_epi16(c, 1), _mm_set1_epi16(0xFF));
}
static inline AaColour AaColour_Quarter(AaColour c)
{
    return _mm_and_si128(_mm_srli_epi16(c, 2), _mm_set1_epi16(0xFF));
}
// 0xAARRGGBB of lanes already within 0..255.
static inline uint32_t AaColour_Pack(AaColour c) { return (uint32_t)_mm_cvtsi128_si32(_mm_packus_epi16(c, c)); }
static inline AaColour AaColour_Unpack(uint32_t p)
{
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128((int)p), _mm_setzero_si128());
}
static inline WidePixel AaColour_Wide(AaColour c)
{
    WidePixel w;
    _mm_storel_epi64((__m128i*)(void*)&w, c);
    return w;
}
static inline AaColour AaColour_FromSum(const AaAccumulator* a)
{
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)a->gb), _mm_cvtsi32_si128((int)a->ar));
}
// a when bit is 1, else b, without a branch.
static inline AaColour AaColour_Select(uint32_t bit, AaColour a, AaColour b)
{
    const __m128i m = _mm_set1_epi32(-(int32_t)bit);
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}
// s + d * (256 - alpha of s) >> 8 per lane, each lane's low byte: s over d
// (alpha 255 gives s itself).
static inline AaColour AaColour_Over(AaColour s, AaColour d)
{
    const __m128i k = _mm_sub_epi16(_mm_set1_epi16(256), _mm_shufflelo_epi16(s, 0xFF));
    return _mm_and_si128(_mm_add_epi16(s, _mm_srli_epi16(_mm_mullo_epi16(d, k), 8)), _mm_set1_epi16(0xFF));
}
// One solid layer of a stack composited bottom-up: alpha 0 leaves c as it
// is. Solid colours are premultiplied, no lane above alpha, so alpha 0
// means all lanes 0 and "over" then multiplies c by 256 >> 8: c itself;
// and with c's lanes at most 255 the sum is at most a + 255 (256 - a) / 256,
// within 255, so it needs no mask.
static inline AaColour AaColour_Layer(AaColour s, AaColour c)
{
    const __m128i k = _mm_sub_epi16(_mm_set1_epi16(256), _mm_shufflelo_epi16(s, 0xFF));
    return _mm_add_epi16(s, _mm_srli_epi16(_mm_mullo_epi16(c, k), 8));
}

#else

typedef WidePixel AaColour;

static inline AaColour AaColour_Zero() { return WidePixel_Make(0, 0, 0, 0); }
static inline AaColour AaColour_Load(const WidePixel* w) { return *w; }
static inline AaColour AaColour_Add(AaColour a, AaColour b)
{
    a.gb += b.gb;
    a.ar += b.ar;
    return a;
}
static inline uint32_t AaColour_Alpha(AaColour c) { return c.ar >> 16; }
static inline AaColour AaColour_Half(AaColour c)
{
    c.gb = (c.gb >> 1) & 0x00FF00FF;
    c.ar = (c.ar >> 1) & 0x00FF00FF;
    return c;
}
static inline AaColour AaColour_Quarter(AaColour c)
{
    c.gb = (c.gb >> 2) & 0x00FF00FF;
    c.ar = (c.ar >> 2) & 0x00FF00FF;
    return c;
}
static inline uint32_t AaColour_Pack(AaColour c) { return WidePixel_Pack(&c); }
static inline AaColour AaColour_Unpack(uint32_t p) { return WidePixel_Unpack(p); }
static inline WidePixel AaColour_Wide(AaColour c) { return c; }
static inline AaColour AaColour_FromSum(const AaAccumulator* a)
{
    AaColour c;
    c.gb = a->gb;
    c.ar = a->ar;
    return c;
}
static inline AaColour AaColour_Over(AaColour s, AaColour d) { return WidePixel_Over(s, d); }
static inline AaColour AaColour_Layer(AaColour s, AaColour c) { return (s.ar >> 16) ? WidePixel_Over(s, c) : c; }
static inline AaColour AaColour_Select(uint32_t bit, AaColour a, AaColour b)
{
    const uint32_t m = 0u - bit;
    AaColour c;
    c.gb = (a.gb & m) | (b.gb & ~m);
    c.ar = (a.ar & m) | (b.ar & ~m);
    return c;
}

#endif

// ---------------------------------------------------------------------------
// Runs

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
    // Copied whole, opaque or not: the slots of every recorded group stay
    // defined (a group's unused slots null), so that groups compare slot
    // for slot without looking at the counts. The copy brings the old end
    // and link along.
    *right = *run;
    right->x0 = (int16_t)x;
    run->x1 = (int16_t)x;
    run->next = right;
    return right;
}

AaRun* Raster_AaSplitRun(AaRun* run, RasterContext* ctx, int32_t x) { return Raster_AaSplit(run, ctx, x); }

// ---------------------------------------------------------------------------
// Recording

// The visible stack of a span: a group's worth of slots, topmost first, the
// unused ones null, and what the flags of a run recording it gain.
struct AaStack {
    FillInstance* layers[AA_LAYERS_PER_GROUP];
    int32_t count;
    uint8_t perPixel;
    uint8_t transparent;
};

// Collects the visible stack into a group's six slots, the unused ones
// null; returns the count (0 or less: none, or the clip chain was
// corrupt) and, for a stack, what the flags of a run recording it gain.
static inline int32_t Raster_AaCollectSlots(RasterContext* ctx, FillInstance** slots, uint8_t* perPixel,
                                            uint8_t* transparent)
{
    for (int32_t i = 0; i < AA_LAYERS_PER_GROUP; i++)
        slots[i] = nullptr;
    uint32_t kinds;
    const int32_t n = Raster_CollectVisibleKinds(ctx, slots, AA_LAYERS_PER_GROUP, &kinds);
    if (n > 0) {
        *perPixel = kinds != 0;
        // Every layer of a visible stack but the last is transparent
        // (collection stops at the first opaque one), so the stack is
        // transparent exactly when its top is.
        *transparent = slots[0]->transparent != 0;
    }
    return n;
}

// Collects the visible stack; false when there is none.
static inline bool Raster_AaCollect(RasterContext* ctx, AaStack* s)
{
    s->count = Raster_AaCollectSlots(ctx, s->layers, &s->perPixel, &s->transparent);
    return s->count > 0;
}

// Whether a group's six slots hold other layers than the stack's (unused
// slots are null in both, so all six compare).
static inline bool Raster_AaOtherLayers(FillInstance* const* group, const AaStack* s)
{
    static_assert(AA_LAYERS_PER_GROUP == 6, "six slots compared");
#if defined(__SSE2__)
    const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128((const __m128i*)(const void*)group),
                                      _mm_loadu_si128((const __m128i*)(const void*)s->layers));
    const __m128i b = _mm_cmpeq_epi32(_mm_loadl_epi64((const __m128i*)(const void*)(group + 4)),
                                      _mm_loadl_epi64((const __m128i*)(const void*)(s->layers + 4)));
    return _mm_movemask_epi8(_mm_and_si128(a, b)) != 0xFFFF;
#else
    uintptr_t differ = ((uintptr_t)group[0] ^ (uintptr_t)s->layers[0]) | ((uintptr_t)group[1] ^ (uintptr_t)s->layers[1]);
    differ |= ((uintptr_t)group[2] ^ (uintptr_t)s->layers[2]) | ((uintptr_t)group[3] ^ (uintptr_t)s->layers[3]);
    differ |= ((uintptr_t)group[4] ^ (uintptr_t)s->layers[4]) | ((uintptr_t)group[5] ^ (uintptr_t)s->layers[5]);
    return differ != 0;
#endif
}

// Records a visible stack as the run's next group. A second group equal to
// the first is not stored again: the resolver reads group 1 only when
// layersDiffer is set.
static inline void Raster_AaRecordGroup(AaRun* run, const AaStack* s)
{
    const uint32_t g = run->groupCount;
    if (g == 0) {
        memcpy(run->layers, s->layers, sizeof(s->layers));
    } else if (g == 1) {
        if (run->layerCount[0] != s->count || Raster_AaOtherLayers(run->layers, s)) {
            memcpy(&run->layers[AA_LAYERS_PER_GROUP], s->layers, sizeof(s->layers));
            run->layersDiffer = 1;
        }
    } else {
        return;
    }
    run->perPixel |= s->perPixel;
    run->transparent |= s->transparent;
    run->layerCount[g] = (uint8_t)s->count;
    run->groupCount = (uint8_t)(g + 1);
}

void Raster_AaCollectLayers(AaRun* run, RasterContext* ctx, FillInstance* layers)
{
    (void)layers;  // the context's layer list is the one recorded
    AaStack s;
    if (Raster_AaCollect(ctx, &s))
        Raster_AaRecordGroup(run, &s);
}

// Records the stack s from run on, the run the span [.., x) starts at: runs
// ending inside the span take the stack whole, one reaching past it is split
// at x first.
static inline void Raster_AaRecordRuns(RasterContext* ctx, AaRun* run, int32_t x, const AaStack* s)
{
    for (;;) {
        if (run->x1 > x) {
            AaRun* right = Raster_AaSplit(run, ctx, x);
            Raster_AaRecordGroup(run, s);
            ctx->aaCursor = right ? right : run;
            return;
        }
        Raster_AaRecordGroup(run, s);
        // Runs tile the clip, so the span ends here exactly when this run
        // does (the last run ends at the clip's edge, where x stops). The
        // cursor moves on to the run the next span starts in.
        AaRun* next = run->next;
        if (run->x1 == x) {
            ctx->aaCursor = next ? next : run;
            return;
        }
        run = next;
    }
}

// Records [from, x) (within the clip, not empty) from wherever it starts.
__attribute__((noinline)) static void Raster_AaRecordSpanAny(RasterContext* ctx, int32_t from, int32_t x)
{
    AaStack s;
    if (!Raster_AaCollect(ctx, &s))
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
    } else if (run->x0 >= x) {
        return;
    }
    Raster_AaRecordRuns(ctx, run, x, &s);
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
    AaRun* run = ctx->aaCursor;
    // A span mostly starts where the last one ended, at the cursor's run.
    if (!run || run->x0 != from) {
        Raster_AaRecordSpanAny(ctx, from, x);
        return;
    }
    const FillInstance* top = ctx->layers;
    if (run->groupCount == 0 && run->x1 > x && top && !(top->layerClass & FILL_LAYER_SPECIAL)) {
        // The first sub-row's usual span: the run holds no group yet and
        // reaches past the span, and under a plain top layer the stack is
        // not empty. The rest of the run needs only its first fields, and
        // the stack is collected straight into the run.
        AaRun* right = Raster_TakeRun(ctx);
        if (right) {
            memcpy(right, run, offsetof(AaRun, layers));
            right->x0 = (int16_t)x;
            run->x1 = (int16_t)x;
            run->next = right;
        }
        const int32_t n = Raster_AaCollectSlots(ctx, run->layers, &run->perPixel, &run->transparent);
        if (n <= 0) {
            // A corrupt clip chain further down: nothing is recorded.
            if (right) {
                run->x1 = right->x1;
                run->next = right->next;
                Raster_SpareRun(ctx, right);
            }
            return;
        }
        run->layerCount[0] = (uint8_t)n;
        run->groupCount = 1;
        ctx->aaCursor = right ? right : run;
        return;
    }
    AaStack s;
    if (Raster_AaCollect(ctx, &s))
        Raster_AaRecordRuns(ctx, run, x, &s);
}

// ---------------------------------------------------------------------------
// Run colours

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

// The run colour through the samplers, for runs with layers that are not
// solid colours.
static void Raster_AaSampledColour(AaRun* run, int32_t x, int32_t row, AaAccumulator* out)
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

// The colour of a stack of solid layers: composited bottom-up from
// transparent black, alpha 0 leaving the colour. The bottom layer over
// black is the layer itself (a premultiplied colour of alpha 0 is black).
static inline AaColour Raster_AaSolidStack(FillInstance* const* layers, int32_t count)
{
    AaColour c = AaColour_Load(&layers[count - 1]->colour);
    for (int32_t i = count - 2; i >= 0; i--)
        c = AaColour_Layer(AaColour_Load(&layers[i]->colour), c);
    return c;
}

// The colour of a run of solid layers (it does not vary along the run),
// differ being its layersDiffer. groupCount is 1 or 2, and 2 whenever the
// groups differ.
static inline AaColour Raster_AaSolidColourAs(const AaRun* run, const bool differ)
{
    AaColour c = Raster_AaSolidStack(run->layers, run->layerCount[0]);
    if (differ)
        return AaColour_Add(c, Raster_AaSolidStack(&run->layers[AA_LAYERS_PER_GROUP], run->layerCount[1]));
    return run->groupCount == 2 ? AaColour_Add(c, c) : c;
}

static inline AaColour Raster_AaSolidColour(const AaRun* run) { return Raster_AaSolidColourAs(run, run->layersDiffer); }

void Raster_AaRunColor(RasterContext* ctx, AaRun* run, int32_t x, int32_t row, AaAccumulator* out)
{
    (void)ctx;
    Raster_AaSampledColour(run, x, row, out);
}

// ---------------------------------------------------------------------------
// Resolving

// The pixel being accumulated: the sum of its covered columns' colours.
// The sum is zero while there is none, so a pixel with no alpha and no
// pixel at all both finish as nothing.
struct AaPixelSum {
    AaColour sum;
    int32_t x;
};

// A pixel's value from the sum of its four samples and the value under it
// (kept when the sum has no alpha).
static inline uint32_t Raster_AaFinished(const RasterContext* ctx, AaColour sum, uint32_t under)
{
    if (AaColour_Alpha(sum) == 0)
        return under;
    AaColour c = AaColour_Quarter(sum);
    if (AaColour_Alpha(c) == 255 || !ctx->readBack)
        return AaColour_Pack(c);
    return AaColour_Pack(AaColour_Over(c, AaColour_Unpack(under)));
}

static inline void Raster_AaFinish(RasterContext* ctx, AaColour sum, int32_t x)
{
    if (AaColour_Alpha(sum) == 0)
        return;  // no pixel at all, or nothing to add
    uint32_t* p = ctx->rowPixels + x;
    *p = Raster_AaFinished(ctx, sum, *p);
}

static inline void Raster_AaAdd(RasterContext* ctx, AaPixelSum* acc, AaColour colour, int32_t x)
{
    if (acc->x != x) {
        Raster_AaFinish(ctx, acc->sum, acc->x);
        acc->sum = colour;
        acc->x = x;
    } else {
        acc->sum = AaColour_Add(acc->sum, colour);
    }
}

void Raster_AaAccumulatePixel(RasterContext* ctx, AaAccumulator* acc, const AaAccumulator* colour, int32_t x)
{
    if (acc->x != x) {
        if (acc->x != AA_NO_PIXEL)
            Raster_AaFinish(ctx, AaColour_FromSum(acc), acc->x);
        acc->gb = acc->ar = 0;
        acc->x = x;
    }
    acc->gb += colour->gb;
    acc->ar += colour->ar;
}

// The run colour at pixel x: once per run for solid layers, per pixel
// through the samplers otherwise.
static inline AaColour Raster_AaColourAt(const AaRun* run, int32_t x, int32_t row, const bool sampled)
{
    if (!sampled)
        return Raster_AaSolidColour(run);
    AaAccumulator c;
    Raster_AaSampledColour((AaRun*)run, x, row, &c);
    return AaColour_FromSum(&c);
}

// Paints the full pixels [i, g) of a run whose colour must be evaluated
// (differing groups, or a single sub-row).
static inline void Raster_AaPaintEvaluated(RasterContext* ctx, const AaRun* run, int32_t i, int32_t g,
                                           AaColour* colour, bool* haveColour, const bool sampled)
{
    const bool pack = (run->groupCount == 2 && !run->transparent) || !ctx->readBack;
    if (pack && !sampled) {
        // One colour along the run, stored as it is.
        if (!*haveColour) {
            *colour = Raster_AaSolidColour(run);
            *haveColour = true;
        }
        Fill_StorePacked(ctx->rowPixels + i, g - i, AaColour_Pack(AaColour_Half(*colour)));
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
                if (sampled || !*haveColour) {
                    *colour = Raster_AaColourAt(run, px, ctx->rowY, sampled);
                    *haveColour = true;
                }
                buf[px - x] = AaColour_Wide(AaColour_Half(*colour));
            }
            if (pack)
                Raster_PackSpan(ctx, x, end, buf);
            else
                Raster_CompositeRowChunk(ctx, x, end, buf);
        }
    }
    arena->used = saved;
}

// Paints the full pixels [i, g) of a run whose two groups agree: an opaque
// top by its direct painter, solid layers over an opaque one as the
// stack's colour (given when solid is set: what the compositor would
// make), any other stack by the compositor.
static inline void Raster_AaPaintAgreeing(RasterContext* ctx, const AaRun* run, int32_t i, int32_t g, AaColour colour,
                                          const bool solid)
{
    if (run->transparent) {
        const FillInstance* bottom = run->layers[run->layerCount[0] - 1];
        if (solid && !bottom->transparent)
            Fill_StorePacked(ctx->rowPixels + i, g - i, AaColour_Pack(AaColour_Half(colour)));
        else
            Raster_CompositeSpan(ctx, i, g, (FillInstance**)run->layers, run->layerCount[0]);
    } else {
        FillInstance* f = run->layers[0];
        Fill_Dispatch.direct[f->painterIndex < FILL_DIRECT_PAINTERS ? f->painterIndex : 1](f, i, g);
    }
}

// Resolves one run with a layer that is not a solid colour (the run's
// perPixel): colours are taken per pixel. Out of line: the solid path is
// the hot one.
static void Raster_AaResolveSampledRun(RasterContext* ctx, const AaRun* run, AaPixelSum* acc)
{
    const int32_t x0 = run->x0, x1 = run->x1, row = ctx->rowY;
    int32_t i = x0 >> 1;
    const int32_t g = x1 >> 1;
    if (i == g) {
        if ((x0 ^ x1) & 1)
            Raster_AaAdd(ctx, acc, Raster_AaColourAt(run, i, row, true), i);
        return;
    }
    AaColour colour = AaColour_Zero();
    bool haveColour = false;
    if (x0 & 1) {
        Raster_AaAdd(ctx, acc, Raster_AaColourAt(run, i, row, true), i);
        i++;
    }
    if (i < g) {
        if (run->layersDiffer || run->groupCount != 2)
            Raster_AaPaintEvaluated(ctx, run, i, g, &colour, &haveColour, true);
        else
            Raster_AaPaintAgreeing(ctx, run, i, g, colour, false);
    }
    if (x1 & 1)
        Raster_AaAdd(ctx, acc, Raster_AaColourAt(run, g, row, true), g);
}

// A run of solid layers. Its colour is the same along it, so it is worked
// out at once, and the run's half pixels at either end are handled without
// a branch on where it starts or ends: the column parities are as good as
// random, and a mispredicted branch costs more than the work. A run starts
// at an odd column only where the run before it ended, and then always
// reaches past that pixel: the pixel is finished here, and the run's own
// odd end stays pending for the next.
__attribute__((always_inline)) static inline void Raster_AaResolveSolidRunAs(RasterContext* ctx, const AaRun* run,
                                                                             AaPixelSum* acc, const bool differ)
{
    const int32_t x0 = run->x0, x1 = run->x1;
    const uint32_t odd0 = (uint32_t)x0 & 1, odd1 = (uint32_t)x1 & 1;
    const int32_t i = x0 >> 1, g = x1 >> 1;
    AaColour colour = Raster_AaSolidColourAs(run, differ);
    if (acc->x != i) {
        Raster_AaFinish(ctx, acc->sum, acc->x);
        acc->sum = AaColour_Zero();
    }
    // An even start finishes nothing: the value goes to a spare word, from
    // a sum like a real one's, so that the branches inside stay as they
    // would be.
    uint32_t spare = 0;
    // Chosen by a mask: a conditional here is compiled to a branch, and a
    // branch on the parity is mispredicted about every other run.
    const uintptr_t pick = ((uintptr_t)(ctx->rowPixels + i) ^ (uintptr_t)&spare) & (0u - (uintptr_t)odd0);
    uint32_t* left = (uint32_t*)((uintptr_t)&spare ^ pick);
    *left = Raster_AaFinished(ctx, AaColour_Select(odd0, AaColour_Add(acc->sum, colour), AaColour_Add(colour, colour)),
                              *left);
    // Full pixels: runs whose groups differ are mostly narrower than a
    // pixel, the others mostly wider, so the width is tested after the kind.
    const int32_t from = i + (int32_t)odd0;
    if (differ || run->groupCount != 2) {
        if (from < g) {
            bool haveColour = true;
            Raster_AaPaintEvaluated(ctx, run, from, g, &colour, &haveColour, false);
        }
    } else if (from < g) {
        Raster_AaPaintAgreeing(ctx, run, from, g, colour, true);
    }
    acc->x = g;
    acc->sum = AaColour_Select(odd1, colour, AaColour_Zero());
}

// Made once for runs whose groups differ and once for the others, so that
// the kind is tested once.
__attribute__((always_inline)) static inline void Raster_AaResolveSolidRun(RasterContext* ctx, const AaRun* run,
                                                                           AaPixelSum* acc)
{
    if (run->layersDiffer)
        Raster_AaResolveSolidRunAs(ctx, run, acc, true);
    else
        Raster_AaResolveSolidRunAs(ctx, run, acc, false);
}

void Raster_AaResolveRow(RasterContext* ctx)
{
    AaPixelSum acc;
    acc.sum = AaColour_Zero();
    acc.x = AA_NO_PIXEL;
    AaRun* run = ctx->aaRuns;
    while (run) {
        AaRun* next = run->next;
        if (run->groupCount > 0) {
            if (run->perPixel)
                Raster_AaResolveSampledRun(ctx, run, &acc);
            else
                Raster_AaResolveSolidRun(ctx, run, &acc);
        }
        Raster_SpareRun(ctx, run);
        run = next;
    }
    Raster_AaFinish(ctx, acc.sum, acc.x);
    ctx->aaRuns = ctx->aaCursor = nullptr;
}
