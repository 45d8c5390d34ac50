// The bitmap painters and samplers as they stood before the unscaled-row
// fast path, kept unchanged as the byte-for-byte reference for the
// engine's faster ones (see frozen_bitmap_fill.h).
#include "frozen_bitmap_fill.h"

#include <stddef.h>
#include <string.h>

#include "engine/core/player.h"
#include "engine/render/raster.h"
#include "engine/script/arena.h"

namespace frozen {
namespace {


// Formats without row samplers give transparent black rather than leave
// the caller's buffer as it was.
void Sample_NoneWide(const BitmapSampleParams* p, int32_t* pos, int32_t n, WidePixel* out)
{
    memset(out, 0, (size_t)n * sizeof(WidePixel));
    // The position still moves by n steps, as it does in the real samplers, because Bitmap_Middle
    // carries it into the next chunk. Unsigned arithmetic makes an overflow wrap instead of being
    // undefined.
    pos[0] = (int32_t)((uint32_t)pos[0] + (uint32_t)n * (uint32_t)p->stepX);
    pos[1] = (int32_t)((uint32_t)pos[1] + (uint32_t)n * (uint32_t)p->stepY);
}

inline WidePixel Bitmap_Wide565(uint32_t v)
{
    // Repeating the top bits in the low ones stretches each channel to the full range: 31 becomes
    // 248 | 7 = 255 and 0 stays 0. Red is not masked, so v must fit in 16 bits.
    uint32_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
    return WidePixel_Make(b << 3 | b >> 2, g << 2 | g >> 4, r << 3 | r >> 2, 255);
}

// Must expand channels exactly as Bitmap_Wide565 does, or a fill would change colour with the path
// taken. Pure red 0xF800 becomes 0xFFFF0000.
inline uint32_t Bitmap_Packed565(uint32_t v)
{
    uint32_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
    return 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// The pixel readers, by format: at (column, row pointer).
#define READ_PAL8_WIDE(row, c) WidePixel_Unpack(((const uint32_t*)(const void*)p->palette)[(row)[c]])
// Forces alpha to 255, whereas the wide reader above keeps the palette entry's own alpha. Both
// macros use the p of the sampler they are expanded in.
#define READ_PAL8_PACKED(row, c) (((const uint32_t*)(const void*)p->palette)[(row)[c]] | 0xFF000000u)
// Assembles the word from two bytes, low byte first, so the row needs no alignment and the result
// does not depend on the host's byte order.
#define READ_565_WORD(row, c) ((uint32_t)(row)[2 * (c)] | (uint32_t)(row)[2 * (c) + 1] << 8)
#define READ_565_WIDE(row, c) Bitmap_Wide565(READ_565_WORD(row, c))
#define READ_565_PACKED(row, c) Bitmap_Packed565(READ_565_WORD(row, c))
// Reads whole native words, so rows must be aligned for 32-bit access.
#define READ_ARGB_PACKED(row, c) (((const uint32_t*)(const void*)(row))[c])
#define READ_ARGB_WIDE(row, c) WidePixel_Unpack(READ_ARGB_PACKED(row, c))
// The bytes are stored red, green, blue; the missing alpha is filled in as 255.
#define READ_RGB24_PACKED(row, c) \
    (0xFF000000u | (uint32_t)(row)[3 * (c)] << 16 | (uint32_t)(row)[3 * (c) + 1] << 8 | (row)[3 * (c) + 2])
#define READ_RGB24_WIDE(row, c) WidePixel_Unpack(READ_RGB24_PACKED(row, c))

// One sampler body: with stepY 0 the row is fixed and an unscaled run is
// read consecutively; otherwise both coordinates step.
#define BITMAP_SAMPLER(name, OutType, READ, COPY)                                                   \
    void name(const BitmapSampleParams* p, int32_t* pos, int32_t n, OutType* out)                     \
    {                                                                                               \
        int32_t x = pos[0], y = pos[1];                                                             \
        int32_t sx = p->stepX, sy = p->stepY;                                                       \
        if (sy == 0) {                                                                              \
            const uint8_t* row = p->pixels + (size_t)(y >> 16) * (size_t)p->rowBytes;               \
            int32_t c = x >> 16;                                                                    \
            int64_t endX = (int64_t)x + (int64_t)n * sx;                                            \
            if ((int64_t)n + c == (endX >> 16)) {                                                   \
                COPY;                                                                               \
            } else {                                                                                \
                for (int32_t i = 0; i < n; i++) {                                                   \
                    out[i] = READ(row, (x >> 16));                                                  \
                    x += sx;                                                                        \
                }                                                                                   \
            }                                                                                       \
            pos[0] = (int32_t)endX;                                                                 \
            return;                                                                                 \
        }                                                                                           \
        for (int32_t i = 0; i < n; i++) {                                                           \
            const uint8_t* row = p->pixels + (size_t)(y >> 16) * (size_t)p->rowBytes;               \
            out[i] = READ(row, (x >> 16));                                                          \
            x += sx;                                                                                \
            y += sy;                                                                                \
        }                                                                                           \
        pos[0] = x;                                                                                 \
        pos[1] = y;                                                                                 \
    }

// Relies on row, c, n and out from the sampler body, and leaves off the last semicolon because the
// body supplies it.
#define COPY_LOOP(READ)                 \
    for (int32_t i = 0; i < n; i++)     \
        out[i] = READ(row, c + i)

// The run is copied when n + c equals the end column. From x = 1.5 with step 1 and n = 4, the end
// is 5.5 and 4 + 1 = 5. A step slightly off 1 can pass too, but the fraction then stays within one
// pixel throughout, so the columns are the same as when stepping. The samplers check no bounds: n
// must already be cut to the bitmap by Bitmap_Cut.
BITMAP_SAMPLER(Sample_Pal8Wide, WidePixel, READ_PAL8_WIDE, COPY_LOOP(READ_PAL8_WIDE))
BITMAP_SAMPLER(Sample_Rgb565Wide, WidePixel, READ_565_WIDE, COPY_LOOP(READ_565_WIDE))
BITMAP_SAMPLER(Sample_Argb32Wide, WidePixel, READ_ARGB_WIDE, COPY_LOOP(READ_ARGB_WIDE))
BITMAP_SAMPLER(Sample_Rgb24Wide, WidePixel, READ_RGB24_WIDE, COPY_LOOP(READ_RGB24_WIDE))
BITMAP_SAMPLER(Sample_Pal8Packed, uint32_t, READ_PAL8_PACKED, COPY_LOOP(READ_PAL8_PACKED))
BITMAP_SAMPLER(Sample_Rgb565Packed, uint32_t, READ_565_PACKED, COPY_LOOP(READ_565_PACKED))
BITMAP_SAMPLER(Sample_Argb32Packed, uint32_t, READ_ARGB_PACKED,
               memcpy(out, row + (size_t)c * 4, (size_t)n * 4))
BITMAP_SAMPLER(Sample_Rgb24Packed, uint32_t, READ_RGB24_PACKED, COPY_LOOP(READ_RGB24_PACKED))

const BitmapWideSamplerFn Bitmap_WideSamplers[7] = {
    Sample_NoneWide, Sample_NoneWide, Sample_NoneWide, Sample_Pal8Wide,
    Sample_Rgb565Wide, Sample_Argb32Wide, Sample_Rgb24Wide,
};
// Indexed by format like the wide table. A null entry makes Frozen_Packed return null, which sends
// the painter down the wide path.
const BitmapPackedSamplerFn Bitmap_PackedSamplers[7] = {
    nullptr, nullptr, nullptr, Sample_Pal8Packed, Sample_Rgb565Packed, Sample_Argb32Packed, Sample_Rgb24Packed,
};

// The samplers the fill's setup chose, taken from the tables above.
uint32_t Frozen_Format(const BitmapFill* bf)
{
    // Unknown formats fall back to 0, whose wide sampler writes transparent black. The next line
    // does the same for a palette bitmap without a palette, since its readers would dereference a
    // null pointer.
    uint32_t format = bf->bitmap->format < 7 ? bf->bitmap->format : 0;
    return format == BITMAP_PAL8 && !bf->params.palette ? 0 : format;
}

BitmapWideSamplerFn Frozen_Wide(const BitmapFill* bf) { return Bitmap_WideSamplers[Frozen_Format(bf)]; }

BitmapPackedSamplerFn Frozen_Packed(const BitmapFill* bf)
{
    // The engine's packedSampler only decides whether the packed path is taken; the function
    // itself comes from the table here, so the reference never runs the engine's sampler.
    return bf->packedSampler ? Bitmap_PackedSamplers[Frozen_Format(bf)] : nullptr;
}

void Frozen_TransformPixel(const uint8_t* t, WidePixel* w)
{
    // Each 32-bit word carries two channels, blue and red in the low halves, green and alpha in
    // the high ones.
    uint32_t b = w->gb & 0xFF, g = (w->gb >> 16) & 0xFF, r = w->ar & 0xFF, a = (w->ar >> 16) & 0xFF;
    const uint8_t* red = t + BITMAP_TABLE_RED;
    const uint8_t* green = t + BITMAP_TABLE_GREEN;
    const uint8_t* blue = t + BITMAP_TABLE_BLUE;
    const uint8_t* alpha = t + BITMAP_TABLE_ALPHA;
    switch (t[BITMAP_TABLE_MODE]) {
    case 3: {
        // One factor scales all four channels and no lookup is made: with a factor of 128, 200
        // becomes 100. Even the largest factor, 255, lowers 255 to 254, so a faster version must
        // keep this rounding.
        uint32_t f = alpha[0];
        b = b * f >> 8, g = g * f >> 8, r = r * f >> 8, a = a * f >> 8;
        break;
    }
    case 2: {
        uint32_t f = alpha[0];
        // The colours go through their tables before scaling, but alpha is only scaled, since its
        // table supplies the common factor.
        b = blue[b] * f >> 8, g = green[g] * f >> 8, r = red[r] * f >> 8, a = a * f >> 8;
        break;
    }
    case 1: {
        // A new alpha of 0 clears the colours too, as premultiplied channels must not exceed
        // alpha.
        uint32_t na = alpha[a];
        if (na == 0) {
            b = g = r = a = 0;
            break;
        }
        // Un-premultiply, look up, premultiply; rounding can take the
        // straight value past 255.
        uint32_t k = Fill_Reciprocal[a];
        uint32_t ur = (k * r) >> 8, ug = (k * g) >> 8, ub = (k * b) >> 8;
        // The clamp keeps the value a valid index into the 256-entry channel tables.
        ur = ur > 255 ? 255 : ur;
        ug = ug > 255 ? 255 : ug;
        ub = ub > 255 ? 255 : ub;
        // Multiplying by na + 1 leaves the value unchanged at full alpha (256 * x >> 8 = x) and
        // never yields more than na. With na = 127, 200 becomes 128 * 200 >> 8 = 100.
        r = ((na + 1) * red[ur]) >> 8;
        g = ((na + 1) * green[ug]) >> 8;
        b = ((na + 1) * blue[ub]) >> 8;
        a = na;
        break;
    }
    default:
        b = blue[b], g = green[g], r = red[r], a = alpha[a];
        break;
    }
    *w = WidePixel_Make(b, g, r, a);
}

void Frozen_TransformSpan(const uint8_t* table, WidePixel* w, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        Frozen_TransformPixel(table, &w[i]);
}

// ---------------------------------------------------------------------------
// Painters

inline bool Bitmap_Outside(const BitmapFill* bf, int64_t x, int64_t y)
{
    // Positions are 16.16 fixed point held in 64 bits, so one far off the bitmap is still seen as
    // outside rather than wrapping back in.
    return x < 0 || y < 0 || (x >> 16) >= bf->params.width || (y >> 16) >= bf->params.height;
}

inline int32_t Bitmap_Clamp32(int64_t v)
{
    return v < -0x7FFFFFFF ? -0x7FFFFFFF : (v > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)v);
}

// The clamped pixel at a position, through the colour table.
WidePixel Bitmap_EdgePixel(const BitmapFill* bf, int64_t x, int64_t y)
{
    // Starts as transparent black, so a lane that Bitmap_GetPixel leaves unwritten has a defined
    // value.
    uint16_t lanes[4] = {0, 0, 0, 0};
    Bitmap_GetPixel(bf->bitmap, Bitmap_Clamp32(x >> 16), Bitmap_Clamp32(y >> 16), lanes);
    WidePixel w = WidePixel_Make(lanes[0], lanes[1], lanes[2], lanes[3]);
    if (bf->colourTable)
        Frozen_TransformPixel(bf->colourTable, &w);
    return w;
}

inline int64_t Bitmap_Wrap(int64_t v, int64_t size)
{
    // The remainder takes the sign of v, so a negative one is moved up: -1 with size 10 gives 9.
    // The size must not be 0, which Bitmap_Paintable rules out.
    v %= size;
    return v < 0 ? v + size : v;
}

// How many of n samples from *pos along step stay inside [0, size); a
// repeating fill first brings *pos back inside. Every position that lies
// inside is sampled, the one at exactly 0 of a backward run included.
int32_t Bitmap_Cut(int32_t* pos, int32_t step, int32_t size, int32_t n, bool repeat)
{
    // For a clipped fill, 0 tells Bitmap_Middle to stop. A repeating fill always gets at least 1
    // for a positive n, so its loop keeps advancing.
    if (*pos < 0 || *pos >= size) {
        if (!repeat)
            return 0;
        *pos = (int32_t)Bitmap_Wrap(*pos, size);
    }
    if (step == 0)
        return n;
    // The last sample of the chunk inside: no division needed.
    int64_t last = (int64_t)*pos + (int64_t)(n - 1) * step;
    // Positions move in one direction, so if the first and the last are inside, all between them
    // are.
    if (last >= 0 && last < size)
        return n;
    // Forward this rounds up: size 10, position 7, step 2 gives 2 samples, at 7 and 9. Backward,
    // step -2 gives 7 / 2 + 1 = 4, at 7, 5, 3 and 1. The step is widened before it is negated
    // because the lowest 32-bit value has no positive counterpart.
    int64_t k = step > 0 ? ((int64_t)size - *pos + step - 1) / step : (int64_t)*pos / -(int64_t)step + 1;
    return k < n ? (int32_t)k : n;
}

// The position of a span's first pixel.
struct BitmapSpan {
    int64_t x, y;
};

void Bitmap_StartSpan(const BitmapFill* bf, int32_t rowY, int32_t x0, BitmapSpan* s)
{
    const Matrix* m = &bf->deviceToBitmap;
    // The products are formed in 64 bits so that large matrix terms or coordinates do not overflow
    // before the caller wraps or clips them.
    s->x = (int64_t)m->a * x0 + (int64_t)m->c * rowY + m->tx;
    s->y = (int64_t)m->b * x0 + (int64_t)m->d * rowY + m->ty;
}

// Paints the middle [x0, x1) from position (px, py) in chunks that end at
// the bitmap's edges: packed straight into row when given a packed
// sampler and a row, else wide into out (or scratch, then packed into row).
void Bitmap_Middle(FillInstance* fill, const BitmapFill* bf, int32_t px, int32_t py, int32_t x0,
                          int32_t x1, uint32_t* row, WidePixel* out, WidePixel* scratch)
{
    const BitmapSampleParams* p = &bf->params;
    bool repeat = !(bf->styleType & BITMAP_FILL_CLIPPED);
    int32_t W = (int32_t)p->width << 16, H = (int32_t)p->height << 16;
    int32_t pos[2] = {px, py};
    bool packed = row && Frozen_Packed(bf);
    for (int32_t x = x0; x < x1;) {
        // Only wide samples need a chunk of scratch; packed ones go straight
        // into the row, cut at the bitmap's edges alone.
        int32_t n = packed || x1 - x < FILL_WIDE_CHUNK ? x1 - x : FILL_WIDE_CHUNK;
        // The second cut starts from the already shortened n, so the chunk ends at whichever edge
        // comes first. A repeating bitmap 4 pixels wide, entered at column 3 with step 1, paints
        // 10 pixels in chunks of 1, 4, 4 and 1.
        n = Bitmap_Cut(&pos[0], p->stepX, W, n, repeat);
        n = Bitmap_Cut(&pos[1], p->stepY, H, n, repeat);
        if (n <= 0)
            break;
        if (packed) {
            // This path applies no colour table, so it relies on the engine leaving packedSampler
            // unset in a fill that needs one.
            Frozen_Packed(bf)(p, pos, n, row + x);
        } else {
            // Without an output buffer the scratch is reused from its start for each chunk, so it
            // must be packed into the row before the next one.
            WidePixel* w = out ? out + (x - x0) : scratch;
            Frozen_Wide(bf)(p, pos, n, w);
            if (bf->colourTable)
                Frozen_TransformSpan(bf->colourTable, w, n);
            if (!out)
                Raster_PackSpan(fill->ctx, x, x + n, w);
        }
        x += n;
    }
}

// Splits [x0, x1) into the clipped ends, painted by edge(x, pixel), and the
// middle; returns false when nothing is left for the middle.
struct BitmapMiddle {
    int32_t x0, x1, px, py;
};

bool Bitmap_Split(FillInstance* fill, const BitmapFill* bf, int32_t x0, int32_t x1, uint32_t* row,
                         WidePixel* out, int32_t outBase, BitmapMiddle* mid)
{
    BitmapSpan s;
    // The start is computed once for x0; further positions are reached by adding steps, so
    // rounding in the steps builds up along the span. The comparison with the engine depends on
    // this.
    Bitmap_StartSpan(bf, fill->ctx->rowY, x0, &s);
    int32_t sx = bf->params.stepX, sy = bf->params.stepY;
    int64_t x = s.x, y = s.y;
    if (bf->styleType & BITMAP_FILL_CLIPPED) {
        // A straight run crosses the rectangular bitmap in one unbroken stretch. Trimming the
        // outside pixels from both ends therefore leaves a middle that is wholly inside and can be
        // sampled without bounds checks.
        while (x0 < x1 && Bitmap_Outside(bf, x, y)) {
            WidePixel w = Bitmap_EdgePixel(bf, x, y);
            if (out)
                out[x0 - outBase] = w;
            else
                row[x0] = WidePixel_Pack(&w);
            x0++;
            x += sx;
            y += sy;
        }
        while (x1 > x0) {
            // The last pixel's position is measured from the already advanced x: with x0 = 3 and
            // x1 = 10 it lies k = 6 steps on.
            int64_t k = x1 - 1 - x0;
            int64_t ex = x + k * sx, ey = y + k * sy;
            if (!Bitmap_Outside(bf, ex, ey))
                break;
            WidePixel w = Bitmap_EdgePixel(bf, ex, ey);
            if (out)
                out[x1 - 1 - outBase] = w;
            else
                row[x1 - 1] = WidePixel_Pack(&w);
            x1--;
        }
    } else {
        x = Bitmap_Wrap(x, (int64_t)bf->params.width << 16);
        y = Bitmap_Wrap(y, (int64_t)bf->params.height << 16);
    }
    mid->x0 = x0;
    mid->x1 = x1;
    // The narrowing holds for a middle that is not empty: its start is inside the bitmap, either
    // because the loop above stopped there or because it was wrapped.
    mid->px = (int32_t)x;
    mid->py = (int32_t)y;
    return x0 < x1;
}

inline const BitmapFill* Bitmap_Paintable(const FillInstance* fill)
{
    const BitmapFill* bf = (const BitmapFill*)fill->data;
    // A null result makes the painters return without touching their output. The size check also
    // keeps zero from reaching the division in Bitmap_Wrap.
    if (!bf || !bf->params.fill || bf->params.width <= 0 || bf->params.height <= 0)
        return nullptr;
    return bf;
}

}  // namespace

void Paint_BitmapDirect(FillInstance* fill, int32_t x0, int32_t x1)
{
    const BitmapFill* bf = Bitmap_Paintable(fill);
    if (!bf || x0 >= x1)
        return;
    RasterContext* ctx = fill->ctx;
    BitmapMiddle mid;
    // The clipped ends are already in the row when this returns, so stopping here is right for a
    // span that misses the bitmap altogether.
    if (!Bitmap_Split(fill, bf, x0, x1, ctx->rowPixels, nullptr, 0, &mid))
        return;
    if (Frozen_Packed(bf)) {
        Bitmap_Middle(fill, bf, mid.px, mid.py, mid.x0, mid.x1, ctx->rowPixels, nullptr, nullptr);
        return;
    }
    Arena* arena = &ctx->player->scratchArena;
    // Putting the arena's mark back at the end frees the scratch, whether or not the allocation
    // worked. If it failed, the middle stays unpainted.
    int32_t saved = arena->used;
    WidePixel* scratch = (WidePixel*)Arena_AllocOrRaise(arena, ctx->player, FILL_WIDE_CHUNK * sizeof(WidePixel));
    if (scratch)
        Bitmap_Middle(fill, bf, mid.px, mid.py, mid.x0, mid.x1, ctx->rowPixels, nullptr, scratch);
    arena->used = saved;
}

void Paint_BitmapCopy(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* buffer)
{
    const BitmapFill* bf = Bitmap_Paintable(fill);
    if (!bf || x0 >= x1)
        return;
    BitmapMiddle mid;
    if (!Bitmap_Split(fill, bf, x0, x1, nullptr, buffer, x0, &mid))
        return;
    // buffer[0] belongs to x0, so the middle starts further in by the number of pixels trimmed on
    // the left. The null row forces wide output, and with a buffer given no scratch is needed.
    Bitmap_Middle(fill, bf, mid.px, mid.py, mid.x0, mid.x1, nullptr, buffer + (mid.x0 - x0), nullptr);
}

void Paint_BitmapBlend(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* buffer)
{
    if (!Bitmap_Paintable(fill))
        return;
    Player* player = fill->ctx->player;
    Arena* arena = &player->scratchArena;
    int32_t saved = arena->used;
    WidePixel* scratch = (WidePixel*)Arena_AllocOrRaise(arena, player, FILL_WIDE_CHUNK * sizeof(WidePixel));
    if (scratch) {
        // Each chunk is a separate copy that works out its start from the matrix again, so no
        // position is carried across and the scratch never needs more than one chunk.
        for (int32_t x = x0; x < x1; x += FILL_WIDE_CHUNK) {
            int32_t end = x + FILL_WIDE_CHUNK < x1 ? x + FILL_WIDE_CHUNK : x1;
            // The qualified name ensures that this namespace's painter is called, whatever the
            // engine's headers declare globally.
            frozen::Paint_BitmapCopy(fill, x, end, scratch);
            Raster_BlendSpanOver(scratch, buffer + (x - x0), end - x);
        }
    }
    arena->used = saved;
}

void Sample_BitmapPixel(FillInstance* fill, int32_t x, WidePixel* out)
{
    const BitmapFill* bf = Bitmap_Paintable(fill);
    if (!bf)
        return;
    BitmapSpan s;
    Bitmap_StartSpan(bf, fill->ctx->rowY, x, &s);
    // A clipped fill takes this way for inside positions too; Bitmap_EdgePixel has then already
    // applied the colour table, so it must not be applied again.
    if (bf->styleType & BITMAP_FILL_CLIPPED) {
        *out = Bitmap_EdgePixel(bf, s.x, s.y);
        return;
    }
    // Wrapping comes before the narrowing to 32 bits and also meets the sampler's need for a
    // position inside the bitmap.
    int32_t pos[2] = {(int32_t)Bitmap_Wrap(s.x, (int64_t)bf->params.width << 16),
                      (int32_t)Bitmap_Wrap(s.y, (int64_t)bf->params.height << 16)};
    Frozen_Wide(bf)(&bf->params, pos, 1, out);
    if (bf->colourTable)
        Frozen_TransformPixel(bf->colourTable, out);
}

}  // namespace frozen
