// Character ids 0xFFFC to 0xFFFF are the movie's to use, although the
// engine gives the same ids to records of its own (the root placeholder, a
// loaded movie's record, the empty sprite an unload with keep leaves): the
// movie's characters are defined, placed, freed and found by those ids in
// the root movie, in a level and in a movie loaded into a clip, and the
// engine's records never stand in for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/player.h"
#include "engine/core/player_levels.h"
#include "engine/swf/dictionary.h"
#include "engine/swf/display.h"
#include "engine/swf/movie.h"
#include "engine/swf/sprite.h"
#include "engine/swf/stage.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

using B = SwfBuilder;

const uint16_t kIds[] = {0xFFFC, 0xFFFD, 0xFFFE, 0xFFFF};

B::Place At(uint16_t depth, uint16_t id) {
  B::Place p;
  p.depth = depth;
  p.id = id;
  return p;
}

B::Place MoveTo(uint16_t depth, int32_t tx) {
  B::Place p;
  p.depth = depth;
  p.move = true;
  p.matrix = B::Matrix::Translate(tx, 0);
  return p;
}

// Shapes with the four ids (bounds 100 × the id's last digit + 1), placed at
// depths 1 to 4, the last by PlaceObject; frame 1 moves two of them and
// places the first again at depth 5.
SwfBytes HighIdMovie() {
  B m = B::Movie(4, {0, 2000, 0, 2000}, 0x0C00, 2);
  for (uint16_t id : kIds) m.DefineRectShape(id, {0, 100 * ((id & 0xF) - 0xB), 0, 100}, {10, 20, 30});
  m.PlaceObject2(At(1, 0xFFFC)).PlaceObject2(At(2, 0xFFFD)).PlaceObject2(At(3, 0xFFFE)).PlaceObject(0xFFFF, 4);
  m.ShowFrame();
  m.PlaceObject2(MoveTo(1, 60)).PlaceObject2(MoveTo(3, 80)).PlaceObject2(At(5, 0xFFFC));
  m.ShowFrame().End();
  return m.Finish();
}

// A root movie with a clip at depth 3 (a sprite showing shape 1).
SwfBytes ClipMovie() {
  B inner;
  inner.PlaceObject2(At(1, 1)).ShowFrame().End();
  B m = B::Movie(4, {0, 2000, 0, 2000}, 0x0C00, 1);
  m.DefineRectShape(1, {0, 200, 0, 200}, {255, 0, 0});
  m.DefineSprite(5, 1, inner);
  m.PlaceObject2(At(3, 5)).ShowFrame().End();
  return m.Finish();
}

SwfBytes EmptyMovie() {
  B m = B::Movie(4, {0, 2000, 0, 2000}, 0x0C00, 1);
  m.ShowFrame().End();
  return m.Finish();
}

// "depth:id:xmax" for each child, front first.
std::string Children(const DisplayNode* node) {
  std::string out;
  for (const DisplayNode* c = node ? node->firstChild : nullptr; c; c = c->nextSibling) {
    char one[48];
    snprintf(one, sizeof one, "%s%d:%04X:%d", out.empty() ? "" : " ", c->depth, c->character->id,
             c->character->bounds.xmax);
    out += one;
  }
  return out;
}

enum Host { kRoot, kLevel, kClipLoad };

struct HostedMovie {
  FakeHost host;
  Player* p = nullptr;
  SwfBytes root, movie;
  MovieInstance* m = nullptr;  // the movie that uses the ids

  explicit HostedMovie(Host where) : movie(HighIdMovie()) {
    p = host.CreatePlayer();
    root = where == kRoot ? movie : where == kLevel ? EmptyMovie() : ClipMovie();
    EXPECT_EQ(1, Player_Load(p, root.data(), (uint32_t)root.size(), 0, 1));
    Movie_StartAfterLoad(&p->root);
    if (where == kRoot) {
      m = &p->root;
      return;
    }
    if (where == kLevel) {
      m = Player_GetOrCreateLevel(p, 1, false);
    } else {
      DisplayNode* clip = Stage_FindDepth(p->root.sprite.node, 3, nullptr);
      m = clip ? Player_NewMovieInTarget(p, (Sprite*)clip->object) : nullptr;
    }
    if (!m) return;
    EXPECT_TRUE(Movie_ReceiveData(m, movie.data(), (int32_t)movie.size(), false, true));
    EXPECT_EQ(SPRITE_RUN_REACHED, Sprite_GotoFrame(&m->sprite, 0, false));
  }
};

TEST(CharacterIds, TheEnginesOwnIdsAreTheMoviesToDefineAndPlace) {
  const struct {
    const char* name;
    Host where;
    uint8_t ownType;  // of the record behind the movie's own node
  } cases[] = {
      {"root", kRoot, CHAR_ROOT_PLACEHOLDER},
      {"level", kLevel, CHAR_ROOT_PLACEHOLDER},
      {"clip load", kClipLoad, CHAR_LOADED_MOVIE},
  };
  const std::string frame0 = "1:FFFC:100 2:FFFD:200 3:FFFE:300 4:FFFF:400";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostedMovie run(c.where);
    ASSERT_NE(nullptr, run.m);
    DisplayNode* own = run.m->sprite.node;
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(c.ownType, own->character->type);
    EXPECT_EQ(frame0, Children(own));
    for (uint16_t id : kIds) {
      CharacterRecord* r = Dict_FindCharacter(run.m, id);
      ASSERT_NE(nullptr, r) << id;
      EXPECT_EQ(CHAR_SHAPE, r->type) << id;
      EXPECT_EQ(id, r->id);
    }

    // Forward, then back to frame 0 by a rebuild: unchanged nodes stay.
    DisplayNode* second = Stage_FindDepth(own, 2, nullptr);
    Sprite_GotoFrame(&run.m->sprite, 1, false);
    EXPECT_EQ("1:FFFC:100 2:FFFD:200 3:FFFE:300 4:FFFF:400 5:FFFC:100", Children(own));
    EXPECT_EQ(60, Stage_FindDepth(own, 1, nullptr)->matrix.tx);
    Sprite_GotoFrame(&run.m->sprite, 0, true);
    EXPECT_EQ(frame0, Children(own));
    EXPECT_EQ(0, Stage_FindDepth(own, 1, nullptr)->matrix.tx);
    EXPECT_EQ(second, Stage_FindDepth(own, 2, nullptr));
    EXPECT_EQ(own, run.m->sprite.node) << "the movie's own node is not one of its characters";

    EXPECT_TRUE(run.host.Errors().empty());
    EXPECT_FALSE(run.p->dead);
  }
}

// FreeCharacter of 0xFFFE frees the movie's shape and leaves the root's
// placeholder; a shape with the loaded-movie id 0xFFFD freed while shown
// goes back to the movie's pool with its last node; an unload with keep
// makes its own 0xFFFC record beside the movie's 0xFFFC shape.
TEST(CharacterIds, FreeingAndUnloadingTellTheMoviesRecordsFromTheEngines) {
  B inner;
  inner.PlaceObject2(At(1, 0xFFFC)).ShowFrame().End();
  B m = B::Movie(4, {0, 2000, 0, 2000}, 0x0C00, 2);
  m.DefineRectShape(0xFFFC, {0, 100, 0, 100}, {1, 2, 3});
  m.DefineRectShape(0xFFFD, {0, 200, 0, 200}, {1, 2, 3});
  m.DefineRectShape(0xFFFE, {0, 300, 0, 300}, {1, 2, 3});
  m.DefineSprite(7, 1, inner);
  m.PlaceObject2(At(1, 0xFFFD)).PlaceObject2(At(2, 0xFFFE)).PlaceObject2(At(3, 7)).ShowFrame();
  m.Tag(B::TagFreeCharacter, B().U16(0xFFFE)).Tag(B::TagFreeCharacter, B().U16(0xFFFD));
  m.RemoveObject2(1).RemoveObject2(2).ShowFrame().End();
  SwfBytes bytes = m.Finish();

  FakeHost host;
  Player* p = host.CreatePlayer();
  ASSERT_EQ(1, Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1));
  Movie_StartAfterLoad(&p->root);
  MovieInstance* movie = &p->root;
  DisplayNode* own = movie->sprite.node;
  ASSERT_NE(nullptr, own);
  CharacterRecord* placeholder = own->character;
  EXPECT_EQ(CHAR_ROOT_PLACEHOLDER, placeholder->type);
  EXPECT_EQ(placeholder, Dict_RootPlaceholder(movie));
  uint32_t inUse = movie->characterPool.inUse;

  Sprite_GotoFrame(&movie->sprite, 1, false);
  EXPECT_EQ(nullptr, Dict_FindCharacter(movie, 0xFFFE));
  EXPECT_EQ(nullptr, Dict_FindCharacter(movie, 0xFFFD));
  EXPECT_EQ(placeholder, own->character);
  EXPECT_EQ(placeholder, Dict_RootPlaceholder(movie)) << "the placeholder stays in the dictionary";
  EXPECT_EQ(inUse - 2, movie->characterPool.inUse) << "both shapes went back to the pool with their nodes";

  DisplayNode* clip = Stage_FindDepth(own, 3, nullptr);
  ASSERT_NE(nullptr, clip);
  Sprite_UnloadChild(&movie->sprite, clip, true);
  DisplayNode* empty = Stage_FindDepth(own, 3, nullptr);
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(CHAR_SPRITE, empty->character->type);
  EXPECT_EQ(0xFFFC, empty->character->id);
  CharacterRecord* shape = Dict_FindCharacter(movie, 0xFFFC);
  ASSERT_NE(nullptr, shape);
  EXPECT_NE(empty->character, shape);
  EXPECT_EQ(CHAR_SHAPE, shape->type);
  Stage_RemoveDepth(&p->stage, own, 3);
  EXPECT_EQ(shape, Dict_FindCharacter(movie, 0xFFFC));
  EXPECT_TRUE(host.Errors().empty());
  EXPECT_FALSE(p->dead);
  host.DestroyPlayer();
}

}  // namespace
