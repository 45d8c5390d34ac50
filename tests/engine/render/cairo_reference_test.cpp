// The shape renderer against cairo's image backend on the same paths: at
// quality low, cairo's non-antialiased fill of the path moved half a pixel
// down (the engine samples row tops) must match outside a 1-pixel band along
// the outline; at quality high, cairo at 2x scale box-filtered 2 x 2 must
// match exactly outside the band and within 64 levels in it, but for a
// few pixels where a nearly level curve is stepped as a line (at most one
// sub-row off); a linear
// gradient must match cairo's pattern moved half a pixel within 2 levels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "shape_render_kit.h"

#ifdef VANTREL_HAVE_CAIRO
#include <cairo.h>
#endif

using namespace shapes;

namespace {

// One closed path in twips: the first point, then lines or quadratic curves
// (a control point with has == true before its anchor).
struct Seg {
    bool curve;
    int32_t cx, cy, x, y;
};
struct Path {
    int32_t x0, y0;
    std::vector<Seg> segs;
};

std::vector<Path> TestPaths()
{
    // A curved blob and a self-overlapping bow tie with a curved side.
    return {
        {Px(10), Px(40),
         {{true, Px(10), Px(8), Px(45), Px(10)},
          {true, Px(85), Px(12), Px(88), Px(47)},
          {false, 0, 0, Px(60), Px(88)},
          {true, Px(30), Px(95), Px(10), Px(40)}}},
        {Px(20), Px(60),
         {{false, 0, 0, Px(80), Px(95)},
          {true, Px(95), Px(77), Px(80), Px(60)},
          {false, 0, 0, Px(20), Px(95)},
          {false, 0, 0, Px(20), Px(60)}}},
    };
}

void WriteShape(SwfBuilder& s, const Path& p)
{
    SB::StyleChange sc;
    sc.moveX = p.x0;
    sc.moveY = p.y0;
    sc.fill1 = 1;
    s.StyleChangeRecord(sc);
    int32_t x = p.x0, y = p.y0;
    for (const Seg& g : p.segs) {
        if (g.curve)
            s.CurvedEdge(g.cx - x, g.cy - y, g.x - g.cx, g.y - g.cy);
        else
            s.StraightEdge(g.x - x, g.y - y, true);
        x = g.x;
        y = g.y;
    }
}

#ifdef VANTREL_HAVE_CAIRO
// The paths in pixels scaled by k and moved down by dy pixels.
void CairoPaths(cairo_t* cr, const std::vector<Path>& paths, double k, double dy)
{
    for (const Path& p : paths) {
        double x = p.x0 / 20.0, y = p.y0 / 20.0;
        cairo_move_to(cr, x * k, (y + dy) * k);
        for (const Seg& g : p.segs) {
            double ex = g.x / 20.0, ey = g.y / 20.0;
            if (g.curve) {
                double cx = g.cx / 20.0, cy = g.cy / 20.0;
                double c1x = x + 2.0 / 3 * (cx - x), c1y = y + 2.0 / 3 * (cy - y);
                double c2x = ex + 2.0 / 3 * (cx - ex), c2y = ey + 2.0 / 3 * (cy - ey);
                cairo_curve_to(cr, c1x * k, (c1y + dy) * k, c2x * k, (c2y + dy) * k, ex * k, (ey + dy) * k);
            } else {
                cairo_line_to(cr, ex * k, (ey + dy) * k);
            }
            x = ex;
            y = ey;
        }
        cairo_close_path(cr);
    }
}

// Red coverage of the paths over white, as the red-free channel (255 where
// white, 0 where fully red): cairo at scale k without antialiasing.
std::vector<int> CairoCoverage(const std::vector<Path>& paths, int w, int h, double k, double dy,
                               cairo_antialias_t aa)
{
    int sw = (int)(w * k), sh = (int)(h * k);
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
    cairo_t* cr = cairo_create(surf);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_antialias(cr, aa);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    CairoPaths(cr, paths, k, dy);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_fill(cr);
    cairo_surface_flush(surf);
    const uint8_t* data = cairo_image_surface_get_data(surf);
    int stride = cairo_image_surface_get_stride(surf);
    std::vector<int> out((size_t)w * h, 0);
    int n = (int)k;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    uint32_t px = *(const uint32_t*)(data + (size_t)(y * n + j) * stride + (size_t)(x * n + i) * 4);
                    sum += px & 0xFF;  // blue: 255 white, 0 red
                }
            out[(size_t)y * w + x] = sum / (n * n);
        }
    cairo_destroy(cr);
    cairo_surface_destroy(surf);
    return out;
}
#endif

class CairoReference : public ::testing::TestWithParam<int> {};

TEST_P(CairoReference, FilledPathsMatch)
{
#ifndef VANTREL_HAVE_CAIRO
    GTEST_SKIP() << "libcairo2-dev:i386 is not installed: no reference pictures";
#else
    const int W = 100, H = 100;
    bool high = GetParam() == 1;
    std::vector<Path> paths = TestPaths();
    ShapeRig rig(W, H);
    SwfBuilder s;
    s.ShapeStyles({SB::FillStyle::Solid({255, 0, 0})}, {}, false);
    for (const Path& p : paths)
        WriteShape(s, p);
    s.EndShape();
    SwfBuilder m = rig.Movie();
    m.DefineShape(1, Bounds(0, 0, W, H), s);
    m.PlaceObject(1, 1).ShowFrame().End();
    ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
    rig.Step();
    ASSERT_TRUE(rig.host.Errors().empty());

    // The band: within one pixel of a pixel the outline crosses.
    std::vector<int> soft = CairoCoverage(paths, W, H, 1, 0, CAIRO_ANTIALIAS_DEFAULT);
    std::vector<int> ref = high ? CairoCoverage(paths, W, H, 2, 0.25, CAIRO_ANTIALIAS_NONE)
                                : CairoCoverage(paths, W, H, 1, 0.5, CAIRO_ANTIALIAS_NONE);
    std::vector<uint8_t> band((size_t)W * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int v = soft[(size_t)y * W + x];
            if (v > 0 && v < 255)
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                        if (x + i >= 0 && x + i < W && y + j >= 0 && y + j < H)
                            band[(size_t)(y + j) * W + x + i] = 1;
        }
    int inBand = 0, outside = 0, wide = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int engine = (int)(rig.At(x, y) & 0xFF);
            int want = ref[(size_t)y * W + x];
            if (band[(size_t)y * W + x]) {
                inBand++;
                if (high) {
                    // Curves whose control point lies within 2 sub-pixels of
                    // the chord are stepped as lines: where such a piece runs
                    // nearly level, one sub-row may differ (2 of 4 samples).
                    ASSERT_LE(std::abs(engine - want), 128) << x << "," << y;
                    if (std::abs(engine - want) > 64)
                        wide++;
                }
            } else {
                outside++;
                ASSERT_EQ(want, engine) << x << "," << y;
            }
        }
    EXPECT_LE(wide * 50, inBand) << wide << " band pixels differ by more than 64";
    EXPECT_GT(outside, 5000);
    EXPECT_GT(inBand, 300);
#endif
}

TEST_P(CairoReference, LinearGradientMatches)
{
#ifndef VANTREL_HAVE_CAIRO
    GTEST_SKIP() << "libcairo2-dev:i386 is not installed: no reference pictures";
#else
    const int W = 100, H = 20;
    ShapeRig rig(W, H);
    // The gradient square spans x 0..100 pixels: scale 2000 / 32768, centre
    // at 50 pixels. Black to white changes one level per ratio unit.
    SB::Matrix gm{(int32_t)(0x10000LL * 2000 / 32768), 0, 0, (int32_t)(0x10000LL * 2000 / 32768), Px(50), Px(10)};
    SwfBuilder s;
    s.ShapeStyles({SB::FillStyle::Gradient(0x10, gm, {{0, {0, 0, 0}}, {255, {255, 255, 255}}})}, {}, false);
    Polygon(s, {{0, 0}, {Px(W), 0}, {Px(W), Px(H)}, {0, Px(H)}}, 1);
    s.EndShape();
    SwfBuilder m = rig.Movie();
    m.DefineShape(1, Bounds(0, 0, W, H), s);
    m.PlaceObject(1, 1).ShowFrame().End();
    ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
    rig.Step();

    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_t* cr = cairo_create(surf);
    // The engine samples each pixel at its left edge, cairo at its centre.
    cairo_pattern_t* pat = cairo_pattern_create_linear(0.5, 0, W + 0.5, 0);
    cairo_pattern_add_color_stop_rgb(pat, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgb(pat, 255.0 / 256, 1, 1, 1);
    cairo_set_source(cr, pat);
    cairo_paint(cr);
    cairo_surface_flush(surf);
    const uint8_t* data = cairo_image_surface_get_data(surf);
    int stride = cairo_image_surface_get_stride(surf);
    for (int y = 0; y < H; y += 5)
        for (int x = 0; x < W; ++x) {
            uint32_t want = *(const uint32_t*)(data + (size_t)y * stride + (size_t)x * 4);
            uint32_t got = rig.At(x, y);
            for (int sh = 0; sh < 24; sh += 8)
                ASSERT_LE(std::abs((int)((got >> sh) & 0xFF) - (int)((want >> sh) & 0xFF)), 2) << x << "," << y;
        }
    cairo_pattern_destroy(pat);
    cairo_destroy(cr);
    cairo_surface_destroy(surf);
#endif
}

INSTANTIATE_TEST_SUITE_P(Quality, CairoReference, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "High" : "Low"; });

}  // namespace
