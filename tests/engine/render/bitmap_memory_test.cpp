// Bitmaps when memory is short: a decode that cannot get its pixels purges
// the least recently used unlocked bitmaps and tries again; when nothing can
// be freed the bitmap is reported bad (error 11) once and the player goes
// on; decoding and purging over and over leaves the heap as it was.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/heap_walker.h"
#include "engine/core/page_heap.h"
#include "engine/render/bitmap_test_kit.h"

namespace {

using namespace bitmap_kit;

SwfBytes Solid32(int w, int h, uint8_t v) { return SwfBytes((size_t)w * h * 4, v); }

TEST(BitmapMemory, ASizedPurgeFreesTheLeastRecentlyUsedUnlockedBitmaps) {
  for (bool jpeg : {false, true}) {
    SCOPED_TRACE(jpeg ? "JPEG2, 16-bit" : "Lossless2, 32-bit");
    // 160 KB of pixels each (the JPEG ones 200 x 400 at 16 bits).
    const int n = 10, w = 200, h = jpeg ? 400 : 200;
    JpegParams params;
    params.width = w;
    params.height = h;
    params.quality = 30;
    SwfBytes image = jpeg ? TwoStreams(MakeJpeg(params)) : SwfBytes();
    Rig rig;
    rig.host.SetMemoryLimit(640 * 1024);
    B m = Movie();
    for (int id = 1; id <= n; ++id) {
      if (jpeg)
        m.Tag(B::TagDefineBitsJpeg2, IdAnd(id, image), true);
      else
        m.Tag(B::TagDefineBitsLossless2, MakeLosslessBody(id, 5, w, h, {}, 4, Solid32(w, h, (uint8_t)id)), true);
    }
    m.ShowFrame().End();
    rig.Run(m);

    ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(1));
    Bitmap_Lock(rig.Bitmap(1));  // as a fill painting it would
    for (int id = 2; id <= n; ++id) {
      BitmapTag_TickCache(rig.p);  // a frame later
      ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(id)) << "bitmap " << id;
    }
    EXPECT_TRUE(rig.Errors().empty());
    EXPECT_FALSE(rig.p->dead);
    // The locked one kept its pixels; the others survive as the most recent
    // ones only, the oldest having gone first.
    EXPECT_TRUE(Bitmap_HasData(rig.Bitmap(1)));
    int firstKept = n + 1;
    for (int id = n; id >= 2 && Bitmap_HasData(rig.Bitmap(id)); --id) firstKept = id;
    EXPECT_GT(firstKept, 2) << "nothing was purged: the limit did not bite";
    EXPECT_LE(firstKept, n - 1) << "the last bitmaps must both fit";
    for (int id = 2; id < firstKept; ++id) EXPECT_FALSE(Bitmap_HasData(rig.Bitmap(id))) << "bitmap " << id;
    if (!jpeg) {
      std::vector<uint32_t> px = Rows32(rig.Bitmap(n));
      EXPECT_EQ(0x0A0A0A0Au, px.front());
      EXPECT_EQ(0x0A0A0A0Au, px.back());
    }
    // A purged bitmap decodes again from its tag.
    ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(2));
    if (jpeg)
      EXPECT_EQ(ExpectRgb565(Reference(MakeJpeg(params))), Rows16(rig.Bitmap(2)));
    else
      EXPECT_EQ(0x02020202u, Rows32(rig.Bitmap(2)).back());
    Bitmap_Unlock(rig.Bitmap(1));
  }
}

TEST(BitmapMemory, NothingToFreeIsOneError11AndThePlayerLives) {
  JpegParams big;
  big.width = 1200;
  big.height = 1000;
  big.quality = 50;
  SwfBytes jpeg = MakeJpeg(big);
  struct Case {
    const char* name;
    uint16_t tag;
    SwfBytes body;
  } cases[] = {
      {"lossless", B::TagDefineBitsLossless2, MakeLosslessBody(1, 5, 1000, 1000, {}, 4, Solid32(1000, 1000, 7))},
      {"JPEG2", B::TagDefineBitsJpeg2, IdAnd(1, TwoStreams(jpeg))},
      {"JPEG3", B::TagDefineBitsJpeg3, MakeJpeg3Body(1, TwoStreams(jpeg), SwfBytes(16, 0xFF))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.host.SetMemoryLimit(256 * 1024);
    B m = Movie();
    m.Tag(c.tag, c.body, true);
    m.Tag(B::TagDefineBitsLossless2, MakeLosslessBody(2, 5, 8, 8, {}, 4, Solid32(8, 8, 9)), true);
    m.ShowFrame().End();
    rig.Run(m);
    EXPECT_EQ(BITMAP_DECODE_FAILED, rig.Decode(1));
    EXPECT_EQ(std::vector<int32_t>{11}, rig.Errors());
    EXPECT_FALSE(rig.p->dead);
    EXPECT_FALSE(Bitmap_HasData(rig.Bitmap(1)));
    EXPECT_EQ(nullptr, rig.Bitmap(1)->jpeg);
    // The player goes on: a small bitmap still decodes.
    EXPECT_EQ(BITMAP_DECODE_DONE, rig.Decode(2));
    EXPECT_EQ(std::vector<int32_t>{11}, rig.Errors());
  }
}

TEST(BitmapMemory, AThousandDecodeAndPurgeCyclesLeaveTheHeapAsItWas) {
  JpegParams p;
  p.width = 24;
  p.height = 20;
  JpegPair pair = MakeJpegPair(p);
  SwfBytes jpeg = MakeJpeg(p);
  Rig rig;
  B m = Movie();
  m.Tag(B::TagJpegTables, pair.tables);
  m.Tag(B::TagDefineBits, IdAnd(1, pair.image), true);
  m.Tag(B::TagDefineBitsJpeg2, IdAnd(2, Cat({Bytes({0xFF, 0xD9, 0xFF, 0xD8}), jpeg})), true);
  m.Tag(B::TagDefineBitsJpeg3, MakeJpeg3Body(3, TwoStreams(jpeg), SwfBytes(24 * 20, 0x80)), true);
  m.Tag(B::TagDefineBitsLossless, MakeLosslessBody(4, 3, 5, 3, {1, 2, 3, 4, 5, 6}, 3, SwfBytes(24, 1)), true);
  m.Tag(B::TagDefineBitsLossless2, MakeLosslessBody(5, 5, 16, 16, {}, 4, Solid32(16, 16, 0x40)), true);
  m.ShowFrame().End();
  rig.Run(m);
  EngineHeap* heap = rig.p->hostContext->heap;
  auto cycle = [&] {
    for (int id = 1; id <= 5; ++id) ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(id)) << "bitmap " << id;
    Player_FlushCaches(rig.p);
    for (int id = 1; id <= 5; ++id) ASSERT_FALSE(Bitmap_HasData(rig.Bitmap(id)));
  };
  cycle();
  HeapWalkResult before = HeapWalk_Check(heap);
  ASSERT_EQ("", before.error);
  uint32_t pagesBefore = PageHeap_TotalSize(&rig.p->pageHeap);
  for (int i = 0; i < 1000 && !HasFatalFailure(); ++i) cycle();
  HeapWalkResult after = HeapWalk_Check(heap);
  ASSERT_EQ("", after.error);
  EXPECT_EQ(before.inUse, after.inUse);
  EXPECT_EQ(before.topSize + before.binnedBytes, after.topSize + after.binnedBytes);
  EXPECT_EQ(pagesBefore, PageHeap_TotalSize(&rig.p->pageHeap));
  EXPECT_TRUE(rig.Errors().empty());
}

}  // namespace
