// The image-wrapper movie: byte for byte what a host-decoded image and a
// JPEG become, the wrapped JPEG loading and decoding as a movie, and the
// images the wrapper refuses. Also the writer's growth rule.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/core/heap.h"
#include "engine/core/player.h"
#include "engine/core/player_levels.h"
#include "engine/render/bitmap_tag.h"
#include "engine/swf/dictionary.h"
#include "engine/swf/image_wrap.h"
#include "engine/swf/movie.h"
#include "engine/swf/sprite.h"
#include "engine/swf/swf_writer.h"
#include "support/fake_host.h"
#include "support/image_fixtures.h"

namespace {

// Turns image bytes into a small movie inside a fake player and compares the result with known
// bytes. A test builds a WrapRig, sets what its host should answer, hands the image over with
// Receive, and then either calls Movie_WrapImage directly or lets Movie_FinishLoad do the
// wrapping. Before the load finishes the bytes are read from the level's loader buffer; afterwards
// that buffer is gone and Movie_Data is used. The last test drives the writer alone.
const uint32_t kCoreExtendedHost = 0x10, kCoreJpeg = 0x80;

// The host handlers capture this and read the fields when they are called, so a test may change
// the size, pixels or decode result after construction but before wrapping. For the same reason a
// rig has to stay where it was built.
struct WrapRig {
  FakeHost host;
  Player* p = nullptr;
  MovieInstance* level = nullptr;
  uint16_t width = 1, height = 1, hasAlpha = 1;
  std::vector<uint8_t> hostPixels = {0x10, 0x20, 0x30, 0x80};
  uint32_t decodeResult = 1;

  explicit WrapRig(uint32_t coreFlags) {
    host.OnCall(0x120, [this](FakeHost&, const FakeHostCall& c) {
      HostImageSize* out = (HostImageSize*)c.Ptr(1);
      out->width = width;
      out->height = height;
      out->hasAlpha = hasAlpha;
      return 1u;
    });
    // Checks the destination offered by the wrapper as well: rows of four bytes per pixel with no
    // padding, starting on a 4-byte boundary. The pixels are copied only on success, so a failing
    // decode writes nothing.
    host.OnCall(0x124, [this](FakeHost&, const FakeHostCall& c) {
      HostImagePixels* out = (HostImagePixels*)c.Ptr(1);
      EXPECT_EQ(4u * width, out->rowBytes);
      EXPECT_EQ(0u, (uintptr_t)out->pixels % 4);
      if (decodeResult == 1) memcpy(out->pixels, hostPixels.data(), hostPixels.size());
      return decodeResult;
    });
    p = host.CreatePlayer(409600, coreFlags, HOST_TABLE_SIZE_EXTENDED);
    level = Player_GetOrCreateLevel(p, 1, false);
  }
  // An image load's data as a load stream hands it over.
  void Receive(const SwfBytes& data) {
    // A failed assertion leaves only this function; the calling test carries on.
    ASSERT_TRUE(Movie_ReceiveFirstData(level, const_cast<uint8_t*>(data.data()), (int32_t)data.size(), false));
  }
  // Returns a copy, so a snapshot taken before wrapping can be compared with the buffer later. Use
  // it before Movie_FinishLoad, which leaves loaderBuffer null.
  SwfBytes Loader() const { return SwfBytes(level->loaderBuffer, level->loaderBuffer + level->loaderLength); }
};

// What the wrapper writes for a 1 x 1 host image, worked out field by field:
// header, RECT (15-bit fields: 0, 20, 0, 20), rate 12, 1 frame; tag 199
// (pad count 0 at offset 35, pixels at 36); DefineShape 2; PlaceObject2;
// ShowFrame.
const uint8_t kOnePixelMovie[] = {
    0x46, 0x57, 0x53, 0x04, 0x69, 0x00, 0x00, 0x00, 0x78, 0x00, 0x00, 0x02, 0x80, 0x00, 0x00, 0x0A, 0x00, 0x00,
    0x0C, 0x01, 0x00, 0xFF, 0x31, 0x0D, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00,
    0x08, 0x10, 0x18, 0x80, 0xBF, 0x00, 0x2D, 0x00, 0x00, 0x00, 0x02, 0x00, 0x78, 0x00, 0x00, 0x02, 0x80, 0x00,
    0x00, 0x0A, 0x00, 0x02, 0x41, 0xFF, 0xFF, 0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00, 0x41, 0x01, 0x00, 0xD9,
    0x40, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x20, 0x14, 0xCA, 0x29, 0x68, 0x59, 0xA3, 0x66, 0x82, 0x9A, 0x2A,
    0x00, 0x8A, 0x06, 0x02, 0x01, 0x00, 0x02, 0x00, 0x21, 0xFF, 0xED, 0xFF, 0xEC, 0x40, 0x00};
// Only the four bytes from here on change between the alpha cases; the rest of the movie has to
// stay identical.
const size_t kOnePixelAt = 36;

TEST(ImageWrap, AOnePixelHostImageBecomesTheseBytes) {
  // A factor of alpha + 1 explains all three rows: 0x30 * 0x81 >> 8 = 0x18, at alpha 0xFF the
  // factor 0x100 leaves colours unchanged, and at alpha 0 the factor 1 shifts every colour down to
  // 0.
  struct {
    std::vector<uint8_t> host;
    std::vector<uint8_t> stored;
  } cases[] = {
      {{0x10, 0x20, 0x30, 0x80}, {0x08, 0x10, 0x18, 0x80}},  // colours premultiplied: c * 0x81 >> 8
      {{0x10, 0x20, 0x30, 0xFF}, {0x10, 0x20, 0x30, 0xFF}},
      {{0x10, 0x20, 0x30, 0x00}, {0x00, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha " << (int)c.host[3]);
    WrapRig rig(kCoreExtendedHost);
    rig.hostPixels = c.host;
    // The fake host never looks at these bytes. They only have to be recognised as neither a movie
    // nor a JPEG, so that the host is asked to decode them.
    rig.Receive({'P', 'N', 'G', '?', 1, 2, 3});
    ASSERT_EQ(MOVIE_DATA_OTHER, rig.level->dataType);
    ASSERT_TRUE(Movie_WrapImage(rig.level, true));
    SwfBytes expect(kOnePixelMovie, kOnePixelMovie + sizeof kOnePixelMovie);
    std::copy(c.stored.begin(), c.stored.end(), expect.begin() + kOnePixelAt);
    EXPECT_EQ(expect, rig.Loader());
    EXPECT_TRUE(rig.host.Errors().empty());
  }
}

// The 176 x 208 JPEG movie around the JPEG's own bytes: the file length, the
// tag length and the data are patched in.
const uint8_t kJpegMoviePrefix[] = {
    0x46, 0x57, 0x53, 0x04, 0x00, 0x00, 0x00, 0x00, 0x78, 0x00, 0x01, 0xB8, 0x00, 0x00, 0x08, 0x20, 0x00,
    0x00, 0x0C, 0x01, 0x00, 0x7F, 0x05, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xD9, 0xFF, 0xD8};
const uint8_t kJpegMovieSuffix[] = {
    0xBF, 0x00, 0x33, 0x00, 0x00, 0x00, 0x02, 0x00, 0x78, 0x00, 0x01, 0xB8, 0x00, 0x00, 0x08, 0x20, 0x00,
    0x02, 0x41, 0xFF, 0xFF, 0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00, 0x41, 0x01, 0x00, 0xD9, 0x40, 0x00,
    0x05, 0x00, 0x00, 0x00, 0x00, 0x20, 0x15, 0xC6, 0xE0, 0x20, 0x81, 0x76, 0x49, 0x03, 0xC6, 0xFC, 0x0E,
    0xC6, 0xE0, 0x78, 0xA0, 0x80, 0x00, 0x8A, 0x06, 0x02, 0x01, 0x00, 0x02, 0x00, 0x21, 0xF2, 0x41, 0xEF,
    0xC0, 0x40, 0x00};

// Stores the low byte first, over four bytes that must already exist in the vector.
void PutU32(SwfBytes* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = (uint8_t)(v >> (8 * i));
}

SwfBytes JpegMovie(const SwfBytes& jpeg) {
  const size_t a = sizeof kJpegMoviePrefix, b = jpeg.size(), c = sizeof kJpegMovieSuffix;
  SwfBytes out(a + b + c);
  memcpy(out.data(), kJpegMoviePrefix, a);
  memcpy(out.data() + a, jpeg.data(), b);
  memcpy(out.data() + a + b, kJpegMovieSuffix, c);
  PutU32(&out, 4, (uint32_t)out.size());
  // The tag length leaves out its own header. The 2 + 4 are the last six bytes of the prefix,
  // which sit between the length field and the JPEG data.
  PutU32(&out, 23, (uint32_t)(2 + 4 + jpeg.size()));
  return out;
}

TEST(ImageWrap, A176By208JpegBecomesTheseBytesAndLoadsAsAMovieThatDecodes) {
  JpegParams params;
  params.width = 176;
  params.height = 208;
  SwfBytes jpeg = MakeJpeg(params);
  JpegDecoded ref;
  ASSERT_TRUE(DecodeJpeg(jpeg, &ref));

  // This rig stops right after wrapping to compare the loader buffer. A second one is needed for
  // the full load, because finishing it takes that buffer away.
  WrapRig rig(kCoreExtendedHost | kCoreJpeg);
  rig.Receive(jpeg);
  ASSERT_EQ(MOVIE_DATA_JPEG, rig.level->dataType);
  ASSERT_TRUE(Movie_WrapImage(rig.level, false));
  EXPECT_EQ(JpegMovie(jpeg), rig.Loader());

  // The whole road: the load completes, the movie's frame runs, the bitmap decodes.
  WrapRig loaded(kCoreExtendedHost | kCoreJpeg);
  loaded.Receive(jpeg);
  // There is no explicit wrap call on this path: finishing the load wraps the JPEG and changes the
  // data type from JPEG to SWF.
  Movie_FinishLoad(loaded.level, true);
  MovieInstance* m = loaded.level;
  EXPECT_EQ(MOVIE_DATA_SWF, m->dataType);
  EXPECT_EQ(nullptr, m->loaderBuffer);
  ASSERT_EQ(JpegMovie(jpeg).size(), (size_t)m->declaredLength);
  EXPECT_EQ(0, memcmp(JpegMovie(jpeg).data(), Movie_Data(m), JpegMovie(jpeg).size()));
  EXPECT_EQ(1, m->sprite.frameCount);
  // Frame 0 holds the definitions, so it has to run before characters 1 and 2 are looked up.
  EXPECT_EQ(SPRITE_RUN_REACHED, Sprite_GotoFrame(&m->sprite, 0, false));
  CharacterRecord* bitmap = Dict_FindCharacter(m, 1);
  CharacterRecord* shape = Dict_FindCharacter(m, 2);
  ASSERT_NE(nullptr, bitmap);
  ASSERT_NE(nullptr, shape);
  EXPECT_EQ(CHAR_BITMAP, bitmap->type);
  EXPECT_EQ(CHAR_SHAPE, shape->type);
  // Shape bounds are in twips, 20 to the pixel: 176 * 20 = 3520 and 208 * 20 = 4160.
  EXPECT_EQ(3520, shape->bounds.xmax);
  EXPECT_EQ(4160, shape->bounds.ymax);
  ASSERT_EQ(BITMAP_DECODE_DONE, BitmapTag_Decode(loaded.p, bitmap));
  BitmapRecord* bmp = Character_Bitmap(bitmap);
  ASSERT_EQ(176, bmp->width);
  ASSERT_EQ(208, bmp->height);
  Bitmap_Lock(bmp);
  for (int y = 0; y < 208; ++y)
    for (int x = 0; x < 176; ++x) {
      const uint8_t* rgb = &ref.pixels[((size_t)y * 176 + x) * 3];
      // Packs to 5, 6 and 5 bits by dropping the low bits without rounding: (200, 100, 50) becomes
      // 25, 25 and 6, or 0xCB26.
      uint16_t want = (uint16_t)((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | rgb[2] >> 3);
      uint16_t got;
      // Rows are stepped by rowBytes, which need not equal 2 * width, and memcpy reads the 16-bit
      // value without assuming alignment.
      memcpy(&got, bmp->pixels + y * bmp->rowBytes + 2 * x, 2);
      ASSERT_EQ(want, got) << x << ", " << y;
    }
  Bitmap_Unlock(bmp);
  EXPECT_TRUE(loaded.host.Errors().empty());
}

TEST(ImageWrap, AHostThatCannotDecodeGivesError15AndAMovieShowingNothing) {
  WrapRig rig(kCoreExtendedHost);
  rig.decodeResult = 0;
  rig.Receive({'G', 'I', 'F', '8'});
  // The failed decode is reported as error 15, yet the load still completes with a movie in place
  // and the player keeps running.
  Movie_FinishLoad(rig.level, true);
  EXPECT_EQ(std::vector<int32_t>{15}, rig.host.Errors());
  MovieInstance* m = rig.level;
  // Guards the reads up to data[26] below. The bytes are combined with OR, so the result is 0 only
  // if all six are 0.
  ASSERT_GT(m->declaredLength, 27);
  const uint8_t* data = Movie_Data(m);
  EXPECT_EQ(0, data[21] | data[22] | data[23] | data[24] | data[25] | data[26]);  // the unfinished tag reads as End
  Sprite_GotoFrame(&m->sprite, 0, false);
  // An End tag stops the frame there, so neither the bitmap nor the shape that would follow gets
  // defined.
  EXPECT_EQ(nullptr, Dict_FindCharacter(m, 1));
  EXPECT_EQ(nullptr, Dict_FindCharacter(m, 2));
  EXPECT_FALSE(rig.p->dead);
}

TEST(ImageWrap, ImagesTheWrapperRefuseStayAsLoaded) {
  JpegParams wide;
  wide.width = 3277;
  wide.height = 2;
  JpegParams widest;
  widest.width = 3276;
  widest.height = 1;
  struct Case {
    const char* name;
    bool jpeg;
    SwfBytes data;
    uint16_t width, height;
    bool wrapped;
    std::vector<int32_t> errors;
  } cases[] = {
      {"JPEG 3277 wide", true, MakeJpeg(wide), 0, 0, false, {11}},
      {"JPEG 3276 wide", true, MakeJpeg(widest), 0, 0, true, {}},
      {"JPEG without an image", true, MakeJpegPair(widest).tables, 0, 0, false, {11}},
      {"not a JPEG after all", true, {0xFF, 0xD8, 0x00, 0x01, 0x02}, 0, 0, false, {11}},
      {"host image 3277 high", false, {1, 2, 3}, 1, 3277, false, {}},
      {"host image 0 wide", false, {1, 2, 3}, 0, 5, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WrapRig rig(kCoreExtendedHost | kCoreJpeg);
    // These matter only to the host image rows; for a JPEG the size comes from its own data, so
    // those rows leave them at 0.
    rig.width = c.width;
    rig.height = c.height;
    rig.Receive(c.data);
    SwfBytes before = rig.Loader();
    EXPECT_EQ(c.wrapped, Movie_WrapImage(rig.level, !c.jpeg));
    EXPECT_EQ(c.errors, rig.host.Errors());
    EXPECT_FALSE(rig.p->dead);
    if (!c.wrapped) {
      // A refusal must leave the received bytes exactly as they were, not half replaced by a
      // movie.
      EXPECT_EQ(before, rig.Loader());
    }
  }
}

TEST(SwfWriter, GrowsByDoublingThenBy64KSteps) {
  FakeHost host;
  Player* p = host.CreatePlayer();
  SwfWriter w;
  SwfWriter_Init(&w, p->hostContext->heap);
  struct {
    // Each step starts from the capacity left by the one before, so the order matters. Growth
    // doubles the capacity but adds at most 0x10000: 0x10700 becomes 0x20700. Where that is too
    // little, the result is the needed size plus 0x100: 0x200 + 0x1000 + 0x100 = 0x1300.
    int32_t length, ask, capacity;
  } steps[] = {{0, 1, 0x100},          {0x100, 1, 0x200},       {0x200, 0x1000, 0x1300},
               {0x1300, 0x1000, 0x2600}, {0x2600, 0xE000, 0x10700}, {0x10700, 0x100, 0x20700}};
  for (const auto& s : steps) {
    // Setting the length by hand makes the buffer count as full without writing any data.
    w.length = s.length;
    ASSERT_TRUE(SwfWriter_Reserve(&w, s.ask));
    EXPECT_EQ(s.capacity, w.capacity) << "length " << s.length << " + " << s.ask;
  }
  w.length = 0;
  SwfWriter_PutU8(&w, 0xAB);
  // Bits fill a byte from the top, so 101 followed by zero padding is 0xA0. The zero-width write
  // that follows adds nothing.
  SwfWriter_PutBits(&w, 0x5, 3);
  SwfWriter_PutBits(&w, 0x1, 0);
  SwfWriter_FlushBits(&w);
  // An empty tag in the short form is two bytes, the code shifted left by 6 with length 0: 1 << 6
  // = 0x40, low byte first.
  SwfWriter_BeginTag(&w, 1, false);
  SwfWriter_EndTag(&w);
  ASSERT_EQ(4, w.length);
  EXPECT_EQ(0xAB, w.buffer[0]);
  EXPECT_EQ(0xA0, w.buffer[1]);
  EXPECT_EQ(0x40, w.buffer[2]);
  EXPECT_EQ(0x00, w.buffer[3]);
  EXPECT_EQ(0, SwfWriter_BitsNeeded(0));
  // 3520 lies between 2048 and 4096, hence 12 bits; no sign bit is included, and 0 needs no bits
  // at all.
  EXPECT_EQ(12, SwfWriter_BitsNeeded(3520));
  EXPECT_EQ(7u, SwfWriter_MaxAbs(-7, 3));
  SwfWriter_Destroy(&w);
}

}  // namespace
