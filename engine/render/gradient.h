// Gradient fills: a ramp of 257 premultiplied colours built from at most 8
// stops, shared between fills with identical stops through a small cache in
// the raster context, and the linear and radial samplers and painters that
// the fill tables name.
//
// Gradient space: the gradient square -16384..16384 twips spans
// -0x400000..0x400000; deviceToGradient maps a device position in 24.8
// fixed point (pixel << 8) into it. Ramp index 0..256 is (x + 0x400000) >> 15
// for linear gradients and the distance from the centre >> 14 for radial
// ones.
#ifndef LUMARIND_RENDER_GRADIENT_H
#define LUMARIND_RENDER_GRADIENT_H

#include <stdint.h>

#include "swf/geom.h"

struct FillInstance;
struct RasterContext;
struct WidePixel;

enum {
    GRADIENT_MAX_STOPS = 8,
    GRADIENT_RAMP_ENTRIES = 257,
    GRADIENT_CACHE_GROWTH = 16,
    GRADIENT_TYPE_LINEAR = 0x10,
    GRADIENT_TYPE_RADIAL = 0x12
};

// 257 words 0xAARRGGBB (bytes blue, green, red, alpha; premultiplied), then
// the number of fills painting with it.
struct GradientRamp {
    uint32_t entries[GRADIENT_RAMP_ENTRIES];
    uint32_t refCount;
};
static_assert(sizeof(GradientRamp) == 1032, "a ramp is 1032 bytes");

struct GradientRecord {
    uint8_t type;               // 0x12 radial; anything else paints as linear
    Matrix gradientMatrix;      // as read
    Matrix deviceToGradient;
    uint8_t stopCount;          // at most 8
    uint8_t ratios[GRADIENT_MAX_STOPS];
    uint32_t colours[GRADIENT_MAX_STOPS];  // bytes red, green, blue, alpha; straight
    GradientRamp* ramp;         // null until built
};
static_assert(sizeof(GradientRecord) == 100, "a gradient record is 100 bytes");

// Fills the ramp from the record's stops (premultiplied).
void Gradient_BuildRamp(const GradientRecord* record, GradientRamp* ramp);
// Painter indexes, and the record's ramp: shared from an identical cached
// record, else built; flat colour when no ramp can be had.
void Fill_SetupGradient(FillInstance* fill);
// The record's ramp goes (the last user returns it to the pool) and the
// record leaves the cache; an owned record goes back to its pool.
void Gradient_ReleaseFill(FillInstance* fill);

GradientRecord* Gradient_FindCached(const RasterContext* ctx, const GradientRecord* record);
void Gradient_AddToCache(RasterContext* ctx, GradientRecord* record);
void Gradient_RemoveFromCache(RasterContext* ctx, const GradientRecord* record);

// Samplers of x1 - x0 pixels of the current row.
void Sample_LinearGradientSpan(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* out);
void Sample_RadialGradientSpan(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* out);
void Sample_GradientPixel(FillInstance* fill, int32_t x, WidePixel* out);
// Painters of the fill tables.
void Paint_GradientDirect(FillInstance* fill, int32_t x0, int32_t x1);
void Paint_GradientBlend(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* buffer);
void Paint_GradientCopy(FillInstance* fill, int32_t x0, int32_t x1, WidePixel* buffer);

#endif
