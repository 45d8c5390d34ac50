// Gradient ramps, their cache, and the gradient samplers and painters.
//
// Positions are carried in 64 bits: a gradient matrix of a large scale or a
// far translation would wrap the 32-bit sums and paint stray bands.
#include "render/gradient.h"

#include <string.h>

#include "core/heap.h"
#include "core/player.h"
#include "render/fill.h"
#include "render/raster.h"
#include "script/arena.h"

// Turns gradient stops into a lookup ramp and paints spans by mapping each pixel to a ramp index.
// Fill_SetupGradient must run first: it gives the record a ramp, shared by reference count when a
// cached record has the same stops, and Gradient_ReleaseFill undoes that. The painters then pick
// the linear or radial sampler by record type and take their temporary pixels from the player's
// scratch arena. The samplers read the current row from the raster context, so rowY has to be set
// before a span is painted.
static inline int32_t Gradient_Clamp(int64_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : (int32_t)v);
}

// Stop colour (bytes red, green, blue, alpha) as 0xAARRGGBB.
static inline uint32_t Gradient_StopToPixel(uint32_t c)
{
    // Red and blue change places while green and alpha stay: 0x80332211 (red 0x11, blue 0x33)
    // becomes 0x80112233.
    return ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16) | (c & 0xFF000000u);
}

void Gradient_BuildRamp(const GradientRecord* record, GradientRamp* ramp)
{
    int32_t count = record->stopCount > GRADIENT_MAX_STOPS ? (int32_t)GRADIENT_MAX_STOPS : (int32_t)record->stopCount;
    // Without stops there is nothing to paint: transparent black.
    uint32_t first = count > 0 ? Gradient_StopToPixel(record->colours[0]) : 0;
    // p and q are the ratios around entry i, P and Q their colours. Both colours start as the
    // first stop's, so entries up to its ratio are flat.
    int32_t p = 0, q = count > 0 ? record->ratios[0] : 256;
    uint32_t P = first, Q = first;
    int32_t next = 1;
    for (int32_t i = 0; i < GRADIENT_RAMP_ENTRIES; i++) {
        // At most one stop is passed per entry. With ratios 0 and 255, entry 1 moves to p = 0, q =
        // 255, and entry 256 passes the last stop.
        if (i > q) {
            p = q;
            P = Q;
            if (next < count) {
                q = record->ratios[next];
                Q = Gradient_StopToPixel(record->colours[next]);
                next++;
            } else {
                // Q keeps the last colour, so P == Q and the rest of the ramp is flat.
                q = 256;
            }
        }
        uint32_t e;
        // The second test also keeps two stops of equal ratio from dividing by zero below.
        if (P == Q || q == p) {
            e = P;
        } else {
            // Descending ratios extrapolate: the channels are held to 0..255.
            e = 0;
            for (int32_t shift = 0; shift < 32; shift += 8) {
                int64_t a = (P >> shift) & 0xFF, b = (Q >> shift) & 0xFF;
                // Linear interpolation by distance: from 0 at p = 0 to 255 at q = 255, entry 1
                // gives (0 * 254 + 255 * 1) / 255 = 1.
                int64_t v = (a * (q - i) + b * (i - p)) / (q - p);
                e |= (uint32_t)Gradient_Clamp(v, 0, 255) << shift;
            }
        }
        uint32_t alpha = e >> 24;
        if (alpha == 0) {
            e = 0;
        } else if (alpha < 255) {
            // Scaling by alpha + 1 lets a shift replace a division by 255: a channel of 255 at
            // alpha 128 becomes (255 * 129) >> 8 = 128. Alpha 255 would change nothing and is
            // skipped.
            uint32_t k = alpha + 1;
            e = (((e & 0xFF) * k) >> 8) | (((((e >> 8) & 0xFF) * k) >> 8) << 8) |
                (((((e >> 16) & 0xFF) * k) >> 8) << 16) | (alpha << 24);
        }
        ramp->entries[i] = e;
    }
}

// ---------------------------------------------------------------------------
// Cache

static bool Gradient_SameStops(const GradientRecord* a, const GradientRecord* b)
{
    // Type and matrices are not compared because the ramp depends on the stops alone, so a linear
    // and a radial fill can share one.
    if (a->stopCount != b->stopCount)
        return false;
    int32_t n = a->stopCount > GRADIENT_MAX_STOPS ? (int32_t)GRADIENT_MAX_STOPS : (int32_t)a->stopCount;
    for (int32_t i = 0; i < n; i++)
        if (a->ratios[i] != b->ratios[i] || a->colours[i] != b->colours[i])
            return false;
    return true;
}

GradientRecord* Gradient_FindCached(const RasterContext* ctx, const GradientRecord* record)
{
    for (uint32_t i = 0; i < ctx->rampCount; i++) {
        GradientRecord* r = (GradientRecord*)ctx->ramps[i];
        if (r != record && Gradient_SameStops(r, record))
            return r;
    }
    return nullptr;
}

void Gradient_AddToCache(RasterContext* ctx, GradientRecord* record)
{
    // One slot is kept spare, so a table of 16 holds 15 records before it grows. If growing fails
    // the record is just not cached; its ramp still works but is not shared.
    if (ctx->rampCount + 1 >= ctx->rampCapacity) {
        if (!ctx->heap)
            return;
        uint32_t capacity = ctx->rampCapacity + GRADIENT_CACHE_GROWTH;
        void** table = (void**)Heap_Alloc(ctx->heap, capacity * sizeof(void*));
        if (!table)
            return;
        if (ctx->ramps) {
            memcpy(table, ctx->ramps, ctx->rampCount * sizeof(void*));
            Heap_Free(ctx->heap, ctx->ramps);
        }
        ctx->ramps = table;
        ctx->rampCapacity = capacity;
    }
    if (ctx->rampCount + 1 < ctx->rampCapacity)
        ctx->ramps[ctx->rampCount++] = record;
}

void Gradient_RemoveFromCache(RasterContext* ctx, const GradientRecord* record)
{
    for (uint32_t i = 0; i < ctx->rampCount; i++) {
        if (ctx->ramps[i] == record) {
            // The later records close the gap, keeping the first rampCount slots filled for the
            // search.
            memmove(&ctx->ramps[i], &ctx->ramps[i + 1], (ctx->rampCount - i - 1) * sizeof(void*));
            ctx->rampCount--;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Fill setup and release

void Fill_SetupGradient(FillInstance* fill)
{
    RasterContext* ctx = fill->ctx;
    GradientRecord* record = (GradientRecord*)fill->data;
    // These are the indexes for a fill with a ramp; the flat path below replaces both.
    fill->painterIndex = 3;
    fill->compositeIndex = fill->transparent ? 3 : 4;
    if (!record || !ctx)
        goto flat;
    // A record that already has its ramp keeps it, and the reference count is not raised a second
    // time.
    if (!record->ramp) {
        GradientRecord* shared = Gradient_FindCached(ctx, record);
        if (shared && shared->ramp) {
            record->ramp = shared->ramp;
            record->ramp->refCount++;
        } else {
            GradientRamp* ramp = (GradientRamp*)Pool_Alloc(&ctx->pools[RASTER_POOL_RAMPS]);
            if (!ramp)
                goto flat;
            ramp->refCount = 1;
            record->ramp = ramp;
            // Only the record that builds a ramp is entered here; one that shares it is counted in
            // refCount but not cached.
            Gradient_AddToCache(ctx, record);
            Gradient_BuildRamp(record, ramp);
        }
    }
    return;
flat:
    fill->painterIndex = 1;
    fill->compositeIndex = 0;
}

void Gradient_ReleaseFill(FillInstance* fill)
{
    RasterContext* ctx = fill->ctx;
    GradientRecord* record = (GradientRecord*)fill->data;
    if (!record || !ctx)
        return;
    if (record->ramp) {
        // The cache holds plain pointers to records, so the record must leave before its ramp is
        // cleared and it may itself be freed. For a record that was never cached this does
        // nothing.
        Gradient_RemoveFromCache(ctx, record);
        GradientRamp* ramp = record->ramp;
        if (ramp->refCount <= 1)
            Pool_Free(&ctx->pools[RASTER_POOL_RAMPS], ramp);
        else
            ramp->refCount--;
        record->ramp = nullptr;
    }
    if (fill->flags & FILL_FLAG_OWNS_DATA)
        Pool_Free(&ctx->pools[RASTER_POOL_GRADIENTS], record);
}

// ---------------------------------------------------------------------------
// Samplers

static inline int64_t Gradient_Mul(int64_t x, int32_t y)
{
    // Multiplies by a 16.16 coefficient, adding one half before the shift so that the result is
    // rounded.
    return (x * y + 0x8000) >> 16;
}

static inline WidePixel Gradient_Entry(const GradientRamp* ramp, int32_t i)
{
    return WidePixel_Unpack(ramp->entries[i]);
}

void Sample_LinearGradientSpan(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* out)
{
    const GradientRecord* record = (const GradientRecord*)fill->data;
    int32_t n = x1 - x0;
    if (n <= 0 || !record || !record->ramp)
        return;
    const Matrix* m = &record->deviceToGradient;
    const GradientRamp* ramp = record->ramp;
    int64_t gx = Gradient_Mul((int64_t)x0 << 8, m->a) + m->tx;
    // The row's share is the same for the whole span, so it is added once.
    if (m->c)
        gx += Gradient_Mul((int64_t)fill->ctx->rowY << 8, m->c);
    // Moves the gradient's left edge to 0: the centre then gives 0x400000 >> 15 = 128 and the
    // right edge 0x800000 >> 15 = 256. Positions outside are clamped to the end colours.
    int64_t s = gx + 0x400000;
    // One pixel is 256 units in 24.8, so the 16.16 coefficient times 256 is a >> 8.
    int32_t step = m->a >> 8;
    // Coefficients from 0 to 255 move less than one unit per pixel, so one lookup serves the span.
    if (step == 0) {
        WidePixel w = Gradient_Entry(ramp, Gradient_Clamp(s >> 15, 0, 256));
        for (int32_t i = 0; i < n; i++)
            out[i] = w;
        return;
    }
    for (int32_t i = 0; i < n; i++) {
        out[i] = Gradient_Entry(ramp, Gradient_Clamp(s >> 15, 0, 256));
        s += step;
    }
}

// The device position of pixel x of the current row in gradient space.
static void Gradient_Position(const FillInstance* fill, int32_t x, int64_t* gx, int64_t* gy)
{
    const Matrix* m = &((const GradientRecord*)fill->data)->deviceToGradient;
    int64_t px = (int64_t)x << 8, py = (int64_t)fill->ctx->rowY << 8;
    *gx = Gradient_Mul(px, m->a) + Gradient_Mul(py, m->c) + m->tx;
    *gy = Gradient_Mul(px, m->b) + Gradient_Mul(py, m->d) + m->ty;
}

static int32_t Gradient_RadialIndex(int64_t gx, int64_t gy)
{
    // Point takes 32-bit coordinates, so far positions are limited first; they lie well past the
    // last ramp entry anyway.
    Point v = {Gradient_Clamp(gx, -0x7FFFFFFF, 0x7FFFFFFF), Gradient_Clamp(gy, -0x7FFFFFFF, 0x7FFFFFFF)};
    return Gradient_Clamp(Vec_Length(&v) >> 14, 0, 256);
}

static inline uint32_t Gradient_Square(int64_t g)
{
    // Whole ramp steps from the centre, squared and capped to fit 16 bits: 255 gives 65025, while
    // 256 gives 65536 and is held at 65535. Testing v first keeps the 64-bit product from
    // overflowing.
    int64_t v = g >> 14;
    if (v < 0)
        v = -v;
    return v > 0xFFFF ? 0xFFFFu : (uint32_t)(v * v > 0xFFFF ? 0xFFFF : v * v);
}

void Sample_RadialGradientSpan(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* out)
{
    const GradientRecord* record = (const GradientRecord*)fill->data;
    int32_t n = x1 - x0;
    if (n <= 0 || !record || !record->ramp)
        return;
    const GradientRamp* ramp = record->ramp;
    const uint16_t* squares = fill->ctx->squares;
    const Matrix* m = &record->deviceToGradient;
    int64_t gx, gy;
    Gradient_Position(fill, x0, &gx, &gy);
    int32_t stepX = m->a >> 8, stepY = m->b >> 8;
    // Only the first pixel needs a true length; later ones search the squares table from the
    // previous index, avoiding a square root per pixel.
    int32_t index = Gradient_RadialIndex(gx, gy);
    int32_t movement = 0;
    uint32_t sy = Gradient_Square(gy);
    for (int32_t i = 0; i < n; i++) {
        // Without a vertical step gy is constant and the square computed before the loop still
        // holds.
        if (stepY)
            sy = Gradient_Square(gy);
        uint32_t d = Gradient_Square(gx) + sy;
        if (d > 0xFFFF)
            d = 0xFFFF;
        // The guess assumes the index moves as far as it did last time: after going from 10 to 12,
        // the search starts at 14.
        int32_t k = Gradient_Clamp((int64_t)index + movement, 0, 256);
        // The walk goes down or up from the guess and relies on ascending squares. The k < 256
        // bound makes squares[256] the last entry read.
        if (d < squares[k]) {
            while (k > 0 && squares[k] > d)
                k--;
        } else {
            while (k < 256 && d > squares[k + 1])
                k++;
        }
        out[i] = Gradient_Entry(ramp, k);
        movement = k - index;
        index = k;
        gx += stepX;
        gy += stepY;
    }
}

void Sample_GradientPixel(FillInstance* fill, int32_t x, WidePixel* out)
{
    const GradientRecord* record = (const GradientRecord*)fill->data;
    if (!record || !record->ramp) {
        // Painted flat (no ramp could be had): the flat colour.
        *out = fill->colour;
        return;
    }
    int64_t gx, gy;
    Gradient_Position(fill, x, &gx, &gy);
    // Adding 128 after the shift gives the same index as adding 0x400000 before it in the linear
    // span sampler.
    int32_t index = record->type == GRADIENT_TYPE_RADIAL ? Gradient_RadialIndex(gx, gy)
                                                         : Gradient_Clamp((gx >> 15) + 128, 0, 256);
    *out = Gradient_Entry(record->ramp, index);
}

// ---------------------------------------------------------------------------
// Painters

static inline void Gradient_Sample(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* out)
{
    const GradientRecord* record = (const GradientRecord*)fill->data;
    // A null record falls through to the linear sampler, which returns without writing.
    if (record && record->type == GRADIENT_TYPE_RADIAL)
        Sample_RadialGradientSpan(fill, x0, x1, out);
    else
        Sample_LinearGradientSpan(fill, x0, x1, out);
}

void Paint_GradientCopy(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* buffer)
{
    Gradient_Sample(fill, x0, x1, buffer);
}

void Paint_GradientBlend(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* buffer)
{
    Player* player = fill->ctx->player;
    Arena* arena = &player->scratchArena;
    // The arena is used as a stack: putting this mark back at the end releases the chunk.
    int32_t saved = arena->used;
    WidePixel* tmp = (WidePixel*)Arena_AllocOrRaise(arena, player, FILL_WIDE_CHUNK * sizeof(WidePixel));
    if (tmp) {
        for (int32_t x = x0; x < x1; x += FILL_WIDE_CHUNK) {
            int32_t end = x + FILL_WIDE_CHUNK < x1 ? x + FILL_WIDE_CHUNK : x1;
            Gradient_Sample(fill, x, end, tmp);
            // tmp restarts with each chunk, while buffer starts at x0 and needs the offset.
            Raster_BlendSpanOver(tmp, buffer + (x - x0), end - x);
        }
    }
    arena->used = saved;
}

void Paint_GradientDirect(FillInstance* fill, int32_t x0, int32_t x1)
{
    RasterContext* ctx = fill->ctx;
    Arena* arena = &ctx->player->scratchArena;
    int32_t saved = arena->used;
    WidePixel* tmp = (WidePixel*)Arena_AllocOrRaise(arena, ctx->player, FILL_WIDE_CHUNK * sizeof(WidePixel));
    if (tmp) {
        for (int32_t x = x0; x < x1; x += FILL_WIDE_CHUNK) {
            int32_t end = x + FILL_WIDE_CHUNK < x1 ? x + FILL_WIDE_CHUNK : x1;
            Gradient_Sample(fill, x, end, tmp);
            // Pixels go straight to the row by device position, so no offset from x0 is needed
            // here.
            Raster_PackSpan(ctx, x, end, tmp);
        }
    }
    arena->used = saved;
}
