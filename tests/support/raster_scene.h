// Geometry for rasteriser tests and benchmarks: closed blobs of quadratic
// curves in pixel units (doubles), quantised to raster units on use, so
// that the engine and an anchor renderer draw exactly the same paths.
#ifndef VANTREL_TESTS_SUPPORT_RASTER_SCENE_H
#define VANTREL_TESTS_SUPPORT_RASTER_SCENE_H

#include <stdint.h>

#include <vector>

struct ScenePoint {
    double x, y;
};

// A line (isLine) or a quadratic curve from p0 through control c to p1.
struct SceneQuad {
    ScenePoint p0, c, p1;
    bool isLine;
};

using ScenePath = std::vector<SceneQuad>;  // closed: each piece starts where the last ended

// A closed, roughly round blob of n quadratic curves around (cx, cy); the
// radius of each end varies by up to jitter (a fraction) from a seeded
// generator.
ScenePath Scene_Blob(double cx, double cy, double radius, int n, uint32_t seed, double jitter = 0.25);
// An axis-aligned rectangle as four lines, clockwise on screen when
// clockwise is true.
ScenePath Scene_Rect(double x0, double y0, double x1, double y1, bool clockwise = true);

// The bench scene: count translucent 7-curve blobs over width x height,
// with a colour (0xAARRGGBB, straight alpha) each.
struct SceneBlob {
    ScenePath path;
    uint32_t argb;
};
std::vector<SceneBlob> Scene_BlobField(int count, int width, int height, uint32_t seed);

// Quantises a point to raster units (pixels times scale), rounding.
inline int32_t Scene_Unit(double v, int scale) { return (int32_t)(v * scale + (v >= 0 ? 0.5 : -0.5)); }

#endif
