// Shapes through the player beside cairo drawing the same paths: 60
// overlapping curved shapes on a 240 x 320 stage (a third at 50 % alpha, a
// sixth radial gradients, every fifth with a 3-pixel line), fully redrawn.
// Steady: the edges stay cached between frames; cold: the caches are
// flushed before every frame. Quality low is set beside cairo without
// antialiasing, quality high beside cairo's default antialiasing. Both run
// in the same iteration and each keeps its best of 5 rounds; the counters
// are milliseconds per frame and the ratios.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/player.h"
#include "player_api.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

// raster_bench.cpp uses some of the same names, such as kWidth, CairoScene and Ms, for different
// things; the unnamed namespace keeps each file's own.
const int kWidth = 240, kHeight = 320, kShapes = 60, kSegments = 6, kRounds = 5, kFrames = 10;

// One closed outline, shared by the movie and by cairo. Point j is at pts[2 * j] and pts[2 * j +
// 1]; even points are anchors and odd ones controls. The last control leads back to point 0, which
// is not stored twice.
struct Blob {
    int32_t cx, cy;                      // twips
    std::vector<int32_t> pts;            // anchor, control, anchor, ... (x, y twips), closed
    SwfBuilder::Color colour;
    bool radial, alpha, line;
};

std::vector<Blob> Blobs()
{
    std::vector<Blob> out;
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same scene on
    // every run. One more or one fewer call to rnd changes everything drawn after it.
    uint32_t seed = 2024;
    auto rnd = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // the remainder is taken.
        return (int)((seed >> 8) % (uint32_t)n);
    };
    for (int i = 0; i < kShapes; ++i) {
        Blob b;
        // Centres are picked in whole pixels, x from 20 to 219 and y from 20 to 299, and scaled to
        // twips at 20 per pixel. The radius below is 25 to 64 pixels.
        b.cx = (20 + rnd(200)) * 20;
        b.cy = (20 + rnd(280)) * 20;
        int r = (25 + rnd(40)) * 20;
        for (int k = 0; k < 2 * kSegments; ++k) {
            double a = k * M_PI / kSegments;
            // Points lie 30 degrees apart. Anchors vary between 0.8 and 1.19 of the radius, while
            // controls stay at 1.25 and so bulge the curves outwards. rnd is called for anchors
            // only, six times a shape.
            double rr = (k & 1) ? r * 1.25 : r * (0.8 + rnd(40) / 100.0);
            b.pts.push_back(b.cx + (int32_t)(rr * cos(a)));
            b.pts.push_back(b.cy + (int32_t)(rr * sin(a)));
        }
        b.colour = {(uint8_t)rnd(256), (uint8_t)rnd(256), (uint8_t)rnd(256), 255};
        // The remainders fix the mix: shape 1 is translucent, 2 has a line, 7 has both, and 12 is
        // a gradient with a line. A gradient is never translucent, since a multiple of 6 leaves no
        // remainder by 3.
        b.alpha = i % 3 == 1;
        if (b.alpha)
            b.colour.a = 128;
        b.radial = i % 6 == 0;
        b.line = i % 5 == 2;
        out.push_back(b);
    }
    return out;
}

// Writes each blob as its own shape, with id and depth i + 1. Higher depths lie on top, which
// matches cairo painting the vector from front to back in index order.
SwfBytes Movie(const std::vector<Blob>& blobs)
{
    SwfBuilder m = SwfBuilder::Movie(4, {0, kWidth * 20, 0, kHeight * 20}, 0x0C00, 1);
    m.SetBackgroundColor({0x20, 0x40, 0x80, 0xFF});
    for (int i = 0; i < (int)blobs.size(); ++i) {
        const Blob& b = blobs[i];
        SwfBuilder s;
        SwfBuilder::FillStyle fill = SwfBuilder::FillStyle::Solid(b.colour);
        if (b.radial) {
            // Gives a 16.16 scale of 5600. A gradient's square reaches 16384 units from its
            // centre, and 16384 * 5600 / 65536 = 1400 twips, the 70 pixels that cairo's radial
            // pattern uses.
            int32_t k = (int32_t)(0x10000LL * 2800 / 32768);
            fill = SwfBuilder::FillStyle::Gradient(0x12, {k, 0, 0, k, b.cx, b.cy},
                                                   {{0, {255, 255, 255, 255}}, {255, b.colour}});
        }
        std::vector<SwfBuilder::LineStyle> lines;
        // 60 twips are the 3 pixels of cairo's line width.
        if (b.line)
            lines.push_back({60, {0, 0, 0, 255}});
        s.ShapeStyles({fill}, lines, true);
        SwfBuilder::StyleChange sc;
        sc.moveX = b.pts[0];
        sc.moveY = b.pts[1];
        // Style numbers count from 1, as 0 means none. The points run clockwise on screen because
        // y grows downwards, so the inside is on the right of each edge, the side that fill1
        // paints.
        sc.fill1 = 1;
        if (b.line)
            sc.line = 1;
        s.StyleChangeRecord(sc);
        size_t n = b.pts.size() / 2;
        for (size_t k = 0; k < n; k += 2) {
            // The remainder closes the outline: with n = 12, the last pass has k = 10, control 11
            // and end point 0. The record takes differences, the control from the start and then
            // the end from the control.
            size_t c = k + 1, e = (k + 2) % n;
            s.CurvedEdge(b.pts[2 * c] - b.pts[2 * k], b.pts[2 * c + 1] - b.pts[2 * k + 1],
                         b.pts[2 * e] - b.pts[2 * c], b.pts[2 * e + 1] - b.pts[2 * c + 1]);
        }
        s.EndShape();
        // DefineShape3 is needed for colours that carry alpha. Every shape declares the whole
        // stage as its bounds, not its own extent.
        m.DefineShape((uint16_t)(i + 1), {0, kWidth * 20, 0, kHeight * 20}, s, SwfBuilder::TagDefineShape3);
        m.PlaceObject((uint16_t)(i + 1), (uint16_t)(i + 1));
    }
    m.ShowFrame().End();
    return m.Finish();
}

// Holds a reference to the blobs, not a copy, so the caller's vector must outlive it. The surface
// likewise draws into px without owning it.
struct CairoScene {
    std::vector<uint32_t> px = std::vector<uint32_t>((size_t)kWidth * kHeight);
    cairo_surface_t* surface;
    cairo_t* cr;
    const std::vector<Blob>& blobs;
    CairoScene(const std::vector<Blob>& b, bool aa) : blobs(b)
    {
        surface = cairo_image_surface_create_for_data((unsigned char*)px.data(), CAIRO_FORMAT_ARGB32, kWidth, kHeight,
                                                      kWidth * 4);
        cr = cairo_create(surface);
        cairo_set_antialias(cr, aa ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    }
    ~CairoScene()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void Draw()
    {
        // Must match the background colour set in Movie, or most pixels outside the shapes would
        // fail the comparison.
        cairo_set_source_rgb(cr, 0x20 / 255.0, 0x40 / 255.0, 0x80 / 255.0);
        cairo_paint(cr);
        for (const Blob& b : blobs) {
            cairo_new_path(cr);
            size_t n = b.pts.size() / 2;
            double x = b.pts[0] / 20.0, y = b.pts[1] / 20.0;
            cairo_move_to(cr, x, y);
            for (size_t k = 0; k < n; k += 2) {
                size_t c = k + 1, e = (k + 2) % n;
                double cx = b.pts[2 * c] / 20.0, cy = b.pts[2 * c + 1] / 20.0;
                double ex = b.pts[2 * e] / 20.0, ey = b.pts[2 * e + 1] / 20.0;
                // The same quadratic raised to a cubic, here from twips turned into fractional
                // pixels. x and y carry the end of the previous curve, which is where this one
                // starts.
                cairo_curve_to(cr, x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), ex + 2.0 / 3 * (cx - ex),
                               ey + 2.0 / 3 * (cy - ey), ex, ey);
                x = ex;
                y = ey;
            }
            cairo_close_path(cr);
            double r = b.colour.r / 255.0, g = b.colour.g / 255.0, bl = b.colour.b / 255.0, a = b.colour.a / 255.0;
            cairo_pattern_t* pat = nullptr;
            if (b.radial) {
                pat = cairo_pattern_create_radial(b.cx / 20.0, b.cy / 20.0, 0, b.cx / 20.0, b.cy / 20.0, 70);
                cairo_pattern_add_color_stop_rgba(pat, 0, 1, 1, 1, 1);
                // Past the last stop a cairo gradient keeps its final colour by default, so parts
                // of a blob beyond 70 pixels from the centre get the blob's own colour.
                cairo_pattern_add_color_stop_rgba(pat, 255.0 / 256, r, g, bl, a);
                cairo_set_source(cr, pat);
            } else {
                cairo_set_source_rgba(cr, r, g, bl, a);
            }
            if (b.line) {
                // A plain fill would clear the path and leave nothing for the stroke.
                cairo_fill_preserve(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_set_line_width(cr, 3);
                cairo_stroke(cr);
            } else {
                cairo_fill(cr);
            }
            // The context holds its own reference to the pattern it was given, so this drops only
            // the one from creation.
            if (pat)
                cairo_pattern_destroy(pat);
        }
        cairo_surface_flush(surface);
    }
};

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// range(0): quality 0 low (beside cairo without antialiasing), 1 high.
void BM_ShapesVsCairo(benchmark::State& state)
{
    const int quality = (int)state.range(0);
    std::vector<Blob> blobs = Blobs();
    SwfBytes movie = Movie(blobs);
    FakeHost host;
    Player* p = host.CreatePlayer();
    std::vector<uint32_t> fb((size_t)kWidth * kHeight);
    Player_SetFrameBuffer(p, fb.data(), kWidth, kHeight);
    Player_SetQuality(p, (int16_t)quality);
    if (Player_Load(p, movie.data(), (uint32_t)movie.size(), 0, 1) != 1) {
        state.SkipWithError("the movie did not load");
        return;
    }
    PlayerRect all = {0, kWidth, 0, kHeight};
    // Renders one frame through the player. Invalidating the full stage asks for a complete redraw
    // although the movie has not changed. The flush is inside the frame, so a cold time includes
    // its cost as well as the rebuilding.
    auto frame = [&](bool cold) {
        if (cold)
            Player_FlushCaches(p);
        Player_InvalidateRect(p, &all);
        Player_Step(p, 1);
    };
    // Frames drawn ahead of the check and the timing, so that the first steady frame already finds
    // its edges cached.
    frame(false);
    frame(false);
    // The buffer starts out zeroed, so a 0 at the centre pixel, (120, 160), means that nothing was
    // drawn there.
    if (!host.Errors().empty() || fb[(size_t)160 * kWidth + 120] == 0) {
        state.SkipWithError("the engine did not draw the scene");
        return;
    }
    CairoScene cairo(blobs, quality != 0);
    cairo.Draw();
    // The share of pixels within 8 levels of cairo's: a fast wrong picture
    // is not a result.
    int close = 0;
    for (size_t i = 0; i < fb.size(); ++i) {
        bool near = true;
        // Only the three colour bytes are compared, and all of them must be within 8 levels; the
        // alpha byte is left out.
        for (int sh = 0; sh < 24; sh += 8)
            near = near && std::abs((int)((fb[i] >> sh) & 0xFF) - (int)((cairo.px[i] >> sh) & 0xFF)) <= 8;
        close += near;
    }
    state.counters["close_pct"] = 100.0 * close / (double)fb.size();
    // Integer form of the 80 % limit: at least 61440 of the 76800 pixels must be close. A share is
    // used instead of the largest difference because the two renderers need not agree along edges.
    if (close * 10 < (int)fb.size() * 8) {
        state.SkipWithError("the pictures differ: not reporting");
        return;
    }
    double bestSteady = 1e9, bestCold = 1e9, bestCairo = 1e9;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // Within a round the steady frames follow the cold frames of the round before. The
            // flush comes before the drawing in a cold frame, so the caches are filled again by
            // then.
            auto t0 = std::chrono::steady_clock::now();
            for (int f = 0; f < kFrames; ++f)
                frame(false);
            auto t1 = std::chrono::steady_clock::now();
            for (int f = 0; f < kFrames; ++f)
                frame(true);
            auto t2 = std::chrono::steady_clock::now();
            for (int f = 0; f < kFrames; ++f)
                cairo.Draw();
            auto t3 = std::chrono::steady_clock::now();
            bestSteady = std::min(bestSteady, Ms(t0, t1) / kFrames);
            bestCold = std::min(bestCold, Ms(t1, t2) / kFrames);
            bestCairo = std::min(bestCairo, Ms(t2, t3) / kFrames);
        }
    }
    state.counters["steady_ms"] = bestSteady;
    state.counters["cold_ms"] = bestCold;
    state.counters["cairo_ms"] = bestCairo;
    // Below 1 the engine is faster than cairo. The next ratio shows how many times longer a frame
    // takes when the caches must be rebuilt.
    state.counters["steady_vs_cairo"] = bestSteady / bestCairo;
    state.counters["cold_vs_steady"] = bestCold / bestSteady;
    host.DestroyPlayer();
}
// The argument is the quality, which also selects cairo's antialiasing. A single iteration
// suffices, as the function times 5 rounds of 10 frames itself.
BENCHMARK(BM_ShapesVsCairo)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
