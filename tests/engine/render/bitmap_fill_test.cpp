// Bitmap fills: the painters and the one-pixel sampler against a small
// reference sampler (every format, scaled, clipped, repeating, mirrored,
// rotated, tiles smaller than a step), the four colour-table modes, and
// bitmap-filled shapes drawn through the public API.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "engine/core/heap.h"
#include "engine/core/host_context.h"
#include "engine/render/bitmap_fill.h"
#include "engine/render/bitmap_record.h"
#include "raster_kit.h"
#include "shape_render_kit.h"
#include "support/image_fixtures.h"

namespace {

// Reference: the bitmap pixel that device pixel (x, y) shows.
uint32_t Reference(BitmapRecord* bmp, const Matrix& m, bool clipped, int32_t x, int32_t y)
{
    // The matrix is 16.16 fixed point, so the products are taken in 64 bits. The shift rounds
    // towards minus infinity: -0.5 becomes bitmap pixel -1, not 0, which keeps a mirrored or
    // left-shifted tile from showing its first column twice.
    int64_t bx = (int64_t)m.a * x + (int64_t)m.c * y + m.tx;
    int64_t by = (int64_t)m.b * x + (int64_t)m.d * y + m.ty;
    int64_t cx = bx >> 16, cy = by >> 16;
    // Clipped fills hold the edge pixel beyond the bitmap: with a width of 5, cx = 9 gives column
    // 4 and cx = -3 gives column 0.
    if (clipped) {
        cx = cx < 0 ? 0 : (cx >= bmp->width ? bmp->width - 1 : cx);
        cy = cy < 0 ? 0 : (cy >= bmp->height ? bmp->height - 1 : cy);
    } else {
        // The remainder keeps the sign of the dividend, so the width is added and the remainder
        // taken again: with a width of 5, cx = -1 stays -1, then becomes 4, the tile's last
        // column.
        cx = ((cx % bmp->width) + bmp->width) % bmp->width;
        cy = ((cy % bmp->height) + bmp->height) % bmp->height;
    }
    uint16_t l[4] = {0, 0, 0, 0};
    Bitmap_GetPixel(bmp, (int32_t)cx, (int32_t)cy, l);
    WidePixel w = WidePixel_Make(l[0], l[1], l[2], l[3]);
    return WidePixel_Pack(&w);
}

// One patterned bitmap and a raster context that paints into the kit's own row. The context points
// into row and the fills point at bmp, so a kit has to stay where it was built while its fills are
// in use.
struct BitmapKit {
    RasterKit k{64, 1};
    BitmapRecord bmp;
    // Direct painting indexes this by device x, so a test span must end at 64 or before.
    std::vector<uint32_t> row = std::vector<uint32_t>(64, 0);

    explicit BitmapKit(int format, int w = 5, int h = 4)
    {
        uint8_t palette[BITMAP_PALETTE_BYTES];
        memset(palette, 0, sizeof(palette));
        palette[1] = 1;  // 256 entries
        for (int i = 0; i < 256; i++) {
            uint8_t* e = palette + 4 + 4 * i;
            // The products wrap at 256: entry 100 has 700 for its first byte, stored as 188. The
            // fourth byte is 255 throughout.
            e[0] = (uint8_t)(i * 7), e[1] = (uint8_t)(i * 13 + 5), e[2] = (uint8_t)(255 - i), e[3] = 255;
        }
        memset(&bmp, 0, sizeof(bmp));
        EXPECT_TRUE(Bitmap_Create(&bmp, k.p->hostContext, format, w, h, format == BITMAP_PAL8 ? palette : nullptr));
        // The pixels pointer is read after the lock is taken, and nothing is written once it is
        // given back.
        Bitmap_Lock(&bmp);
        for (int y = 0; y < h; y++) {
            // Rows are found through rowBytes, since a row may be longer than its pixels: five
            // 24-bit pixels fill only 15 bytes.
            uint8_t* r = bmp.pixels + y * bmp.rowBytes;
            for (int x = 0; x < w; x++) {
                // With the default 5 x 4 size v runs from 0 to 19. As a palette index v * 11
                // reaches 209 without wrapping, so no two pixels share an entry.
                int v = y * w + x;
                switch (format) {
                case BITMAP_PAL8: r[x] = (uint8_t)(v * 11); break;
                case BITMAP_RGB565: r[2 * x] = (uint8_t)(v * 37), r[2 * x + 1] = (uint8_t)(v * 53); break;
                // At v = 19 the three channels are 190, 209 and 228, so none carries into the next
                // and the top byte stays 255.
                case BITMAP_ARGB32: ((uint32_t*)(void*)r)[x] = 0xFF000000u | (uint32_t)v * 0x0A0B0Cu; break;
                default: r[3 * x] = (uint8_t)(v * 9), r[3 * x + 1] = (uint8_t)(v * 17), r[3 * x + 2] = (uint8_t)(v * 31);
                }
            }
        }
        Bitmap_Unlock(&bmp);
        Raster_SetTarget(&k.ctx, &k.fb, nullptr, 1);
        // Set after Raster_SetTarget, so that what the direct painter writes lands in row, where
        // the tests read it.
        k.ctx.rowPixels = row.data();
    }
    // This body runs before the members are destroyed, so the bitmap gives its memory back while
    // the player in k and its heap still exist. One test has destroyed the bitmap by then, so a
    // second Bitmap_Destroy has to be harmless.
    ~BitmapKit() { Bitmap_Destroy(&bmp); }

    // Makes a bitmap fill by hand and builds it. The caller releases it with Fill_Release. Without
    // cx the transform stays all zero from the memset, not an identity with multipliers of 256,
    // and the painters are still expected to give the bitmap's own colours.
    FillInstance* Fill(const Matrix& m, bool clipped, const Cxform* cx = nullptr)
    {
        FillInstance* f = k.NewFill();
        BitmapFill* bf = (BitmapFill*)Heap_Alloc(k.p->hostContext->heap, sizeof(BitmapFill));
        memset(bf, 0, sizeof(*bf));
        bf->styleType = clipped ? 0x41 : 0x40;
        bf->bitmap = &bmp;
        bf->deviceToBitmap = m;
        if (cx)
            bf->cxform = *cx;
        f->kind = FILL_KIND_BITMAP;
        // The fill takes over the BitmapFill block, which is why that comes from the engine heap;
        // the bitmap itself stays the kit's.
        f->flags |= FILL_FLAG_OWNS_DATA;
        f->data = bf;
        // Comes last because it works from the kind and data set above, and may change the kind
        // when the bitmap has no pixels.
        Fill_Build(f);
        return f;
    }
};

// The matrix leads from device to bitmap pixels, so a scale of one half enlarges. The span covers
// x0 up to but not including x1, on device row y.
struct SampleCase {
    const char* name;
    Matrix m;
    bool clipped;
    int32_t x0, x1, y;
};

// One in 16.16 fixed point.
const int32_t U = 65536;
// In "clipped overhang" bx is x / 2 - 3: device pixels 0 to 7 show column 0 and those from 14 on
// show column 4. In "tile smaller than a step" a step of over 7 passes the whole 5-pixel tile, so
// taking the width off once is not enough: x = 2 lands on 14, which is column 4.
const SampleCase kCases[] = {
    {"identity", {U, 0, 0, U, 0, 0}, true, 0, 5, 1},
    {"x2", {U / 2, 0, 0, U / 2, 0, 0}, true, 0, 10, 5},
    {"clipped overhang", {U / 2, 0, 0, U / 2, -3 * U, -U}, true, 0, 30, 0},
    {"clipped overhang, offset span", {U, 0, 0, U, -2 * U, 0}, true, 3, 40, 9},
    {"repeat offset", {U, 0, 0, U, 2 * U + U / 2, 3 * U}, false, 0, 23, 7},
    {"repeat left of the origin", {U, 0, 0, U, -17 * U, -9 * U}, false, 1, 31, 2},
    {"mirror at a whole offset", {-U, 0, 0, U, 3 * U, 0}, false, 0, 17, 1},
    {"mirror at a half offset", {-U, 0, 0, U, 3 * U + U / 2, 0}, false, 0, 17, 1},
    {"mirror scaled", {-U / 3, 0, 0, -U, 0, 0}, false, 0, 40, 1},
    {"90 degrees", {0, U, -U, 0, 0, 0}, false, 0, 13, 2},
    {"90 degrees clipped", {0, U, -U, 0, U, -U}, true, 0, 13, 2},
    {"minus 90 degrees", {0, -U, U, 0, 0, U / 2}, false, 0, 13, 2},
    {"tile smaller than a step", {7 * U + 123, 0, 0, U, 0, 0}, false, 0, 40, 0},
    {"backward step past a tile", {-(7 * U + 4567), 0, 0, U, 0, 0}, false, 0, 40, 0},
    {"skewed", {U + 999, U / 3, U / 5, U, 0, 0}, false, 0, 50, 3},
};

TEST(BitmapFillPainters, EveryFormatMatchesTheReferenceSampler)
{
    for (int format : {BITMAP_PAL8, BITMAP_RGB565, BITMAP_ARGB32, BITMAP_RGB24}) {
        for (const SampleCase& c : kCases) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", " << c.name);
            BitmapKit kit(format);
            FillInstance* f = kit.Fill(c.m, c.clipped);
            // Index 2 stands for the bitmap painters here; a fill that had fallen back to a flat
            // colour would have 1.
            ASSERT_EQ(2, f->painterIndex);
            // The painters are given only x, so the row has to be set in the context before they
            // run.
            kit.k.ctx.rowY = c.y;
            Paint_BitmapDirect(f, c.x0, c.x1);
            std::vector<WidePixel> wide(64), blended(64);
            // Copy and blend write from the start of their buffer, so pixel x is found at x - x0,
            // while the direct painter writes at x itself.
            Paint_BitmapCopy(f, c.x0, c.x1, wide.data());
            // Blending over an empty destination has to leave the source pixel unchanged, so one
            // expected value serves every painter.
            memset(blended.data(), 0, blended.size() * sizeof(WidePixel));
            Paint_BitmapBlend(f, c.x0, c.x1, blended.data());
            for (int32_t x = c.x0; x < c.x1; x++) {
                uint32_t want = Reference(&kit.bmp, c.m, c.clipped, x, c.y);
                ASSERT_EQ(want, kit.row[x]) << "direct at " << x;
                ASSERT_EQ(want, WidePixel_Pack(&wide[x - c.x0])) << "copy at " << x;
                ASSERT_EQ(want, WidePixel_Pack(&blended[x - c.x0])) << "blend at " << x;
                WidePixel one = WidePixel_Make(0, 0, 0, 0);
                Sample_BitmapPixel(f, x, &one);
                ASSERT_EQ(want, WidePixel_Pack(&one)) << "pixel sampler at " << x;
            }
            Fill_Release(f);
            // Painting and sampling must give back each lock they take on the bitmap.
            EXPECT_FALSE(Bitmap_IsLocked(&kit.bmp));
        }
    }
}

TEST(BitmapFillPainters, ABitmapWithoutPixelsPaintsFlat)
{
    BitmapKit kit(BITMAP_RGB24);
    // The pixels have to go before the fill is made, since Fill_Build is what turns a fill without
    // them into a solid one.
    Bitmap_Destroy(&kit.bmp);
    FillInstance* f = kit.Fill({U, 0, 0, U, 0, 0}, true);
    EXPECT_EQ(FILL_KIND_SOLID, f->kind);
    EXPECT_EQ(1, f->painterIndex);
    EXPECT_EQ(0, f->compositeIndex);
    Fill_Release(f);
}

// Multipliers count 256 as one, so 128 halves; the add is in channel units. Green and blue keep
// the identity. The flags are derived from the pairs, so they are updated after the pairs are set.
Cxform Transform(int mulA, int addA, int mulR = 256, int addR = 0)
{
    Cxform cx;
    Cxform_SetIdentity(&cx);
    cx.pairs[CXFORM_ALPHA] = {(int16_t)mulA, (int16_t)addA};
    cx.pairs[CXFORM_RED] = {(int16_t)mulR, (int16_t)addR};
    Cxform_UpdateFlags(&cx);
    return cx;
}

// Lanes B, G, R, A.
struct ModeCase {
    const char* name;
    Cxform cx;
    bool transparent;
    int mode;
    uint32_t in[4];
    uint32_t out[4];
};

TEST(BitmapFillColourTable, FourModes)
{
    // Products are cut, not rounded: alpha 255 * 128 / 256 is 127. In mode 2 red is halved by its
    // own factor and again by alpha, 50 to 12. In "index clamped" red 200 at alpha 100 would be
    // 510 and is held at 255; alpha falls to 90, and red times alpha gives 90.
    const ModeCase cases[] = {
        // Alpha alone lowered on an opaque bitmap: every lane by the factor.
        {"mode 3", Transform(128, 0), false, 3, {200, 100, 50, 255}, {100, 50, 25, 127}},
        // A negative multiplier takes everything away rather than wrap.
        {"mode 3, negative multiplier", Transform(-100, 0), false, 3, {200, 100, 50, 255}, {0, 0, 0, 0}},
        {"mode 2", Transform(128, 0, 128, 0), false, 2, {200, 100, 50, 255}, {100, 50, 12, 127}},
        {"mode 2, negative multiplier", Transform(-1, 0, 128, 0), false, 2, {200, 100, 50, 255}, {0, 0, 0, 0}},
        // Alpha add +255 leaves fully transparent pixels transparent.
        {"mode 1, transparent pixel", Transform(256, 255), true, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"mode 1, half alpha", Transform(256, 255), true, 1, {64, 64, 64, 128}, {127, 127, 127, 255}},
        // Colour above alpha: the un-premultiplied index is clamped to 255.
        {"mode 1, index clamped", Transform(256, -10), false, 1, {0, 0, 200, 100}, {0, 0, 90, 90}},
        {"mode 1, lowered alpha, transparent", Transform(128, 0, 0, 255), true, 1, {0, 0, 0, 128}, {0, 0, 64, 64}},
        {"mode 0", Transform(256, 0, 0, 77), false, 0, {10, 20, 30, 255}, {10, 20, 77, 255}},
    };
    uint8_t table[1028];
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fill_BuildColourTable(&c.cx, c.transparent, table);
        EXPECT_EQ(c.mode, table[BITMAP_TABLE_MODE]);
        // The alpha entry for a fully transparent pixel stays zero even with an add of 255, which
        // by plain arithmetic would make it 255.
        if (c.mode <= 1) {
            EXPECT_EQ(0, table[BITMAP_TABLE_ALPHA]);
        }
        WidePixel w = WidePixel_Make(c.in[0], c.in[1], c.in[2], c.in[3]);
        // Works in place, so w holds the result afterwards.
        Fill_TransformPixel(table, &w);
        WidePixel want = WidePixel_Make(c.out[0], c.out[1], c.out[2], c.out[3]);
        EXPECT_EQ(WidePixel_Pack(&want), WidePixel_Pack(&w));
    }
}

TEST(BitmapFillColourTable, ATransformedFillHasNoPackedSamplerAndPaintsTransformed)
{
    BitmapKit kit(BITMAP_ARGB32);
    Cxform cx = Transform(128, 0);
    FillInstance* f = kit.Fill({U, 0, 0, U, 0, 0}, true, &cx);
    BitmapFill* bf = (BitmapFill*)f->data;
    ASSERT_NE(nullptr, bf->colourTable);
    // A fill with a colour table has to go through it for each pixel, so it must not offer the
    // sampler that yields packed pixels directly.
    EXPECT_EQ(nullptr, bf->packedSampler);
    kit.k.ctx.rowY = 0;
    // The span runs past the 5-pixel bitmap, so pixels 5 to 7 show the transformed last column.
    Paint_BitmapDirect(f, 0, 8);
    for (int32_t x = 0; x < 8; x++) {
        WidePixel w = WidePixel_Unpack(Reference(&kit.bmp, {U, 0, 0, U, 0, 0}, true, x, 0));
        // The expected value uses the fill's own table: this checks that the painter applies it,
        // while the values in it are checked by the mode test. The table is read before
        // Fill_Release.
        Fill_TransformPixel(bf->colourTable, &w);
        EXPECT_EQ(WidePixel_Pack(&w), kit.row[x]) << x;
    }
    Fill_Release(f);
}

// --- through the public API ---

using namespace shapes;

// The parameter is the quality the movie is loaded at.
class BitmapFillShapes : public ::testing::TestWithParam<int> {};

// An 8 x 6 lossless bitmap and a shape of 20 x 16 pixels at (4, 6) that it
// fills pixel for pixel (clipped: the edge pixels stretch to the shape's
// ends), placed with `place`, loaded at the test's quality and stepped once.
const int kBw = 8, kBh = 6;

// Bytes run alpha, red, green, blue. Red is i * 5, at most 235 for the 48 pixels, so it differs at
// every pixel and a misplaced one is noticed.
SwfBytes GradientArgb()
{
    SwfBytes argb(LosslessRowBytes(5, kBw) * kBh);
    for (int i = 0; i < kBw * kBh; i++) {
        argb[4 * i] = 255;
        argb[4 * i + 1] = (uint8_t)(i * 5);
        argb[4 * i + 2] = (uint8_t)(255 - i * 3);
        argb[4 * i + 3] = (uint8_t)(i * 11);
    }
    return argb;
}

uint32_t ArgbPixel(const SwfBytes& argb, int bx, int by)
{
    int i = by * kBw + bx;
    return 0xFF000000u | (uint32_t)argb[4 * i + 1] << 16 | (uint32_t)argb[4 * i + 2] << 8 | argb[4 * i + 3];
}

// A failed ASSERT leaves only this helper, so the calling test still goes on to its own checks.
void ShowClippedBitmapShape(ShapeRig& rig, const SwfBytes& argb, const SB::Matrix* place, int16_t quality)
{
    SwfBuilder m = rig.Movie();
    m.Tag(SwfBuilder::TagDefineBitsLossless2, MakeLosslessBody(1, 5, kBw, kBh, {}, 4, argb), true);
    SwfBuilder s;
    // A bitmap pixel is 20 twips, the origin at (4, 6).
    s.ShapeStyles({SB::FillStyle::Bitmap(0x41, 1, SB::Matrix{20 * U, 0, 0, 20 * U, Px(4), Px(6)})}, {}, true);
    Polygon(s, {{Px(4), Px(6)}, {Px(24), Px(6)}, {Px(24), Px(22)}, {Px(4), Px(22)}}, 1);
    s.EndShape();
    m.DefineShape(2, Bounds(4, 6, 24, 22), s, SwfBuilder::TagDefineShape3);
    if (place)
        m.PlaceObject(2, 1, *place);
    else
        m.PlaceObject(2, 1);
    m.ShowFrame().End();
    // The bitmap is defined before the shape whose fill names it, and both before the placement.
    ASSERT_TRUE(rig.Load(m, quality));
    rig.Step();
}

TEST_P(BitmapFillShapes, ClippedLosslessBitmapShowsItsPixelsExactly)
{
    SwfBytes argb = GradientArgb();
    ShapeRig rig;
    ShowClippedBitmapShape(rig, argb, nullptr, (int16_t)GetParam());
    EXPECT_FALSE(rig.Errors());
    for (int32_t y = 6; y < 22; ++y)
        for (int32_t x = 4; x < 24; ++x) {
            // Device pixel (4, 6) shows bitmap pixel (0, 0). From x = 12 on the column stays 7,
            // and from y = 12 on the row stays 5.
            int bx = x - 4, by = y - 6;
            bx = bx >= kBw ? kBw - 1 : bx;
            by = by >= kBh ? kBh - 1 : by;
            ASSERT_EQ(ArgbPixel(argb, bx, by), rig.At(x, y)) << x << "," << y;
        }
    // The columns just outside the shape, which covers 4 to 23, must keep the background.
    EXPECT_EQ(kWhite, rig.At(3, 10));
    EXPECT_EQ(kWhite, rig.At(24, 10));
}

// Placed 10 pixels left of the stage: the device translation is negative.
// The shape shows its visible part filled with the bitmap's colours.
TEST_P(BitmapFillShapes, ABitmapShapeLeftOfTheStageShowsItsVisiblePart)
{
    SwfBytes argb = GradientArgb();
    ShapeRig rig;
    // Moves the shape to x from -6 up to 14 and y from 3 up to 19. Device pixel 13 is then 19
    // pixels into the shape, well past the bitmap's 8 columns.
    SB::Matrix place{U, 0, 0, U, -Px(10), -Px(3)};
    ShowClippedBitmapShape(rig, argb, &place, (int16_t)GetParam());
    EXPECT_FALSE(rig.Errors());
    // Right of the bitmap's last column the clipped fill repeats it.
    EXPECT_EQ(ArgbPixel(argb, kBw - 1, 0), rig.At(13, 3));
    // These lie in the first column right of the moved shape and the first row below it.
    EXPECT_EQ(kWhite, rig.At(14, 10));
    EXPECT_EQ(kWhite, rig.At(5, 19));
}

INSTANTIATE_TEST_SUITE_P(Quality, BitmapFillShapes, ::testing::Values(0, 1));

}  // namespace

namespace {

// DefineBitsJPEG2 bitmaps are 16-bit: a channel of 5 (6) bits, widened by
// repeating its top bits.
int Widen(int v, int bits)
{
    // For v = 200, 5 bits keep 25 and widen to 200 | 6 = 206; 6 bits keep 50 and widen to 200 | 3
    // = 203. Full 255 comes back as 255 either way.
    int c = v >> (8 - bits);
    return bits == 5 ? (c << 3 | c >> 2) : (c << 2 | c >> 4);
}

// Within +-2 per channel of the reference decode packed to 16 bits, over
// the whole image.
void ExpectNearDecode(const ShapeRig& rig, const SwfBytes& jpeg, int32_t ox, int32_t oy)
{
    JpegDecoded ref;
    ASSERT_TRUE(DecodeJpeg(jpeg, &ref));
    int worst = 0;
    for (int y = 0; y < ref.height; y++)
        for (int x = 0; x < ref.width; x++) {
            const uint8_t* r = &ref.pixels[(size_t)(y * ref.width + x) * 3];
            uint32_t got = rig.At(ox + x, oy + y);
            int d[3] = {(int)((got >> 16) & 0xFF) - Widen(r[0], 5), (int)((got >> 8) & 0xFF) - Widen(r[1], 6),
                        (int)(got & 0xFF) - Widen(r[2], 5)};
            for (int v : d)
                worst = std::max(worst, v < 0 ? -v : v);
            ASSERT_EQ(0xFFu, got >> 24) << x << "," << y;
        }
    // Neighbouring levels lie at least 8 apart with 5 bits and 4 apart with 6 bits, so a channel
    // that is one level off still fails.
    EXPECT_LE(worst, 2);
}

// The corners are plain twips, one per bitmap pixel, and the fill matrix is left at its default.
// The shape reaches full size only when it is placed with a scale of 20.
SwfBuilder VideoShape(int w, int h)
{
    SwfBuilder s;
    s.ShapeStyles({SB::FillStyle::Bitmap(0x41, 0, SB::Matrix{})}, {}, false);
    Polygon(s, {{0, 0}, {w, 0}, {w, h}, {0, h}}, 1);
    s.EndShape();
    return s;
}

TEST_P(BitmapFillShapes, JpegBitmapFillMatchesItsDecode)
{
    ShapeRig rig;
    JpegParams jp;
    jp.width = 24;
    jp.height = 16;
    SwfBytes jpeg = MakeJpeg(jp);
    SwfBuilder m = rig.Movie();
    // Bitmap id 0, then an empty JPEG stream ahead of the real one: the tag's data is a tables
    // stream followed by an image stream.
    m.Tag(SwfBuilder::TagDefineBitsJpeg2, SwfBuilder().U16(0).Raw(SwfBytes{0xFF, 0xD8, 0xFF, 0xD9}).Raw(jpeg), true);
    m.DefineShape(1, {0, 24, 0, 16}, VideoShape(24, 16), SwfBuilder::TagDefineShape);
    m.PlaceObject(1, 1, SB::Matrix{20 * U, 0, 0, 20 * U, Px(3), Px(5)}).ShowFrame().End();
    ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
    rig.Step();
    EXPECT_FALSE(rig.Errors());
    ExpectNearDecode(rig, jpeg, 3, 5);
}

// Video as outside encoders write it: every frame the shape goes, bitmap 0
// is freed and defined again with the next picture, and the shape comes
// back scaled x20 (a bitmap pixel per device pixel).
TEST_P(BitmapFillShapes, VideoFramesEachShowTheirJpegAndKeepTheHeapFlat)
{
    const int w = 32, h = 24, frames = 8;
    ShapeRig rig(w, h);
    std::vector<SwfBytes> jpegs;
    SwfBuilder m = rig.Movie(frames);
    for (int f = 0; f < frames; f++) {
        JpegParams jp;
        jp.width = w;
        jp.height = h;
        jp.pixels = MakePattern(w, h, 3);
        // Shifts the whole picture by 29 per frame, wrapping at 256, so a picture left over from
        // another frame cannot pass the +-2 check.
        for (size_t i = 0; i < jp.pixels.size(); i++)
            jp.pixels[i] = (uint8_t)(jp.pixels[i] + f * 29);
        jpegs.push_back(MakeJpeg(jp));
        // The shape leaves the stage before its bitmap is freed, and the id is free before it is
        // defined again.
        if (f > 0) {
            m.RemoveObject(1, 1);
            m.Tag(SwfBuilder::TagFreeCharacter, SwfBuilder().U16(0));
        }
        m.Tag(SwfBuilder::TagDefineBitsJpeg2, SwfBuilder().U16(0).Raw(SwfBytes{0xFF, 0xD8, 0xFF, 0xD9}).Raw(jpegs[f]),
              true);
        // The shape is defined once, so its fill has to find whichever bitmap holds id 0 when the
        // shape is shown.
        if (f == 0)
            m.DefineShape(1, {0, w, 0, h}, VideoShape(w, h), SwfBuilder::TagDefineShape);
        m.PlaceObject(1, 1, SB::Matrix{20 * U, 0, 0, 20 * U, 0, 0}).ShowFrame();
    }
    m.End();
    ASSERT_TRUE(rig.Load(m, (int16_t)GetParam()));
    EngineHeap* heap = rig.p->hostContext->heap;
    uint32_t left = 0;
    for (int f = 0; f < frames; f++) {
        SCOPED_TRACE(f);
        rig.Step();
        ExpectNearDecode(rig, jpegs[f], 0, 0);
        // The first three frames may still change what the heap holds; from the fourth on, every
        // frame must leave exactly as many bytes as the third did.
        if (f == 2)
            left = Heap_GetBytesLeft(heap);
        if (f > 2) {
            EXPECT_EQ(left, Heap_GetBytesLeft(heap));
        }
    }
    EXPECT_FALSE(rig.Errors());
}

}  // namespace
