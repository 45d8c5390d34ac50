// Antialiasing runs: with 2 x 2 supersampling each pixel row is scanned as
// two sub-rows in half-pixel units. Spans are not painted at once; each
// sub-row records, per x interval of the pixel row, which layers were
// visible. After the second sub-row the runs are resolved: intervals whose
// sub-rows agree are painted like ordinary spans, others are averaged, and
// pixels cut by an edge are summed from their sub-pixel columns.
#ifndef LUMARIND_RENDER_AA_RUNS_H
#define LUMARIND_RENDER_AA_RUNS_H

#include <stdint.h>

#include "render/fill.h"

struct RasterContext;

enum {
    AA_GROUPS = 2,
    AA_LAYERS_PER_GROUP = 6,
    AA_NO_PIXEL = -32000
};

struct AaRun {
    int16_t x0, x1;             // [x0, x1) in sub-pixels
    AaRun* next;
    uint8_t groupCount;         // sub-rows recorded
    uint8_t perPixel;           // a recorded layer is not a solid fill
    uint8_t layersDiffer;       // the groups do not hold the same layers
    uint8_t transparent;        // a recorded stack holds a transparent layer
    uint8_t layerCount[4];      // per group
    FillInstance* layers[AA_GROUPS * AA_LAYERS_PER_GROUP];  // per group, topmost first
};
static_assert(sizeof(AaRun) == 64, "AaRun is 64 bytes");

// Sums of four samples of one pixel (lanes unmasked).
struct AaAccumulator {
    uint32_t gb;
    uint32_t ar;
    int32_t x;                  // AA_NO_PIXEL when none
    int32_t shift;
};

AaRun* Raster_AaSplitRun(AaRun* run, RasterContext* ctx, int32_t x);
void Raster_AaCollectLayers(AaRun* run, RasterContext* ctx, FillInstance* layers);
void Raster_AaRunColor(RasterContext* ctx, AaRun* run, int32_t x, int32_t row, AaAccumulator* out);
// Records the span [currentX, x) into the runs of the current sub-row.
// Declared hidden, as defined: the 32-bit PIC call per span then sets up no
// GOT register.
// On 32-bit x86 its two arguments come in registers.
#if defined(__i386__)
__attribute__((visibility("hidden"), regparm(2))) void Raster_AaRecordSpan(RasterContext* ctx, int32_t x);
#else
__attribute__((visibility("hidden"))) void Raster_AaRecordSpan(RasterContext* ctx, int32_t x);
#endif
void Raster_AaResolveRow(RasterContext* ctx);
void Raster_AaAccumulatePixel(RasterContext* ctx, AaAccumulator* acc, const AaAccumulator* colour, int32_t x);
// Returns the runs of the unfinished pixel row to the pool.
void Raster_AaFreeRuns(RasterContext* ctx);

#endif
