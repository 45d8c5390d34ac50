// The bitmap painters against their frozen copy (frozen_bitmap_fill.h),
// byte for byte: direct rows, copied and blended wide buffers and the
// one-pixel sampler, over every row format, bitmaps narrower and wider than
// a wide chunk, each colour-table mode, clipped and repeating fills and
// matrices that are unscaled (at whole, fractional, negative and far
// offsets), scaled, mirrored, rotated and skewed; then a seeded sweep of
// random matrices and spans.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "engine/core/heap.h"
#include "engine/core/host_context.h"
#include "engine/core/pool.h"
#include "engine/render/bitmap_fill.h"
#include "engine/render/bitmap_record.h"
#include "frozen_bitmap_fill.h"
#include "raster_kit.h"

namespace {

const int32_t U = 65536;
// Width in pixels of the row and wide buffers. A span must end at or before it, since x1 is
// exclusive and the painters write into buffers of just this size.
const int32_t kRow = 640;

// Linear congruential generator, used instead of a library one so that a seed gives the same
// sequence on any platform. The arithmetic is unsigned and wraps.
struct Lcg {
    uint32_t s;
    uint32_t Next()
    {
        s = s * 1103515245u + 12345u;
        // Drops the low eight bits, which have short periods in a generator modulo a power of two.
        // The result has 24 bits, which is why In combines two draws.
        return s >> 8;
    }
    // Uniform in [lo, hi], the whole 32-bit range included.
    int32_t In(int32_t lo, int32_t hi)
    {
        // Unsigned arithmetic lets the range cross zero without signed overflow: In(-2, 2) has
        // span 5, and v % 5 added to -2 gives -2 to 2. The full 32-bit range wraps span to 0, and
        // then v is used as it is, avoiding a division by zero.
        uint32_t span = (uint32_t)hi - (uint32_t)lo + 1u, v = Next() << 16 ^ Next();
        return (int32_t)((uint32_t)lo + (span ? v % span : v));
    }
};

// Owns a bitmap record filled with seeded noise. The destructor destroys the record, so an
// implicit copy would destroy it twice; keep these in place or behind a pointer.
struct Bitmap {
    BitmapRecord bmp;
    Bitmap(HostContext* host, int format, int w, int h, uint32_t seed)
    {
        Lcg r{seed};
        uint8_t palette[BITMAP_PALETTE_BYTES];
        memset(palette, 0, sizeof(palette));
        palette[0] = 200;  // entries past the count stay zero
        // Entries are four bytes each and start at offset 4, after the count. Byte 3 is alpha:
        // every third entry is opaque, the others draw theirs. The colours are taken modulo alpha
        // + 1 so that none exceeds its alpha, as premultiplied colour requires; with alpha 0 they
        // all become 0.
        for (int i = 0; i < 200; i++) {
            uint8_t* e = palette + 4 + 4 * i;
            e[3] = (uint8_t)(i % 3 == 0 ? 255 : r.Next());
            for (int c = 0; c < 3; c++)
                e[c] = (uint8_t)(r.Next() % (e[3] + 1u));
        }
        memset(&bmp, 0, sizeof(bmp));
        EXPECT_TRUE(Bitmap_Create(&bmp, host, format, w, h, format <= BITMAP_PAL8 ? palette : nullptr));
        Bitmap_Lock(&bmp);
        // Fills whole rows by rowBytes, any padding included. For an eight-bit bitmap the noise is
        // also the index, so indices past the 200 filled palette entries occur too.
        for (int32_t i = 0; i < bmp.rowBytes * h; i++)
            bmp.pixels[i] = (uint8_t)r.Next();
        Bitmap_Unlock(&bmp);
    }
    ~Bitmap() { Bitmap_Destroy(&bmp); }
};

struct Transform {
    const char* name;
    // Multipliers are in 256ths: 256 leaves a channel alone, 128 halves it, and 300 takes 255 to
    // about 298, past what a byte holds. The index order must stay that of cxform.pairs, into
    // which Fill copies them one by one.
    int16_t mul[4], add[4];  // alpha, red, green, blue
    bool transparent;
};

const Transform kTransforms[] = {
    {"none", {256, 256, 256, 256}, {0, 0, 0, 0}, false},
    {"none, transparent", {256, 256, 256, 256}, {0, 0, 0, 0}, true},
    {"mode 3", {128, 256, 256, 256}, {0, 0, 0, 0}, false},
    {"mode 3, negative alpha", {-50, 256, 256, 256}, {0, 0, 0, 0}, true},
    {"mode 2", {160, 128, 300, 256}, {0, 0, 0, 9}, false},
    {"mode 1, alpha add", {256, 256, 256, 256}, {255, 0, 0, 0}, true},
    {"mode 1, alpha below", {256, 200, 256, 256}, {-10, 30, 0, 0}, false},
    {"mode 1, lowered, transparent", {100, 256, 512, 64}, {0, -20, 0, 40}, true},
    {"mode 0", {256, 0, 256, 384}, {0, 77, -5, 0}, false},
};

// The matrix maps device to bitmap, so it is the inverse of what is seen: a = U / 2 advances half
// a bitmap pixel per device pixel and shows the bitmap at twice its size. The span covers x0 up to
// but not including x1 on device row y.
struct MatrixCase {
    const char* name;
    Matrix m;
    bool clipped;
    int32_t x0, x1, y;
};

// Unscaled rows first: the fast path's ends, tiles and rows.
const MatrixCase kMatrices[] = {
    {"identity", {U, 0, 0, U, 0, 0}, true, 0, 5, 1},
    {"identity, long", {U, 0, 0, U, 0, 0}, true, 0, kRow, 2},
    {"identity, repeat", {U, 0, 0, U, 0, 0}, false, 0, kRow, 2},
    {"fractional offset", {U, 0, 0, U, U / 3, U / 2}, true, 2, 600, 1},
    {"fractional offset, repeat", {U, 0, 0, U, U / 3 + 5 * U, U / 2}, false, 2, 600, 1},
    {"left of the bitmap", {U, 0, 0, U, -7 * U - 77, 0}, true, 0, kRow, 0},
    {"left of the bitmap, repeat", {U, 0, 0, U, -7 * U - 77, -3 * U}, false, 0, kRow, 0},
    {"right of the bitmap", {U, 0, 0, U, 400 * U, 0}, true, 10, 300, 1},
    {"above the bitmap", {U, 0, 0, U, -U, -20 * U}, true, 0, 100, 0},
    {"below the bitmap", {U, 0, 0, U, 2 * U, 0}, true, 0, 100, 400},
    {"row offset by the c term", {U, 0, U / 2, U, U / 4, 0}, true, 0, 300, 5},
    {"row offset by the c term, repeat", {U, 0, -3 * U, U, 0, 0}, false, 0, 300, 5},
    {"far offsets", {U, 0, 0, U, 0x7F000000, -0x70000000}, false, 0, kRow, 3},
    {"far offsets, clipped", {U, 0, 0, U, -0x7F000000, 0}, true, 0, kRow, 1},
    {"one pixel", {U, 0, 0, U, 3 * U, 0}, true, 17, 18, 1},
    {"row term past 32 bits", {U, 0, 0x40000000, U, -0x7FFFFFFF, 0}, false, 0, 300, 5},
    {"row term past 32 bits, clipped", {U, 0, 0x40000000, U, -0x7FFFFFFF, 0}, true, 0, 300, 5},
    {"tall scale past 32 bits", {U, 0, 0, 0x7FFFFFFF, 0, -0x7FFFFFFF}, false, 0, 300, 7},
    {"span start past 32 bits", {U, 0, 0, U, 0x7FFF0000, 0}, false, 1, 300, 0},
    {"scaled x2", {U / 2, 0, 0, U / 2, 0, 0}, true, 0, 400, 5},
    {"scaled x2, repeat", {U / 2, 0, 0, U / 2, -U, 0}, false, 0, 400, 5},
    {"shrunk", {3 * U + 1, 0, 0, 2 * U, U, 0}, false, 0, 500, 3},
    {"almost unscaled", {U + 1, 0, 0, U, 0, 0}, false, 0, kRow, 1},
    {"almost unscaled, below", {U - 1, 0, 0, U, 0, 0}, true, 0, kRow, 1},
    {"mirror", {-U, 0, 0, U, 3 * U, 0}, false, 0, 300, 1},
    {"mirror, half offset, clipped", {-U, 0, 0, U, 30 * U + U / 2, 0}, true, 0, 300, 1},
    {"90 degrees", {0, U, -U, 0, 0, 0}, false, 0, 300, 2},
    {"90 degrees, clipped", {0, U, -U, 0, U, -U}, true, 0, 300, 2},
    {"skewed", {U + 999, U / 3, U / 5, U, 0, 0}, false, 0, 500, 3},
    {"skewed, clipped", {U - 999, -U / 7, U / 5, U, 9 * U, 2 * U}, true, 0, 500, 3},
};

struct Rig {
    // One row of framebuffer is enough even for cases on row 400, because Compare points rowPixels
    // at its own buffers and sets rowY separately.
    RasterKit k{kRow, 1};
    std::vector<uint32_t> rowNew = std::vector<uint32_t>(kRow), rowOld = std::vector<uint32_t>(kRow);
    std::vector<WidePixel> wideNew = std::vector<WidePixel>(kRow), wideOld = std::vector<WidePixel>(kRow);

    Rig() { Raster_SetTarget(&k.ctx, &k.fb, nullptr, 1); }

    FillInstance* Fill(BitmapRecord* bmp, const Matrix& m, bool clipped, const Transform& t)
    {
        FillInstance* f = k.NewFill();
        // Nothing here frees this block: FILL_FLAG_OWNS_DATA below hands it to the fill, and
        // Compare releases the fill. The bitmap is merely pointed to and must outlive the fill.
        BitmapFill* bf = (BitmapFill*)Heap_Alloc(k.p->hostContext->heap, sizeof(BitmapFill));
        memset(bf, 0, sizeof(*bf));
        bf->styleType = clipped ? 0x41 : 0x40;
        bf->bitmap = bmp;
        bf->deviceToBitmap = m;
        Cxform_SetIdentity(&bf->cxform);
        for (int i = 0; i < 4; i++)
            bf->cxform.pairs[i] = {t.mul[i], t.add[i]};
        // Has to follow the writes to pairs, since the flags would otherwise still describe the
        // identity set above.
        Cxform_UpdateFlags(&bf->cxform);
        f->kind = FILL_KIND_BITMAP;
        f->flags |= FILL_FLAG_OWNS_DATA;
        f->data = bf;
        f->transparent = t.transparent;
        // Comes last, once style, matrix, colour transform and transparency are all in place for
        // it to work from.
        Fill_Build(f);
        return f;
    }

    // Gives neighbouring pixels different values, such as 0x5A010203 at index 1, so a pixel left
    // out or written outside the span shows up in the comparison.
    static void Prefill(std::vector<uint32_t>& row)
    {
        for (size_t i = 0; i < row.size(); i++)
            row[i] = 0x5A000000u | (uint32_t)i * 0x010203u;
    }
    // Uneven contents matter most for the blend painter, whose result depends on what the buffer
    // already holds. Index 70 gets 6 and 70 as its varying parts; the pattern repeats after 320
    // pixels.
    static void Prefill(std::vector<WidePixel>& wide)
    {
        for (size_t i = 0; i < wide.size(); i++)
            wide[i] = WidePixel_Make((uint32_t)i & 0x3F, 0x40, (uint32_t)i % 0x50, 0x80);
    }

    // Every painter on one span; stops at the first difference.
    void Compare(BitmapRecord* bmp, const Matrix& m, bool clipped, const Transform& t, int32_t x0, int32_t x1,
                 int32_t y)
    {
        FillInstance* f = Fill(bmp, m, clipped, t);
        // The painters are called by name below, so this is the one check that Fill_Build settled
        // on the expected painter for the fill.
        ASSERT_EQ(2, f->painterIndex);
        // The painters are passed columns but no row; they take it from the context.
        k.ctx.rowY = y;
        Prefill(rowNew), Prefill(rowOld);
        k.ctx.rowPixels = rowNew.data();
        Paint_BitmapDirect(f, x0, x1);
        k.ctx.rowPixels = rowOld.data();
        frozen::Paint_BitmapDirect(f, x0, x1);
        // Compares the full row and not just x0 to x1, so a write beyond either end of the span
        // fails as well.
        ASSERT_EQ(0, memcmp(rowOld.data(), rowNew.data(), kRow * 4)) << "direct";
        Prefill(wideNew), Prefill(wideOld);
        Paint_BitmapCopy(f, x0, x1, wideNew.data());
        frozen::Paint_BitmapCopy(f, x0, x1, wideOld.data());
        ASSERT_EQ(0, memcmp(wideOld.data(), wideNew.data(), kRow * sizeof(WidePixel))) << "copy";
        Prefill(wideNew), Prefill(wideOld);
        Paint_BitmapBlend(f, x0, x1, wideNew.data());
        frozen::Paint_BitmapBlend(f, x0, x1, wideOld.data());
        ASSERT_EQ(0, memcmp(wideOld.data(), wideNew.data(), kRow * sizeof(WidePixel))) << "blend";
        for (int32_t x = x0; x < x1; x++) {
            // Both start from the same value, so a sampler that leaves the pixel untouched, or
            // sets part of it, must do so in both versions.
            WidePixel a = WidePixel_Make(1, 2, 3, 4), b = a;
            Sample_BitmapPixel(f, x, &a);
            frozen::Sample_BitmapPixel(f, x, &b);
            ASSERT_EQ(0, memcmp(&b, &a, sizeof(a))) << "pixel sampler at " << x;
        }
        EXPECT_TRUE(k.host.Errors().empty());
        // The fill's contents are released before its slot returns to the pool. The table test
        // alone makes 12 x 9 x 30 = 3240 fills, so they cannot be left to pile up.
        Fill_Release(f);
        Pool_Free(&k.stage()->fillPool, f);
    }
};

struct Shape {
    int format, w, h;
};

// Narrower and wider than a wide chunk; a single pixel; a tall column.
const Shape kShapes[] = {
    {BITMAP_PAL8, 5, 4},      {BITMAP_PAL8, 300, 3},      {BITMAP_RGB565, 5, 4}, {BITMAP_RGB565, 300, 3},
    {BITMAP_ARGB32, 5, 4},    {BITMAP_ARGB32, 300, 3},    {BITMAP_ARGB32, 1, 1}, {BITMAP_ARGB32, 2, 300},
    {BITMAP_RGB24, 5, 4},     {BITMAP_RGB24, 300, 3},     {BITMAP_RGB24, 1, 1},  {BITMAP_PAL4, 7, 3},
};

TEST(BitmapFillFrozen, TableOfCasesMatchesByteForByte)
{
    // Declared before the bitmaps, and so destroyed after them: they are created with the host
    // context of this rig's player.
    Rig rig;
    for (const Shape& s : kShapes) {
        Bitmap b(rig.k.p->hostContext, s.format, s.w, s.h, (uint32_t)(s.format * 977 + s.w));
        for (const Transform& t : kTransforms)
            for (const MatrixCase& c : kMatrices) {
                SCOPED_TRACE(testing::Message() << "format " << s.format << " " << s.w << "x" << s.h << ", "
                                                << t.name << ", " << c.name);
                rig.Compare(&b.bmp, c.m, c.clipped, t, c.x0, c.x1, c.y);
                if (testing::Test::HasFatalFailure())
                    return;
            }
    }
}

// Unscaled rows whose span or row meets the bitmap's edges exactly, a unit
// inside or outside them, for spans narrower than, as wide as and wider
// than the bitmap.
TEST(BitmapFillFrozen, UnscaledRowsAtTheEdgesMatchByteForByte)
{
    Rig rig;
    // One transform that changes nothing and one that adds to alpha on a transparent fill.
    const Transform* transforms[] = {&kTransforms[0], &kTransforms[5]};
    for (const Shape& s : kShapes) {
        Bitmap b(rig.k.p->hostContext, s.format, s.w, s.h, (uint32_t)(s.w * 131 + s.h));
        // Bitmap size in 16.16, so that the offsets below can sit a single unit, 1/65536 of a
        // pixel, from an edge.
        const int32_t W = s.w * U, H = s.h * U;
        const int32_t rows[] = {-U, -1, 0, U - 1, H - U, H - 1, H, H + U / 2};
        const int32_t widths[] = {1, s.w - 1, s.w, s.w + 1, 2 * s.w + 2};
        for (const Transform* t : transforms)
            for (int32_t ty : rows)
                for (int32_t n : widths) {
                    // A bitmap one pixel wide makes s.w - 1 an empty span. The widest span, 2 *
                    // 300 + 2 pixels from column 7, ends at 609 and fits the row.
                    if (n < 1 || 7 + n > kRow)
                        continue;
                    // W - n * U puts the span's end on the bitmap's right edge: for width 5 and n
                    // = 4 it is U, so the span shows columns 1 to 4. The values one unit to either
                    // side move it just over or just short of that edge.
                    const int32_t cols[] = {-W, -U, -1, 0, 1, U - 1, W - n * U, W - n * U + 1, W - n * U - 1,
                                            W - 1, W};
                    for (int32_t tx : cols)
                        for (bool clipped : {true, false}) {
                            SCOPED_TRACE(testing::Message() << "format " << s.format << " " << s.w << "x" << s.h
                                                            << ", " << t->name << ", tx " << tx << ", ty " << ty
                                                            << ", n " << n << (clipped ? " clipped" : " repeat"));
                            // Device pixel 7 of row 2 shows bitmap position (tx, ty).
                            Matrix m = {U, 0, 0, U, tx - 7 * U, ty - 2 * U};
                            rig.Compare(&b.bmp, m, clipped, *t, 7, 7 + n, 2);
                            if (testing::Test::HasFatalFailure())
                                return;
                        }
                }
    }
}

TEST(BitmapFillFrozen, RandomMatricesAndSpansMatchByteForByte)
{
    Rig rig;
    std::vector<std::unique_ptr<Bitmap>> bitmaps;
    for (const Shape& s : kShapes)
        bitmaps.emplace_back(new Bitmap(rig.k.p->hostContext, s.format, s.w, s.h, (uint32_t)s.h * 31 + 7));
    Lcg r{2024};
    // U is listed three times to favour unscaled rows. The 0 keeps the bitmap column still along
    // the span, and 40 * U jumps over most of a narrow bitmap at each step.
    const int32_t steps[] = {U, U, U, -U, U / 2, U + 1, U - 1, 3 * U + 7, -U / 3, 0, 40 * U};
    const int nSteps = (int)(sizeof(steps) / sizeof(steps[0]));
    for (int i = 0; i < 3000; i++) {
        Bitmap* b = bitmaps[r.Next() % bitmaps.size()].get();
        const Transform& t = kTransforms[r.Next() % (sizeof(kTransforms) / sizeof(kTransforms[0]))];
        Matrix m;
        m.a = steps[r.Next() % nSteps];
        // Zero in about three cases of four, because a row with a nonzero b also moves through
        // bitmap rows and is no longer unscaled.
        m.b = r.Next() % 4 ? 0 : steps[r.Next() % nSteps] / (int32_t)(1 + r.Next() % 5);
        m.c = r.Next() % 2 ? 0 : r.In(-2 * U, 2 * U);
        m.d = r.Next() % 2 ? U : r.In(-3 * U, 3 * U);
        // Mostly near the bitmap, on whole pixels or a unit either side of
        // them, so that spans and rows meet its edges exactly.
        const int32_t fractions[] = {0, 1, U / 2, U - 1, r.In(0, U - 1)};
        // About one case in four takes an offset from nearly the whole 32-bit range, where adding
        // the other matrix terms can pass 32 bits.
        m.tx = r.Next() % 4 ? r.In(-320, 320) * U + fractions[r.Next() % 5] : r.In(-0x7FFFFFFF, 0x7FFFFFFF);
        m.ty = r.Next() % 4 ? r.In(-12, 12) * U + fractions[r.Next() % 5] : r.In(-0x7FFFFFFF, 0x7FFFFFFF);
        // x0 is at most kRow - 1, so x1 has at least one value to take: the span is never empty
        // and never leaves the row.
        int32_t x0 = r.In(0, kRow - 1), x1 = r.In(x0 + 1, kRow);
        bool clipped = r.Next() % 2;
        int32_t y = r.Next() % 2 ? r.In(0, 12) : r.In(0, 300);
        // Prints all inputs of the case, so that a mismatch can be turned into an entry of the
        // matrix table.
        SCOPED_TRACE(testing::Message() << "case " << i << ": format " << (int)b->bmp.format << ", " << t.name
                                        << ", matrix " << m.a << " " << m.b << " " << m.c << " " << m.d << " "
                                        << m.tx << " " << m.ty << (clipped ? " clipped" : " repeat") << ", span "
                                        << x0 << ".." << x1 << " row " << y);
        rig.Compare(&b->bmp, m, clipped, t, x0, x1, y);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

}  // namespace
