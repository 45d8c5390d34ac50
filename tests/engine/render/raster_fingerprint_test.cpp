// Fingerprints of the rasteriser's output over varied scenes: every paint
// path (opaque tops, folded and composited stacks, deep stacks, clip
// chains, partial pixels, read-back blending, gradient and bitmap samples,
// colour transforms, dirty-rect redraws) at both qualities. The hashes were
// taken from the straightforward paint loops; a faster loop must give the
// same bytes, so any change here is a change of the picture.
#include <math.h>

#include <vector>

#include "raster_kit.h"
#include "shape_render_kit.h"
#include "support/image_fixtures.h"

namespace {

// Hashes each pixel from its low byte up by shifting, so the result does not depend on the
// machine's byte order. The running hash comes in and goes out, so several frames can be chained
// into one value; the multiplication is meant to wrap.
uint32_t Fnv(uint32_t h, const std::vector<uint32_t>& px)
{
    for (uint32_t v : px)
        for (int i = 0; i < 4; i++) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 16777619u;
        }
    return h;
}

const uint32_t kFnvStart = 2166136261u;

// A frame buffer of varied colours and alphas, so that blending over it
// shows every lane.
void FillPattern(RasterKit& k)
{
    // The seed is set anew on each call, so each rendering starts over the same bytes. The
    // recurrence relies on unsigned wrap-around.
    uint32_t s = 12345;
    for (uint32_t& v : k.px) {
        s = s * 1103515245u + 12345u;
        v = s;
    }
}

void BuildVariedScene(RasterKit& k, int aa, bool background)
{
    // The background reaches past the frame on all four sides, so its edges leave no partly
    // covered pixels inside.
    if (background) {
        FillInstance* bg = k.Solid(0xFFE8F0F4);
        k.Object({bg});
        k.Path(Scene_Rect(-3, -2, k.width + 4, k.height + 3), aa, bg, nullptr, FILL_RULE_NON_ZERO);
    }
    // A field of blobs under all three rules, a quarter of them opaque, one
    // with alpha 0.
    std::vector<SceneBlob> blobs = Scene_BlobField(40, k.width, k.height, 77);
    // Blobs 1, 5, 9 and so on are made opaque, and blob 6 loses its alpha; 6 % 4 is 2, so the two
    // changes never meet. The path's rule cycles through 0, 1 and 2.
    for (size_t i = 0; i < blobs.size(); i++) {
        uint32_t argb = blobs[i].argb;
        if (i % 4 == 1)
            argb |= 0xFF000000u;
        if (i == 6)
            argb &= 0x00FFFFFFu;
        FillInstance* f = k.Solid(argb);
        k.Object({f});
        k.Path(blobs[i].path, aa, f, nullptr, (uint8_t)(i % 3));
    }
    // Nine translucent blobs over one spot: stacks deeper than a run keeps.
    for (int i = 0; i < 9; i++) {
        // The largest product, 8 * 0x1C3A57 = 0xE1D2B8, fits in 24 bits, so the alpha stays 0x30
        // for all nine.
        FillInstance* f = k.Solid(0x30000000u | (uint32_t)(i * 0x1C3A57));
        k.Object({f});
        k.Path(Scene_Blob(70.5 + i * 0.7, 40.25 - i * 0.4, 22 - i, 7, 300 + i), aa, f, nullptr, FILL_RULE_NON_ZERO);
    }
    // Two fills meeting on a curve, the upper one translucent.
    FillInstance* red = k.Solid(0xFFE00000);
    FillInstance* blue = k.Solid(0x900000E0);
    k.Object({red, blue});
    // The outer paths run along x = 110 and x = 80, and the curve joins (80, 10) to (110, 70)
    // between them. It carries both fills, so the two areas share one edge rather than overlapping
    // along two.
    ScenePath right = {{{110, 10}, {110, 40}, {110, 70}, true}};
    ScenePath left = {{{80, 70}, {80, 40}, {80, 10}, true}};
    ScenePath split = {{{80, 10}, {101, 33}, {110, 70}, false}};
    k.Path(right, aa, red, nullptr, FILL_RULE_TWO_SIDED);
    k.Path(left, aa, blue, nullptr, FILL_RULE_TWO_SIDED);
    k.Path(split, aa, blue, red, FILL_RULE_TWO_SIDED);
    // A translucent and an opaque blob inside a two-level clip chain.
    FillInstance* clipA = k.Clip();
    k.Object({clipA}, FILL_CLIP_CHAIN_END);
    k.Path(Scene_Blob(40, 60, 30, 7, 50), aa, clipA, nullptr, FILL_RULE_NON_ZERO);
    FillInstance* clipB = k.Clip();
    // Chained to clipA, so the blob placed under clipB is cut by both outlines, while the opaque
    // blob further down hangs from clipA alone.
    k.Object({clipB}, clipA);
    // The half-pixel left and top edges give the clip partly covered pixels too.
    k.Path(Scene_Rect(20.5, 40.5, 91, 96), aa, clipB, nullptr, FILL_RULE_EVEN_ODD);
    FillInstance* c = k.Solid(0xB0FF00FF);
    k.Object({c}, clipB);
    k.Path(Scene_Blob(35, 70, 28, 7, 51), aa, c, nullptr, FILL_RULE_NON_ZERO);
    FillInstance* o = k.Solid(0xFF10A010);
    k.Object({o}, clipA);
    k.Path(Scene_Blob(55, 45, 12, 7, 52), aa, o, nullptr, FILL_RULE_EVEN_ODD);
}

TEST(RasterFingerprint, VariedSceneKeepsItsBytes)
{
    const int w = 131, h = 97;
    // In the order xmin, xmax, ymin, ymax. The second and third are the same size one pixel apart,
    // two reach outside the frame and must be cut to it, and one is a single column wide.
    const Rect rects[] = {
        {0, w, 0, h}, {7, 50, 3, 41}, {8, 51, 4, 42}, {-10, 30, -10, 30}, {60, w + 9, 50, h + 7}, {33, 34, 0, h},
    };
    struct Case {
        int aa;
        bool background;
        uint32_t hash;
    };
    const Case cases[] = {
        {1, true, 1886204740u},
        {1, false, 343491417u},
        {2, true, 597361237u},
        {2, false, 2639558704u},
    };
    for (const Case& cs : cases) {
        RasterKit k(w, h);
        BuildVariedScene(k, cs.aa, cs.background);
        uint32_t hash = kFnvStart;
        // The scene is built once and rendered for six rectangles, so a rendering that disturbed
        // it would change the hash of the next.
        for (const Rect& r : rects) {
            // Refilled before each rendering. The hash covers the whole buffer, so a stray write
            // outside the rectangle changes it as well.
            FillPattern(k);
            k.Render(&r, cs.aa, !cs.background);
            hash = Fnv(hash, k.px);
        }
        EXPECT_EQ(cs.hash, hash) << "aa " << cs.aa << " background " << cs.background;
    }
}

// ---------------------------------------------------------------------------
// Through the player: gradients, bitmaps, masks and colour transforms

using namespace shapes;

const int32_t kOne = 65536;

SwfBuilder BlobShape(double cx, double cy, double r, uint32_t seed, const SB::FillStyle& fill)
{
    SwfBuilder s;
    s.ShapeStyles({fill}, {}, true);
    ScenePath p = Scene_Blob(cx, cy, r, 7, seed);
    SB::StyleChange sc;
    // The pen is tracked in absolute, already rounded units, and the deltas are taken between such
    // points. Rounding errors therefore do not add up along the outline.
    int32_t x = Px(0) + Scene_Unit(p[0].p0.x, 20), y = Scene_Unit(p[0].p0.y, 20);
    sc.moveX = x;
    sc.moveY = y;
    sc.fill1 = 1;
    s.StyleChangeRecord(sc);
    for (const SceneQuad& q : p) {
        int32_t cxu = Scene_Unit(q.c.x, 20), cyu = Scene_Unit(q.c.y, 20);
        int32_t ex = Scene_Unit(q.p1.x, 20), ey = Scene_Unit(q.p1.y, 20);
        // The control point is given relative to the pen and the end point relative to the control
        // point, not to the pen.
        s.CurvedEdge(cxu - x, cyu - y, ex - cxu, ey - cyu);
        x = ex;
        y = ey;
    }
    s.EndShape();
    return s;
}

TEST(RasterFingerprint, MovieOfGradientsBitmapsAndMasksKeepsItsBytes)
{
    const uint32_t want[2][2] = {{634633047u, 1976413750u}, {959902728u, 629189605u}};  // [quality][step]
    for (int quality = 0; quality < 2; quality++) {
        ShapeRig rig(96, 80);
        SwfBuilder m = rig.Movie(2);
        // An 8 x 6 bitmap with varied alpha (premultiplied data).
        const int bw = 8, bh = 6;
        SwfBytes argb(LosslessRowBytes(5, bw) * bh);
        // Alpha is 255 for each third pixel and i * 5 otherwise, at most 235, so it fits a byte.
        // Colours are scaled by it: pixel 10 has alpha 50, and its red 114 becomes 114 * 50 / 255
        // = 22.
        for (int i = 0; i < bw * bh; i++) {
            uint8_t a = (uint8_t)(i % 3 == 0 ? 255 : i * 5);
            argb[4 * i] = a;
            argb[4 * i + 1] = (uint8_t)(((i * 37) & 0xFF) * a / 255);
            argb[4 * i + 2] = (uint8_t)(((255 - i * 3) & 0xFF) * a / 255);
            argb[4 * i + 3] = (uint8_t)(((i * 11) & 0xFF) * a / 255);
        }
        m.Tag(SwfBuilder::TagDefineBitsLossless2, MakeLosslessBody(1, 5, bw, bh, {}, 4, argb), true);
        // The multiplication must come first, since 80 / 1638 is 0 in integers. A gradient square
        // is 32768 units wide, about 1638 px, so this scale makes it about 80 px; the other two
        // terms turn it slightly.
        SB::Matrix lin{kOne * 80 / 1638, kOne / 40, -kOne / 40, kOne * 80 / 1638, Px(40), Px(30)};
        SB::Matrix rad{kOne * 40 / 1638, 0, 0, kOne * 40 / 1638, Px(60), Px(50)};
        SB::Matrix bmp{kOne * 50, kOne * 7, -kOne * 9, kOne * 45, Px(10), Px(12)};
        m.DefineShape(2, Bounds(0, 0, 96, 80),
                      BlobShape(40, 35, 34, 9,
                                SB::FillStyle::Gradient(0x10, lin, {{0, {255, 0, 0, 255}}, {128, {0, 200, 0, 128}},
                                                                    {255, {0, 0, 255, 255}}})),
                      SwfBuilder::TagDefineShape3);
        m.DefineShape(3, Bounds(0, 0, 96, 80),
                      BlobShape(62, 48, 26, 10,
                                SB::FillStyle::Gradient(0x12, rad, {{0, {250, 250, 0, 200}}, {255, {0, 0, 80, 60}}})),
                      SwfBuilder::TagDefineShape3);
        // This shape and the next use one bitmap and one matrix with different fill types, so both
        // ways of treating samples beyond the image are covered.
        m.DefineShape(4, Bounds(0, 0, 96, 80), BlobShape(30, 50, 24, 11, SB::FillStyle::Bitmap(0x40, 1, bmp)),
                      SwfBuilder::TagDefineShape3);
        m.DefineShape(5, Bounds(0, 0, 96, 80), BlobShape(70, 25, 20, 12, SB::FillStyle::Bitmap(0x41, 1, bmp)),
                      SwfBuilder::TagDefineShape3);
        m.DefineShape(6, Bounds(0, 0, 96, 80), BlobShape(50, 40, 30, 13, SB::FillStyle::Solid({20, 90, 200, 150})),
                      SwfBuilder::TagDefineShape3);
        m.DefineShape(7, Bounds(0, 0, 96, 80), BlobShape(48, 42, 28, 14, SB::FillStyle::Solid({0, 0, 0, 255})),
                      SwfBuilder::TagDefineShape3);
        m.DefineShape(8, Bounds(0, 0, 96, 80), BlobShape(55, 38, 22, 15, SB::FillStyle::Solid({255, 120, 0, 255})),
                      SwfBuilder::TagDefineShape3);
        m.PlaceObject(2, 1).PlaceObject(3, 2).PlaceObject(4, 3).PlaceObject(5, 4);
        SB::Cxform cx;
        // Red and alpha are scaled down while green is raised, so the multiply and the add are
        // both exercised on a translucent fill.
        cx.multR = 200;
        cx.multA = 180;
        cx.addG = 40;
        SB::Place p6;
        p6.depth = 5;
        p6.id = 6;
        p6.cxform = cx;
        m.PlaceObject2(p6);
        SB::Place mask;
        mask.depth = 6;
        mask.id = 7;
        // The mask at depth 6 clips depths 7 and 8, which hold an opaque blob and a second
        // placement of the radial gradient.
        mask.clipDepth = 8;
        m.PlaceObject2(mask);
        m.PlaceObject(8, 7).PlaceObject(3, 8, SB::Matrix::Translate(Px(-20), Px(5)));
        m.ShowFrame();
        SB::Place move;
        // Moves the radial gradient at depth 2; its other placement, under the mask at depth 8,
        // stays where it is.
        move.depth = 2;
        move.move = true;
        move.matrix = SB::Matrix::Translate(Px(7), Px(-5));
        m.PlaceObject2(move);
        m.ShowFrame().End();
        ASSERT_TRUE(rig.Load(m, (int16_t)quality));
        // The buffer is not cleared between the steps, so the second hash covers the moved shape
        // redrawn over the first frame and whatever was left standing around it.
        for (int step = 0; step < 2; step++) {
            rig.Step();
            EXPECT_FALSE(rig.Errors());
            EXPECT_EQ(want[quality][step], Fnv(kFnvStart, rig.pixels)) << "quality " << quality << " step " << step;
        }
    }
}

}  // namespace
