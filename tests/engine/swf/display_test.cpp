// The stage's display list driven directly: depth order, instance names,
// what a move may change, the rebuild keeping script-made clips, and the
// script runtime's duplicate and unload, including loaded movies.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

#include <string>
#include <vector>

#include "engine/core/heap.h"
#include "engine/core/player.h"
#include "engine/swf/dictionary.h"
#include "engine/swf/display.h"
#include "engine/swf/movie.h"
#include "engine/swf/placement.h"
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

std::string Depths(const DisplayNode* parent) {
  std::string out;
  for (const DisplayNode* c = parent->firstChild; c; c = c->nextSibling)
    out += (out.empty() ? "" : " ") + std::to_string(c->depth) + ":" + std::to_string((int16_t)c->character->id);
  return out;
}

// A loaded root movie whose first frame shows nothing; shapes 1 and 2,
// sprite 10 (two frames) and text 3 are defined.
struct Rig {
  FakeHost host;
  Player* p = nullptr;
  SwfBytes bytes;
  Rig() {
    p = host.CreatePlayer();
    B m = B::Movie(4, {0, 2000, 0, 2000}, 0x0C00, 3);
    m.DefineRectShape(1, {0, 100, 0, 100}, {255, 0, 0});
    m.DefineRectShape(2, {0, 200, 0, 200}, {0, 255, 0});
    B tags;
    tags.PlaceObject2(At(1, 1)).ShowFrame().ShowFrame().End();
    m.DefineSprite(10, 2, tags);
    m.Tag(B::TagDefineText, B().U16(3).PutRect({0, 10, 0, 10}).U8(0));
    m.ShowFrame().PlaceObject2(At(1, 10)).ShowFrame().ShowFrame().End();
    bytes = m.Finish();
    EXPECT_EQ(1, Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1));
    Movie_StartAfterLoad(&p->root);
  }
  Stage* S() { return &p->stage; }
  DisplayNode* Top() { return p->root.sprite.node; }
  CharacterRecord* Ch(int32_t id) { return Dict_FindCharacter(&p->root, id); }
  DisplayNode* Place(DisplayNode* parent, int32_t depth, CharacterRecord* ch, const char* name = nullptr,
                     uint32_t flags = PLACE_CHARACTER | PLACE_MATRIX) {
    PlacementRecord pl;
    Placement_Init(&pl);
    pl.flags = flags | (name ? PLACE_NAME : 0);
    pl.depth = depth;
    pl.character = ch;
    pl.name = name;
    return Stage_PlaceObject(S(), parent, &pl);
  }
  DisplayNode* Move(int32_t depth, CharacterRecord* ch, int32_t tx) {
    PlacementRecord pl;
    Placement_Init(&pl);
    pl.flags = PLACE_MOVE | PLACE_MATRIX | (ch ? PLACE_CHARACTER : 0);
    pl.depth = depth;
    pl.character = ch;
    pl.matrix.tx = tx;
    return Stage_ModifyObject(S(), Top(), &pl);
  }
};

TEST(DisplayList, ANodePlacedAtAnOccupiedDepthGoesInFrontOfTheOldOne) {
  Rig rig;
  DisplayNode* d3 = rig.Place(rig.Top(), 3, rig.Ch(1));
  DisplayNode* d5 = rig.Place(rig.Top(), 5, rig.Ch(1));
  DisplayNode* again = rig.Place(rig.Top(), 5, rig.Ch(2));
  DisplayNode* d4 = rig.Place(rig.Top(), 4, rig.Ch(2));
  EXPECT_EQ("3:1 4:2 5:2 5:1", Depths(rig.Top()));
  EXPECT_EQ(d3->nextSibling, d4);
  EXPECT_EQ(d4->nextSibling, again);
  EXPECT_EQ(again->nextSibling, d5);
  // Removing by depth takes the first node there.
  Stage_RemoveDepth(rig.S(), rig.Top(), 5);
  EXPECT_EQ("3:1 4:2 5:1", Depths(rig.Top()));
  // A search that starts behind the last one still finds every depth.
  EXPECT_EQ(d3, Stage_FindDepth(rig.Top(), 3, nullptr));
  EXPECT_EQ(d5, Stage_FindDepth(rig.Top(), 5, nullptr));
  EXPECT_EQ(nullptr, Stage_FindDepth(rig.Top(), 2, nullptr));
}

TEST(DisplayList, UnnamedSpritesAreNumberedAndShapesStayNameless) {
  Rig rig;
  DisplayNode* a = rig.Place(rig.Top(), 1, rig.Ch(10));
  DisplayNode* shape = rig.Place(rig.Top(), 2, rig.Ch(1));
  DisplayNode* b = rig.Place(rig.Top(), 3, rig.Ch(10));
  DisplayNode* named = rig.Place(rig.Top(), 4, rig.Ch(10), "hero");
  EXPECT_STREQ("instance1", a->name);
  EXPECT_STREQ("instance2", b->name);
  EXPECT_EQ(nullptr, shape->name);
  EXPECT_STREQ("hero", named->name);
  // Each sprite node runs its own timeline.
  ASSERT_NE(nullptr, a->object);
  EXPECT_NE(a->object, b->object);
  EXPECT_EQ(a, ((Sprite*)a->object)->node);
  EXPECT_EQ("1:1", Depths(a));
}

TEST(DisplayList, AMoveChangesOnlyWhatItMayAndNeverAScriptedNode) {
  Rig rig;
  DisplayNode* sprite = rig.Place(rig.Top(), 1, rig.Ch(10));
  DisplayNode* shape = rig.Place(rig.Top(), 2, rig.Ch(1));
  DisplayNode* scripted = rig.Place(rig.Top(), 3, rig.Ch(1));
  scripted->flags |= NODE_SCRIPT_TRANSFORMED;

  EXPECT_EQ(nullptr, rig.Move(7, rig.Ch(1), 50));  // nothing at depth 7
  EXPECT_EQ(nullptr, rig.Move(3, rig.Ch(2), 50));
  EXPECT_EQ(rig.Ch(1), scripted->character);
  EXPECT_EQ(0, scripted->matrix.tx);

  EXPECT_EQ(sprite, rig.Move(1, rig.Ch(1), 60));  // a sprite never becomes a shape
  EXPECT_EQ(rig.Ch(10), sprite->character);
  EXPECT_EQ(60, sprite->matrix.tx);
  EXPECT_EQ(shape, rig.Move(2, rig.Ch(3), 70));   // a shape may become a text
  EXPECT_EQ(rig.Ch(3), shape->character);
  EXPECT_EQ(70, shape->matrix.tx);
  EXPECT_EQ(1, rig.Ch(3)->useCount);
  EXPECT_EQ(2, rig.Ch(1)->useCount);  // the sprite's own child and the scripted node
}

TEST(DisplayList, ScaleIsCachedInSixtyFourBitsAndTheAxesInDegrees) {
  Rig rig;
  PlacementRecord pl;
  Placement_Init(&pl);
  pl.flags = PLACE_CHARACTER | PLACE_MATRIX;
  pl.depth = 1;
  pl.character = rig.Ch(10);
  pl.matrix.a = 500 << 16;  // 50,000 per cent overflows 32 bits when scaled
  pl.matrix.d = 0;
  pl.matrix.c = -(2 << 16);
  DisplayNode* node = Stage_PlaceObject(rig.S(), rig.Top(), &pl);
  ASSERT_NE(nullptr, node);
  Sprite* s = (Sprite*)node->object;
  EXPECT_EQ(50000, Num_IntPart(&s->xscale));
  EXPECT_EQ(200, Num_IntPart(&s->yscale));
  EXPECT_EQ(0, s->xAxisAngle);
  EXPECT_EQ(90 << 16, s->yAxisAngle);
}

TEST(DisplayList, GoingBackKeepsScriptMadeClipsAndDropsTimelineNodesFrameZeroLacks) {
  Rig rig;
  Sprite* root = &rig.p->root.sprite;
  Sprite_GotoFrame(root, 1, false);
  DisplayNode* clip = Stage_FindDepth(rig.Top(), 1, nullptr);
  ASSERT_NE(nullptr, clip);
  DisplayNode* copy = Sprite_DuplicateChild(root, clip, "copy", 0x4000);
  ASSERT_NE(nullptr, copy);
  EXPECT_STREQ("copy", copy->name);
  EXPECT_EQ(0xFFFF, copy->ratio);
  DisplayNode* below = rig.Place(rig.Top(), -5, rig.Ch(2));
  EXPECT_EQ("-5:2 1:10 16384:10", Depths(rig.Top()));

  Sprite_GotoFrame(root, 0, true);
  EXPECT_EQ("-5:2 16384:10", Depths(rig.Top()));
  EXPECT_EQ(copy, Stage_FindDepth(rig.Top(), 0x4000, nullptr));
  EXPECT_EQ(below, Stage_FindDepth(rig.Top(), -5, nullptr));
  EXPECT_EQ(nullptr, rig.S()->rebuildNode);
  EXPECT_EQ(nullptr, rig.S()->detachedChildren);
}

TEST(DisplayList, DuplicatingOntoItsOwnDepthReplacesTheSourceAfterReadingIt) {
  Rig rig;
  Sprite* root = &rig.p->root.sprite;
  DisplayNode* clip = rig.Place(rig.Top(), 2, rig.Ch(10), "orig");
  clip->matrix.tx = 123;
  DisplayNode* dup = Sprite_DuplicateChild(root, clip, "dup", 2);
  ASSERT_NE(nullptr, dup);
  EXPECT_EQ("2:10", Depths(rig.Top()));
  EXPECT_EQ(dup, Stage_FindDepth(rig.Top(), 2, nullptr));
  EXPECT_EQ(123, dup->matrix.tx);
  EXPECT_STREQ("dup", dup->name);
  EXPECT_EQ(1, rig.Ch(10)->useCount);
}

TEST(DisplayList, UnloadingWithKeepLeavesAnEmptySpriteInTheClipsPlace) {
  Rig rig;
  Sprite* root = &rig.p->root.sprite;
  DisplayNode* clip = rig.Place(rig.Top(), 2, rig.Ch(10), "slot");
  clip->matrix.tx = 40;
  uint32_t inUse = rig.p->root.characterPool.inUse;
  Sprite_UnloadChild(root, clip, true);
  DisplayNode* empty = Stage_FindDepth(rig.Top(), 2, nullptr);
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(CHAR_ID_EMPTY_SPRITE, (int16_t)empty->character->id);
  EXPECT_EQ(CHAR_SPRITE, empty->character->type);
  EXPECT_STREQ("slot", empty->name);
  EXPECT_EQ(40, empty->matrix.tx);
  EXPECT_EQ(nullptr, empty->firstChild);
  EXPECT_EQ(inUse + 1, rig.p->root.characterPool.inUse);
  // The empty sprite's record goes with its node.
  Sprite_UnloadChild(root, empty, false);
  EXPECT_EQ(nullptr, Stage_FindDepth(rig.Top(), 2, nullptr));
  EXPECT_EQ(inUse, rig.p->root.characterPool.inUse);
}

// Depth searches go on from where the last search under the same parent
// ended, for several parents at once (placing a clip runs the clip's first
// frame, which searches the clip's own children in between). Random places
// and removes under more parents than the stage keeps fingers for must give
// the same lists as a plain model.
TEST(DisplayList, DepthSearchesUnderManyParentsKeepEveryListInOrder) {
  Rig rig;
  std::vector<DisplayNode*> parents = {rig.Top()};
  for (uint16_t d = 1; d <= STAGE_DEPTH_FINGERS + 2; d++) parents.push_back(rig.Place(rig.Top(), d, rig.Ch(10)));
  // Each list as "depth:id" entries, front first.
  std::vector<std::vector<std::pair<int32_t, int16_t>>> model(parents.size());
  for (uint16_t d = 1; d <= STAGE_DEPTH_FINGERS + 2; d++) model[0].push_back({d, 10});
  for (size_t i = 1; i < parents.size(); i++) model[i] = {{1, 1}};
  auto text = [](const std::vector<std::pair<int32_t, int16_t>>& list) {
    std::string out;
    for (const auto& e : list) out += (out.empty() ? "" : " ") + std::to_string(e.first) + ":" + std::to_string(e.second);
    return out;
  };
  uint32_t rng = 99;
  for (int step = 0; step < 3000; step++) {
    rng = rng * 1664525u + 1013904223u;
    size_t which = (rng >> 8) % parents.size();
    // Ascending runs, as frames place, broken by jumps back.
    int32_t depth = 20 + (int32_t)((rng >> 12) % 40) + (which == 0 ? 100 : 0);
    auto& list = model[which];
    if ((rng >> 20) % 4 == 0) {
      Stage_RemoveDepth(rig.S(), parents[which], depth);
      for (size_t k = 0; k < list.size(); k++)
        if (list[k].first == depth) {
          list.erase(list.begin() + (long)k);
          break;
        }
    } else {
      int16_t id = (rng >> 24) % 2 ? 1 : 2;
      ASSERT_NE(nullptr, rig.Place(parents[which], depth, rig.Ch(id)));
      size_t k = 0;
      while (k < list.size() && list[k].first < depth) k++;
      list.insert(list.begin() + (long)k, {depth, id});
    }
    ASSERT_EQ(text(list), Depths(parents[which])) << "step " << step;
    // A search from anywhere still finds the first node at a depth.
    int32_t probe = 20 + (int32_t)((rng >> 4) % 40) + (which == 0 ? 100 : 0);
    DisplayNode* found = Stage_FindDepth(parents[which], probe, nullptr);
    bool there = false;
    for (const auto& e : list) there = there || e.first == probe;
    ASSERT_EQ(there, found != nullptr) << "step " << step;
    if (found) {
      ASSERT_EQ(probe, found->depth);
    }
  }
  for (size_t i = 0; i < parents.size(); i++) EXPECT_EQ(text(model[i]), Depths(parents[i]));
}

// Clips leave the stage's sprite list from any place in it, and the list
// stays whole in both directions.
TEST(Stage, TheSpriteListLosesClipsFromAnyPlace) {
  Rig rig;
  std::vector<Sprite*> expected;  // newest first, as the list keeps them
  for (uint16_t d = 1; d <= 8; d++) expected.insert(expected.begin(), (Sprite*)rig.Place(rig.Top(), d, rig.Ch(10))->object);
  expected.push_back(&rig.p->root.sprite);
  for (uint16_t depth : {3, 1, 8, 5, 2, 7, 4, 6}) {
    Sprite* gone = (Sprite*)Stage_FindDepth(rig.Top(), depth, nullptr)->object;
    Stage_RemoveDepth(rig.S(), rig.Top(), depth);
    expected.erase(std::find(expected.begin(), expected.end(), gone));
    std::vector<Sprite*> list;
    const Sprite* prev = nullptr;
    for (Sprite* s = rig.S()->spriteList; s; s = s->nextSprite) {
      EXPECT_EQ(prev, s->prevSprite);
      list.push_back(s);
      prev = s;
    }
    EXPECT_EQ(expected, list) << "after depth " << depth;
  }
  // A sprite that is not in the list leaves it unchanged.
  Sprite outside;
  Sprite_Construct(&outside, nullptr);
  Stage_RemoveSprite(rig.S(), &outside);
  EXPECT_EQ(&rig.p->root.sprite, rig.S()->spriteList);
  EXPECT_EQ(nullptr, rig.S()->spriteList->nextSprite);
}

TEST(Stage, TheMoviesFirstBackgroundStaysAndTheHostsColourOverridesIt) {
  FakeHost host;
  Player* p = host.CreatePlayer();
  B m = B::Movie(4, {0, 2000, 0, 2000}, 0x0C00, 1);
  m.SetBackgroundColor({255, 0, 0}).SetBackgroundColor({0, 0, 255}).ShowFrame().End();
  SwfBytes bytes = m.Finish();
  ASSERT_EQ(1, Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1));
  EXPECT_EQ(STAGE_NO_BACKGROUND, p->stage.backgroundColour);
  Movie_StartAfterLoad(&p->root);
  EXPECT_EQ(0xFF0000FFu, p->stage.backgroundColour);  // 0xAABBGGRR: red
  Player_SetBackgroundColor(p, 300, -5, 128);
  EXPECT_EQ(0xFF8000FFu, p->stage.backgroundColour);
  Stage_SetBackgroundColor(&p->stage, 0xFF00FF00u, 1);
  EXPECT_EQ(0xFF8000FFu, p->stage.backgroundColour);
  Player_SetBackgroundColor(p, 0, 0, 0);
  EXPECT_EQ(0xFF000000u, p->stage.backgroundColour);
}

// A movie loaded into a clip: its node's character is an engine-made record
// (type 97) and its data arrives through the load stream.
struct LoadedMovie {
  MovieInstance* movie = nullptr;
  DisplayNode* node = nullptr;
};

LoadedMovie PlaceLoadedMovie(Rig& rig, int32_t depth) {
  EngineHeap* heap = rig.p->hostContext->heap;
  LoadedMovie lm;
  lm.movie = (MovieInstance*)Heap_New(sizeof(MovieInstance), heap, 1);
  Movie_Construct(lm.movie, rig.p->hostContext);
  Movie_SetPlayer(lm.movie, rig.p);
  CharacterRecord* ch = (CharacterRecord*)Heap_New(sizeof(CharacterRecord), heap, 1);
  Dict_InitCharacter(lm.movie, ch);
  ch->id = (uint16_t)CHAR_ID_LOADED_MOVIE;
  ch->type = CHAR_LOADED_MOVIE;
  ch->orphaned = 1;
  lm.node = rig.Place(rig.Top(), depth, ch);
  return lm;
}

SwfBytes ClipMovie() {
  B m = B::Movie(4, {0, 2000, 0, 2000}, 0x0C00, 1);
  m.DefineRectShape(1, {0, 100, 0, 100}, {255, 0, 0});
  m.PlaceObject2(At(1, 1)).PlaceObject2(At(2, 1)).ShowFrame().End();
  return m.Finish();
}

TEST(DisplayList, ALoadedMovieIsDuplicatedOnlyWhenCompleteAndSharesItsDataSafely) {
  Rig rig;
  Sprite* root = &rig.p->root.sprite;
  LoadedMovie lm = PlaceLoadedMovie(rig, 5);
  ASSERT_NE(nullptr, lm.node);
  ASSERT_EQ(lm.movie, lm.node->object);
  ASSERT_EQ(1u, *lm.movie->sharedDataRefs);

  SwfBytes clip = ClipMovie();
  rig.p->hostContext->strictTags = 0;
  ASSERT_TRUE(Movie_ReceiveData(lm.movie, clip.data(), 30, false, true));
  EXPECT_EQ(nullptr, Sprite_DuplicateChild(root, lm.node, "early", 6));
  ASSERT_TRUE(Movie_ReceiveData(lm.movie, clip.data() + 30, (int32_t)clip.size() - 30, false, true));
  rig.p->hostContext->strictTags = 1;
  Sprite_GotoFrame(&lm.movie->sprite, 0, false);
  EXPECT_EQ("1:1 2:1", Depths(lm.node));

  // Onto its own depth: the copy reads the source, then the source goes.
  DisplayNode* dup = Sprite_DuplicateChild(root, lm.node, "dup", 5);
  ASSERT_NE(nullptr, dup);
  EXPECT_EQ(dup, Stage_FindDepth(rig.Top(), 5, nullptr));
  EXPECT_EQ(dup, rig.Top()->firstChild);
  EXPECT_EQ(nullptr, dup->nextSibling);
  MovieInstance* copy = (MovieInstance*)dup->object;
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ("1:1 2:1", Depths(dup));
  // The shared data outlived its first reader.
  ASSERT_NE(nullptr, copy->sharedDataRefs);
  EXPECT_EQ(1u, *copy->sharedDataRefs);
  EXPECT_EQ(0, memcmp(clip.data(), Movie_Data(copy), clip.size()));
  EXPECT_TRUE(rig.host.Errors().empty());
}

}  // namespace
