// Bitmap fill sampling (see bitmap_fill.h).
//
// Positions are 16.16 bitmap coordinates. The painters compute a span's
// first position in 64 bits, paint the pixels of a clipped fill that fall
// outside the bitmap one by one from either end, and cut the rest into
// chunks that end at the bitmap's edges, so that the row samplers never
// test a coordinate.
#include "render/bitmap_fill.h"

#include <stddef.h>
#include <string.h>

#include "core/heap.h"
#include "core/player.h"
#include "core/pool.h"
#include "render/bitmap_tag.h"
#include "render/raster.h"
#include "script/arena.h"
#include "swf/character.h"

CharacterRecord* BitmapFill_Character(BitmapRecord* bitmap)
{
    return (CharacterRecord*)(void*)((uint8_t*)bitmap - offsetof(CharacterRecord, typeData));
}

// ---------------------------------------------------------------------------
// Row samplers

// Formats without row samplers give transparent black rather than leave
// the caller's buffer as it was.
static void Sample_NoneWide(const BitmapSampleParams* p, int32_t* pos, int32_t n, WidePixel* out)
{
    memset(out, 0, (size_t)n * sizeof(WidePixel));
    pos[0] = (int32_t)((uint32_t)pos[0] + (uint32_t)n * (uint32_t)p->stepX);
    pos[1] = (int32_t)((uint32_t)pos[1] + (uint32_t)n * (uint32_t)p->stepY);
}

static inline WidePixel Bitmap_Wide565(uint32_t v)
{
    uint32_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
    return WidePixel_Make(b << 3 | b >> 2, g << 2 | g >> 4, r << 3 | r >> 2, 255);
}

static inline uint32_t Bitmap_Packed565(uint32_t v)
{
    uint32_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
    return 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// The pixel readers, by format: at (column, row pointer).
#define READ_PAL8_WIDE(row, c) WidePixel_Unpack(((const uint32_t*)(const void*)p->palette)[(row)[c]])
#define READ_PAL8_PACKED(row, c) (((const uint32_t*)(const void*)p->palette)[(row)[c]] | 0xFF000000u)
#define READ_565_WORD(row, c) ((uint32_t)(row)[2 * (c)] | (uint32_t)(row)[2 * (c) + 1] << 8)
#define READ_565_WIDE(row, c) Bitmap_Wide565(READ_565_WORD(row, c))
#define READ_565_PACKED(row, c) Bitmap_Packed565(READ_565_WORD(row, c))
#define READ_ARGB_PACKED(row, c) (((const uint32_t*)(const void*)(row))[c])
#define READ_ARGB_WIDE(row, c) WidePixel_Unpack(READ_ARGB_PACKED(row, c))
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

// Unscaled 32-bit rows are copied. Spans are short, so the library copy
// spends much of one choosing its path; the string-move instruction copies
// such rows fastest, and GCC emits it inline when asked.
#if defined(__GNUC__) && !defined(__clang__) && (defined(__i386__) || defined(__x86_64__))
__attribute__((target("inline-all-stringops")))
#endif
static void Bitmap_CopyPixels32(uint32_t* out, const uint8_t* in, int32_t n)
{
    memcpy(out, in, (size_t)n * 4);
}

#define COPY_LOOP(READ)                 \
    for (int32_t i = 0; i < n; i++)     \
        out[i] = READ(row, c + i)

BITMAP_SAMPLER(Sample_Pal8Wide, WidePixel, READ_PAL8_WIDE, COPY_LOOP(READ_PAL8_WIDE))
BITMAP_SAMPLER(Sample_Rgb565Wide, WidePixel, READ_565_WIDE, COPY_LOOP(READ_565_WIDE))
BITMAP_SAMPLER(Sample_Argb32Wide, WidePixel, READ_ARGB_WIDE, COPY_LOOP(READ_ARGB_WIDE))
BITMAP_SAMPLER(Sample_Rgb24Wide, WidePixel, READ_RGB24_WIDE, COPY_LOOP(READ_RGB24_WIDE))
BITMAP_SAMPLER(Sample_Pal8Packed, uint32_t, READ_PAL8_PACKED, COPY_LOOP(READ_PAL8_PACKED))
BITMAP_SAMPLER(Sample_Rgb565Packed, uint32_t, READ_565_PACKED, COPY_LOOP(READ_565_PACKED))
BITMAP_SAMPLER(Sample_Argb32Packed, uint32_t, READ_ARGB_PACKED, Bitmap_CopyPixels32(out, row + (size_t)c * 4, n))
BITMAP_SAMPLER(Sample_Rgb24Packed, uint32_t, READ_RGB24_PACKED, COPY_LOOP(READ_RGB24_PACKED))

const BitmapWideSamplerFn Bitmap_WideSamplers[7] = {
    Sample_NoneWide, Sample_NoneWide, Sample_NoneWide, Sample_Pal8Wide,
    Sample_Rgb565Wide, Sample_Argb32Wide, Sample_Rgb24Wide,
};
const BitmapPackedSamplerFn Bitmap_PackedSamplers[7] = {
    nullptr, nullptr, nullptr, Sample_Pal8Packed, Sample_Rgb565Packed, Sample_Argb32Packed, Sample_Rgb24Packed,
};

// ---------------------------------------------------------------------------
// Colour table

void Fill_BuildChannelLut(int32_t mul, int32_t add, uint8_t* table)
{
    for (int32_t i = 0; i < 256; i++) {
        int32_t v = (add * 256 + i * mul) >> 8;
        table[i] = (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

static inline uint8_t Bitmap_AlphaFactor(int32_t mul)
{
    // A negative multiplier would wrap in the byte: it takes everything away.
    return (uint8_t)(mul < 0 ? 0 : (mul > 255 ? 255 : mul));
}

void Fill_BuildColourTable(const Cxform* cx, bool transparent, uint8_t* t)
{
    const CxformPair* pa = &cx->pairs[CXFORM_ALPHA];
    int32_t mulA = pa->mul, addA = pa->add;
    bool identity = true;
    for (int i = 1; i < 4; i++)
        if (cx->pairs[i].mul != 256 || cx->pairs[i].add != 0)
            identity = false;
    int mode;
    if (mulA < 256)
        mode = addA != 0 ? 1 : (identity ? 3 : (transparent ? 1 : 2));
    else
        mode = (addA < 0 || transparent) ? 1 : 0;
    memset(t, 0, BITMAP_TABLE_MODE);
    if (mode != 3) {
        Fill_BuildChannelLut(cx->pairs[CXFORM_RED].mul, cx->pairs[CXFORM_RED].add, t + BITMAP_TABLE_RED);
        Fill_BuildChannelLut(cx->pairs[CXFORM_GREEN].mul, cx->pairs[CXFORM_GREEN].add, t + BITMAP_TABLE_GREEN);
        Fill_BuildChannelLut(cx->pairs[CXFORM_BLUE].mul, cx->pairs[CXFORM_BLUE].add, t + BITMAP_TABLE_BLUE);
    }
    if (mode <= 1) {
        Fill_BuildChannelLut(mulA, addA, t + BITMAP_TABLE_ALPHA);
        t[BITMAP_TABLE_ALPHA] = 0;
    } else {
        t[BITMAP_TABLE_ALPHA] = Bitmap_AlphaFactor(mulA);
    }
    t[BITMAP_TABLE_MODE] = (uint8_t)mode;
}

// One wide pixel (B, G, R, A lanes) through the table, by mode.
static inline void Bitmap_Mode3(const uint8_t* t, WidePixel* w)
{
    uint32_t f = t[BITMAP_TABLE_ALPHA];
    uint32_t b = w->gb & 0xFF, g = (w->gb >> 16) & 0xFF, r = w->ar & 0xFF, a = (w->ar >> 16) & 0xFF;
    *w = WidePixel_Make(b * f >> 8, g * f >> 8, r * f >> 8, a * f >> 8);
}

static inline void Bitmap_Mode2(const uint8_t* t, WidePixel* w)
{
    uint32_t f = t[BITMAP_TABLE_ALPHA];
    uint32_t b = w->gb & 0xFF, g = (w->gb >> 16) & 0xFF, r = w->ar & 0xFF, a = (w->ar >> 16) & 0xFF;
    *w = WidePixel_Make(t[BITMAP_TABLE_BLUE + b] * f >> 8, t[BITMAP_TABLE_GREEN + g] * f >> 8,
                        t[BITMAP_TABLE_RED + r] * f >> 8, a * f >> 8);
}

static inline void Bitmap_Mode1(const uint8_t* t, WidePixel* w)
{
    uint32_t b = w->gb & 0xFF, g = (w->gb >> 16) & 0xFF, r = w->ar & 0xFF, a = (w->ar >> 16) & 0xFF;
    uint32_t na = t[BITMAP_TABLE_ALPHA + a];
    if (na == 0) {
        *w = WidePixel_Make(0, 0, 0, 0);
        return;
    }
    // Un-premultiply, look up, premultiply; rounding can take the straight
    // value past 255.
    uint32_t k = Fill_Reciprocal[a];
    uint32_t ur = (k * r) >> 8, ug = (k * g) >> 8, ub = (k * b) >> 8;
    ur = ur > 255 ? 255 : ur;
    ug = ug > 255 ? 255 : ug;
    ub = ub > 255 ? 255 : ub;
    *w = WidePixel_Make(((na + 1) * t[BITMAP_TABLE_BLUE + ub]) >> 8, ((na + 1) * t[BITMAP_TABLE_GREEN + ug]) >> 8,
                        ((na + 1) * t[BITMAP_TABLE_RED + ur]) >> 8, na);
}

static inline void Bitmap_Mode0(const uint8_t* t, WidePixel* w)
{
    uint32_t b = w->gb & 0xFF, g = (w->gb >> 16) & 0xFF, r = w->ar & 0xFF, a = (w->ar >> 16) & 0xFF;
    *w = WidePixel_Make(t[BITMAP_TABLE_BLUE + b], t[BITMAP_TABLE_GREEN + g], t[BITMAP_TABLE_RED + r],
                        t[BITMAP_TABLE_ALPHA + a]);
}

void Fill_TransformPixel(const uint8_t* t, WidePixel* w)
{
    switch (t[BITMAP_TABLE_MODE]) {
    case 3: Bitmap_Mode3(t, w); break;
    case 2: Bitmap_Mode2(t, w); break;
    case 1: Bitmap_Mode1(t, w); break;
    default: Bitmap_Mode0(t, w); break;
    }
}

// The mode is chosen once a span rather than once a pixel.
void Fill_TransformSpan(const uint8_t* t, WidePixel* w, int32_t n)
{
    switch (t[BITMAP_TABLE_MODE]) {
    case 3:
        for (int32_t i = 0; i < n; i++)
            Bitmap_Mode3(t, &w[i]);
        break;
    case 2:
        for (int32_t i = 0; i < n; i++)
            Bitmap_Mode2(t, &w[i]);
        break;
    case 1:
        for (int32_t i = 0; i < n; i++)
            Bitmap_Mode1(t, &w[i]);
        break;
    default:
        for (int32_t i = 0; i < n; i++)
            Bitmap_Mode0(t, &w[i]);
        break;
    }
}

// Transforms n wide pixels and packs them into row: one pass rather than
// a transform and then a pack.
static void Bitmap_TransformPackSpan(const uint8_t* t, const WidePixel* w, int32_t n, uint32_t* row)
{
#define BITMAP_TRANSFORM_PACK(MODE)               \
    for (int32_t i = 0; i < n; i++) {             \
        WidePixel v = w[i];                       \
        MODE(t, &v);                              \
        row[i] = WidePixel_Pack(&v);              \
    }
    switch (t[BITMAP_TABLE_MODE]) {
    case 3: BITMAP_TRANSFORM_PACK(Bitmap_Mode3) break;
    case 2: BITMAP_TRANSFORM_PACK(Bitmap_Mode2) break;
    case 1: BITMAP_TRANSFORM_PACK(Bitmap_Mode1) break;
    default: BITMAP_TRANSFORM_PACK(Bitmap_Mode0) break;
    }
#undef BITMAP_TRANSFORM_PACK
}

// ---------------------------------------------------------------------------
// Setup and release

static void Bitmap_FreeRecord(FillInstance* fill)
{
    if ((fill->flags & FILL_FLAG_OWNS_DATA) && fill->data && fill->ctx && fill->ctx->heap)
        Heap_Free(fill->ctx->heap, fill->data);
    fill->data = nullptr;
    fill->flags &= ~FILL_FLAG_OWNS_DATA;
}

void Fill_SetupBitmap(FillInstance* fill)
{
    BitmapFill* bf = (BitmapFill*)fill->data;
    BitmapRecord* bmp = bf ? bf->bitmap : nullptr;
    if (!bmp || !Bitmap_HasData(bmp)) {
        Bitmap_FreeRecord(fill);
        fill->kind = FILL_KIND_SOLID;
        fill->painterIndex = 1;
        fill->compositeIndex = 0;
        return;
    }
    fill->painterIndex = 2;
    fill->compositeIndex = fill->transparent ? 1 : 2;
    if (bf->styleType & BITMAP_FILL_OF_CHARACTER)
        BitmapTag_HoldForFill(BitmapFill_Character(bmp));
    else
        Bitmap_Lock(bmp);
    BitmapSampleParams* p = &bf->params;
    p->fill = fill;
    p->stepX = bf->deviceToBitmap.a;
    p->stepY = bf->deviceToBitmap.b;
    p->pixels = bmp->pixels ? bmp->pixels : bmp->block + BITMAP_BLOCK_HEADER;
    p->rowBytes = bmp->rowBytes;
    p->palette = bmp->palette ? bmp->palette + 4 : nullptr;
    p->width = bmp->width;
    p->height = bmp->height;
    p->reserved = 0;
    bf->colourTable = nullptr;
    if (bf->cxform.flags && fill->ctx) {
        bf->colourTable = (uint8_t*)Pool_Alloc(&fill->ctx->pools[RASTER_POOL_COLOUR_TABLES]);
        if (bf->colourTable)
            Fill_BuildColourTable(&bf->cxform, fill->transparent != 0, bf->colourTable);
    }
    uint32_t format = bmp->format < 7 ? bmp->format : 0;
    // A palette format without its palette has nothing to read.
    if (format == BITMAP_PAL8 && !p->palette)
        format = 0;
    bf->wideSampler = Bitmap_WideSamplers[format];
    bf->packedSampler = bf->colourTable ? nullptr : Bitmap_PackedSamplers[format];
}

void Fill_ReleaseBitmap(FillInstance* fill)
{
    BitmapFill* bf = (BitmapFill*)fill->data;
    if (bf) {
        // params.fill is set exactly while the setup's hold lasts.
        if (bf->params.fill && bf->bitmap) {
            if (bf->styleType & BITMAP_FILL_OF_CHARACTER)
                BitmapTag_ReleaseFill(BitmapFill_Character(bf->bitmap));
            else
                Bitmap_Unlock(bf->bitmap);
            bf->params.fill = nullptr;
        }
        if (bf->colourTable && fill->ctx)
            Pool_Free(&fill->ctx->pools[RASTER_POOL_COLOUR_TABLES], bf->colourTable);
        bf->colourTable = nullptr;
    }
    Bitmap_FreeRecord(fill);
}

// ---------------------------------------------------------------------------
// Painters

static inline bool Bitmap_Outside(const BitmapFill* bf, int64_t x, int64_t y)
{
    return x < 0 || y < 0 || (x >> 16) >= bf->params.width || (y >> 16) >= bf->params.height;
}

static inline int32_t Bitmap_Clamp32(int64_t v)
{
    return v < -0x7FFFFFFF ? -0x7FFFFFFF : (v > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)v);
}

// The clamped pixel at a position, through the colour table.
static WidePixel Bitmap_EdgePixel(const BitmapFill* bf, int64_t x, int64_t y)
{
    uint16_t lanes[4] = {0, 0, 0, 0};
    Bitmap_GetPixel(bf->bitmap, Bitmap_Clamp32(x >> 16), Bitmap_Clamp32(y >> 16), lanes);
    WidePixel w = WidePixel_Make(lanes[0], lanes[1], lanes[2], lanes[3]);
    if (bf->colourTable)
        Fill_TransformPixel(bf->colourTable, &w);
    return w;
}

static inline int32_t Bitmap_Wrap32(int32_t v, int32_t size)
{
    if ((uint32_t)v < (uint32_t)size)
        return v;
    v %= size;
    return v < 0 ? v + size : v;
}

static inline int64_t Bitmap_Wrap(int64_t v, int64_t size)
{
    // Most positions fit 32 bits, whose remainder is one instruction where
    // 64 bits take a library call. Sizes always fit.
    if (v == (int32_t)v)
        return Bitmap_Wrap32((int32_t)v, (int32_t)size);
    v %= size;
    return v < 0 ? v + size : v;
}

// How many of n samples from *pos along step stay inside [0, size); a
// repeating fill first brings *pos back inside. Every position that lies
// inside is sampled, the one at exactly 0 of a backward run included.
static int32_t Bitmap_Cut(int32_t* pos, int32_t step, int32_t size, int32_t n, bool repeat)
{
    if (*pos < 0 || *pos >= size) {
        if (!repeat)
            return 0;
        *pos = (int32_t)Bitmap_Wrap(*pos, size);
    }
    if (step == 0)
        return n;
    // The last sample of the chunk inside: no division needed.
    int64_t last = (int64_t)*pos + (int64_t)(n - 1) * step;
    if (last >= 0 && last < size)
        return n;
    // *pos lies in [0, size), so both quotients fit unsigned 32 bits.
    uint32_t k = step > 0 ? ((uint32_t)(size - *pos) + (uint32_t)step - 1) / (uint32_t)step
                          : (uint32_t)*pos / (uint32_t)-(int64_t)step + 1;
    return k < (uint32_t)n ? (int32_t)k : n;
}

// The position of a span's first pixel.
struct BitmapSpan {
    int64_t x, y;
};

static void Bitmap_StartSpan(const BitmapFill* bf, int32_t rowY, int32_t x0, BitmapSpan* s)
{
    const Matrix* m = &bf->deviceToBitmap;
    s->x = (int64_t)m->a * x0 + (int64_t)m->c * rowY + m->tx;
    s->y = (int64_t)m->b * x0 + (int64_t)m->d * rowY + m->ty;
}

// One bitmap pixel per device pixel along a fixed bitmap row: the columns
// advance one at a time, so a run's end is counted rather than stepped.
static inline bool Bitmap_Unscaled(const BitmapSampleParams* p)
{
    return p->stepX == 0x10000 && p->stepY == 0;
}

// Samples n pixels of the middle from pos, which the run keeps inside the
// bitmap: packed into row when there is a packed sampler and no wide
// buffer, else wide into out (or through scratch, packed into row).
static inline void Bitmap_Run(FillInstance* fill, const BitmapFill* bf, int32_t* pos, int32_t x, int32_t n,
                              uint32_t* row, WidePixel* out, WidePixel* scratch)
{
    const BitmapSampleParams* p = &bf->params;
    if (!out && bf->packedSampler) {
        bf->packedSampler(p, pos, n, row + x);
        return;
    }
    while (n > 0) {
        // Only scratch limits a run to a wide chunk.
        int32_t k = out || n < FILL_WIDE_CHUNK ? n : FILL_WIDE_CHUNK;
        WidePixel* w = out ? out : scratch;
        bf->wideSampler(p, pos, k, w);
        if (out) {
            if (bf->colourTable)
                Fill_TransformSpan(bf->colourTable, w, k);
            out += k;
        } else if (bf->colourTable) {
            Bitmap_TransformPackSpan(bf->colourTable, w, k, row + x);
        } else {
            Raster_PackSpan(fill->ctx, x, x + k, w);
        }
        x += k;
        n -= k;
    }
}

// Paints the middle [x0, x1) from position (px, py) in runs that end at the
// bitmap's edges (see Bitmap_Run for where they go); out holds pixel x0.
static void Bitmap_Middle(FillInstance* fill, const BitmapFill* bf, int32_t px, int32_t py, int32_t x0,
                          int32_t x1, uint32_t* row, WidePixel* out, WidePixel* scratch)
{
    const BitmapSampleParams* p = &bf->params;
    bool repeat = !(bf->styleType & BITMAP_FILL_CLIPPED);
    int32_t W = (int32_t)p->width << 16, H = (int32_t)p->height << 16;
    int32_t pos[2] = {px, py};
    if (Bitmap_Unscaled(p)) {
        // pos starts inside; a run takes the columns left in the tile and
        // leaves pos within one pixel past its end.
        for (int32_t x = x0; x < x1;) {
            if (pos[0] >= W) {
                if (!repeat)
                    break;
                pos[0] -= W;
            }
            int32_t n = (int32_t)(((uint32_t)(W - pos[0]) + 0xFFFFu) >> 16);
            if (n > x1 - x)
                n = x1 - x;
            Bitmap_Run(fill, bf, pos, x, n, row, out ? out + (x - x0) : nullptr, scratch);
            x += n;
        }
        return;
    }
    for (int32_t x = x0; x < x1;) {
        int32_t n = Bitmap_Cut(&pos[0], p->stepX, W, x1 - x, repeat);
        n = Bitmap_Cut(&pos[1], p->stepY, H, n, repeat);
        if (n <= 0)
            break;
        Bitmap_Run(fill, bf, pos, x, n, row, out ? out + (x - x0) : nullptr, scratch);
        x += n;
    }
}

// Paints pixels [from, to) of a clipped end that all show one clamped pixel,
// the one at position (x, y).
static void Bitmap_EdgeRun(const BitmapFill* bf, int64_t x, int64_t y, int32_t from, int32_t to, uint32_t* row,
                           WidePixel* out, int32_t outBase)
{
    if (from >= to)
        return;
    WidePixel w = Bitmap_EdgePixel(bf, x, y);
    if (out) {
        for (int32_t i = from; i < to; i++)
            out[i - outBase] = w;
    } else {
        uint32_t v = WidePixel_Pack(&w);
        for (int32_t i = from; i < to; i++)
            row[i] = v;
    }
}

// Splits [x0, x1) into the clipped ends, painted into row or out (which
// holds pixel outBase), and the middle; returns false when nothing is left
// for the middle.
struct BitmapMiddle {
    int32_t x0, x1, px, py;
};

static bool Bitmap_Split(FillInstance* fill, const BitmapFill* bf, int32_t x0, int32_t x1, uint32_t* row,
                         WidePixel* out, int32_t outBase, BitmapMiddle* mid)
{
    BitmapSpan s;
    Bitmap_StartSpan(bf, fill->ctx->rowY, x0, &s);
    int32_t sx = bf->params.stepX, sy = bf->params.stepY;
    int64_t x = s.x, y = s.y;
    int64_t W = (int64_t)bf->params.width << 16;
    if (!(bf->styleType & BITMAP_FILL_CLIPPED)) {
        x = Bitmap_Wrap(x, W);
        y = Bitmap_Wrap(y, (int64_t)bf->params.height << 16);
    } else if (Bitmap_Unscaled(&bf->params) && y >= 0 && (y >> 16) < bf->params.height) {
        // Pixels left of the bitmap all show its first column, those right
        // of it its last: [0, left) and [inside, n) counted from x0.
        int64_t n = x1 - x0;
        int64_t left = x < 0 ? (0xFFFF - x) >> 16 : (x >= W ? n : 0);
        int64_t inside = x < W ? (W - x + 0xFFFF) >> 16 : 0;
        left = left < n ? left : n;
        inside = inside < left ? left : (inside < n ? inside : n);
        Bitmap_EdgeRun(bf, x, y, x0, x0 + (int32_t)left, row, out, outBase);
        Bitmap_EdgeRun(bf, x + inside * 0x10000, y, x0 + (int32_t)inside, x1, row, out, outBase);
        x += left * 0x10000;
        x1 = x0 + (int32_t)inside;
        x0 += (int32_t)left;
    } else {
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
    }
    mid->x0 = x0;
    mid->x1 = x1;
    mid->px = (int32_t)x;
    mid->py = (int32_t)y;
    return x0 < x1;
}

static inline const BitmapFill* Bitmap_Paintable(const FillInstance* fill)
{
    const BitmapFill* bf = (const BitmapFill*)fill->data;
    if (!bf || !bf->params.fill || bf->params.width <= 0 || bf->params.height <= 0)
        return nullptr;
    return bf;
}

// n pixels of an unscaled row from column c (position fraction f) of the
// bitmap row at y into out, through the packed sampler; 32-bit rows are
// copied straight.
static inline void Bitmap_UnscaledPacked(const BitmapFill* bf, int32_t c, int32_t f, int32_t y, int32_t n,
                                         uint32_t* out)
{
    const BitmapSampleParams* p = &bf->params;
    if (bf->packedSampler == Sample_Argb32Packed) {
        Bitmap_CopyPixels32(out, p->pixels + (size_t)(y >> 16) * (size_t)p->rowBytes + (size_t)c * 4, n);
        return;
    }
    int32_t pos[2] = {c << 16 | f, y};
    bf->packedSampler(p, pos, n, out);
}

// a * b + c when it fits 32 bits. On 32-bit x86 a 64-bit position costs
// two registers each and spills; in 32 bits it is one multiply.
static inline bool Bitmap_MulAdd32(int32_t a, int32_t b, int32_t c, int32_t* out)
{
#if defined(__GNUC__)
    int32_t t;
    return !__builtin_mul_overflow(a, b, &t) && !__builtin_add_overflow(t, c, out);
#else
    int64_t v = (int64_t)a * b + c;
    *out = (int32_t)v;
    return v == *out;
#endif
}

// A direct span of an unscaled row with a packed sampler, the bitmap shown
// pixel for pixel: wholly inside a clipped bitmap, or across the tiles of a
// repeating one, after the first of which every tile starts at column 0.
// False for any other span, or one whose position needs more than 32 bits
// on the way, which the general split paints.
static bool Bitmap_DirectUnscaled(FillInstance* fill, const BitmapFill* bf, int32_t x0, int32_t x1)
{
    const BitmapSampleParams* p = &bf->params;
    if (!Bitmap_Unscaled(p) || !bf->packedSampler)
        return false;
    const Matrix* m = &bf->deviceToBitmap;
    RasterContext* ctx = fill->ctx;
    int32_t rowY = ctx->rowY, x, y;
    if (!Bitmap_MulAdd32(m->d, rowY, m->ty, &y) || !Bitmap_MulAdd32(m->c, rowY, m->tx, &x) ||
        !Bitmap_MulAdd32(x0, 0x10000, x, &x))
        return false;
    int32_t n = x1 - x0;
    uint32_t W = (uint32_t)p->width << 16, H = (uint32_t)p->height << 16;
    uint32_t* out = ctx->rowPixels + x0;
    if (bf->styleType & BITMAP_FILL_CLIPPED) {
        // Wholly inside: y in [0, H), x in [0, W - (n - 1) pixels).
        if (n > p->width || (uint32_t)y >= H || (uint32_t)x >= W - ((uint32_t)n - 1) * 0x10000)
            return false;
        Bitmap_UnscaledPacked(bf, x >> 16, x & 0xFFFF, y, n, out);
        return true;
    }
    x = Bitmap_Wrap32(x, (int32_t)W);
    y = Bitmap_Wrap32(y, (int32_t)H);
    int32_t c = x >> 16, f = x & 0xFFFF;
    for (int32_t k = p->width - c; n > 0; k = p->width, c = 0) {
        k = k < n ? k : n;
        Bitmap_UnscaledPacked(bf, c, f, y, k, out);
        out += k;
        n -= k;
    }
    return true;
}

void Paint_BitmapDirect(FillInstance* fill, int32_t x0, int32_t x1)
{
    const BitmapFill* bf = Bitmap_Paintable(fill);
    if (!bf || x0 >= x1 || Bitmap_DirectUnscaled(fill, bf, x0, x1))
        return;
    RasterContext* ctx = fill->ctx;
    BitmapMiddle mid;
    if (!Bitmap_Split(fill, bf, x0, x1, ctx->rowPixels, nullptr, 0, &mid))
        return;
    if (bf->packedSampler) {
        Bitmap_Middle(fill, bf, mid.px, mid.py, mid.x0, mid.x1, ctx->rowPixels, nullptr, nullptr);
        return;
    }
    Arena* arena = &ctx->player->scratchArena;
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
        for (int32_t x = x0; x < x1; x += FILL_WIDE_CHUNK) {
            int32_t end = x + FILL_WIDE_CHUNK < x1 ? x + FILL_WIDE_CHUNK : x1;
            Paint_BitmapCopy(fill, x, end, scratch);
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
    if (bf->styleType & BITMAP_FILL_CLIPPED) {
        *out = Bitmap_EdgePixel(bf, s.x, s.y);
        return;
    }
    int32_t pos[2] = {(int32_t)Bitmap_Wrap(s.x, (int64_t)bf->params.width << 16),
                      (int32_t)Bitmap_Wrap(s.y, (int64_t)bf->params.height << 16)};
    bf->wideSampler(&bf->params, pos, 1, out);
    if (bf->colourTable)
        Fill_TransformPixel(bf->colourTable, out);
}
