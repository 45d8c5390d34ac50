// The character dictionary: what each definition tag records, the first
// definition winning, buckets shared by ids, button data, font-name keys,
// and characters freed while they are on the stage.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/core/player.h"
#include "engine/swf/dictionary.h"
#include "engine/swf/display.h"
#include "engine/swf/movie.h"
#include "engine/swf/sprite.h"
#include "engine/swf/stage.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

using B = SwfBuilder;

// Owns the fake host and one player for a test. The tests build a movie with tags, hand it to Run,
// then read the dictionary through Find and the records' raw bytes through Offset.
struct Rig {
  FakeHost host;
  Player* p = nullptr;
  // Stays filled after Run, so a test can index the file it built with the positions Offset
  // returns.
  SwfBytes bytes;
  Rig() { p = host.CreatePlayer(); }
  MovieInstance* Movie() { return &p->root; }
  // Loads the movie and runs its first frame.
  void Run(B& m) {
    bytes = m.Finish();
    // ASSERT_EQ needs a void function, which is why Run returns nothing; a failure here leaves Run
    // only, not the test that called it.
    ASSERT_EQ(1, Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1));
    Movie_StartAfterLoad(&p->root);
  }
  CharacterRecord* Find(int32_t id) { return Dict_FindCharacter(Movie(), id); }
  // Turns a pointer into the movie's data into an index from its first byte; at must point into
  // that data.
  size_t Offset(const uint8_t* at) { return (size_t)(at - Movie_Data(Movie())); }
};

// The frame count goes into the header, so it should match the ShowFrame tags a test writes: the
// test with three frames passes 3.
B Movie(uint16_t frames = 1) { return B::Movie(4, {0, 2000, 0, 2000}, 0x0C00, frames); }

B::Place At(uint16_t depth, uint16_t id) {
  B::Place p;
  p.depth = depth;
  p.id = id;
  return p;
}

// A DefineFontInfo body: font id, name length, name, style flags and one zero byte. The length is
// a single byte, so names stop at 255 characters. Bold is 0x02 here, unlike in Font2.
B FontInfo(uint16_t fontId, const std::string& name, uint8_t flags) {
  B body;
  body.U16(fontId).U8((uint32_t)name.size()).Raw(name.data(), name.size()).U8(flags).U8(0);
  return body;
}

// A DefineFont2 body with no glyphs. The flags stand before the name, and bold is 0x01 and italic
// 0x02.
B Font2(uint16_t id, uint8_t flags, const std::string& name) {
  B body;
  body.U16(id).U8(flags).U8(1).U8((uint32_t)name.size()).Raw(name.data(), name.size()).U16(0).U16(0);
  return body;
}

// 5 and 69 differ by 64 and so agree in their low six bits. Freeing 5 must unlink that record
// alone and leave 69 reachable.
TEST(Dictionary, IdsSharingABucketAreFoundAndRemovedApart) {
  Rig rig;
  B m = Movie();
  m.DefineRectShape(5, {0, 100, 0, 100}, {1, 2, 3});
  m.DefineRectShape(69, {0, 200, 0, 200}, {1, 2, 3});
  m.Tag(B::TagFreeCharacter, B().U16(5));
  m.ShowFrame().End();
  rig.Run(m);
  EXPECT_EQ(nullptr, rig.Find(5));
  ASSERT_NE(nullptr, rig.Find(69));
  EXPECT_EQ(200, rig.Find(69)->bounds.xmax);
}

TEST(Dictionary, TheFirstDefinitionOfAnIdWins) {
  Rig rig;
  B m = Movie();
  m.DefineRectShape(1, {0, 100, 0, 100}, {1, 2, 3});
  // The repeat differs in both bounds and tag code, so the checks below can tell which definition
  // was kept.
  m.DefineRectShape(1, {0, 300, 0, 300}, {1, 2, 3}, B::TagDefineShape3);
  m.ShowFrame().End();
  rig.Run(m);
  ASSERT_NE(nullptr, rig.Find(1));
  EXPECT_EQ(100, rig.Find(1)->bounds.xmax);
  EXPECT_EQ(B::TagDefineShape, rig.Find(1)->tagCode);
  // The placeholder and one shape make 2; a record still held for the refused definition would
  // make 3.
  EXPECT_EQ(2u, rig.Movie()->characterPool.inUse);  // with the root placeholder
  EXPECT_TRUE(rig.host.Errors().empty());
}

TEST(Dictionary, DefinitionTagsRecordWhereTheirDataLies) {
  Rig rig;
  B m = Movie();
  B spriteTags;
  // 38 zero bytes and the two-byte End tag make the 40.
  spriteTags.Raw(SwfBytes(38, 0)).End();  // a 40-byte body after the frame count
  m.DefineSprite(3, 3, spriteTags);
  // After the id and the flag byte come the two-byte action offset and one zero byte, which are
  // the 3 bytes checked below.
  m.Tag(B::TagDefineButton2, B().U16(4).U8(1).U16(0).U8(0));
  m.Tag(B::TagDefineMorphShape, B().U16(6).PutRect({0, 10, 0, 10}).PutRect({0, 50, 0, 60}).U32(0));
  m.Tag(B::TagDefineText, B().U16(7).PutRect({0, 70, 0, 80}).U8(0));
  m.Tag(B::TagDefineEditText, B().U16(8).PutRect({0, 90, 0, 90}).U16(0x0100));
  // Bitmaps: short and long tag headers both keep the tag's own start.
  m.Tag(B::TagDefineBitsLossless, B().U16(11).U8(3).U16(1).U16(1).U8(0).U16(0));
  // The same 10-byte body as id 11, but with the long header forced although the short one would
  // hold its length.
  m.Tag(B::TagDefineBitsLossless, B().U16(12).U8(3).U16(1).U16(1).U8(0).U16(0), true);
  m.ShowFrame().End();
  rig.Run(m);

  CharacterRecord* sprite = rig.Find(3);
  ASSERT_NE(nullptr, sprite);
  EXPECT_EQ(CHAR_SPRITE, sprite->type);
  EXPECT_EQ(3, sprite->typeData.sprite.frameCount);
  EXPECT_EQ(40, sprite->typeData.sprite.length);
  EXPECT_EQ(40, sprite->length);

  CharacterRecord* button = rig.Find(4);
  ASSERT_NE(nullptr, button);
  EXPECT_EQ(1, button->typeData.button.trackAsMenu);
  EXPECT_EQ(3, button->length);  // from the action offset on

  CharacterRecord* morph = rig.Find(6);
  ASSERT_NE(nullptr, morph);
  EXPECT_EQ(10, morph->bounds.xmax);
  EXPECT_EQ(60, morph->typeData.morph.endBounds.ymax);

  ASSERT_NE(nullptr, rig.Find(7));
  EXPECT_EQ(80, rig.Find(7)->bounds.ymax);
  // Outlines on: the stage keeps drawing text itself.
  EXPECT_EQ(0, rig.p->stage.deviceText);

  CharacterRecord* shortHeader = rig.Find(11);
  CharacterRecord* longHeader = rig.Find(12);
  ASSERT_NE(nullptr, shortHeader);
  ASSERT_NE(nullptr, longHeader);
  const SwfBytes& d = rig.bytes;
  size_t at = rig.Offset(shortHeader->data);
  // A tag header is a little-endian word with the code in the upper ten bits and the length in the
  // lower six. Finding the code here shows that data points at the header, not at the body.
  EXPECT_EQ(B::TagDefineBitsLossless, (d[at] | d[at + 1] << 8) >> 6);
  EXPECT_EQ(2 + 10, shortHeader->length);
  at = rig.Offset(longHeader->data);
  // A low part of 63 marks the long form, where a four-byte length follows the word: 2 + 4 header
  // bytes and 10 of body.
  EXPECT_EQ(63, (d[at] | d[at + 1] << 8) & 63);
  EXPECT_EQ(6 + 10, longHeader->length);
  EXPECT_TRUE(rig.host.Errors().empty());
}

// Only the flag 0x0100 differs from the edit text in the test above, and this one definition
// switches the whole stage without being placed.
TEST(Dictionary, AnEditTextWithoutOutlinesSwitchesTheStageToDeviceText) {
  Rig rig;
  B m = Movie();
  m.Tag(B::TagDefineEditText, B().U16(8).PutRect({0, 90, 0, 90}).U16(0x0000));
  m.ShowFrame().End();
  rig.Run(m);
  EXPECT_EQ(1, rig.p->stage.deviceText);
}

TEST(Dictionary, ButtonDataAttachesOnlyToButtonsAndTheFirstTagWins) {
  Rig rig;
  B m = Movie();
  m.DefineRectShape(1, {0, 100, 0, 100}, {1, 2, 3});
  m.Tag(B::TagDefineButton, B().U16(2).U8(0).U8(0));
  // Id 1 is a shape, so this tag has no button to attach to.
  m.Tag(B::TagDefineButtonSound, B().U16(1).U16(0));
  m.Tag(B::TagDefineButtonSound, B().U16(2).U16(0xAAAA));
  m.Tag(B::TagDefineButtonSound, B().U16(2).U16(0xBBBB));
  m.Tag(B::TagDefineButtonCxform, B().U16(2).U8(0));
  m.ShowFrame().End();
  rig.Run(m);
  CharacterRecord* button = rig.Find(2);
  ASSERT_NE(nullptr, button);
  ASSERT_NE(nullptr, button->typeData.button.soundData);
  // 0xAA comes from the first sound tag and is the byte right after the button id, so soundData
  // starts past the id.
  EXPECT_EQ(0xAA, button->typeData.button.soundData[0]);
  EXPECT_NE(nullptr, button->typeData.button.cxformData);
  EXPECT_EQ(0, button->typeData.button.trackAsMenu);
}

TEST(Dictionary, FontNamesAreKeyedByStyleAndTheFirstRegisteredFontKeepsTheKey) {
  Rig rig;
  B m = Movie();
  m.Tag(B::TagDefineFont, B().U16(3).U16(0));
  m.Tag(B::TagDefineFontInfo, FontInfo(3, "Arial", 0x02));  // bold
  m.Tag(B::TagDefineFont2, Font2(4, 0x01, "Arial"));         // bold too: the key is taken
  m.Tag(B::TagDefineFont2, Font2(5, 0x02, "Arial"));         // italic
  m.Tag(B::TagDefineFontInfo, FontInfo(1, "Other", 0));     // not a font: ignored
  m.ShowFrame().End();
  rig.Run(m);
  MovieInstance* movie = rig.Movie();
  // The info tag said bold with 0x02, yet the lookup asks with 0x01: both font tags' style bits
  // are brought to one form for the key. Case in the name does not count.
  EXPECT_EQ(rig.Find(3), Movie_FindFontByName(movie, "arial", 0x01));
  // Bits other than the style, here 0x80 and 0x04, do not change the key.
  EXPECT_EQ(rig.Find(3), Movie_FindFontByName(movie, "Arial", 0x01 | 0x80 | 0x04));
  EXPECT_EQ(rig.Find(5), Movie_FindFontByName(movie, "ARIAL", 0x02));
  EXPECT_EQ(nullptr, Movie_FindFontByName(movie, "Arial", 0));
  EXPECT_EQ(nullptr, Movie_FindFontByName(movie, "Other", 0));
  // Losing the name key to font 3 does not cost font 4 its place in the dictionary; it is still
  // found by id.
  ASSERT_NE(nullptr, rig.Find(4));
  EXPECT_EQ(0x0101, rig.Find(4)->typeData.font.fontFlags);
  // The length byte, the five letters of "Arial" and two bytes more.
  EXPECT_EQ(1 + 5 + 2, rig.Find(4)->typeData.font.nameSize);
  EXPECT_NE(nullptr, rig.Find(3)->typeData.font.fontInfo);
  EXPECT_TRUE(rig.host.Errors().empty());
}

TEST(Dictionary, AFontInfoWhoseNameRunsOffTheMovieIsNotKept) {
  // The movie ends inside the info's name: the info is corrupt and no
  // reader may take its name or flags from past the data.
  Rig rig;
  B m = Movie();
  m.Tag(B::TagDefineFont, B().U16(3).U16(0));
  // Written by hand because the tag must lie about its name: the header gives a body of 5 bytes,
  // which hold id 3, a name length of 200 and just two letters.
  m.Raw(SwfBytes{(uint8_t)((B::TagDefineFontInfo << 6) | 5), (uint8_t)(B::TagDefineFontInfo >> 2), 3, 0, 200, 'A',
                 'r'});
  rig.bytes = m.Finish();
  // Called directly instead of through Run, which would assert the load's result.
  Player_Load(rig.p, rig.bytes.data(), (uint32_t)rig.bytes.size(), 0, 1);
  Movie_StartAfterLoad(&rig.p->root);
  CharacterRecord* font = rig.Find(3);
  // The font itself survives; the bad info alone is dropped, with exactly one error reported.
  ASSERT_NE(nullptr, font);
  EXPECT_EQ(nullptr, font->typeData.font.fontInfo);
  EXPECT_EQ(std::vector<int32_t>{PLAYER_ERR_CORRUPT_SWF}, rig.host.Errors());
}

TEST(Dictionary, ACharacterFreedWhileOnTheStageLivesUntilItsLastNodeGoes) {
  Rig rig;
  B m = Movie(3);
  m.DefineRectShape(1, {0, 100, 0, 100}, {1, 2, 3});
  m.PlaceObject2(At(1, 1)).ShowFrame();
  // Freed while shown, then the id is defined again and shown as well.
  m.Tag(B::TagFreeCharacter, B().U16(1));
  // This must follow the FreeCharacter tag: while id 1 is still taken, the first definition wins
  // and this shape would be refused.
  m.DefineRectShape(1, {0, 300, 0, 300}, {1, 2, 3});
  m.PlaceObject2(At(2, 1)).ShowFrame();
  m.RemoveObject2(1).ShowFrame().End();
  rig.Run(m);
  DisplayNode* root = rig.p->root.sprite.node;
  CharacterRecord* first = Stage_FindDepth(root, 1, nullptr)->character;
  // Counted while the first shape is shown and not yet freed, as the base for both later counts.
  uint32_t inUse = rig.Movie()->characterPool.inUse;

  Sprite_NextFrame(&rig.p->root.sprite, 1);
  ASSERT_EQ(1, rig.p->root.sprite.currentFrame);
  DisplayNode* old = Stage_FindDepth(root, 1, nullptr);
  DisplayNode* fresh = Stage_FindDepth(root, 2, nullptr);
  ASSERT_NE(nullptr, old);
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(first, old->character);
  EXPECT_EQ(1, old->character->orphaned);
  // Type and bounds are checked as well as the pointer, since a record reused for the new shape
  // would keep the address but read 300.
  EXPECT_EQ(CHAR_SHAPE, old->character->type);
  EXPECT_EQ(100, old->character->bounds.xmax);
  EXPECT_EQ(300, fresh->character->bounds.xmax);
  EXPECT_EQ(rig.Find(1), fresh->character);
  // The orphaned shape still holds its record beside the new one, hence one more.
  EXPECT_EQ(inUse + 1, rig.Movie()->characterPool.inUse);

  Sprite_NextFrame(&rig.p->root.sprite, 1);
  EXPECT_EQ(nullptr, Stage_FindDepth(root, 1, nullptr));
  // Removing depth 1 took the orphan's last node, so its record went back to the pool and only the
  // new shape's remains.
  EXPECT_EQ(inUse, rig.Movie()->characterPool.inUse);
  EXPECT_TRUE(rig.host.Errors().empty());
}

TEST(Dictionary, UnloadingFreesEveryCharacterAndTheFontKeys) {
  Rig rig;
  B m = Movie();
  m.DefineRectShape(1, {0, 100, 0, 100}, {1, 2, 3});
  m.Tag(B::TagDefineFont2, Font2(4, 0, "Mono"));
  m.PlaceObject2(At(1, 1)).ShowFrame().End();
  rig.Run(m);
  // Makes sure there is something to free, so the zero below means something.
  ASSERT_NE(0u, rig.Movie()->characterPool.inUse);
  Movie_Unload(rig.Movie());
  // Zero includes the root placeholder and the shape on the stage, whose node must go too, as a
  // shown character outlives being freed.
  EXPECT_EQ(0u, rig.Movie()->characterPool.inUse);
  EXPECT_EQ(nullptr, rig.p->root.sprite.node);
  EXPECT_EQ(nullptr, rig.p->stage.rootNode.firstChild);
  EXPECT_EQ(nullptr, Movie_FindFontByName(rig.Movie(), "Mono", 0));
  EXPECT_EQ(nullptr, Movie_Data(rig.Movie()));
  EXPECT_EQ(-1, rig.Movie()->declaredLength);
}

}  // namespace
