// The scanline rasteriser.
//
// Units: device pixels with antialiasing factor 1, half pixels with factor
// 2 (a pixel row y is made of the sub-rows 2y and 2y + 1). An edge takes
// part in the rows y0 .. y1 - 1; its x in a row is where it crosses the
// row's top (lines and curves stepped exactly), or, antialiased, the first
// curve step at or below the row's top, which still lies within the row.
//
// Curves are stepped by forward differences with 24 fraction bits. The
// differences are computed exactly in 64 bits at activation; a curve whose
// sideways motion per step would not fit gets more steps, and the last
// step lands on the end point exactly, so rounding never accumulates into
// a visible miss at the joins of an outline.
//
// Edge coordinates are 16-bit, so the raster clip is kept within 16,000
// units (8,000 pixels antialiased); nothing beyond it is drawn.
#include "render/raster.h"

#include <stddef.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/heap.h"
#include "core/player.h"
#include "core/player_error.h"
#include "core/player_frame_buffer.h"
#include "core/watchdog.h"
#include "script/arena.h"
#include "swf/fixed.h"

enum { RASTER_MAX_UNITS = 16000 };

// (acc + 0x8000) >> 16 without the 64-bit sum: acc >> 15 is twice the
// whole part plus the half bit, so adding 1 and halving rounds.
static inline int16_t RoundX(int32_t acc)
{
    int32_t x = ((acc >> 15) + 1) >> 1;
    return (int16_t)(x > 32767 ? 32767 : x);
}

// ---------------------------------------------------------------------------
// Context

void Raster_Init(RasterContext* ctx, Player* player, EngineHeap* heap)
{
    memset(ctx, 0, sizeof(*ctx));
    ctx->aaFactor = 1;
    ctx->subRows = 1;
    ctx->reserved = 1;
    ctx->player = player;
    ctx->heap = heap;
    Pool_Init(&ctx->pools[RASTER_POOL_ACTIVE_EDGES], heap, RASTER_ACTIVE_EDGE_SIZE, RASTER_ACTIVE_EDGES_PER_CHUNK, 0);
    Pool_Init(&ctx->pools[RASTER_POOL_RUNS], heap, sizeof(AaRun), RASTER_RUNS_PER_CHUNK, 0);
    Pool_Init(&ctx->pools[RASTER_POOL_RAMPS], heap, RASTER_RAMP_SIZE, 1, 0);
    Pool_Init(&ctx->pools[RASTER_POOL_COLOUR_TABLES], heap, RASTER_COLOUR_TABLE_SIZE, 1, 0);
    Pool_Init(&ctx->pools[RASTER_POOL_GRADIENTS], heap, RASTER_GRADIENT_SIZE, RASTER_GRADIENTS_PER_CHUNK, 1);
    if (player)
        for (int i = 0; i < RASTER_POOL_GRADIENTS; i++)
            ctx->pools[i].pageHeap = &player->pageHeap;
    for (int i = 0; i < 258; i++)
        ctx->squares[i] = (uint16_t)(i < 256 ? i * i : 0xFFFF);
    Rect_SetEmpty(&ctx->clip);
    Rect_SetEmpty(&ctx->clipPixels);
    ctx->rowStart = Raster_ReadRowWide;
    Fill_GrowSlots(ctx, FILL_SLOT_GROWTH);
}

void Raster_Destroy(RasterContext* ctx, uint32_t flags)
{
    if (!ctx)
        return;
    if (ctx->heap) {
        if (ctx->buckets)
            Heap_Free(ctx->heap, ctx->buckets);
        if (ctx->slots)
            Heap_Free(ctx->heap, ctx->slots);
        if (ctx->ramps)
            Heap_Free(ctx->heap, ctx->ramps);
    }
    ctx->buckets = nullptr;
    ctx->bucketCapacity = 0;
    ctx->slots = nullptr;
    ctx->slotCount = 0;
    ctx->freeCount = 0;
    ctx->freeHead = 0;
    ctx->ramps = nullptr;
    ctx->rampCount = ctx->rampCapacity = 0;
    ctx->activeEdges = nullptr;
    ctx->aaRuns = ctx->aaCursor = nullptr;
    ctx->spareEdges = nullptr;
    ctx->spareRuns = nullptr;
    ctx->layers = nullptr;
    for (int i = RASTER_POOLS - 1; i >= 0; i--)
        Pool_ReleaseAll(&ctx->pools[i]);
    if (flags & 1)
        Heap_Delete(ctx);
}

void Raster_TrimPools(RasterContext* ctx)
{
    Pool_Trim(&ctx->pools[RASTER_POOL_ACTIVE_EDGES]);
    Pool_Trim(&ctx->pools[RASTER_POOL_RUNS]);
    Pool_Trim(&ctx->pools[RASTER_POOL_RAMPS]);
}

void Raster_RectToSubpixels(const RasterContext* ctx, const Rect* r, Rect* out)
{
    int s = ctx->aaFactor >> 1;
    if (Rect_IsEmpty(r)) {
        Rect_SetEmpty(out);
        return;
    }
    out->xmin = (int32_t)((uint32_t)r->xmin << s);
    out->xmax = (int32_t)((uint32_t)r->xmax << s);
    out->ymin = (int32_t)((uint32_t)r->ymin << s);
    out->ymax = (int32_t)((uint32_t)r->ymax << s);
}

void Raster_RectToPixels(const RasterContext* ctx, const Rect* r, Rect* out)
{
    int s = ctx->aaFactor >> 1;
    if (Rect_IsEmpty(r)) {
        Rect_SetEmpty(out);
        return;
    }
    out->xmin = r->xmin >> s;
    out->xmax = r->xmax >> s;
    out->ymin = r->ymin >> s;
    out->ymax = r->ymax >> s;
}

void Raster_SetTarget(RasterContext* ctx, FrameBufferDesc* target, const Rect* clip, int32_t aaFactor)
{
    if (aaFactor == 1 || aaFactor == 2) {
        ctx->aaFactor = (uint8_t)aaFactor;
        ctx->subRows = (uint8_t)aaFactor;
    }
    ctx->target = target;
    ctx->targetWord = 0;
    ctx->rowStart = Raster_ReadRowWide;
    ctx->stride = target ? target->rowBytes : 0;
    ctx->targetHeight = target ? target->height : 0;
    ctx->targetFormat = target ? target->format : 0;
    int32_t limit = RASTER_MAX_UNITS >> (ctx->aaFactor >> 1);
    Rect whole = {0, target ? target->width : 0, 0, target ? target->height : 0};
    if (whole.xmax > limit)
        whole.xmax = limit;
    if (whole.ymax > limit)
        whole.ymax = limit;
    if (clip)
        Rect_Intersect(&whole, clip, &ctx->clipPixels);
    else
        ctx->clipPixels = whole;
    Rect* cp = &ctx->clipPixels;
    if (Rect_IsEmpty(cp) || cp->xmin >= cp->xmax || cp->ymin >= cp->ymax) {
        cp->xmin = cp->xmax = cp->ymin = cp->ymax = 0;
    }
    Raster_RectToSubpixels(ctx, cp, &ctx->clip);
    int32_t rows = ctx->clip.ymax - ctx->clip.ymin + 1;
    ctx->rowCount = cp->ymax > cp->ymin && rows > 0 ? rows : 0;
    ctx->resumeRow = ctx->clip.ymin;
}

// Empties the layer list, clearing the windings of what was still listed,
// so that no fill stays "inside" past a row's end or a pass.
static void Raster_ClearLayers(RasterContext* ctx)
{
    FillInstance* l = ctx->layers;
    while (l) {
        FillInstance* next = l->nextLayer;
        l->winding = 0;
        l->nextLayer = nullptr;
        l = next;
    }
    ctx->layers = nullptr;
}

void Raster_ReleaseSpares(RasterContext* ctx)
{
    Pool* edges = &ctx->pools[RASTER_POOL_ACTIVE_EDGES];
    while (ctx->spareEdges) {
        ActiveEdge* next = ctx->spareEdges->next;
        Pool_Free(edges, ctx->spareEdges);
        ctx->spareEdges = next;
    }
    Pool* runs = &ctx->pools[RASTER_POOL_RUNS];
    while (ctx->spareRuns) {
        AaRun* next = ctx->spareRuns->next;
        Pool_Free(runs, ctx->spareRuns);
        ctx->spareRuns = next;
    }
}

void Raster_FreeActiveEdges(RasterContext* ctx)
{
    Pool* pool = &ctx->pools[RASTER_POOL_ACTIVE_EDGES];
    ActiveEdge* e = ctx->activeEdges;
    while (e) {
        ActiveEdge* next = e->next;
        Pool_Free(pool, e);
        e = next;
    }
    ctx->activeEdges = nullptr;
    Raster_AaFreeRuns(ctx);
    Raster_ReleaseSpares(ctx);
    Raster_ClearLayers(ctx);
}

void Raster_ResetRows(RasterContext* ctx)
{
    if (ctx->rowCount > ctx->bucketCapacity) {
        if (ctx->buckets && ctx->heap)
            Heap_Free(ctx->heap, ctx->buckets);
        ctx->buckets = nullptr;
        ctx->bucketCapacity = 0;
        ShapeEdge** b = ctx->heap ? (ShapeEdge**)Heap_Alloc(ctx->heap, (uint32_t)ctx->rowCount * sizeof(ShapeEdge*))
                                  : nullptr;
        if (!b)
            return;
        ctx->buckets = b;
        ctx->bucketCapacity = ctx->rowCount;
    }
    if (ctx->buckets && ctx->rowCount > 0)
        memset(ctx->buckets, 0, (size_t)ctx->rowCount * sizeof(ShapeEdge*));
    Raster_FreeActiveEdges(ctx);
    ctx->edgesAdded = 0;
    ctx->objectSequence = 0;
}

int32_t Raster_BucketEdges(RasterContext* ctx, ShapeEdge* edges)
{
    if (!ctx->buckets || ctx->rowCount <= 0)
        return 0;
    int32_t count = 0;
    int32_t top = ctx->clip.ymin, bottom = ctx->clip.ymax;
    for (ShapeEdge* e = edges; e; e = e->next) {
        if (e->y0 <= bottom && e->y1 > top) {
            int32_t i = e->y0 - top;
            if (i < 0)
                i = 0;
            e->bucketNext = ctx->buckets[i];
            ctx->buckets[i] = e;
            count++;
        }
    }
    ctx->edgesAdded = 1;
    return count;
}

void Raster_AddEdges(RasterContext* ctx, ShapeEdge* edges, FillInstance* fills, FillInstance* clipLink)
{
    if (!edges || !ctx->buckets)
        return;
    Raster_BucketEdges(ctx, edges);
    for (FillInstance* f = fills; f; f = f->nextInObject) {
        f->depth = ctx->objectSequence | (f->depth & 0xFFFF);
        f->clipLink = clipLink;
    }
    ctx->objectSequence += 0x10000;
}

void Raster_RestartFromTop(RasterContext* ctx) { ctx->resumeRow = ctx->clip.ymin; }

void Raster_ClearRowState(RasterContext* ctx) { ctx->currentRow = ctx->resumeRow = 0; }

void Raster_MatrixToPixels(const RasterContext* ctx, const Matrix* m, Matrix* out)
{
    if (ctx->aaFactor == 1)
        *out = *m;
    else
        Matrix_Scale(m, 0x8000, out);
}

// ---------------------------------------------------------------------------
// Edge activation and stepping

// Forward steps until the curve reaches target (16.16); the last step ends
// on the end point itself, and the walk with it. This runs for every
// curve on every row: with SSE2 the accumulators and first differences are
// one vector, stepped by [dy >> 8, dx >> 8, ddy, ddx] in one add, which
// leaves the general registers to the row loop.
static inline void Raster_StepCurveForward(ActiveEdge* a, int32_t target)
{
    uint32_t left = a->stepsLeft;
    if (a->yAcc < target && left > 0) {
#if defined(__SSE2__)
        static_assert(offsetof(ActiveEdge, dy) == offsetof(ActiveEdge, dx) + 4 &&
                          offsetof(ActiveEdge, ddx) == offsetof(ActiveEdge, dx) + 8 &&
                          offsetof(ActiveEdge, ddy) == offsetof(ActiveEdge, dx) + 12 &&
                          offsetof(ActiveEdge, yAcc) == offsetof(ActiveEdge, xAcc) + 4,
                      "differences and accumulators lie side by side");
        // Lanes [yAcc, xAcc, dy, dx], so that yAcc is the low word.
        const __m128i d = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)(const void*)&a->dx), 0xB1);
        const __m128i dd = _mm_unpackhi_epi64(d, d);
        __m128i v = _mm_unpacklo_epi64(
            _mm_shuffle_epi32(_mm_loadl_epi64((const __m128i*)(const void*)&a->xAcc), 0xB1), d);
        if (left > 3) {
            // The usual case, one to three steps and the end not among them,
            // without a branch per step: the number of steps varies from row
            // to row, and a loop exit that cannot be predicted costs more
            // than the steps. A step is kept while yAcc was below target.
            const __m128i t = _mm_set1_epi32(target);
            v = _mm_add_epi32(v, _mm_unpackhi_epi64(_mm_srai_epi32(v, 8), dd));
            __m128i m1 = _mm_shuffle_epi32(_mm_cmplt_epi32(v, t), 0);
            __m128i w = _mm_add_epi32(v, _mm_unpackhi_epi64(_mm_srai_epi32(v, 8), dd));
            v = _mm_or_si128(_mm_and_si128(m1, w), _mm_andnot_si128(m1, v));
            __m128i m2 = _mm_shuffle_epi32(_mm_cmplt_epi32(v, t), 0);
            w = _mm_add_epi32(v, _mm_unpackhi_epi64(_mm_srai_epi32(v, 8), dd));
            v = _mm_or_si128(_mm_and_si128(m2, w), _mm_andnot_si128(m2, v));
            left -= 1 + (_mm_cvtsi128_si32(m1) & 1) + (_mm_cvtsi128_si32(m2) & 1);
        } else {
            v = _mm_add_epi32(v, _mm_unpackhi_epi64(_mm_srai_epi32(v, 8), dd));
            --left;
        }
        // Further steps, and those that may reach the end, one by one.
        for (;;) {
            if (left == 0) {
                a->xAcc = (int32_t)((uint32_t)(int32_t)a->endX << 16);
                a->yAcc = (int32_t)((uint32_t)(int32_t)a->endRow << 16);
                break;
            }
            if (_mm_cvtsi128_si32(v) >= target) {
                _mm_storel_epi64((__m128i*)(void*)&a->xAcc, _mm_shuffle_epi32(v, 0xB1));
                break;
            }
            v = _mm_add_epi32(v, _mm_unpackhi_epi64(_mm_srai_epi32(v, 8), dd));
            --left;
        }
        _mm_storel_epi64((__m128i*)(void*)&a->dx, _mm_shuffle_epi32(v, 0xBB));
#else
        int32_t xAcc = a->xAcc, yAcc = a->yAcc;
        int32_t dx = a->dx, dy = a->dy;
        const int32_t ddx = a->ddx, ddy = a->ddy;
        do {
            yAcc += dy >> 8;
            dy += ddy;
            xAcc += dx >> 8;
            dx += ddx;
            if (--left == 0) {
                xAcc = (int32_t)((uint32_t)(int32_t)a->endX << 16);
                yAcc = (int32_t)((uint32_t)(int32_t)a->endRow << 16);
                break;
            }
        } while (yAcc < target);
        a->dx = dx;
        a->dy = dy;
        a->xAcc = xAcc;
        a->yAcc = yAcc;
#endif
        a->stepsLeft = (uint16_t)left;
    }
    a->x = RoundX(a->xAcc);
}

// The same, then x interpolated over the last step onto target itself.
static void Raster_StepCurveExact(ActiveEdge* a, int32_t target)
{
    int32_t xAcc = a->xAcc, yAcc = a->yAcc;
    uint32_t left = a->stepsLeft;
    if (yAcc < target && left > 0) {
        int32_t dx = a->dx, dy = a->dy;
        const int32_t ddx = a->ddx, ddy = a->ddy;
        int32_t xPrev, yPrev;
        do {
            xPrev = xAcc;
            yPrev = yAcc;
            yAcc += dy >> 8;
            dy += ddy;
            xAcc += dx >> 8;
            dx += ddx;
            if (--left == 0) {
                xAcc = (int32_t)((uint32_t)(int32_t)a->endX << 16);
                yAcc = (int32_t)((uint32_t)(int32_t)a->endRow << 16);
            }
        } while (yAcc < target && left > 0);
        a->dx = dx;
        a->dy = dy;
        a->xAcc = xAcc;
        a->yAcc = yAcc;
        a->stepsLeft = (uint16_t)left;
        if (yAcc > target && yAcc > yPrev) {
            int64_t t = (int64_t)(target - yPrev) * (int64_t)(xAcc - xPrev) / (int64_t)(yAcc - yPrev);
            a->x = RoundX(Fixed_Saturate32((int64_t)xPrev + t));
            return;
        }
    }
    a->x = RoundX(xAcc);
}

static inline void Raster_StepCurveTo(ActiveEdge* a, int32_t target)
{
    if (a->stepKind == RASTER_STEP_CURVE_EXACT)
        Raster_StepCurveExact(a, target);
    else
        Raster_StepCurveForward(a, target);
}

// 2^24 * num / den rounded to nearest, den > 0.
static inline int64_t ScaledRatio(int64_t num, int64_t den)
{
    int64_t v = num * (1 << 24);
    return v >= 0 ? (v + den / 2) / den : -((-v + den / 2) / den);
}

// The same for a numerator of at most 31 bits and a divisor below 2^19, by
// long division in 32 bits (2^24 = 2^12 * 2^12; each remainder stays below
// the divisor, so every partial dividend fits): the usual curve, at most
// 256 rows tall, takes no 64-bit division.
static inline int64_t ScaledRatioSmall(int32_t num, uint32_t den)
{
    uint32_t a = num < 0 ? 0u - (uint32_t)num : (uint32_t)num;
    uint32_t q0 = a / den, r = a % den;
    uint32_t t = r << 12;
    uint32_t q1 = t / den;
    r = t % den;
    uint32_t q2 = ((r << 12) + den / 2) / den;
    int64_t q = (int64_t)(((uint64_t)q0 << 24) + ((uint64_t)q1 << 12) + q2);
    return num < 0 ? -q : q;
}

static inline bool Fits24(int64_t v) { return v < 0x7FFFFFFF && v > -0x7FFFFFFF; }

void Raster_ActivateEdge(RasterContext* ctx, ActiveEdge* a, const ShapeEdge* e, int32_t row)
{
    int32_t x0 = e->x0, y0 = e->y0, x1 = e->x1, y1 = e->y1;
    a->endRow = e->y1;
    a->endX = e->x1;
    a->fill0 = Fill_FromSlot(ctx, e->fill0Slot);
    a->fill1 = Fill_FromSlot(ctx, e->fill1Slot);
    if (a->fill0)
        Fill_SetLayerClass(a->fill0);
    if (a->fill1)
        Fill_SetLayerClass(a->fill1);
    a->rule = e->rule;
    a->direction = e->direction;
    a->dy = a->ddx = a->ddy = a->yAcc = a->stepsLeft = 0;
    if (e->isLine) {
        if (x1 == x0) {
            a->stepKind = RASTER_STEP_VERTICAL;
            a->dx = 0;
            a->xAcc = x0 * 65536;
            a->x = (int16_t)x0;
            return;
        }
        a->stepKind = RASTER_STEP_LINE;
        int32_t h = y1 - y0;
        int64_t dx = (int64_t)(x1 - x0) * 65536;
        if (h > 1)
            dx /= h;
        a->dx = Fixed_Saturate32(dx);
        a->xAcc = Fixed_Saturate32((int64_t)x0 * 65536 + (int64_t)a->dx * (row - y0));
        a->x = RoundX(a->xAcc);
        return;
    }
    a->stepKind = ctx->aaFactor == 1 ? RASTER_STEP_CURVE_EXACT : RASTER_STEP_CURVE;
    int64_t ax = x0 - 2 * e->cx + x1, bx = 2 * (e->cx - x0);
    int64_t ay = y0 - 2 * e->cy + y1, by = 2 * (e->cy - y0);
    // n steps of h = 1/n: first difference b*h + a*h^2, second 2*a*h^2.
    int64_t n = 2 * (int64_t)(y1 - y0);
    if (n < 2)
        n = 2;
    if (n > 0xFFFF)
        n = 0xFFFF;
    int64_t dx, ddx, dy, ddy;
    for (;;) {
        int64_t n2 = n * n;
        if (n2 < (1 << 19)) {
            // Coordinates are 16-bit: |b * n + a| < 2^28 and |2a| < 2^19.
            dx = ScaledRatioSmall((int32_t)(bx * n + ax), (uint32_t)n2);
            ddx = ScaledRatioSmall((int32_t)(2 * ax), (uint32_t)n2);
            dy = ScaledRatioSmall((int32_t)(by * n + ay), (uint32_t)n2);
            ddy = ScaledRatioSmall((int32_t)(2 * ay), (uint32_t)n2);
        } else {
            dx = ScaledRatio(bx * n + ax, n2);
            ddx = ScaledRatio(2 * ax, n2);
            dy = ScaledRatio(by * n + ay, n2);
            ddy = ScaledRatio(2 * ay, n2);
        }
        int64_t dxEnd = dx + (n - 1) * ddx, dyEnd = dy + (n - 1) * ddy;
        if ((Fits24(dx) && Fits24(dxEnd) && Fits24(dy) && Fits24(dyEnd)) || n * 2 > 0xFFFF)
            break;
        n *= 2;
    }
    a->dx = (int32_t)dx;
    a->ddx = (int32_t)ddx;
    a->dy = (int32_t)dy;
    a->ddy = (int32_t)ddy;
    a->stepsLeft = (uint16_t)n;
    a->xAcc = x0 * 65536;
    a->yAcc = y0 * 65536;
    a->x = (int16_t)x0;
    if (y0 < row)
        Raster_StepCurveTo(a, row * 65536);
}

// Curves first: outlines are mostly curves.
static inline void Raster_StepActive(ActiveEdge* a, int32_t nextRow)
{
    const uint32_t kind = a->stepKind;
    if (kind == RASTER_STEP_CURVE) {
        Raster_StepCurveForward(a, nextRow * 65536);
    } else if (kind == RASTER_STEP_LINE) {
        a->xAcc += a->dx;
        a->x = RoundX(a->xAcc);
    } else if (kind == RASTER_STEP_CURVE_EXACT) {
        Raster_StepCurveExact(a, nextRow * 65536);
    }
}

void Raster_StepEdge(ActiveEdge* a, int32_t nextRow) { Raster_StepActive(a, nextRow); }

// Links a new edge in at its x (after the edges of equal x).
static void Raster_LinkActive(RasterContext* ctx, ActiveEdge* a)
{
    ActiveEdge* prev = nullptr;
    ActiveEdge* cur = ctx->activeEdges;
    while (cur && cur->x <= a->x) {
        prev = cur;
        cur = cur->next;
    }
    a->prev = prev;
    a->next = cur;
    if (cur)
        cur->prev = a;
    if (prev)
        prev->next = a;
    else
        ctx->activeEdges = a;
}

static void Raster_InsertNewEdges(RasterContext* ctx, int32_t row)
{
    int32_t i = row - ctx->clip.ymin;
    if (!ctx->buckets || i < 0 || i >= ctx->rowCount)
        return;
    Pool* pool = &ctx->pools[RASTER_POOL_ACTIVE_EDGES];
    for (ShapeEdge* e = ctx->buckets[i]; e; e = e->bucketNext) {
        if (e->y1 <= row)
            continue;  // no row to take part in
        ActiveEdge* a = ctx->spareEdges;
        if (a)
            ctx->spareEdges = a->next;
        else
            a = (ActiveEdge*)Pool_Alloc(pool);
        if (!a)
            return;
        Raster_ActivateEdge(ctx, a, e, row);
        Raster_LinkActive(ctx, a);
    }
}

// Stable insertion sort by x; the list is nearly sorted from the last row.
static void Raster_SortActiveEdges(RasterContext* ctx)
{
    ActiveEdge* head = ctx->activeEdges;
    if (!head)
        return;
    ActiveEdge* e = head->next;
    while (e) {
        ActiveEdge* next = e->next;
        if (e->prev->x > e->x) {
            // unlink
            e->prev->next = next;
            if (next)
                next->prev = e->prev;
            ActiveEdge* p = e->prev;
            while (p && p->x > e->x)
                p = p->prev;
            if (p) {
                e->next = p->next;
                e->prev = p;
                p->next->prev = e;
                p->next = e;
            } else {
                e->next = head;
                e->prev = nullptr;
                head->prev = e;
                head = e;
            }
        }
        e = next;
    }
    ctx->activeEdges = head;
}

// ---------------------------------------------------------------------------
// Rows

// Returns whether the edges kept for the next row are still in x order, so
// that the next row need not sort them (edges linked in meanwhile go in at
// their x). Made once for each antialiasing factor (aa: factor 2).
__attribute__((always_inline)) static inline bool Raster_ProcessRowAs(RasterContext* ctx, int32_t row, bool aa)
{
    if (!aa) {
        ctx->rowY = row;
        ctx->rowPixels = (uint32_t*)((uint8_t*)ctx->pixels + (intptr_t)row * ctx->stride);
    } else {
        ctx->rowY = row >> 1;
        ctx->rowPixels = (uint32_t*)((uint8_t*)ctx->pixels + (intptr_t)(row >> 1) * ctx->stride);
        if (!ctx->aaRuns) {
            AaRun* run = Raster_TakeRun(ctx);
            if (!run)
                return false;
            memset(run, 0, sizeof(*run));
            run->x0 = (int16_t)ctx->clip.xmin;
            run->x1 = (int16_t)ctx->clip.xmax;
            ctx->aaRuns = run;
        }
        ctx->aaCursor = ctx->aaRuns;
    }
    Raster_ClearLayers(ctx);
    ctx->currentX = ctx->clip.xmin;
    ActiveEdge* a = ctx->activeEdges;
    bool sorted = true;
    int32_t lastX = -32768;
    const int32_t nextRow = row + 1;
    while (a) {
        ActiveEdge* next = a->next;
        // The fill-rule handlers, inline (FillRule_* do the same), the
        // rules of outlines and of ordinary shapes first.
        const uint32_t rule = a->rule;
        if (rule == FILL_RULE_NON_ZERO) {
            if (a->fill0)
                Fill_WindNonZero(ctx, a->fill0, a->direction, a->x, aa);
        } else if (rule == FILL_RULE_TWO_SIDED) {
            if (a->fill0)
                Fill_Toggle(ctx, a->fill0, a->x, aa);
            if (a->fill1)
                Fill_Toggle(ctx, a->fill1, a->x, aa);
        } else if (rule == FILL_RULE_EVEN_ODD) {
            if (a->fill0)
                Fill_Toggle(ctx, a->fill0, a->x, aa);
        }
        if (nextRow < a->endRow) {
            Raster_StepActive(a, nextRow);
            sorted &= a->x >= lastX;
            lastX = a->x;
        } else {
            if (a->prev)
                a->prev->next = next;
            else
                ctx->activeEdges = next;
            if (next)
                next->prev = a->prev;
            a->next = ctx->spareEdges;
            ctx->spareEdges = a;
        }
        a = next;
    }
    // A shape left open must not carry its fills into the next row.
    Raster_ClearLayers(ctx);
    return sorted;
}

static bool Raster_ProcessRow(RasterContext* ctx, int32_t row)
{
    return ctx->aaFactor != 1 ? Raster_ProcessRowAs(ctx, row, true) : Raster_ProcessRowAs(ctx, row, false);
}

bool Raster_Render(RasterContext* ctx)
{
    if (!ctx->edgesAdded)
        return true;
    Player* player = ctx->player;
    FrameBufferDesc* fb = ctx->target;
    if (!fb)
        return false;
    if (!FrameBuffer_Lock(fb) || !fb->pixels) {
        FrameBuffer_Unlock(fb);
        return false;
    }
    ctx->pixels = (uint32_t*)fb->pixels;
    ctx->rowStart = ctx->readBack ? Raster_ReadRowWide : Raster_FillRowWhite;
    // The edges kept from a stopped pass: their fills may have been set up
    // anew since.
    for (ActiveEdge* a = ctx->activeEdges; a; a = a->next) {
        if (a->fill0)
            Fill_SetLayerClass(a->fill0);
        if (a->fill1)
            Fill_SetLayerClass(a->fill1);
    }
    int32_t mask = ctx->aaFactor - 1;
    bool result = true;
    bool sorted = false;
    for (int32_t row = ctx->resumeRow; row < ctx->clip.ymax; row++) {
        ctx->currentRow = row;
        if (Player_AbortWordSet(player)) {
            ctx->resumeRow = row & ~mask;
            break;
        }
        Raster_InsertNewEdges(ctx, row);
        if (player->outOfMemory)
            break;
        if (!sorted)
            Raster_SortActiveEdges(ctx);
        sorted = Raster_ProcessRow(ctx, row);
        if (player->outOfMemory)
            break;
        if (mask && (row & mask) == mask)
            Raster_AaResolveRow(ctx);
        if ((row & mask) == mask && (Player_AbortWordSet(player) || row - ctx->resumeRow > RASTER_CHECK_ROWS)) {
            ctx->resumeRow = row + 1;
            if (Player_CheckStallOrAbort(player, 1)) {
                result = false;
                break;
            }
        }
    }
    if (Player_CheckAbortWord(player, 1))
        result = false;
    if (result) {
        Raster_FreeActiveEdges(ctx);
    } else {
        Raster_AaFreeRuns(ctx);
        Raster_ReleaseSpares(ctx);
        Raster_ClearLayers(ctx);
    }
    ctx->pixels = nullptr;
    FrameBuffer_Unlock(fb);
    return result;
}

bool Raster_RenderAll(RasterContext* ctx)
{
    if (!ctx->edgesAdded)
        return true;
    ctx->resumeRow = ctx->clip.ymin;
    bool done = Raster_Render(ctx);
    if (done)
        Raster_ResetRows(ctx);
    ctx->readBack = 1;
    return done;
}

// ---------------------------------------------------------------------------
// Row buffers

void Raster_ReadRowWide(RasterContext* ctx, int32_t x0, int32_t x1, WidePixel* out)
{
    const uint32_t* p = ctx->rowPixels;
    for (int32_t x = x0; x < x1; x++)
        *out++ = WidePixel_Unpack(p[x]);
}

void Raster_FillRowWhite(RasterContext* ctx, int32_t x0, int32_t x1, WidePixel* out)
{
    (void)ctx;
    WidePixel white = WidePixel_Make(255, 255, 255, 0);
    for (int32_t x = x0; x < x1; x++)
        *out++ = white;
}

void Raster_PackSpan(RasterContext* ctx, int32_t x0, int32_t x1, const WidePixel* wide)
{
    uint32_t* p = ctx->rowPixels;
    for (int32_t x = x0; x < x1; x++, wide++)
        p[x] = WidePixel_Pack(wide);
}

void Raster_CompositeRowChunk(RasterContext* ctx, int32_t x0, int32_t x1, const WidePixel* wide)
{
    Player* player = ctx->player;
    Arena* arena = &player->scratchArena;
    int32_t saved = arena->used;
    WidePixel* bg = (WidePixel*)Arena_AllocOrRaise(arena, player, FILL_WIDE_CHUNK * sizeof(WidePixel));
    if (bg) {
        for (int32_t x = x0; x < x1; x += FILL_WIDE_CHUNK) {
            int32_t end = x + FILL_WIDE_CHUNK < x1 ? x + FILL_WIDE_CHUNK : x1;
            ctx->rowStart(ctx, x, end, bg);
            Raster_BlendSpanOver(wide + (x - x0), bg, end - x);
            Raster_PackSpan(ctx, x, end, bg);
        }
    }
    arena->used = saved;
}

void Raster_CompositeSpan(RasterContext* ctx, int32_t from, int32_t to, FillInstance** layers, int32_t count)
{
    if (count <= 0 || from >= to)
        return;
    FillInstance* bottom = layers[count - 1];
    const CompositePainterFn* composite = Fill_Dispatch.composite;
    int32_t top = count - 1;  // index of the lowest layer still to paint over the chunk
    WidePixel folded;
    bool foldedStart = false;
    if (!bottom->transparent && bottom->kind == FILL_KIND_SOLID) {
        folded = bottom->colour;
        top = count - 2;
        while (top >= 0 && layers[top]->kind == FILL_KIND_SOLID) {
            WidePixel c = layers[top]->colour;
            uint32_t a = c.ar >> 16;
            if (a == 255)
                folded = c;
            else if (a != 0)
                folded = WidePixel_Over(c, folded);
            top--;
        }
        foldedStart = true;
        if (top < 0) {
            // Everything folded into one colour.
            Fill_StorePacked(ctx->rowPixels + from, to - from, WidePixel_Pack(&folded));
            return;
        }
    }
    Player* player = ctx->player;
    Arena* arena = &player->scratchArena;
    int32_t saved = arena->used;
    WidePixel* buf = (WidePixel*)Arena_AllocOrRaise(arena, player, FILL_WIDE_CHUNK * sizeof(WidePixel));
    if (buf) {
        for (int32_t x = from; x < to; x += FILL_WIDE_CHUNK) {
            int32_t end = x + FILL_WIDE_CHUNK < to ? x + FILL_WIDE_CHUNK : to;
            int32_t n = end - x;
            if (foldedStart) {
                for (int32_t i = 0; i < n; i++)
                    buf[i] = folded;
            } else if (bottom->transparent) {
                ctx->rowStart(ctx, x, end, buf);
            }
            for (int32_t i = top; i >= 0; i--) {
                FillInstance* f = layers[i];
                composite[f->compositeIndex < FILL_COMPOSITE_PAINTERS ? f->compositeIndex : 0](f, x, end, buf);
            }
            Raster_PackSpan(ctx, x, end, buf);
        }
    }
    arena->used = saved;
}

void Raster_CorruptClipChain(RasterContext* ctx) { Player_RaiseError(ctx->player, PLAYER_ERR_CORRUPT_SWF); }

int32_t Raster_CollectVisibleFrom(RasterContext* ctx, FillInstance* l, FillInstance** out, int32_t max, int32_t n,
                                  uint32_t perPixel, uint32_t* kinds)
{
    uint32_t k = perPixel;
    bool overflow = false;
    for (; l; l = l->nextLayer) {
        if (l->kind == FILL_KIND_CLIP)
            continue;
        FillInstance* c = l->clipLink;
        if (c) {
            if (c == FILL_CLIP_CHAIN_END) {
                Raster_CorruptClipChain(ctx);
                return -1;
            }
            bool visible = true;
            int guard = 0;
            while (c != FILL_CLIP_CHAIN_END) {
                // A clip layer without a link ends its chain as well.
                if (!c)
                    break;
                if (c->winding == 0 || ++guard > 1024) {
                    visible = false;
                    break;
                }
                c = c->clipLink;
            }
            if (!visible)
                continue;
        }
        if (n < max) {
            out[n++] = l;
            k |= l->kind;
        } else {
            out[max - 1] = l;
            overflow = true;
        }
        if (!l->transparent)
            break;
    }
    if (overflow) {
        // The overwritten layers do not count.
        k = 0;
        for (int32_t i = 0; i < n; i++)
            k |= out[i]->kind;
    }
    *kinds = k;
    return n;
}

void Raster_PaintSpanPixels(RasterContext* ctx, int32_t x)
{
    int32_t from = ctx->currentX;
    ctx->currentX = x;
    if (from < ctx->clipPixels.xmin)
        from = ctx->clipPixels.xmin;
    if (x > ctx->clipPixels.xmax)
        x = ctx->clipPixels.xmax;
    if (from >= x)
        return;
    FillInstance* top = ctx->layers;
    // The common case: an opaque, unclipped top layer.
    if (top && (top->layerClass & FILL_LAYER_OPAQUE)) {
        Fill_Dispatch.direct[top->painterIndex < FILL_DIRECT_PAINTERS ? top->painterIndex : 1](top, from, x);
        return;
    }
    Player* player = ctx->player;
    Arena* arena = &player->scratchArena;
    int32_t saved = arena->used;
    FillInstance** visible =
        (FillInstance**)Arena_AllocOrRaise(arena, player, RASTER_MAX_LAYERS * sizeof(FillInstance*));
    if (visible) {
        int32_t n = Raster_CollectVisible(ctx, visible, RASTER_MAX_LAYERS);
        if (n > 0) {
            FillInstance* f = visible[0];
            if (!f->transparent)
                Fill_Dispatch.direct[f->painterIndex < FILL_DIRECT_PAINTERS ? f->painterIndex : 1](f, from, x);
            else
                Raster_CompositeSpan(ctx, from, x, visible, n);
        }
    }
    arena->used = saved;
}
