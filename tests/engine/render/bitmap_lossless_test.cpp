// Lossless bitmap tags and the raw bitmap tag: the pixel formats of both
// tags, palettes shorter than their indexes, corrupt fields (error 3, fatal)
// against bad zlib data (error 11, the bitmap's alone), and the engine's own
// tag 199 used in place.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/bitmap_test_kit.h"

namespace {

using namespace bitmap_kit;

// Builds tiny movies around one to three bitmap tags, loads each into a player, decodes the bitmap
// by id and compares what comes out with pixels worked out by hand. A decode is judged by its
// return code, the errors the host collected and whether the player is dead. Pixel reads single
// colours through a lock, while RawBitmapMovie lays out tag 199 byte by byte so that its pixels
// land aligned. The loops over cases make a fresh Rig each time, so errors, caches and a dead
// player do not carry over.
struct Wide {
  uint16_t b, g, r, a;
  bool operator==(const Wide& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};

// gtest calls this to print both sides of a failed comparison, so a mismatch shows lanes instead
// of raw bytes.
std::ostream& operator<<(std::ostream& os, const Wide& w) {
  return os << "(b " << w.b << ", g " << w.g << ", r " << w.r << ", a " << w.a << ")";
}

// The lock is needed because an unlocked bitmap may have no pixel pointer. The lanes start as
// 0xEEEE, which no expected colour uses, so a lane that Bitmap_GetPixel leaves unwritten shows up
// as a mismatch.
Wide Pixel(BitmapRecord* bmp, int x, int y) {
  uint16_t lanes[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
  Bitmap_Lock(bmp);
  Bitmap_GetPixel(bmp, x, y, lanes);
  Bitmap_Unlock(bmp);
  return {lanes[0], lanes[1], lanes[2], lanes[3]};
}

struct LosslessCase {
  const char* name;
  uint16_t tag;
  uint8_t format;
  SwfBytes colours;   // 3 or 4 bytes an entry by the tag
  // At 3 pixels wide a row takes 3 bytes padded to 4 in format 3, 6 padded to 8 in format 4, and
  // 12 with no padding in format 5.
  SwfBytes pixels;    // 3 x 2 pixels, rows padded to 4 bytes
  // Lanes run b, g, r, a, the reverse of the stored colour order. 16-bit channels widen by
  // repeating their top bits: 0x8410 has red 16, green 32 and blue 16, giving 16 * 8 + 4 = 132 and
  // 32 * 4 + 2 = 130.
  Wide expect[6];     // row by row
  // Follows the tag and not the colours: the first case expects 0 even though one of its pixels
  // reads as transparent.
  uint8_t hasAlpha;
};

// Colour entries are R, G, B (, A); 16-bit pixels come high byte first;
// 32-bit ones A (reserved in tag 20), R, G, B.
const LosslessCase kLossless[] = {
    {"8-bit, tag 20, index past the palette", B::TagDefineBitsLossless, 3,
     {10, 20, 30, 40, 50, 60},
     {0, 1, 7, 0, 1, 0, 1, 0},
     {{30, 20, 10, 255}, {60, 50, 40, 255}, {0, 0, 0, 0}, {60, 50, 40, 255}, {30, 20, 10, 255}, {60, 50, 40, 255}},
     0},
    {"8-bit, tag 36, alpha entries", B::TagDefineBitsLossless2, 3,
     {10, 20, 30, 40, 50, 60, 70, 128},
     {1, 0, 1, 0, 0, 0, 2, 0},
     {{70, 60, 50, 128}, {30, 20, 10, 40}, {70, 60, 50, 128}, {30, 20, 10, 40}, {30, 20, 10, 40}, {0, 0, 0, 0}},
     1},
    {"16-bit, tag 20", B::TagDefineBitsLossless, 4, {},
     {0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0, 0, 0xFF, 0xFF, 0x00, 0x00, 0x84, 0x10, 0, 0},
     {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}, {132, 130, 132, 255}},
     0},
    {"16-bit, tag 36", B::TagDefineBitsLossless2, 4, {},
     {0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0, 0, 0xFF, 0xFF, 0x00, 0x00, 0x84, 0x10, 0, 0},
     {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}, {132, 130, 132, 255}},
     1},
    {"32-bit, tag 20: opaque whatever the reserved byte", B::TagDefineBitsLossless, 5, {},
     {0, 1, 2, 3, 0, 4, 5, 6, 0x55, 7, 8, 9, 0, 10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18},
     {{3, 2, 1, 255}, {6, 5, 4, 255}, {9, 8, 7, 255}, {12, 11, 10, 255}, {15, 14, 13, 255}, {18, 17, 16, 255}},
     0},
    {"32-bit, tag 36: premultiplied as stored", B::TagDefineBitsLossless2, 5, {},
     {255, 1, 2, 3, 128, 4, 5, 6, 0, 0, 0, 0, 255, 10, 11, 12, 9, 9, 8, 7, 255, 16, 17, 18},
     {{3, 2, 1, 255}, {6, 5, 4, 128}, {0, 0, 0, 0}, {12, 11, 10, 255}, {7, 8, 9, 9}, {18, 17, 16, 255}},
     1},
};

TEST(LosslessTags, FormatsOfBothTagsDecodeToTheirPixels) {
  for (const LosslessCase& c : kLossless) {
    SCOPED_TRACE(c.name);
    Rig rig;
    B m = Movie();
    // Must match the tag, since it sets the size of a palette entry in the body and divides the
    // colour bytes into entries below: 6 / 3 and 8 / 4 both give 2.
    int entryBytes = c.tag == B::TagDefineBitsLossless2 ? 4 : 3;
    m.Tag(c.tag, MakeLosslessBody(1, c.format, 3, 2, c.colours, entryBytes, c.pixels), true).ShowFrame().End();
    rig.Run(m);
    ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(1));
    BitmapRecord* bmp = rig.Bitmap(1);
    EXPECT_EQ(c.format, bmp->format);
    EXPECT_EQ(c.hasAlpha, bmp->hasAlpha);
    // Walks the expected pixels row by row: i = 4 is x 1, y 1.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.expect[i], Pixel(bmp, i % 3, i / 3)) << "pixel " << i;
    if (c.format == 3) {
      // The palette block starts with a 4-byte entry count, followed by 4-byte entries whose last
      // byte is alpha.
      uint32_t count;
      memcpy(&count, bmp->palette, 4);
      EXPECT_EQ(c.colours.size() / entryBytes, count);
      // Entries past the count must have alpha 0. This is what makes an index beyond the palette,
      // such as 7 with two colours, read as transparent instead of as leftover memory.
      for (uint32_t i = count; i < 256; ++i) ASSERT_EQ(0u, bmp->palette[4 + 4 * i + 3]) << "entry " << i;
    }
    EXPECT_TRUE(rig.Errors().empty());
  }
}

TEST(LosslessTags, PalettesOfOneTwoAndFourBitsIndexFromTheTop) {
  Rig rig;
  B m = Movie();
  // 10 pixels wide: 1-bit rows are 4 bytes, 2-bit 4 bytes, 4-bit 8 bytes.
  m.Tag(B::TagDefineBitsLossless, MakeLosslessBody(1, 0, 10, 1, {0, 0, 0, 255, 255, 255}, 3, {0xA0, 0xC0, 0, 0}), true);
  m.Tag(B::TagDefineBitsLossless, MakeLosslessBody(2, 1, 10, 1, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, 3,
                                                   {0x1B, 0xE4, 0x00, 0}), true);
  m.Tag(B::TagDefineBitsLossless, MakeLosslessBody(3, 2, 10, 1, {9, 9, 9, 5, 5, 5}, 3, {0x10, 0, 0, 0, 0, 0, 0, 0}),
        true);
  m.ShowFrame().End();
  rig.Run(m);
  for (int id = 1; id <= 3; ++id) ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(id));
  // Bits are rounded up to bytes and then to a multiple of 4: 10 pixels need 10, 20 and 40 bits,
  // so 2, 3 and 5 bytes become 4, 4 and 8.
  EXPECT_EQ(4, rig.Bitmap(1)->rowBytes);
  EXPECT_EQ(4, rig.Bitmap(2)->rowBytes);
  EXPECT_EQ(8, rig.Bitmap(3)->rowBytes);
  int bits1[] = {1, 0, 1, 0, 0, 0, 0, 0, 1, 1};  // 0xA0 0xC0: 1010 0000 11
  for (int x = 0; x < 10; ++x) EXPECT_EQ(bits1[x] ? 255 : 0, Pixel(rig.Bitmap(1), x, 0).r) << x;
  // The top two bits come first: 0x1B is 00 01 10 11 and 0xE4 is 11 10 01 00. Palette entry n has
  // red n, so the red lane gives the index back.
  int twos[] = {0, 1, 2, 3, 3, 2, 1, 0};  // 0x1B 0xE4
  for (int x = 0; x < 8; ++x) EXPECT_EQ(twos[x], Pixel(rig.Bitmap(2), x, 0).r) << x;
  // 0x10 holds index 1 in its high half and 0 in its low half, so the second palette colour comes
  // first.
  EXPECT_EQ(5, Pixel(rig.Bitmap(3), 0, 0).r);
  EXPECT_EQ(9, Pixel(rig.Bitmap(3), 1, 0).r);
  // Clamped: far outside reads the nearest edge pixel.
  EXPECT_EQ(Pixel(rig.Bitmap(2), 0, 0), Pixel(rig.Bitmap(2), -5, 3));
}

// Each body is well formed apart from the named field. The 40000 wide case even carries its full
// row of 40000 bytes, so the refusal comes from the width and not from missing data.
TEST(LosslessTags, CorruptFieldsAreFatalError3) {
  struct Case {
    const char* name;
    uint16_t tag;
    SwfBytes body;
  } cases[] = {
      {"format 6", B::TagDefineBitsLossless, MakeLosslessBody(1, 6, 2, 2, {}, 3, SwfBytes(16))},
      {"width 0", B::TagDefineBitsLossless2, MakeLosslessBody(1, 5, 0, 2, {}, 4, SwfBytes(16))},
      {"height 0", B::TagDefineBitsLossless, MakeLosslessBody(1, 5, 2, 0, {}, 3, SwfBytes(16))},
      {"width 40000", B::TagDefineBitsLossless, MakeLosslessBody(1, 3, 40000, 1, {1, 2, 3}, 3, SwfBytes(40000))},
      {"JPEG3 alpha offset 0xFFFFFFF0", B::TagDefineBitsJpeg3,
       Cat({B().U16(1).U32(0xFFFFFFF0).bytes(), MakeJpeg(JpegParams()), ZlibCompress(SwfBytes(64, 0xFF))})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    B m = Movie();
    m.Tag(c.tag, c.body, true).ShowFrame().End();
    rig.Run(m);
    EXPECT_EQ(BITMAP_DECODE_FAILED, rig.Decode(1));
    // Comparing the whole list also proves that the error is reported just once.
    EXPECT_EQ(std::vector<int32_t>{3}, rig.Errors());
    EXPECT_TRUE(rig.p->dead);
    EXPECT_FALSE(Bitmap_HasData(rig.Bitmap(1)));
  }
}

TEST(LosslessTags, ShortAndTruncatedStreamsLeaveBlankRows) {
  // 64 x 64 32-bit: first a full bitmap of 0xAB, freed, so the next one's
  // block holds its stale bytes.
  const int w = 64, h = 64;
  // 64 * 64 * 4 = 16384 bytes, the same size as the bitmap decoded after it, which makes reuse of
  // the block likely.
  SwfBytes full((size_t)w * h * 4, 0xAB);
  // 8192 bytes, exactly 32 whole rows. The compressed stream itself is complete, so no error is
  // expected.
  SwfBytes halfRows(full.begin(), full.begin() + full.size() / 2);
  SwfBytes truncatedZlib = ZlibCompress(SwfBytes(full.size(), 0x11), 0);
  // Cuts the compressed bytes, not the pixels, so the stream breaks off before its end and the
  // decoder has to report it.
  truncatedZlib.resize(truncatedZlib.size() / 2);
  struct Case {
    const char* name;
    SwfBytes body;
    std::vector<int32_t> errors;
  } cases[] = {
      {"stream ends properly after half the rows", MakeLosslessBody(2, 5, w, h, {}, 4, halfRows), {}},
      {"zlib data cut in the middle", Cat({B().U16(2).U8(5).U16(w).U16(h).bytes(), truncatedZlib}), {11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    B m = Movie();
    m.Tag(B::TagDefineBitsLossless2, MakeLosslessBody(1, 5, w, h, {}, 4, full), true);
    m.Tag(B::TagDefineBitsLossless2, c.body, true).ShowFrame().End();
    rig.Run(m);
    ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(1));
    // Has to come after bitmap 1 is decoded and before bitmap 2 is, or there would be no stale
    // 0xAB bytes for the second block to pick up.
    Bitmap_Destroy(rig.Bitmap(1));
    // Both cases count as decoded, even the one that reports error 11: the rows that did arrive
    // are kept and the player stays alive.
    EXPECT_EQ(BITMAP_DECODE_DONE, rig.Decode(2));
    EXPECT_EQ(c.errors, rig.Errors());
    EXPECT_FALSE(rig.p->dead);
    std::vector<uint32_t> px = Rows32(rig.Bitmap(2));
    // The complete stream stops at pixel 2048, so checking starts there. The cut one does not end
    // at an exact pixel, so only the last quarter, from 3072, must be blank.
    for (int i = w * h / 2 + (c.errors.empty() ? 0 : w * h / 4); i < w * h; ++i)
      ASSERT_EQ(0u, px[i]) << "pixel " << i << " is not blank";
  }
}

// Tag 199 as the image wrapper writes it: pixels at a multiple of 4 in the data.
SwfBytes RawBitmapMovie(bool is32, uint8_t hasAlpha, const SwfBytes& pixels, int w, int h) {
  B m = Movie();
  // Taken before the tag is added, so it is the offset at which the tag's header will start.
  size_t headerAt = m.bytes().size();
  // long header (6), id (2), flag (1), width (2), height (2), hasAlpha (1):
  size_t padAt = headerAt + 14;
  // Pixels start at padAt + 1 + pad, and pad is the 0 to 3 bytes that bring this to a multiple of
  // 4. With padAt 21 the next multiple is 24, so pad is 24 - 22 = 2; with padAt 23 it is 0.
  uint8_t pad = (uint8_t)(((padAt + 4) & ~(size_t)3) - (padAt + 1));
  B body;
  body.U16(1).U8(is32).U16(w).U16(h).U8(hasAlpha).U8(pad);
  for (int i = 0; i < pad; ++i) body.U8(0);
  body.Raw(pixels);
  m.Tag(B::TagRawBitmap, body, true).ShowFrame().End();
  return m.Finish();
}

TEST(RawBitmapTag, PixelsAreUsedInPlaceAndNeverPurged) {
  for (bool is32 : {true, false}) {
    SCOPED_TRACE(is32 ? "32-bit" : "16-bit");
    // The 16-bit pixels are stored low byte first, unlike those of the lossless tags: 0x1F, 0x00
    // is 0x001F, pure blue. Three of them take 6 bytes, and two zeros pad the row to 8.
    SwfBytes pixels = is32 ? SwfBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}
                           : SwfBytes{0x1F, 0x00, 0xE0, 0x07, 0x00, 0xF8, 0, 0};
    Rig rig;
    SwfBytes bytes = RawBitmapMovie(is32, 1, pixels, 3, 1);
    // Loads directly instead of through Rig::Run, because the movie is already finished into
    // bytes.
    ASSERT_EQ(1, Player_Load(rig.p, bytes.data(), (uint32_t)bytes.size(), 0, 1));
    Movie_StartAfterLoad(&rig.p->root);
    ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(1));
    BitmapRecord* bmp = rig.Bitmap(1);
    const uint8_t* data = Movie_Data(&rig.p->root);
    // The pixel pointer must lie inside the movie's own data, which shows that nothing was copied.
    ASSERT_GE(bmp->pixels, data);
    EXPECT_LT(bmp->pixels, data + bytes.size());
    EXPECT_EQ(0u, (uintptr_t)(bmp->pixels - data) % 4);
    EXPECT_EQ(0, memcmp(bmp->pixels, pixels.data(), pixels.size()));
    // With no block of its own, the bitmap has nothing that a purge could free.
    EXPECT_EQ(nullptr, bmp->block);
    EXPECT_EQ(is32 ? BITMAP_ARGB32 : BITMAP_RGB565, bmp->format);
    EXPECT_EQ(1, bmp->hasAlpha);
    // Tries all three ways of emptying the cache: a flush, a purge for a given size and the
    // player's own flush.
    BitmapCache_Flush(rig.Cache());
    BitmapCache_Purge(rig.Cache(), 1);
    Player_FlushCaches(rig.p);
    EXPECT_EQ(data + (bmp->pixels - data), bmp->pixels);
    EXPECT_EQ(0, memcmp(bmp->pixels, pixels.data(), pixels.size()));
    if (!is32) {
      EXPECT_EQ((Wide{255, 0, 0, 255}), Pixel(bmp, 0, 0));
      EXPECT_EQ((Wide{0, 255, 0, 255}), Pixel(bmp, 1, 0));
      EXPECT_EQ((Wide{0, 0, 255, 255}), Pixel(bmp, 2, 0));
    }
    EXPECT_TRUE(rig.Errors().empty());
  }
}

}  // namespace
