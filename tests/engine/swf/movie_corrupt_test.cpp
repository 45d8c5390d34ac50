// Movies that lie: tag lengths, truncated records, unknown, duplicate and
// reserved ids, a placement without a character. Each loads in place from a
// buffer of exactly its size, so a read past the movie's last byte is a
// sanitizer error; a corrupt movie must raise error 3 and nothing else.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/player.h"
#include "engine/script/hash.h"
#include "engine/swf/dictionary.h"
#include "engine/swf/display.h"
#include "engine/swf/movie.h"
#include "engine/swf/sprite.h"
#include "engine/swf/stage.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

using B = SwfBuilder;

B::Place At(uint16_t depth, uint16_t id) {
  B::Place p;
  p.depth = depth;
  p.id = id;
  return p;
}

B Movie(uint16_t frames = 1) { return B::Movie(4, {0, 2000, 0, 2000}, 0x0C00, frames); }

struct MovieRun {
  FakeHost host;
  Player* p = nullptr;
  std::unique_ptr<uint8_t[]> data;  // exactly the movie's bytes: nothing after them
  uint16_t loaded = 0;

  explicit MovieRun(const SwfBytes& bytes) {
    p = host.CreatePlayer();
    data.reset(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    loaded = Player_Load(p, data.get(), (uint32_t)bytes.size(), 0, 0);
  }
  // Start, advance every timeline, go back with a rebuild, look for a label.
  void Play(int frames) {
    Movie_StartAfterLoad(&p->root);
    for (int i = 0; i < frames; i++)
      for (Sprite* s = p->stage.spriteList; s;) {
        Sprite_NextFrame(s, 1);
        s = s->nextSprite;
      }
    Sprite_GotoFrame(&p->root.sprite, 0, true);
    Sprite_FindLabel(&p->root.sprite, "x", 0);
  }
  // Every font the movie can be asked for by name is one its dictionary
  // still holds.
  bool FontNamesLive() {
    bool live = true;
    Hash_ForEachEntry(
        &p->root.fontNames,
        [](const void*, void* value, void* movie, void* ok) {
          CharacterRecord* r = (CharacterRecord*)value;
          if (Dict_FindCharacter((MovieInstance*)movie, r->id) != r || r->type != CHAR_FONT) *(bool*)ok = false;
        },
        &p->root, &live);
    return live;
  }
  size_t Children() {
    size_t n = 0;
    for (DisplayNode* c = p->root.sprite.node ? p->root.sprite.node->firstChild : nullptr; c; c = c->nextSibling) n++;
    return n;
  }
};

struct BadCase {
  const char* name;
  SwfBytes (*movie)();
  bool corrupt;       // error 3, player dead
  size_t children;    // of the root after its first frame, when not corrupt
};

class BadMovie : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadMovie, RaisesCorruptDataOrIsIgnoredWithoutReadingOutsideTheMovie) {
  const BadCase& c = GetParam();
  MovieRun run(c.movie());
  run.Play(3);
  EXPECT_TRUE(run.FontNamesLive());
  if (c.corrupt) {
    EXPECT_EQ(std::vector<int32_t>{3}, run.host.Errors());
    EXPECT_TRUE(run.p->dead);
  } else {
    EXPECT_TRUE(run.host.Errors().empty());
    EXPECT_FALSE(run.p->dead);
    EXPECT_EQ(c.children, run.Children());
  }
}

SwfBytes LyingTagLength() {
  B m = Movie();
  m.TagDeclaring(B::TagDefineShape, 200, SwfBytes(20, 0));
  m.ShowFrame().End();
  return m.Finish();
}

SwfBytes NegativeLongLength() {
  B m = Movie();
  m.U16(B::TagDefineShape << 6 | 63).U32(0xFFFFFFF0).U32(0);
  return m.Finish();
}

SwfBytes RectPastTheEnd() {
  B m = Movie();
  m.DefineRectShape(1, {0, 10, 0, 10}, {1, 1, 1});
  m.Tag(B::TagDefineShape, B().U16(2).U8(0xF8));  // 31-bit fields, one byte of them
  return m.Finish();
}

SwfBytes RectPastItsTag() {
  B m = Movie();
  m.Tag(B::TagDefineShape, B().U16(2).U8(0xF8));
  m.ShowFrame().ShowFrame().ShowFrame().ShowFrame().ShowFrame().ShowFrame().ShowFrame().ShowFrame().End();
  return m.Finish();
}

SwfBytes PlaceObject2PastTheEnd() {
  B m = Movie();
  m.DefineRectShape(1, {0, 10, 0, 10}, {1, 1, 1});
  m.Tag(B::TagPlaceObject2, B().U8(0x26).U16(1).U16(1).U8(0xFF));  // matrix and name run out
  return m.Finish();
}

SwfBytes UnterminatedLabelAtTheEnd() {
  B m = Movie();
  m.Tag(B::TagFrameLabel, B().U8('a').U8('b'));
  return m.Finish();
}

SwfBytes SpriteTagPastItsBody() {
  B m = Movie();
  m.DefineRectShape(1, {0, 10, 0, 10}, {1, 1, 1});
  B inner;
  inner.TagDeclaring(B::TagPlaceObject2, 40, B().U8(0x02).U16(1).U16(1).bytes());
  m.DefineSprite(5, 1, inner);
  m.PlaceObject2(At(1, 5));
  m.ShowFrame().ShowFrame().ShowFrame().ShowFrame().ShowFrame().ShowFrame().ShowFrame().ShowFrame().End();
  return m.Finish();
}

SwfBytes UnknownIds() {
  B m = Movie();
  m.DefineRectShape(1, {0, 10, 0, 10}, {1, 1, 1});
  m.PlaceObject2(At(1, 77)).PlaceObject(78, 2).PlaceObject2(At(3, 1));
  m.Tag(B::TagFreeCharacter, B().U16(79));
  m.Tag(B::TagDefineButtonSound, B().U16(80).U16(0));
  m.ShowFrame().End();
  return m.Finish();
}

SwfBytes DuplicateIds() {
  B m = Movie();
  m.DefineRectShape(1, {0, 10, 0, 10}, {1, 1, 1});
  B tags;
  tags.ShowFrame().End();
  m.DefineSprite(1, 1, tags);
  m.PlaceObject2(At(1, 1)).ShowFrame().End();
  return m.Finish();
}

// The id of the root's own placeholder is a legal id for the movie's own
// character, which is the one placed.
SwfBytes EngineIdDefined() {
  B m = Movie();
  m.DefineRectShape(0xFFFE, {0, 10, 0, 10}, {1, 1, 1});
  m.PlaceObject2(At(1, 0xFFFE));
  m.ShowFrame().End();
  return m.Finish();
}

// The root's own placeholder character is not the movie's to place or free.
SwfBytes ReservedIdUsed() {
  B m = Movie();
  m.PlaceObject2(At(1, 0xFFFE)).PlaceObject(0xFFFE, 2);
  m.Tag(B::TagFreeCharacter, B().U16(0xFFFE));
  m.Tag(B::TagDefineFontInfo, B().U16(0xFFFE).U8(1).U8('a').U8(0));
  m.ShowFrame().End();
  return m.Finish();
}

SwfBytes RawBitmapTooSmall() {
  B m = Movie();
  m.Tag(B::TagRawBitmap, B().U16(1).U8(1).U16(100).U16(100).U8(0).U8(1).U8(0).U32(0), true);
  m.ShowFrame().End();
  return m.Finish();
}

SwfBytes RawBitmapFits() {
  B m = Movie();
  B body;
  body.U16(1).U8(0).U16(3).U16(2).U8(0).U8(2).U16(0);  // 16-bit, rows of 8 bytes
  body.Raw(SwfBytes(16, 0x5A));
  m.Tag(B::TagRawBitmap, body, true);
  m.ShowFrame().End();
  return m.Finish();
}

SwfBytes FontNamePastTheData() {
  B m = Movie();
  m.Tag(B::TagDefineFont2, B().U16(4).U8(0).U8(0).U8(200).U8('A'));
  return m.Finish();
}

SwfBytes PlacementWithoutCharacter() {
  B m = Movie();
  m.Tag(B::TagPlaceObject2, B().U8(0x04).U16(1).U8(0));
  m.ShowFrame().End();
  return m.Finish();
}

// The freed font's record is taken by the next definition.
SwfBytes FontFreedByItsId() {
  B m = Movie();
  m.Tag(B::TagDefineFont2, B().U16(3).U8(0).U8(0).U8(4).Raw("Sans", 4).U16(0));
  m.Tag(B::TagDefineFontInfo, B().U16(3).U8(4).Raw("Mono", 4).U8(0));
  m.Tag(B::TagFreeCharacter, B().U16(3));
  m.DefineRectShape(4, {0, 10, 0, 10}, {1, 1, 1});
  m.ShowFrame().End();
  return m.Finish();
}

const BadCase kBadCases[] = {
    {"LyingTagLength", LyingTagLength, true, 0},
    {"NegativeLongLength", NegativeLongLength, true, 0},
    {"RectPastTheEnd", RectPastTheEnd, true, 0},
    {"RectPastItsTag", RectPastItsTag, true, 0},
    {"PlaceObject2PastTheEnd", PlaceObject2PastTheEnd, true, 0},
    {"UnterminatedLabelAtTheEnd", UnterminatedLabelAtTheEnd, true, 0},
    {"SpriteTagPastItsBody", SpriteTagPastItsBody, true, 0},
    {"UnknownIds", UnknownIds, false, 1},
    {"DuplicateIds", DuplicateIds, false, 1},
    {"EngineIdDefined", EngineIdDefined, false, 1},
    {"ReservedIdUsed", ReservedIdUsed, false, 0},
    {"RawBitmapTooSmall", RawBitmapTooSmall, true, 0},
    {"RawBitmapFits", RawBitmapFits, false, 0},
    {"FontNamePastTheData", FontNamePastTheData, true, 0},
    {"PlacementWithoutCharacter", PlacementWithoutCharacter, true, 0},
    {"FontFreedByItsId", FontFreedByItsId, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadMovie, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// A movie that uses every kind of tag the timeline reads.
SwfBytes RichMovie() {
  B m = Movie(4);
  m.SetBackgroundColor({1, 2, 3});
  m.DefineRectShape(1, {0, 100, 0, 100}, {255, 0, 0});
  m.DefineRectShape(2, {0, 200, 0, 200}, {0, 255, 0}, B::TagDefineShape3);
  m.Tag(B::TagDefineFont2, B().U16(3).U8(1).U8(0).U8(4).Raw("Sans", 4).U16(0));
  m.Tag(B::TagDefineFontInfo, B().U16(3).U8(4).Raw("Sans", 4).U8(2));
  m.Tag(B::TagDefineEditText, B().U16(4).PutRect({0, 100, 0, 40}).U16(0).U16(3).U16(240));
  m.Tag(B::TagDefineButton2, B().U16(5).U8(0).U16(0).U8(0));
  m.Tag(B::TagDefineButtonCxform, B().U16(5).U8(0));
  m.Tag(B::TagRawBitmap, B().U16(6).U8(1).U16(1).U16(1).U8(0).U8(0).U32(0xFF00FF00), true);
  B inner;
  inner.PlaceObject2(At(1, 1)).DoAction(SwfActions().Push({"in"})).ShowFrame();
  inner.PlaceObject(2, 2, B::Matrix::Translate(40, 40)).ShowFrame().End();
  m.DefineSprite(7, 2, inner);
  m.FrameLabel("start").PlaceObject2(At(1, 7)).PlaceObject2(At(2, 4)).PlaceObject2(At(3, 5));
  m.DoAction(SwfActions().Push({"a"})).ShowFrame();
  B::Place move;
  move.depth = 1;
  move.move = true;
  move.matrix = B::Matrix::Translate(100, 20);
  move.cxform = B::Cxform{128, 128, 128, 255, 10, 0, 0, 0};
  m.PlaceObject2(move).RemoveObject(5, 3).Tag(B::TagStartSound, B().U16(9).U8(0)).ShowFrame();
  m.Tag(B::TagFreeCharacter, B().U16(1)).PlaceObject2(At(4, 2)).FrameLabel("x").ShowFrame();
  m.RemoveObject2(1).ShowFrame().End();
  return m.Finish();
}

TEST(BadMovieSweep, EveryAlteredByteIsSafe) {
  const SwfBytes base = RichMovie();
  {
    MovieRun clean(base);
    clean.Play(6);
    ASSERT_TRUE(clean.host.Errors().empty());
    ASSERT_EQ(0, clean.p->root.sprite.currentFrame);
    ASSERT_EQ(3u, clean.Children());
  }
  size_t corrupt = 0, runs = 0;
  const uint8_t values[] = {0x00, 0xFF, 0x3F, 0x81};
  for (size_t i = 8; i < base.size(); i++) {
    for (uint8_t v : values) {
      SwfBytes bytes = base;
      bytes[i] = v;
      MovieRun run(bytes);
      run.Play(6);
      // An altered tag code may make a sound tag: without host codecs that is
      // the sound error, which is no corruption either.
      for (int32_t e : run.host.Errors()) ASSERT_TRUE(e == 2 || e == 3 || e == 12) << "byte " << i << " = " << (int)v << " error " << e;
      ASSERT_TRUE(run.FontNamesLive()) << "byte " << i << " = " << (int)v;
      corrupt += run.p->dead;
      runs++;
    }
  }
  // The sweep does reach the error paths, and not only them.
  EXPECT_GT(corrupt, 0u);
  EXPECT_LT(corrupt, runs);
}

TEST(BadMovieSweep, EveryTruncationIsSafe) {
  const SwfBytes base = RichMovie();
  for (size_t n = 9; n < base.size(); n++) {
    SwfBytes bytes(base.begin(), base.begin() + n);
    bytes[4] = (uint8_t)n;
    bytes[5] = (uint8_t)(n >> 8);
    bytes[6] = bytes[7] = 0;
    MovieRun run(bytes);
    run.Play(6);
    for (int32_t e : run.host.Errors()) ASSERT_EQ(3, e) << "cut at " << n;
  }
}

}  // namespace
