// Bitmap records and the bitmap cache: row sizes, locks, the recency order
// a purge follows and what it may never touch, and a bitmap character a
// fill holds outliving its FreeCharacter.
#include <gtest/gtest.h>

#include "engine/render/bitmap_test_kit.h"

namespace {

using namespace bitmap_kit;

// Exercises bitmap records directly on a cache first, then through movies whose characters own the
// bitmaps. Created bitmaps join the cache's recency list; a purge walks it from the least recent
// end and passes over locked ones, while a flush also advances the tick that ages the entries.
// Tests that work on bare records use CacheRig or a plain host, and the last two use Rig, where
// holding a bitmap for a fill plays the part of the lock.
TEST(BitmapRecord, RowBytesFollowTheFormat) {
  struct {
    // Formats 0 to 5 take 1, 2, 4, 8, 16 and 32 bits a pixel and 6 takes 24, with rows rounded up
    // to 4 bytes: 33 pixels at 1 bit need 5 bytes, so 8. Formats outside 0 to 6 give 0.
    int format, width, bytes;
  } cases[] = {{0, 1, 4},  {0, 32, 4}, {0, 33, 8},  {1, 16, 4}, {1, 17, 8},  {2, 8, 4},
               {2, 9, 8},  {3, 5, 8},  {4, 1, 4},   {4, 3, 8},  {5, 3, 12},  {6, 1, 4},
               {6, 3, 12}, {6, 4, 12}, {7, 10, 0},  {-1, 10, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(c.bytes, Bitmap_RowBytes(c.format, c.width)) << "format " << c.format << " width " << c.width;
}

struct CacheRig {
  FakeHost host;
  Player* p = host.CreatePlayer();
  HostContext* hc = p->hostContext;
  BitmapCache* cache = hc->bitmapCache;
  // Zeroed so that the destructor can destroy all six, including those a test never created.
  BitmapRecord bmp[6] = {};
  // Bitmap i gets rows * 4 bytes of 8-bit pixels, 4 wide.
  void Make(int i, int rows) { ASSERT_TRUE(Bitmap_Create(&bmp[i], hc, BITMAP_PAL8, 4, rows, nullptr)); }
  // Runs before the host member is destroyed, so the bitmaps leave the cache while it still
  // exists.
  ~CacheRig() {
    for (BitmapRecord& b : bmp) Bitmap_Destroy(&b);
  }
};

TEST(BitmapCache, LocksKeepPixelsUntilTheLastUnlock) {
  CacheRig rig;
  rig.Make(0, 2);
  BitmapRecord* b = &rig.bmp[0];
  EXPECT_EQ(nullptr, b->pixels);
  Bitmap_Lock(b);
  Bitmap_Lock(b);
  Bitmap_Unlock(b);
  // The pixels begin 4 bytes into the block. One of the two locks is still held here, so the
  // pointer must remain.
  EXPECT_EQ(b->block + 4, b->pixels);
  Bitmap_Unlock(b);
  EXPECT_EQ(nullptr, b->pixels);
  // The last unlock only withdraws the pointer; the block stays until a purge or destroy.
  EXPECT_NE(nullptr, b->block);
}

TEST(BitmapCache, ASizedPurgeAtTickZeroStopsOnceABitmapOfThatSizeIsFreed) {
  CacheRig rig;
  int rows[] = {25, 100, 25, 100, 25};  // 100 and 400 bytes
  for (int i = 0; i < 5; ++i) rig.Make(i, rows[i]);
  // The tick matters: from tick 1 on, bitmaps this recent would survive a sized purge, as the next
  // test shows.
  ASSERT_EQ(0u, rig.cache->tick);
  Bitmap_Lock(&rig.bmp[1]);
  BitmapCache_Purge(rig.cache, 300);
  // 0 is too small to stop it, 1 is locked, 2 is too small, 3 is enough.
  bool expect[] = {false, true, false, false, true};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(expect[i], Bitmap_HasData(&rig.bmp[i])) << "bitmap " << i;
  // Bitmap 0 left the list when it was freed, so the locked one is now the oldest.
  EXPECT_EQ(&rig.bmp[1], rig.cache->leastRecent);
  Bitmap_Unlock(&rig.bmp[1]);
}

TEST(BitmapCache, BitmapsUsedThisOrThePreviousTickSurviveASizedPurge) {
  CacheRig rig;
  rig.Make(0, 10);
  rig.Make(1, 10);
  // Needed to leave tick 0, where recent use does not protect a bitmap.
  BitmapCache_Flush(rig.cache);  // tick 1; frees both
  EXPECT_FALSE(Bitmap_HasData(&rig.bmp[0]));
  rig.Make(0, 10);
  rig.Make(1, 10);
  BitmapCache_Purge(rig.cache, 1);
  EXPECT_TRUE(Bitmap_HasData(&rig.bmp[0]));
  // Tick 2: bitmap 1 was last used in tick 1, the previous one, so it still survives without being
  // touched.
  rig.cache->tick++;
  BitmapCache_Touch(rig.cache, &rig.bmp[0]);  // used in tick 2: now the most recent
  BitmapCache_Purge(rig.cache, 1);
  EXPECT_TRUE(Bitmap_HasData(&rig.bmp[0]));
  EXPECT_TRUE(Bitmap_HasData(&rig.bmp[1]));
  // Tick 3: bitmap 0, touched in tick 2, is now the one protected by the previous-tick rule.
  rig.cache->tick++;
  BitmapCache_Purge(rig.cache, 1);  // 1 was last used two ticks ago
  EXPECT_FALSE(Bitmap_HasData(&rig.bmp[1]));
  EXPECT_TRUE(Bitmap_HasData(&rig.bmp[0]));
}

TEST(BitmapCache, PixelsOwnedElsewhereAreNeverPurged) {
  CacheRig rig;
  uint32_t pixels[4] = {1, 2, 3, 4};
  ASSERT_TRUE(Bitmap_CreateOnPixels(&rig.bmp[0], rig.hc, BITMAP_ARGB32, 2, 2, (uint8_t*)pixels));
  // A palette format is refused on outside pixels.
  EXPECT_FALSE(Bitmap_CreateOnPixels(&rig.bmp[1], rig.hc, BITMAP_PAL8, 2, 2, (uint8_t*)pixels));
  // The record never joins the recency list, so a flush cannot reach it.
  EXPECT_EQ(nullptr, rig.cache->leastRecent);
  BitmapCache_Flush(rig.cache);
  EXPECT_EQ((uint8_t*)pixels, rig.bmp[0].pixels);
  uint16_t wide[4];
  Bitmap_GetPixel(&rig.bmp[0], -5, 5, wide);  // clamped to (0, 1)
  // Pixel (0, 1) is element 1 * 2 + 0 = 2 of the array, value 3, whose lowest byte is the blue
  // lane.
  EXPECT_EQ(3, wide[0]);
}

TEST(BitmapCache, APlayerGoingFirstLeavesItsBitmapsWithoutACache) {
  FakeHost host;
  Player* p = host.CreatePlayer();
  BitmapRecord outside = {};
  ASSERT_TRUE(Bitmap_Create(&outside, p->hostContext, BITMAP_RGB565, 4, 4, nullptr));
  BitmapCache* cache = p->hostContext->bitmapCache;
  BitmapTag_DeleteCache(BitmapTag_NewCache(p->hostContext));  // an empty one goes cleanly
  BitmapCache_Detach(cache);
  // Detaching clears the link in each direction, so neither side keeps a pointer to the other.
  EXPECT_EQ(nullptr, outside.cache);
  EXPECT_EQ(nullptr, cache->leastRecent);
  Bitmap_Destroy(&outside);  // touches no list
  EXPECT_EQ(nullptr, outside.block);
}

TEST(BitmapCache, FlushingCachesKeepsALockedBitmapAndFreesTheRest) {
  Rig rig;
  B m = Movie();
  m.Tag(B::TagDefineBitsLossless2, MakeLosslessBody(1, 5, 4, 4, {}, 4, SwfBytes(64, 1)), true);
  m.Tag(B::TagDefineBitsLossless2, MakeLosslessBody(2, 5, 4, 4, {}, 4, SwfBytes(64, 2)), true);
  m.ShowFrame().End();
  rig.Run(m);
  ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(1));
  ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(2));
  BitmapTag_HoldForFill(rig.Find(1));
  uint32_t tick = rig.Cache()->tick;
  Player_FlushCaches(rig.p);
  // The flush moves the tick on even though a held bitmap stays behind.
  EXPECT_EQ(tick + 1, rig.Cache()->tick);
  EXPECT_TRUE(Bitmap_HasData(rig.Bitmap(1)));
  EXPECT_FALSE(Bitmap_HasData(rig.Bitmap(2)));
  BitmapTag_ReleaseFill(rig.Find(1));
  Player_FlushCaches(rig.p);
  EXPECT_FALSE(Bitmap_HasData(rig.Bitmap(1)));
}

TEST(BitmapCache, ABitmapAFillHoldsOutlivesItsFreeCharacter) {
  Rig rig;
  // Two frames, so that the definition and its FreeCharacter run at different times and the fill
  // can take hold in between.
  B m = Movie(2);
  m.Tag(B::TagDefineBitsLossless2, MakeLosslessBody(1, 5, 4, 4, {}, 4, SwfBytes(64, 0x33)), true);
  m.ShowFrame();
  m.Tag(B::TagFreeCharacter, B().U16(1)).ShowFrame().End();
  rig.Run(m);
  CharacterRecord* ch = rig.Find(1);
  ASSERT_EQ(BITMAP_DECODE_DONE, rig.Decode(1));
  BitmapTag_HoldForFill(ch);
  BitmapRecord* bmp = Character_Bitmap(ch);
  const uint8_t* pixels = bmp->pixels;
  ASSERT_NE(nullptr, pixels);
  ASSERT_EQ(0, Sprite_GotoFrame(&rig.p->root.sprite, 1, false));  // runs the FreeCharacter
  // The dictionary forgets the id at once, but the hold keeps the record alive as an orphan, so ch
  // may still be used until the release.
  EXPECT_EQ(nullptr, rig.Find(1));
  EXPECT_EQ(1, ch->orphaned);
  EXPECT_EQ(pixels, bmp->pixels);
  EXPECT_EQ(0x33u, pixels[0]);
  EXPECT_EQ(bmp, rig.Cache()->mostRecent);
  BitmapTag_ReleaseFill(ch);  // the last holder: the character and its pixels go
  // Checked through the cache because ch and bmp are gone after the release and must not be read.
  EXPECT_EQ(nullptr, rig.Cache()->mostRecent);
}

}  // namespace
