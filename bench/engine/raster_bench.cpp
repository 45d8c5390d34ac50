// The rasteriser beside cairo's image backend on one fixed scene: 240 x 320
// pixels, an opaque background and 60 closed translucent blobs of 7
// quadratic curves. The engine is timed building the edges, rasterising
// prebuilt edges, and both; cairo draws the same quantised paths (each
// quadratic raised exactly to a cubic) with the same colours at its default
// antialiasing. Both run in the same iteration, interleaved, and each keeps
// its best of 5; the counters are milliseconds per frame and the ratio.
//
// The bench refuses to report (SkipWithError) when the interiors of the
// two pictures differ by more than a few levels: a fast wrong picture is
// not a result. It also reports the scratch arena's peak and whether a
// frame took memory from the engine heap after the first.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/heap.h"
#include "core/player.h"
#include "core/player_frame_buffer.h"
#include "core/pool.h"
#include "render/edge_builder.h"
#include "render/fill.h"
#include "render/raster.h"
#include "support/fake_host.h"
#include "support/raster_scene.h"

namespace {

// Both scenes and InteriorDifference use kWidth as the row length when they index the pixels, so
// the engine's frame buffer, cairo's stride and the comparison must change together.
const int kWidth = 240, kHeight = 320, kBlobs = 60, kRounds = 5;
// Laid out as 0xAARRGGBB. The alpha must stay 0xFF: the engine takes it from the top byte, while
// cairo paints the background with an opaque source that ignores it.
const uint32_t kBackground = 0xFFF4F0E8;

// The engine's side of the comparison. fills and edges run in parallel: index 0 is the background
// and blob i sits at i + 1. Edges are built once and can then be rasterised repeatedly; FreeEdges
// comes before each rebuild.
struct EngineScene {
    FakeHost host;
    Player* p = nullptr;
    RasterContext ctx;
    FrameBufferDesc fb;
    std::vector<uint32_t> px = std::vector<uint32_t>((size_t)kWidth * kHeight);
    std::vector<SceneBlob> blobs;
    std::vector<FillInstance*> fills;  // [0] background
    std::vector<ShapeEdge*> edges;     // per object
    int aa;

    // aa is the number of coordinate units per pixel along each axis, 1 for low quality and 2 for
    // high. Scene_Unit and Raster_SetTarget must get the same value, or the paths come out at the
    // wrong scale.
    explicit EngineScene(int quality) : aa(quality ? 2 : 1)
    {
        p = host.CreatePlayer(1200000);
        Raster_Init(&ctx, p, p->hostContext->heap);
        FrameBuffer_Init(&fb, p, px.data(), 32, kWidth, kHeight);
        // CairoScene passes the same count, size and seed, which is what makes the two pictures
        // comparable.
        blobs = Scene_BlobField(kBlobs, kWidth, kHeight, 2024);
        fills.push_back(NewFill(kBackground));
        for (const SceneBlob& b : blobs)
            fills.push_back(NewFill(b.argb));
        edges.assign(fills.size(), nullptr);
    }
    // The body runs before the members are destroyed, so host, and with it the player whose pools
    // take back the edges and fills, still exists here. The fills were initialised with ctx, so
    // they are released before it is destroyed.
    ~EngineScene()
    {
        FreeEdges();
        for (FillInstance* f : fills)
            Fill_Release(f);
        Raster_Destroy(&ctx, 0);
    }
    // Takes a fill from the stage's own pool and clears it before Fill_Init. The colour is
    // unpacked from 0xAARRGGBB: 0xFFF4F0E8 gives red 0xF4, green 0xF0, blue 0xE8 and alpha 0xFF.
    FillInstance* NewFill(uint32_t argb)
    {
        FillInstance* f = (FillInstance*)Pool_Alloc(&p->stage.fillPool);
        memset(f, 0, sizeof(*f));
        Fill_Init(f, &ctx);
        f->depth = 1;
        Fill_SetSolidColour(f, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
        return f;
    }
    // Adds one path's edges to the list of the given object, with the fill of the same index.
    // Points are quantised by Scene_Unit exactly as CairoScene::U does, so both sides draw the
    // same rounded geometry.
    void Path(const ScenePath& path, size_t object)
    {
        EdgeBuilder b = {&p->stage, fills[object], nullptr, &edges[object], 0, FILL_RULE_NON_ZERO};
        for (const SceneQuad& q : path) {
            Point p0 = {Scene_Unit(q.p0.x, aa), Scene_Unit(q.p0.y, aa)};
            Point p1 = {Scene_Unit(q.p1.x, aa), Scene_Unit(q.p1.y, aa)};
            if (q.isLine) {
                EdgeBuilder_AddLine(&b, &p0, &p1);
            } else {
                Point c = {Scene_Unit(q.c.x, aa), Scene_Unit(q.c.y, aa)};
                CurveSegment s;
                Curve_SetQuad(&p0, &c, &p1, &s);
                EdgeBuilder_AddCurve(&b, &s);
            }
        }
    }
    // Object 0 is a rectangle over the whole frame, which gives the background colour through the
    // same edge and fill path as the blobs.
    void BuildEdges()
    {
        Path(Scene_Rect(0, 0, kWidth, kHeight), 0);
        for (size_t i = 0; i < blobs.size(); i++)
            Path(blobs[i].path, i + 1);
    }
    void FreeEdges()
    {
        // The reference matters: the call gets the address of the stored list head, not of a copy.
        for (ShapeEdge*& e : edges)
            EdgeBuilder_FreeEdges(&p->stage, &e);
    }
    // Draws one frame from the edges already built and leaves them in place, which lets mode 1
    // render 20 frames from a single build. Returns what Raster_Render reports; the bench takes
    // false as an unfinished picture.
    bool Rasterize()
    {
        Raster_SetTarget(&ctx, &fb, nullptr, aa);
        Raster_ResetRows(&ctx);
        for (size_t i = 0; i < fills.size(); i++) {
            Fill_Build(fills[i]);
            // Each object here has exactly one fill, so the chain to a further fill is cut before
            // the edges are added.
            fills[i]->nextInObject = nullptr;
            Raster_AddEdges(&ctx, edges[i], fills[i], nullptr);
        }
        Raster_RestartFromTop(&ctx);
        return Raster_Render(&ctx);
    }
};

struct CairoScene {
    std::vector<uint32_t> px = std::vector<uint32_t>((size_t)kWidth * kHeight);
    cairo_surface_t* surface;
    cairo_t* cr;
    std::vector<SceneBlob> blobs;
    int aa;

    explicit CairoScene(int quality) : aa(quality ? 2 : 1)
    {
        // cairo does not copy this buffer but draws straight into px, so px must not be resized or
        // freed while the surface lives. The stride is in bytes, four per pixel.
        surface = cairo_image_surface_create_for_data((unsigned char*)px.data(), CAIRO_FORMAT_ARGB32, kWidth,
                                                      kHeight, kWidth * 4);
        cr = cairo_create(surface);
        blobs = Scene_BlobField(kBlobs, kWidth, kHeight, 2024);
    }
    ~CairoScene()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // The engine's quantised coordinates, in pixels.
    double U(double v) const { return Scene_Unit(v, aa) / (double)aa; }
    void Draw()
    {
        // The opaque paint covers the whole previous frame, so repeated draws do not build up the
        // translucent blobs.
        cairo_set_source_rgb(cr, ((kBackground >> 16) & 0xFF) / 255.0, ((kBackground >> 8) & 0xFF) / 255.0,
                             (kBackground & 0xFF) / 255.0);
        cairo_paint(cr);
        for (const SceneBlob& b : blobs) {
            cairo_new_path(cr);
            // Only the first quad's start is a move. Each later curve starts at cairo's current
            // point, so the quads of a path must join end to end. isLine is not consulted here:
            // blob paths must hold curves only.
            cairo_move_to(cr, U(b.path[0].p0.x), U(b.path[0].p0.y));
            for (const SceneQuad& q : b.path) {
                double x0 = U(q.p0.x), y0 = U(q.p0.y), cx = U(q.c.x), cy = U(q.c.y), x1 = U(q.p1.x),
                       y1 = U(q.p1.y);
                // Each cubic control point lies two thirds of the way from an end point to the
                // quadratic's control. With ends 0 and 0 and control 6, both become 4, and the
                // midpoint is 3 for either curve.
                cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x1 + 2.0 / 3 * (cx - x1),
                               y1 + 2.0 / 3 * (cy - y1), x1, y1);
            }
            cairo_close_path(cr);
            uint32_t c = b.argb;
            // cairo takes unpremultiplied colour here. Since the background is opaque, the blended
            // pixels stay opaque too, and can be compared with the engine's without undoing any
            // premultiplication.
            cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                  (c >> 24) / 255.0);
            cairo_fill(cr);
        }
        // Pending drawing must be completed before px is read directly.
        cairo_surface_flush(surface);
    }
};

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Largest channel difference over pixels whose 5 x 5 neighbourhoods are
// uniform in both pictures (away from every edge).
int InteriorDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int* interiorPixels)
{
    int worst = 0, count = 0;
    // The margin of 2 keeps the 5 x 5 window inside the picture: x runs from 2 to 237 and y from 2
    // to 317.
    for (int y = 2; y < kHeight - 2; y++)
        for (int x = 2; x < kWidth - 2; x++) {
            uint32_t v = a[(size_t)y * kWidth + x];
            uint32_t w = b[(size_t)y * kWidth + x];
            bool uniform = true;
            // The inner break leaves only one row of the window; the test on uniform here ends the
            // rest.
            for (int dy = -2; dy <= 2 && uniform; dy++)
                for (int dx = -2; dx <= 2; dx++)
                    if (a[(size_t)(y + dy) * kWidth + x + dx] != v || b[(size_t)(y + dy) * kWidth + x + dx] != w) {
                        uniform = false;
                        break;
                    }
            if (!uniform)
                continue;
            count++;
            for (int i = 0; i < 4; i++) {
                int d = abs((int)((v >> (8 * i)) & 0xFF) - (int)((w >> (8 * i)) & 0xFF));
                // Checked before worst is updated, so the debug output has one line for each new
                // maximum, not one for each differing pixel.
                if (d > worst && getenv("RASTER_BENCH_DEBUG"))
                    fprintf(stderr, "diff %d at %d,%d: %08x %08x\n", d, x, y, v, w);
                worst = std::max(worst, d);
            }
        }
    *interiorPixels = count;
    return worst;
}

// range(0): quality (0 low, 1 high); range(1): 0 edge building, 1
// rasterising prebuilt edges, 2 both.
void BM_RasterVsCairo(benchmark::State& state)
{
    const int quality = (int)state.range(0), mode = (int)state.range(1);
    EngineScene engine(quality);
    CairoScene cairo(quality);
    engine.BuildEdges();
    if (!engine.Rasterize()) {
        state.SkipWithError("the engine did not finish");
        return;
    }
    cairo.Draw();
    int interior = 0;
    int diff = InteriorDifference(engine.px, cairo.px, &interior);
    state.counters["interior_max_diff"] = diff;
    // The interior count guards against an empty comparison: with no uniform pixels the difference
    // would be 0 and pass. At least 240 * 320 / 4 = 19200 pixels must have been compared.
    if (diff > 6 || interior < kWidth * kHeight / 4) {
        state.SkipWithError("the pictures' interiors differ: not reporting");
        return;
    }
    // Scratch peak: the arena's bytes written by one frame.
    uint8_t* scratch = engine.p->scratchMemory;
    // The arena is filled with a marker, one frame is rendered, and the scan from the end stops at
    // the last changed byte: a change at offset 999 gives a peak of 1000. A final byte that
    // happens to equal the marker is not counted. The edges are already built, so only rasterising
    // is measured.
    memset(scratch, 0xA5, ARENA_SCRATCH_SIZE);
    engine.Rasterize();
    int peak = ARENA_SCRATCH_SIZE;
    while (peak > 0 && scratch[peak - 1] == 0xA5)
        peak--;
    // Read after two rendered frames and with the edges in place. Every mode also ends with edges
    // built, so their storage weighs equally on both sides of the difference.
    uint32_t heapBefore = Heap_GetBytesLeft(engine.p->hostContext->heap);
    int chunksBefore = engine.ctx.pools[RASTER_POOL_ACTIVE_EDGES].chunkSerial +
                       engine.ctx.pools[RASTER_POOL_RUNS].chunkSerial + engine.p->stage.edgePool.chunkSerial;

    double bestEngine = 1e9, bestCairo = 1e9;
    const int frames = 20;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; round++) {
            // Runs before the clock starts. Mode 1 then builds its edges untimed; the other modes
            // free and rebuild inside the timed loop, so handing the edges back is part of their
            // cost.
            engine.FreeEdges();
            if (mode == 1)
                engine.BuildEdges();
            auto t0 = std::chrono::steady_clock::now();
            for (int f = 0; f < frames; f++) {
                if (mode != 1) {
                    engine.FreeEdges();
                    engine.BuildEdges();
                }
                if (mode != 0)
                    engine.Rasterize();
            }
            auto t1 = std::chrono::steady_clock::now();
            // cairo draws complete frames in every mode, so only in mode 2 does the ratio set like
            // against like. In modes 0 and 1 it compares part of the engine's work with cairo's
            // whole frame.
            for (int f = 0; f < frames; f++)
                cairo.Draw();
            auto t2 = std::chrono::steady_clock::now();
            bestEngine = std::min(bestEngine, Ms(t0, t1) / frames);
            bestCairo = std::min(bestCairo, Ms(t1, t2) / frames);
        }
    }
    int chunksAfter = engine.ctx.pools[RASTER_POOL_ACTIVE_EDGES].chunkSerial +
                      engine.ctx.pools[RASTER_POOL_RUNS].chunkSerial + engine.p->stage.edgePool.chunkSerial;
    state.counters["engine_ms"] = bestEngine;
    state.counters["cairo_ms"] = bestCairo;
    state.counters["ratio"] = bestEngine / bestCairo;
    state.counters["scratch_peak"] = peak;
    // The cast makes the subtraction floating point, so a heap with more room than before shows as
    // a negative number instead of wrapping round.
    state.counters["heap_taken"] = (double)heapBefore - Heap_GetBytesLeft(engine.p->hostContext->heap);
    state.counters["new_chunks"] = chunksAfter - chunksBefore;
}

// Two qualities by three modes give six runs. One iteration is enough, because the function does
// its own timing over 5 rounds of 20 frames.
BENCHMARK(BM_RasterVsCairo)
    ->ArgNames({"high", "mode"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
