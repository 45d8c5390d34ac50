// Antialiasing runs (being built; the entry points are in place).
#include "render/aa_runs.h"

#include "render/raster.h"

AaRun* Raster_AaSplitRun(AaRun*, RasterContext*, int32_t) { return nullptr; }
void Raster_AaCollectLayers(AaRun*, RasterContext*, FillInstance*) {}
void Raster_AaRunColor(RasterContext*, AaRun*, int32_t, int32_t, AaAccumulator*) {}
void Raster_AaRecordSpan(RasterContext*, int32_t) {}
void Raster_AaResolveRow(RasterContext*) {}
void Raster_AaAccumulatePixel(RasterContext*, AaAccumulator*, const AaAccumulator*, int32_t) {}
void Raster_AaFreeRuns(RasterContext*) {}
