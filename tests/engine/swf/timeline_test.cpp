// Timelines run by hand-built movies: playback, gotos with and without
// replay, labels, placement tags and nested sprites. Each scenario checks the
// display list (depth:id, @frame for sprites, (tx,ty) when moved, children in
// brackets), the action lists queued by the step and the sounds it started.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/core/player.h"
#include "engine/swf/display.h"
#include "engine/swf/movie.h"
#include "engine/swf/sprite.h"
#include "engine/swf/stage.h"
#include "engine/swf/timeline.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

using Place = SwfBuilder::Place;

std::vector<std::string>* g_sounds = nullptr;

// A StartSound in frame n is read while the frame before it is current.
void RecordStartSound(Sprite* sprite) {
  if (g_sounds) g_sounds->push_back(std::to_string(sprite->currentFrame + 1));
}

struct Rig {
  FakeHost host;
  Player* p = nullptr;
  SwfBytes bytes;
  std::vector<std::string> sounds;
  TimelineHooks hooks = {};

  Rig() {
    p = host.CreatePlayer();
    hooks.startSound = RecordStartSound;
    p->stage.timelineHooks = &hooks;
    g_sounds = &sounds;
  }
  ~Rig() { g_sounds = nullptr; }

  Sprite* Root() { return &p->root.sprite; }
  bool Load(const SwfBytes& b) {
    bytes = b;
    return Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1) == 1;
  }
  void Start() { Movie_StartAfterLoad(&p->root); }
  // The frame driver's pass: front to back, reading the link after the advance.
  void Advance() {
    for (Sprite* s = p->stage.spriteList; s;) {
      Sprite_NextFrame(s, 1);
      s = s->nextSprite;
    }
  }
  std::vector<std::string> TakeActions() {
    std::vector<std::string> out;
    ActionQueue* q = &p->stage.actionQueue;
    for (uint32_t n = q->head; n != q->tail; n++) {
      const uint8_t* a = q->actions[n & q->mask];
      // Each list is one Push of a string: 0x96, u16 length, type 0, text.
      if (a && a[0] == 0x96 && a[3] == 0) out.push_back((const char*)a + 4);
    }
    q->head = q->tail;
    return out;
  }
  DisplayNode* RootNode() { return p->root.sprite.node; }
  DisplayNode* AtDepth(int32_t depth) { return RootNode() ? Stage_FindDepth(RootNode(), depth, nullptr) : nullptr; }
};

std::string List(const DisplayNode* node) {
  std::string out;
  for (const DisplayNode* c = node ? node->firstChild : nullptr; c; c = c->nextSibling) {
    if (!out.empty()) out += " ";
    out += std::to_string(c->depth) + ":" + std::to_string(c->character ? c->character->id : -1);
    if (c->character && c->character->type == CHAR_SPRITE && c->object)
      out += "@" + std::to_string(((const Sprite*)c->object)->currentFrame);
    if (c->matrix.tx || c->matrix.ty)
      out += "(" + std::to_string(c->matrix.tx) + "," + std::to_string(c->matrix.ty) + ")";
    if (c->firstChild) out += "[" + List(c) + "]";
  }
  return out;
}

SwfBuilder NewMovie(uint16_t frames) { return SwfBuilder::Movie(4, {0, 2000, 0, 2000}, 0x0C00, frames); }
void Shapes(SwfBuilder& m) {
  m.DefineRectShape(1, {0, 100, 0, 100}, {255, 0, 0});
  m.DefineRectShape(2, {0, 200, 0, 200}, {0, 255, 0});
}
Place At(uint16_t depth, uint16_t id) {
  Place p;
  p.depth = depth;
  p.id = id;
  return p;
}
Place MoveTo(uint16_t depth, int32_t tx, std::optional<uint16_t> id = std::nullopt) {
  Place p;
  p.depth = depth;
  p.move = true;
  p.id = id;
  p.matrix = SwfBuilder::Matrix::Translate(tx, 0);
  return p;
}
SwfBuilder& Act(SwfBuilder& m, const std::string& label) { return m.DoAction(SwfActions().Push({label})); }
SwfBuilder& StartSound(SwfBuilder& m) { return m.Tag(SwfBuilder::TagStartSound, SwfBuilder().U16(9).U8(0)); }

// Frames 0-2: shape 1 at depth 1, shape 2 joins at 2, shape 1 goes.
SwfBytes ThreeFrames() {
  SwfBuilder m = NewMovie(3);
  Shapes(m);
  m.PlaceObject2(At(1, 1));
  Act(m, "a0").ShowFrame();
  m.PlaceObject2(At(2, 2));
  Act(m, "a1").ShowFrame();
  m.RemoveObject2(1);
  Act(m, "a2").ShowFrame().End();
  return m.Finish();
}

SwfBytes OneFrame() {
  SwfBuilder m = NewMovie(1);
  Shapes(m);
  m.PlaceObject2(At(1, 1));
  Act(m, "a0").ShowFrame().End();
  return m.Finish();
}

// Sprite 10: shape 1, then shape 2 joins; actions s0, s1.
SwfBuilder TwoFrameSprite() {
  SwfBuilder tags;
  tags.PlaceObject2(At(1, 1));
  Act(tags, "s0").ShowFrame();
  tags.PlaceObject2(At(2, 2));
  Act(tags, "s1").ShowFrame().End();
  return tags;
}

// Six frames: sprite 10 at depth 1 and shape 2 at depth 2 from frame 0;
// frame 3 moves shape 2, frame 4 adds shape 1 at depth 3; frames 1-5 start
// a sound; every frame queues fN.
SwfBytes SixFrames() {
  SwfBuilder m = NewMovie(6);
  Shapes(m);
  m.DefineSprite(10, 2, TwoFrameSprite());
  m.PlaceObject2(At(1, 10)).PlaceObject2(At(2, 2));
  for (int f = 0; f < 6; f++) {
    if (f == 3) m.PlaceObject2(MoveTo(2, 300));
    if (f == 4) m.PlaceObject2(At(3, 1));
    if (f > 0) StartSound(m);
    Act(m, "f" + std::to_string(f)).ShowFrame();
  }
  m.End();
  return m.Finish();
}

SwfBytes RemoveAndMove() {
  SwfBuilder m = NewMovie(3);
  Shapes(m);
  m.PlaceObject2(At(1, 1)).PlaceObject2(At(3, 2)).ShowFrame();
  // RemoveObject's id names a character that is not there: the depth decides.
  m.RemoveObject(7, 3).PlaceObject2(MoveTo(1, 100)).ShowFrame();
  // A move naming an unknown character still moves, keeping the character.
  m.PlaceObject2(MoveTo(1, 200, 99)).ShowFrame().End();
  return m.Finish();
}

// Sprite 20 holds sprite 10 for two frames; the root shows sprite 20.
SwfBytes NestedSprites() {
  SwfBuilder m = NewMovie(1);
  Shapes(m);
  m.DefineSprite(10, 2, TwoFrameSprite());
  SwfBuilder outer;
  outer.PlaceObject2(At(1, 10)).ShowFrame().ShowFrame().End();
  m.DefineSprite(20, 2, outer);
  m.PlaceObject2(At(1, 20)).ShowFrame().End();
  return m.Finish();
}

// Frame 0 places shapes at depths 1-4 and then touches three of those depths
// again: a move, a removal and a new shape placed in front. Frame 1 puts
// every depth back as frame 0 first placed it, so that the loop back's
// replay first finds each old shape unchanged and then sees it touched.
SwfBytes TouchedAgain() {
  SwfBuilder m = NewMovie(3);
  Shapes(m);
  m.PlaceObject2(At(1, 1)).PlaceObject2(At(2, 2)).PlaceObject2(At(3, 1)).PlaceObject2(At(4, 1));
  m.PlaceObject2(MoveTo(1, 100)).RemoveObject2(3).PlaceObject2(At(3, 2)).PlaceObject2(At(4, 2)).ShowFrame();
  m.PlaceObject2(MoveTo(1, 0)).RemoveObject2(3).PlaceObject2(At(3, 1)).RemoveObject2(4).ShowFrame();
  m.ShowFrame().End();
  return m.Finish();
}

// Sprite 10 at depths 1 and 2; frame 1 moves depth 2.
SwfBytes TwoClipsLoop() {
  SwfBuilder m = NewMovie(2);
  Shapes(m);
  m.DefineSprite(10, 2, TwoFrameSprite());
  m.PlaceObject2(At(1, 10)).PlaceObject2(At(2, 10));
  Act(m, "f0").ShowFrame();
  m.PlaceObject2(MoveTo(2, 300));
  Act(m, "f1").ShowFrame().End();
  return m.Finish();
}

enum Op { kStart, kAdvance, kGotoReplay, kGotoPlain };

struct Step {
  Op op;
  int32_t frame;  // goto target
  const char* list;
  std::vector<std::string> actions;
  std::vector<std::string> sounds;
  int32_t rootFrame;
  int playing;             // -1: not checked
  int32_t sameNodeDepth;   // a node at this depth keeps its identity through the step (0: none)
  int32_t newNodeDepth;    // the node at this depth is a new one after the step (0: none)
};

struct Scenario {
  const char* name;
  SwfBytes (*movie)();
  bool looping;
  std::vector<Step> steps;
};

class TimelineScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(TimelineScenario, DisplayListActionsAndSoundsAfterEachStep) {
  const Scenario& sc = GetParam();
  Rig rig;
  ASSERT_TRUE(rig.Load(sc.movie()));
  for (size_t i = 0; i < sc.steps.size(); i++) {
    const Step& st = sc.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    DisplayNode* keep = st.sameNodeDepth ? rig.AtDepth(st.sameNodeDepth) : nullptr;
    DisplayNode* renew = st.newNodeDepth ? rig.AtDepth(st.newNodeDepth) : nullptr;
    switch (st.op) {
      case kStart:
        rig.Start();
        rig.Root()->looping = sc.looping;
        break;
      case kAdvance: rig.Advance(); break;
      case kGotoReplay: Sprite_GotoFrame(rig.Root(), st.frame, true); break;
      case kGotoPlain: Sprite_GotoFrame(rig.Root(), st.frame, false); break;
    }
    EXPECT_EQ(st.list, List(rig.RootNode()));
    EXPECT_EQ(st.actions, rig.TakeActions());
    EXPECT_EQ(st.sounds, rig.sounds);
    rig.sounds.clear();
    EXPECT_EQ(st.rootFrame, rig.Root()->currentFrame);
    if (st.playing >= 0) {
      EXPECT_EQ(st.playing, rig.Root()->playing);
    }
    if (st.sameNodeDepth) {
      ASSERT_NE(nullptr, keep);
      EXPECT_EQ(keep, rig.AtDepth(st.sameNodeDepth));
    }
    if (st.newNodeDepth) {
      ASSERT_NE(nullptr, renew);
      EXPECT_NE(renew, rig.AtDepth(st.newNodeDepth));
    }
  }
  EXPECT_TRUE(rig.host.Errors().empty());
  EXPECT_FALSE(rig.p->dead);
}

const Scenario kScenarios[] = {
    {"Looping", ThreeFrames, true,
     {{kStart, 0, "1:1", {"a0"}, {}, 0, 1, 0, 0},
      {kAdvance, 0, "1:1 2:2", {"a1"}, {}, 1, 1, 1, 0},
      {kAdvance, 0, "2:2", {"a2"}, {}, 2, 1, 2, 0},
      // Past the end: back to frame 0 by a rebuild; shape 2 is not in frame 0.
      {kAdvance, 0, "1:1", {"a0"}, {}, 0, 1, 0, 0}}},
    {"NotLooping", ThreeFrames, false,
     {{kStart, 0, "1:1", {"a0"}, {}, 0, 1, 0, 0},
      {kAdvance, 0, "1:1 2:2", {"a1"}, {}, 1, 1, 0, 0},
      {kAdvance, 0, "2:2", {"a2"}, {}, 2, 1, 0, 0},
      {kAdvance, 0, "2:2", {}, {}, 2, 0, 2, 0},
      {kAdvance, 0, "2:2", {}, {}, 2, 0, 2, 0}}},
    {"OneFrameStopsAfterItsFrame", OneFrame, true,
     {{kStart, 0, "1:1", {"a0"}, {}, 0, 1, 0, 0},
      {kAdvance, 0, "1:1", {}, {}, 0, 0, 1, 0}}},
    {"GotoForwardAndBackWithReplay", SixFrames, true,
     {{kStart, 0, "1:10@0[1:1] 2:2", {"s0", "f0"}, {}, 0, 1, 0, 0},
      {kAdvance, 0, "1:10@1[1:1 2:2] 2:2", {"s1", "f1"}, {"1"}, 1, 1, 1, 0},
      // Frames 2-4 run silently: no actions, no sounds.
      {kGotoReplay, 5, "1:10@1[1:1 2:2] 2:2(300,0) 3:1", {"f5"}, {"5"}, 5, 1, 1, 0},
      // Back to 2: the unchanged sprite keeps its node and its own frame;
      // the moved shape comes back as a new node; depth 3 goes.
      {kGotoReplay, 2, "1:10@1[1:1 2:2] 2:2", {"f2"}, {"2"}, 2, 1, 1, 2},
      // Without replay every frame on the way queues its actions.
      {kGotoPlain, 4, "1:10@1[1:1 2:2] 2:2(300,0) 3:1", {"f3", "f4"}, {"3", "4"}, 4, 1, 1, 0}}},
    {"RemoveByDepthAndMoves", RemoveAndMove, false,
     {{kStart, 0, "1:1 3:2", {}, {}, 0, 1, 0, 0},
      {kAdvance, 0, "1:1(100,0)", {}, {}, 1, 1, 1, 0},
      {kAdvance, 0, "1:1(200,0)", {}, {}, 2, 1, 1, 0}}},
    {"LoopBackTouchesUnchangedDepthsAgain", TouchedAgain, true,
     {{kStart, 0, "1:1(100,0) 2:2 3:2 4:2 4:1", {}, {}, 0, 1, 0, 0},
      {kAdvance, 0, "1:1 2:2 3:1 4:1", {}, {}, 1, 1, 2, 0},
      {kAdvance, 0, "1:1 2:2 3:1 4:1", {}, {}, 2, 1, 2, 0},
      // Depth 2 is never touched again and keeps its node; depth 1 was
      // moved after its placement, so the old shape goes.
      {kAdvance, 0, "1:1(100,0) 2:2 3:2 4:2 4:1", {}, {}, 0, 1, 2, 1},
      {kAdvance, 0, "1:1 2:2 3:1 4:1", {}, {}, 1, 1, 2, 0}}},
    {"LoopBackKeepsClipsAndDropsTheActionsOfTheirCopies", TwoClipsLoop, true,
     {{kStart, 0, "1:10@0[1:1] 2:10@0[1:1]", {"s0", "s0", "f0"}, {}, 0, 1, 0, 0},
      {kAdvance, 0, "1:10@1[1:1 2:2] 2:10@1(300,0)[1:1 2:2]", {"s1", "s1", "f1"}, {}, 1, 1, 2, 0},
      // The clips loop back on their own first; the root's replay makes a
      // copy of each, whose first-frame actions go with it. The moved clip
      // keeps its node and takes frame 0's transform.
      {kAdvance, 0, "1:10@0[1:1] 2:10@0[1:1]", {"s0", "s0", "f0"}, {}, 0, 1, 2, 0}}},
    {"NestedSprites", NestedSprites, true,
     {{kStart, 0, "1:20@0[1:10@0[1:1]]", {"s0"}, {}, 0, 1, 0, 0},
      {kAdvance, 0, "1:20@1[1:10@1[1:1 2:2]]", {"s1"}, {}, 0, 0, 1, 0},
      // Both sprites loop back to frame 0; sprite 10 is unchanged in sprite
      // 20's frame 0, so it keeps its node.
      {kAdvance, 0, "1:20@0[1:10@0[1:1]]", {"s0"}, {}, 0, 0, 1, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TimelineScenario, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

TEST(Timeline, LabelsAreFoundIgnoringCaseFromAFrameOnAndLeaveTheCursorAlone) {
  Rig rig;
  SwfBuilder m = NewMovie(3);
  m.FrameLabel("Intro").ShowFrame().ShowFrame().FrameLabel("Loop").ShowFrame().End();
  ASSERT_TRUE(rig.Load(m.Finish()));
  rig.Start();
  Sprite_GotoFrame(rig.Root(), 1, false);
  SwfCursor before = rig.Root()->cursor;
  struct {
    const char* label;
    int32_t from;
    int32_t frame;
  } cases[] = {{"intro", 0, 0}, {"INTRO", 1, -1}, {"loop", 0, 2}, {"Loop", 2, 2}, {"loop", 3, -1}, {"none", 0, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(c.frame, Sprite_FindLabel(rig.Root(), c.label, c.from)) << c.label << " from " << c.from;
  EXPECT_EQ(0, memcmp(&before, &rig.Root()->cursor, sizeof(before)));
  EXPECT_STREQ("Intro", rig.Root()->currentLabel);
  Sprite_GotoFrame(rig.Root(), 2, false);
  EXPECT_STREQ("Loop", rig.Root()->currentLabel);
}

TEST(Timeline, ASpriteThatPlacesItselfStopsWithStackLimitInsteadOfRecursingForever) {
  Rig rig;
  SwfBuilder self;
  self.PlaceObject2(At(1, 30)).ShowFrame().End();
  SwfBuilder m = NewMovie(1);
  m.DefineSprite(30, 1, self);
  m.PlaceObject2(At(1, 30)).ShowFrame().End();
  ASSERT_TRUE(rig.Load(m.Finish()));
  rig.Start();
  EXPECT_EQ(std::vector<int32_t>{2}, rig.host.Errors());
  EXPECT_TRUE(rig.p->dead);
  EXPECT_EQ(0, rig.p->scratchArena.used);
}

TEST(Timeline, AStreamingMovieNeverRunsPastItsLastCompleteFrame) {
  Rig rig;
  SwfBytes movie = ThreeFrames();
  rig.p->hostContext->strictTags = 0;
  // Everything up to the middle of frame 2's DoAction.
  size_t cut = movie.size() - 12;
  ASSERT_TRUE(Movie_ReceiveData(&rig.p->root, movie.data(), (int32_t)cut, false, true));
  rig.Start();
  for (int i = 0; i < 4; i++) rig.Advance();
  EXPECT_EQ(1, rig.Root()->currentFrame);
  EXPECT_TRUE(rig.Root()->playing);
  ASSERT_TRUE(Movie_ReceiveData(&rig.p->root, movie.data() + cut, (int32_t)(movie.size() - cut), false, true));
  rig.Advance();
  EXPECT_EQ(2, rig.Root()->currentFrame);
  EXPECT_EQ("2:2", List(rig.RootNode()));
}

TEST(Timeline, PlayRestartsAFinishedTimelineThatDoesNotLoop) {
  Rig rig;
  ASSERT_TRUE(rig.Load(ThreeFrames()));
  rig.Start();
  rig.Root()->looping = 0;
  for (int i = 0; i < 4; i++) rig.Advance();
  ASSERT_FALSE(rig.Root()->playing);
  rig.TakeActions();
  Sprite_Play(rig.Root(), true);
  EXPECT_TRUE(rig.Root()->playing);
  EXPECT_EQ(0, rig.Root()->currentFrame);
  EXPECT_EQ("1:1", List(rig.RootNode()));
  EXPECT_EQ(std::vector<std::string>{"a0"}, rig.TakeActions());
}

}  // namespace
