// JPEG bitmap tags: every form of JPEG data the tags carry decodes to exactly
// the reference decode put through the engine's pixel formulas; what libjpeg
// cannot or must not decode is error 11 and costs only the bitmap; long
// decodes pause after 51 rows and go on where they stopped; libjpeg's memory
// is the engine heap's.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/core/watchdog.h"
#include "engine/render/jpeg_mem.h"
#include "engine/swf/timeline.h"
#include "engine/core/heap_walker.h"
#include "engine/render/bitmap_test_kit.h"

namespace {

using namespace bitmap_kit;

// Each value picks one way of wrapping the same picture in tags; the switch in the test below
// builds the tag bodies.
enum Form { kTablesThenImage, kEmptyThenImage, kWrapperLead, kNoEoi, kDefineBits, kJpeg3Opaque };

struct FormCase {
  const char* name;
  Form form;
};

const FormCase kForms[] = {
    {"tables stream + image stream", kTablesThenImage},
    {"FF D8 FF D9 + image", kEmptyThenImage},
    {"FF D9 FF D8 + image (the wrapper's)", kWrapperLead},
    {"no EOI", kNoEoi},
    {"DefineBits after JPEGTables", kDefineBits},
    {"JPEG3, alpha 255", kJpeg3Opaque},
};

// 61 x 67 crosses the 16 x 16 blocks of 4:2:0 and is more than one slice.
TEST(JpegForms, DecodeBitExactAgainstTheReference) {
  // Each form runs with a grey and a colour image, on a fresh player every time.
  for (bool grey : {false, true}) {
    for (const FormCase& f : kForms) {
      SCOPED_TRACE(std::string(f.name) + (grey ? ", grey" : ", colour"));
      JpegParams params;
      params.width = 61;
      params.height = 67;
      params.grey = grey;
      // One reference serves all forms: the split pair is made from the same parameters as the
      // whole stream, so it must decode to the same pixels.
      SwfBytes whole = MakeJpeg(params);
      JpegPair pair = MakeJpegPair(params);
      JpegDecoded ref = Reference(whole);

      Rig rig;
      B m = Movie();
      switch (f.form) {
        case kTablesThenImage:
          m.Tag(B::TagDefineBitsJpeg2, IdAnd(1, Cat({pair.tables, pair.image})), true);
          break;
        case kEmptyThenImage:
          m.Tag(B::TagDefineBitsJpeg2, IdAnd(1, TwoStreams(whole)), true);
          break;
        case kWrapperLead:
          m.Tag(B::TagDefineBitsJpeg2, IdAnd(1, Cat({Bytes({0xFF, 0xD9, 0xFF, 0xD8}), whole})), true);
          break;
        case kNoEoi: {
          // Makes sure the stream really ends in the EOI marker, FF D9, so that cutting two bytes
          // removes the marker and no image data.
          ASSERT_EQ(0xD9, pair.image.back());
          m.Tag(B::TagDefineBitsJpeg2, IdAnd(1, Cat({pair.tables, SwfBytes(pair.image.begin(), pair.image.end() - 2)})),
                true);
          break;
        }
        case kDefineBits:
          // The image stream carries no tables of its own, so the tables tag has to come first.
          m.Tag(B::TagJpegTables, pair.tables);
          m.Tag(B::TagDefineBits, IdAnd(1, pair.image), true);
          break;
        case kJpeg3Opaque:
          // One alpha byte per pixel, 61 * 67 = 4087 in all. Even fully opaque alpha makes the
          // bitmap 32-bit.
          m.Tag(B::TagDefineBitsJpeg3,
                MakeJpeg3Body(1, TwoStreams(whole), SwfBytes((size_t)params.width * params.height, 0xFF)), true);
          break;
      }
      m.ShowFrame().End();
      rig.Run(m);
      // One call has to finish all 67 rows, although that is more than a slice, because the time
      // limit has not passed.
      ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(1));
      BitmapRecord* bmp = rig.Bitmap(1);
      ASSERT_EQ(params.width, bmp->width);
      ASSERT_EQ(params.height, bmp->height);
      // A finished decode gives back its lock and drops its decoding state; both stay only while a
      // decode is paused.
      EXPECT_EQ(0, bmp->lockCount);
      EXPECT_EQ(nullptr, bmp->jpeg);
      if (f.form == kJpeg3Opaque) {
        EXPECT_EQ(BITMAP_ARGB32, bmp->format);
        EXPECT_EQ(ExpectArgb(ref), Rows32(bmp));
      } else {
        EXPECT_EQ(BITMAP_RGB565, bmp->format);
        EXPECT_EQ(0, bmp->hasAlpha);
        EXPECT_EQ(ExpectRgb565(ref), Rows16(bmp));
      }
      EXPECT_TRUE(rig.Errors().empty());
    }
  }
}

// libjpeg does not convert CMYK to RGB. The other bodies fail by their layout: a first stream is
// taken as tables, so an image has to follow in a second one.
TEST(JpegForms, UndecodableDataIsError11AndThePlayerLives) {
  JpegParams cmyk;
  cmyk.width = 16;
  cmyk.height = 16;
  cmyk.cmyk = true;
  JpegParams rgb;
  rgb.width = 16;
  rgb.height = 16;
  struct Case {
    const char* name;
    uint16_t tag;
    SwfBytes body;
  } cases[] = {
      {"CMYK", B::TagDefineBitsJpeg2, IdAnd(1, TwoStreams(MakeJpeg(cmyk)))},
      {"one stream holding tables and image", B::TagDefineBitsJpeg2, IdAnd(1, MakeJpeg(rgb))},
      {"no image", B::TagDefineBitsJpeg2, IdAnd(1, MakeJpegPair(rgb).tables)},
      {"garbage", B::TagDefineBitsJpeg2, IdAnd(1, Bytes({0xFF, 0xD8, 0xFF, 0xD9, 1, 2, 3, 4, 5}))},
      {"JPEG3 CMYK", B::TagDefineBitsJpeg3, MakeJpeg3Body(1, TwoStreams(MakeJpeg(cmyk)), SwfBytes(256, 0x80))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    B m = Movie();
    m.Tag(c.tag, c.body, true).ShowFrame().End();
    rig.Run(m);
    EXPECT_EQ(BITMAP_DECODE_FAILED, rig.Decode(1));
    // Exactly one error, not one for each attempt to read on.
    EXPECT_EQ(std::vector<int32_t>{11}, rig.Errors());
    EXPECT_FALSE(rig.p->dead);
    BitmapRecord* bmp = rig.Bitmap(1);
    // The character stays in the dictionary, but as a bitmap without pixels, lock or decoder.
    EXPECT_FALSE(Bitmap_HasData(bmp));
    EXPECT_EQ(nullptr, bmp->jpeg);
    EXPECT_EQ(0, bmp->lockCount);
  }
}

TEST(JpegForms, GreyJpeg3KeepsEveryColourAtMostItsAlpha) {
  JpegParams p;
  p.width = 24;
  p.height = 20;
  p.grey = true;
  SwfBytes jpeg = MakeJpeg(p);
  JpegDecoded ref = Reference(jpeg);
  SwfBytes alpha;
  // Alpha wraps at 256, so it sweeps from 0 to 255 several times and falls both below and above
  // the grey values.
  for (int i = 0; i < p.width * p.height; ++i) alpha.push_back((uint8_t)(i * 7));
  Rig rig;
  B m = Movie();
  m.Tag(B::TagDefineBitsJpeg3, MakeJpeg3Body(1, TwoStreams(jpeg), alpha), true).ShowFrame().End();
  rig.Run(m);
  ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(1));
  BitmapRecord* bmp = rig.Bitmap(1);
  EXPECT_EQ(BITMAP_ARGB32, bmp->format);
  EXPECT_EQ(1, bmp->hasAlpha);
  std::vector<uint32_t> got = Rows32(bmp);
  for (int i = 0; i < p.width * p.height; ++i) {
    // Colour is held at alpha, not multiplied by it: grey 200 at alpha 100 gives 100, where
    // multiplying would give 78. A grey reference has one byte per pixel, so i indexes it
    // directly.
    uint32_t a = alpha[i], v = std::min<uint32_t>(ref.pixels[i], a);
    ASSERT_EQ(a << 24 | v << 16 | v << 8 | v, got[i]) << "pixel " << i;
  }
  EXPECT_TRUE(rig.Errors().empty());
}

TEST(JpegForms, DecodingADecodedBitmapOnlyMakesItMostRecent) {
  JpegParams p;
  SwfBytes jpeg = MakeJpeg(p);
  Rig rig;
  B m = Movie();
  m.Tag(B::TagDefineBitsJpeg2, IdAnd(1, TwoStreams(jpeg)), true);
  m.Tag(B::TagDefineBitsJpeg2, IdAnd(2, TwoStreams(jpeg)), true);
  m.ShowFrame().End();
  rig.Run(m);
  ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(1));
  ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(2));
  // The same block address after the second decode of bitmap 1 shows that its pixels were left as
  // they were and not decoded again.
  uint8_t* block = rig.Bitmap(1)->block;
  EXPECT_EQ(rig.Bitmap(2), rig.Cache()->mostRecent);
  ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(1));
  EXPECT_EQ(block, rig.Bitmap(1)->block);
  EXPECT_EQ(rig.Bitmap(1), rig.Cache()->mostRecent);
  // With two bitmaps in the cache, moving one to the front leaves the other at the back.
  EXPECT_EQ(rig.Bitmap(2), rig.Cache()->leastRecent);
}

// --- slicing ---

// 40 x 300: several slices of 51 rows.
struct SliceRig : Rig {
  // The stream and its reference both come from these parameters. 300 rows make five slices of 51
  // and a last one of 45.
  JpegParams params;
  SwfBytes jpeg;
  JpegDecoded ref;
  SliceRig() {
    params.width = 40;
    params.height = 300;
    jpeg = MakeJpeg(params);
    ref = Reference(jpeg);
  }
  // The number of rows libjpeg has handed out, which is also the next row to come, or -1 when no
  // decode is under way.
  int Scanline(int32_t id) {
    JpegHolder* h = Bitmap(id)->jpeg;
    return h && h->decoder ? (int)h->decoder->cinfo.output_scanline : -1;
  }
  // A new step: the watchdog counts from now again.
  void NewStep() {
    // Both are needed: the time of last activity restarts the limit, and the state takes the
    // player out of the stall a paused decode leaves it in.
    p->activitySeconds = Host_GetSeconds();
    p->stepState = PLAYER_STEP_STATE_NORMAL;
  }
};

// Multi-scan data is read whole when decompression starts; its rows then
// come out like any other image's.
TEST(JpegForms, ProgressiveImagesDecodeToo) {
  JpegParams p;
  p.width = 33;
  p.height = 120;
  p.progressive = true;
  SwfBytes jpeg = MakeJpeg(p);
  JpegDecoded ref = Reference(jpeg);
  SliceRig rig;
  B m = Movie();
  m.Tag(B::TagDefineBitsJpeg2, IdAnd(1, TwoStreams(jpeg)), true).ShowFrame().End();
  rig.Run(m);
  // The clock is past the limit from the start, so the first check after 51 rows pauses. NewStep
  // then counts from second 100, and the other 69 rows come in one call.
  FakeClock_SetSeconds(100);
  ASSERT_EQ(BITMAP_DECODE_PAUSED, rig.Decode(1));
  rig.NewStep();
  ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(1));
  EXPECT_EQ(ExpectRgb565(ref), Rows16(rig.Bitmap(1)));
  EXPECT_TRUE(rig.Errors().empty());
}

TEST(JpegSlicing, AClockPassingTheLimitPausesAfter51RowsAndTheDecodeGoesOnThere) {
  for (bool is32 : {false, true}) {
    SCOPED_TRACE(is32 ? "JPEG3" : "JPEG2");
    SliceRig rig;
    B m = Movie();
    if (is32)
      m.Tag(B::TagDefineBitsJpeg3, MakeJpeg3Body(1, TwoStreams(rig.jpeg), SwfBytes(40 * 300, 0xFF)), true);
    else
      m.Tag(B::TagDefineBitsJpeg2, IdAnd(1, TwoStreams(rig.jpeg)), true);
    m.ShowFrame().End();
    rig.Run(m);
    BitmapRecord* bmp = rig.Bitmap(1);

    // Two clock reads pass within the limit; the third is past it.
    FakeClock_SetSecondsAfterReads(2, 100);
    ASSERT_EQ(BITMAP_DECODE_PAUSED, rig.Decode(1));
    // The clock is read after each slice, so the pause comes at the third read, with 153 rows
    // done.
    EXPECT_EQ(3 * 51, rig.Scanline(1));
    EXPECT_EQ(PLAYER_STEP_STATE_STALLED, rig.p->stepState);
    // The lock is held through the pause, since the decode still has rows to write into the
    // bitmap.
    EXPECT_EQ(1, bmp->lockCount);
    // Only the rows decoded so far are compared; those below hold nothing to check yet.
    if (is32)
      EXPECT_EQ(FirstRows(ExpectArgb(rig.ref), 40, 153), Rows32(bmp, 153));
    else
      EXPECT_EQ(FirstRows(ExpectRgb565(rig.ref), 40, 153), Rows16(bmp, 153));

    // Still past the limit: the next call goes on from row 153 for 51 rows.
    ASSERT_EQ(BITMAP_DECODE_PAUSED, rig.Decode(1));
    // Every call decodes a slice before it looks at the clock, so a decode moves forward even when
    // the limit has long passed.
    EXPECT_EQ(4 * 51, rig.Scanline(1));
    EXPECT_EQ(1, bmp->lockCount);

    rig.NewStep();
    // The remaining 96 rows come in one call, and only now are the decoder and the lock given up.
    ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(1));
    EXPECT_EQ(nullptr, bmp->jpeg);
    EXPECT_EQ(0, bmp->lockCount);
    if (is32)
      EXPECT_EQ(ExpectArgb(rig.ref), Rows32(bmp));
    else
      EXPECT_EQ(ExpectRgb565(rig.ref), Rows16(bmp));
    EXPECT_TRUE(rig.Errors().empty());
  }
}

TEST(JpegSlicing, TwoDefineBitsBitmapsDecodingInTurnsEachGetTheirOwnRows) {
  JpegParams a, b;
  a.width = b.width = 40;
  a.height = b.height = 200;
  a.pixels = Pattern(40, 200, 1);
  b.pixels = Pattern(40, 200, 2);
  JpegPair pa = MakeJpegPair(a);
  // Both images rely on one set of tables, as DefineBits images do.
  SwfBytes imageB;
  {
    JpegPair pb = MakeJpegPair(b);
    // One tables tag serves both images, so the test holds only if both encodes give identical
    // tables.
    ASSERT_EQ(pa.tables, pb.tables);
    imageB = pb.image;
  }
  JpegDecoded refA = Reference(Cat({pa.tables, pa.image}));
  JpegDecoded refB = Reference(Cat({pa.tables, imageB}));
  // With equal pictures, rows that ended up in the wrong bitmap would go unnoticed.
  ASSERT_NE(refA.pixels, refB.pixels);

  SliceRig rig;
  B m = Movie();
  m.Tag(B::TagJpegTables, pa.tables);
  m.Tag(B::TagDefineBits, IdAnd(1, pa.image), true);
  m.Tag(B::TagDefineBits, IdAnd(2, imageB), true);
  m.ShowFrame().End();
  rig.Run(m);

  FakeClock_SetSeconds(100);  // every check fires: each call decodes one slice
  // The turns are uneven on purpose of the test: bitmap 1 gets three slices, 153 of its 200 rows,
  // and bitmap 2 gets two, 102 rows. Each has to keep its own decoder and position.
  EXPECT_EQ(BITMAP_DECODE_PAUSED, rig.Decode(1));
  EXPECT_EQ(BITMAP_DECODE_PAUSED, rig.Decode(2));
  EXPECT_EQ(BITMAP_DECODE_PAUSED, rig.Decode(1));
  EXPECT_EQ(BITMAP_DECODE_PAUSED, rig.Decode(1));
  EXPECT_EQ(BITMAP_DECODE_PAUSED, rig.Decode(2));

  // The clock goes back before NewStep reads it, so no time has passed and both decodes can
  // finish.
  FakeClock_SetSeconds(0);
  rig.NewStep();
  ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(1));
  ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(2));
  EXPECT_EQ(ExpectRgb565(refA), Rows16(rig.Bitmap(1)));
  EXPECT_EQ(ExpectRgb565(refB), Rows16(rig.Bitmap(2)));
  EXPECT_EQ(0, rig.Bitmap(1)->lockCount);
  EXPECT_EQ(0, rig.Bitmap(2)->lockCount);
  EXPECT_TRUE(rig.Errors().empty());
}

TEST(JpegSlicing, APausedDecodeFreedWithItsCharacterLeavesNothingBehind) {
  SliceRig rig;
  B m = Movie(2);
  m.Tag(B::TagDefineBitsJpeg2, IdAnd(1, TwoStreams(rig.jpeg)), true);
  m.ShowFrame();
  m.Tag(B::TagFreeCharacter, B().U16(1)).ShowFrame().End();
  rig.Run(m);
  EngineHeap* heap = rig.p->hostContext->heap;
  // Taken after the movie has run but before any decoding, so the pixels, the decoder and
  // libjpeg's blocks all have to be gone again.
  HeapWalkResult before = HeapWalk_Check(heap);
  FakeClock_SetSeconds(100);
  ASSERT_EQ(BITMAP_DECODE_PAUSED, rig.Decode(1));
  // Removes the character directly, while its decode is paused and its bitmap is still locked.
  Dict_RemoveCharacter(&rig.p->root, 1);
  HeapWalkResult after = HeapWalk_Check(heap);
  ASSERT_EQ("", after.error);
  // Compares the lists of chunks in use, not just a total, so a leftover block cannot be hidden by
  // another that has gone.
  EXPECT_EQ(before.inUse, after.inUse);
}

TEST(JpegMemory, ADecodesLibjpegBlocksLieInTheEngineHeap) {
  SliceRig rig;
  B m = Movie();
  m.Tag(B::TagDefineBitsJpeg2, IdAnd(1, TwoStreams(rig.jpeg)), true);
  m.ShowFrame().End();
  rig.Run(m);
  FakeClock_SetSeconds(100);
  // The pause keeps the decoder and libjpeg's blocks alive for the heap walk; a finished decode
  // would have freed them.
  ASSERT_EQ(BITMAP_DECODE_PAUSED, rig.Decode(1));
  JpegDecoder* d = rig.Bitmap(1)->jpeg->decoder;
  ASSERT_NE(nullptr, d);
  HeapWalkResult walk = HeapWalk_Check(rig.p->hostContext->heap);
  ASSERT_EQ("", walk.error);
  std::set<const void*> inUse;
  for (const auto& chunk : walk.inUse) inUse.insert(chunk.first);
  // The decoder pointer lies past the object header, while the walk lists where chunks begin, so
  // the header size is taken off.
  EXPECT_TRUE(inUse.count((const uint8_t*)d - HEAP_OBJECT_HEADER_SIZE)) << "the decoder block";
  uint32_t blocks = 0;
  // The list is a ring closed by the head inside mem, so the walk ends on coming back to it. Each
  // link stands at the very start of its chunk and is looked up without an offset.
  for (JpegMemLink* l = d->mem.blocks.next; l != &d->mem.blocks; l = l->next, ++blocks)
    EXPECT_TRUE(inUse.count(l)) << "libjpeg block " << blocks << " at " << (const void*)l;
  // Guards against an empty or nearly empty list, for which the loop above would prove little.
  EXPECT_GT(blocks, 3u);
  EXPECT_EQ(blocks, JpegMem_CountBlocks(&d->mem));
}

}  // namespace
