/*
 * Builds closed paths from arithmetic and a small seeded generator, so equal arguments repeat the
 * same scene. Scene_BlobField draws place, size and colour from one generator state and hands
 * Scene_Blob a separate seed per blob; reordering the draws changes the scene.
 */
#include "support/raster_scene.h"

#include <math.h>

static uint32_t Lcg(uint32_t* s)
{
    *s = *s * 1664525u + 1013904223u;
    // Drops the low bits, which repeat with short periods in such a generator.
    return *s >> 8;
}

static double Unit(uint32_t* s) { return (Lcg(s) & 0xFFFF) / 65535.0; }

ScenePath Scene_Blob(double cx, double cy, double radius, int n, uint32_t seed, double jitter)
{
    std::vector<double> r(n);
    uint32_t s = seed * 2654435761u + 1;
    for (int i = 0; i < n; i++)
        r[i] = radius * (1.0 + jitter * (2.0 * Unit(&s) - 1.0));
    ScenePath path;
    const double step = 2.0 * 3.14159265358979323846 / n;
    for (int i = 0; i < n; i++) {
        double a0 = i * step, a1 = (i + 1) * step, am = (a0 + a1) / 2;
        double r0 = r[i], r1 = r[(i + 1) % n];
        SceneQuad q;
        q.p0 = {cx + r0 * cos(a0), cy + r0 * sin(a0)};
        q.p1 = {cx + r1 * cos(a1), cy + r1 * sin(a1)};
        // For equal radii this puts the control where the end tangents meet, so neighbours join
        // smoothly; with n = 7 it lies about 1.11 radii out. An n of 2 would divide by nearly 0.
        double rc = (r0 + r1) / 2 / cos(step / 2);
        q.c = {cx + rc * cos(am), cy + rc * sin(am)};
        q.isLine = false;
        path.push_back(q);
    }
    // Close exactly on the first point.
    path.back().p1 = path.front().p0;
    return path;
}

ScenePath Scene_Rect(double x0, double y0, double x1, double y1, bool clockwise)
{
    ScenePoint p[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    ScenePath path;
    for (int i = 0; i < 4; i++) {
        // Counter-clockwise visits corners 0, 3, 2, 1 and returns to 0.
        int a = clockwise ? i : (4 - i) % 4;
        int b = clockwise ? (i + 1) % 4 : (7 - i) % 4;
        SceneQuad q;
        q.p0 = p[a];
        q.p1 = p[b];
        q.c = {(p[a].x + p[b].x) / 2, (p[a].y + p[b].y) / 2};
        q.isLine = true;
        path.push_back(q);
    }
    return path;
}

std::vector<SceneBlob> Scene_BlobField(int count, int width, int height, uint32_t seed)
{
    std::vector<SceneBlob> blobs;
    uint32_t s = seed + 77;
    for (int i = 0; i < count; i++) {
        double cx = 10 + Unit(&s) * (width - 20);
        double cy = 10 + Unit(&s) * (height - 20);
        double radius = 12 + Unit(&s) * 30;
        SceneBlob b;
        b.path = Scene_Blob(cx, cy, radius, 7, seed * 31 + i);
        // Alpha stays within 96 to 191, so overlapping blobs blend.
        uint32_t alpha = 96 + (Lcg(&s) % 96);
        b.argb = (alpha << 24) | (Lcg(&s) & 0xFFFFFF);
        blobs.push_back(b);
    }
    return blobs;
}
