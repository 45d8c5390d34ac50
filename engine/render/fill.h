// Fill instances: one fill style of one drawn object as the rasteriser sees
// it (a solid colour, a bitmap, a gradient, or a clip layer that paints
// nothing), the context's slot table through which edges name their fills,
// the three fill-rule handlers that toggle fills while a row is scanned, and
// the painters that put a span of a fill into the current row.
//
// Working pixels are WidePixels: four 16-bit lanes blue, green, red, alpha,
// premultiplied, each 0..255, so that two lanes go through one 32-bit
// operation under the mask 0x00FF00FF.
#ifndef LUMARIND_RENDER_FILL_H
#define LUMARIND_RENDER_FILL_H

#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct ActiveEdge;
struct RasterContext;

struct WidePixel {
    uint32_t gb;  // 0x00GG00BB
    uint32_t ar;  // 0x00AA00RR
};
static_assert(sizeof(WidePixel) == 8, "WidePixel is 8 bytes");

enum {
    FILL_KIND_SOLID = 0,
    FILL_KIND_BITMAP = 1,
    FILL_KIND_GRADIENT = 2,
    FILL_KIND_CLIP = 3
};

enum {
    FILL_FLAG_BUILT = 0x1,      // set up for the current target
    FILL_FLAG_OWNS_DATA = 0x2
};

enum {
    FILL_SLOT_GROWTH = 256,
    FILL_SLOT_LIMIT = 0xFFFF,   // the count is 16-bit: the table never grows past it
    FILL_WIDE_CHUNK = 240,      // pixels per wide working buffer
    FILL_RULE_TWO_SIDED = 0,
    FILL_RULE_EVEN_ODD = 1,
    FILL_RULE_NON_ZERO = 2
};

// How a listed fill takes part in the visible stack, worked out as its edges
// are activated (Fill_SetLayerClass) rather than at every crossing and span
// it lies in.
enum {
    FILL_LAYER_OPAQUE = 0x1,     // opaque and unclipped: hides the layers below
    FILL_LAYER_SPECIAL = 0x2,    // a clip layer or a clipped fill
    FILL_LAYER_PER_PIXEL = 0x4   // not a solid fill (nor a clip layer)
};

#define FILL_NO_SAMPLE ((int32_t)0x80008000)
// clipLink value that ends a chain of clip layers.
#define FILL_CLIP_CHAIN_END ((FillInstance*)1)

struct FillInstance {
    RasterContext* ctx;
    FillInstance* nextLayer;     // the context's depth-sorted layer list
    FillInstance* nextInObject;  // the fills of one object
    int32_t depth;               // object sequence << 16 | style index
    FillInstance* clipLink;      // null, FILL_CLIP_CHAIN_END or the innermost clip layer
    uint16_t slot;               // 0: none
    uint8_t painterIndex;
    uint8_t compositeIndex;
    // Non-zero rule: the winding count. Other rules: 1 while listed. Either
    // way it is 0 exactly when the fill is not in the layer list.
    int8_t winding;
    uint8_t kind;
    uint8_t transparent;         // may give alpha below 255
    uint8_t layerClass;          // FILL_LAYER_* bits, read while the fill is listed
    int32_t flags;
    WidePixel colour;            // solid colour; the last sample of other kinds
    int32_t lastSample;          // (y << 16) | (x & 0xFFFF) of the cached sample
    void* data;                  // solid: the packed colour 0xAARRGGBB
};
static_assert(sizeof(FillInstance) == 48, "FillInstance is 48 bytes");

// Painter signatures.
typedef void (*DirectPainterFn)(FillInstance* fill, int32_t x0, int32_t x1);
typedef void (*CompositePainterFn)(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* buffer);
typedef void (*FillRuleFn)(RasterContext* ctx, ActiveEdge* edge);
typedef void (*PixelSamplerFn)(FillInstance* fill, int32_t x, WidePixel* out);

enum {
    FILL_DIRECT_PAINTERS = 4,
    FILL_COMPOSITE_PAINTERS = 5,
    FILL_RULES = 3,
    FILL_PIXEL_SAMPLERS = 3
};

// The dispatch tables.
struct PaintDispatch {
    DirectPainterFn direct[FILL_DIRECT_PAINTERS];
    CompositePainterFn composite[FILL_COMPOSITE_PAINTERS];
    FillRuleFn rules[FILL_RULES];
    PixelSamplerFn pixel[FILL_PIXEL_SAMPLERS];
};
extern const PaintDispatch Fill_Dispatch;

// T[a] = 65280 / a, T[0] = 0: un-premultiplying.
extern const uint16_t Fill_Reciprocal[256];

// Wide pixels.
inline WidePixel WidePixel_Make(uint32_t b, uint32_t g, uint32_t r, uint32_t a)
{
    WidePixel w;
    w.gb = (g << 16) | b;
    w.ar = (a << 16) | r;
    return w;
}
inline uint32_t WidePixel_Alpha(const WidePixel* w) { return w->ar >> 16; }
// A straight colour with alpha a, premultiplied as c * (a + 1) >> 8 for
// 0 < a < 255; alpha 0 gives all zero, 255 leaves the colour.
WidePixel WidePixel_Premultiply(uint32_t r, uint32_t g, uint32_t b, uint32_t a);
// 0xAARRGGBB of the lanes' low bytes.
inline uint32_t WidePixel_Pack(const WidePixel* w)
{
    return (w->gb & 0xFF) | ((w->gb >> 8) & 0xFF00) | ((w->ar & 0xFF) << 16) | ((w->ar & 0xFF0000) << 8);
}
inline WidePixel WidePixel_Unpack(uint32_t p)
{
    WidePixel w;
    w.gb = (p & 0xFF) | ((p << 8) & 0x00FF0000);
    w.ar = ((p >> 16) & 0xFF) | ((p >> 8) & 0x00FF0000);
    return w;
}

// Slots and lifecycle.
// Clears links, winding, kind (solid), transparency, clip link, data and
// flags, then takes a slot. depth is left for Raster_AddEdges.
void Fill_Init(FillInstance* fill, RasterContext* ctx);
// Sets the solid colour from a straight colour (premultiplied as above) and
// marks the fill transparent when alpha is below 255.
void Fill_SetSolidColour(FillInstance* fill, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
void Fill_Build(FillInstance* fill);
// Releases the built state and owned data and frees the slot.
void Fill_Release(FillInstance* fill);
void Fill_GrowSlots(RasterContext* ctx, uint32_t n);
void Fill_TakeSlot(RasterContext* ctx, FillInstance* fill);
void Fill_FreeSlot(RasterContext* ctx, FillInstance* fill);
// The fill in a slot, or null (slot 0, out of the table, or free).
FillInstance* Fill_FromSlot(const RasterContext* ctx, uint32_t slot);
void Fill_SetupSolid(FillInstance* fill);
void Fill_BuildPattern4x4(uint32_t packed, int32_t phase, uint32_t out[16]);

// A mask's clip layer: Fill_Init, then kind clip, depth 0, transparent,
// built when the context has a target. It is never painted; its edges
// toggle it like any fill.
void Fill_InitClipLayer(FillInstance* fill, RasterContext* ctx);

// Fill-rule handlers (by the edge's rule).
void FillRule_TwoSided(RasterContext* ctx, ActiveEdge* edge);
void FillRule_EvenOdd(RasterContext* ctx, ActiveEdge* edge);
void FillRule_NonZero(RasterContext* ctx, ActiveEdge* edge);

// Wide spans.
void Raster_BlendSpanOver(const WidePixel* src, WidePixel* dst, int32_t n);
void Raster_BlendSpanColor(const WidePixel* colour, WidePixel* dst, int32_t n);
// dst = src over dst for one pixel.
inline WidePixel WidePixel_Over(WidePixel src, WidePixel dst)
{
    uint32_t a = src.ar >> 16;
    if (a == 255)
        return src;
    uint32_t k = 256 - a;
    WidePixel out;
    out.gb = (src.gb + (((dst.gb * k) >> 8) & 0x00FF00FF)) & 0x00FF00FF;
    out.ar = (src.ar + (((dst.ar * k) >> 8) & 0x00FF00FF)) & 0x00FF00FF;
    return out;
}

// Stores one packed colour into n words, four at a time with SSE2 (the
// last four overlapping the ones before, so no word is stored alone).
inline void Fill_StorePacked(uint32_t* p, int32_t n, uint32_t packed)
{
#if defined(__SSE2__)
    if (n >= 4) {
        // Stores from both ends meet or overlap: a short span takes no
        // loop, whose exit would be mispredicted for every other length.
        __m128i v = _mm_set1_epi32((int)packed);
        _mm_storeu_si128((__m128i*)(void*)p, v);
        _mm_storeu_si128((__m128i*)(void*)(p + n - 4), v);
        if (n > 8) {
            _mm_storeu_si128((__m128i*)(void*)(p + 4), v);
            _mm_storeu_si128((__m128i*)(void*)(p + n - 8), v);
            for (int32_t i = 8; i < n - 8; i += 4)
                _mm_storeu_si128((__m128i*)(void*)(p + i), v);
        }
        return;
    }
    if (n > 0) {
        // One to three pixels.
        p[0] = packed;
        p[n >> 1] = packed;
        p[n - 1] = packed;
    }
    return;
#endif
    for (int32_t i = 0; i < n; i++)
        p[i] = packed;
}

// Solid painters and sampler.
void Paint_SolidDirect(FillInstance* fill, int32_t x0, int32_t x1);
void Paint_SolidViaWide(FillInstance* fill, int32_t x0, int32_t x1);
void Paint_SolidBlend(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* buffer);
void Sample_SolidPixel(FillInstance* fill, int32_t x, WidePixel* out);

#endif
