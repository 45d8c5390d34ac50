// Play control from the API: whether the player counts as playing, stop and
// play keeping the frame's remaining time, rewind of every timeline, the
// loop flag, a pause that gives up a stalled render, and key delivery.
#include <gtest/gtest.h>

#include <vector>

#include "driver_test_kit.h"
#include "engine/swf/sprite.h"

namespace {

// One state of the player, written straight into its fields without a movie. frame is zero-based,
// and -1 means that no frame has been shown yet.
struct PlayingCase {
    const char* name;
    int32_t frames, frame;
    uint8_t playing, looping;
    int other;  // another sprite: 0 none, 1 playing, 2 stopped, 3 one frame not shown yet
    uint8_t stopRequested, stepState, scriptsPending;
    uint16_t expected;
};

// The rows fix which signs win. A stop request makes a playing root count as stopped; with the
// root stopped, a playing clip, a clip's frame still to be shown, a render to resume or waiting
// scripts still count as playing. Without looping the last frame ends it: frame 2 of 3.
TEST(PlayControl, IsPlaying)
{
    const PlayingCase cases[] = {
        {"one frame shown", 1, 0, 0, 1, 0, 0, 0, 0, 0},
        {"one frame not shown yet", 1, -1, 1, 1, 0, 0, 0, 0, 1},
        {"looping at its last frame", 3, 2, 1, 1, 0, 0, 0, 0, 1},
        {"not looping, before the end", 3, 1, 1, 0, 0, 0, 0, 0, 1},
        {"not looping, at the end", 3, 2, 1, 0, 0, 0, 0, 0, 0},
        {"stopped by a script", 3, 1, 0, 1, 0, 0, 0, 0, 0},
        {"stopped root, a clip plays", 3, 1, 0, 1, 1, 0, 0, 0, 1},
        {"stopped root, clips stopped", 3, 1, 0, 1, 2, 0, 0, 0, 0},
        {"stopped root, a one-frame clip to show", 3, 1, 0, 1, 3, 0, 0, 0, 1},
        {"stop requested", 3, 1, 1, 1, 0, 1, 0, 0, 0},
        {"a render to resume", 3, 1, 0, 1, 0, 0, 5, 0, 1},
        {"scripts to go on", 3, 1, 0, 1, 0, 0, 0, 1, 1},
    };
    for (const PlayingCase& c : cases) {
        SCOPED_TRACE(c.name);
        DriverKit kit;
        Player* p = kit.p;
        p->loaded = 1;
        Sprite* root = &p->root.sprite;
        root->frameCount = c.frames;
        root->currentFrame = c.frame;
        root->playing = c.playing;
        root->looping = c.looping;
        p->stopRequested = c.stopRequested;
        p->stepState = c.stepState;
        p->scriptsPending = c.scriptsPending;
        Sprite clip;
        Sprite_Construct(&clip, p->hostContext);
        if (c.other) {
            clip.stage = &p->stage;
            Stage_AddSprite(&p->stage, &clip);
            clip.frameCount = c.other == 3 ? 1 : 4;
            clip.currentFrame = c.other == 3 ? -1 : 2;
            clip.playing = c.other == 1;
        }
        EXPECT_EQ(c.expected, Player_IsPlaying(p));
        // The clip is a local object, so it is destructed by hand while the kit's player and stage
        // still exist.
        Sprite_Destruct(&clip, 0);
        p->stepState = 0;
    }
    EXPECT_EQ(0, Player_IsPlaying(nullptr));
}

TEST(PlayControl, StopKeepsTheFramesRemainingTime)
{
    DriverKit kit;
    FakeClock_SetMs(1000);
    ASSERT_TRUE(kit.Load(MovingSquareMovie(3)));
    ASSERT_EQ(PLAYER_STEP_REDRAW, kit.Step());  // next frame due at 1100
    // 30 ms into a 100 ms frame, so 70 ms are left. The pause lasts until 5000 and must not count,
    // which puts the next frame at 5070.
    FakeClock_SetMs(1030);
    Player_Stop(kit.p);
    FakeClock_SetMs(5000);
    EXPECT_EQ(PLAYER_STEP_IDLE, kit.Step(0));
    Player_Play(kit.p);  // 70 ms of the frame were left
    EXPECT_EQ(1, Player_IsPlaying(kit.p));
    FakeClock_SetMs(5069);
    EXPECT_EQ(PLAYER_STEP_IDLE, kit.Step(0));
    FakeClock_SetMs(5070);
    EXPECT_EQ(PLAYER_STEP_REDRAW, kit.Step(0));
    EXPECT_EQ(1, kit.Frame());
}

// Rewind takes every timeline back to its first frame at the next step, at
// once, and plays again, even after a script stopped the root.
TEST(PlayControl, RewindRestartsEveryTimeline)
{
    DriverKit kit;
    SwfBuilder inner;
    // Three frames inside and three in the root, so both timelines stand at frame 2 after three
    // steps, and both have to go back.
    inner.ShowFrame().ShowFrame().ShowFrame().End();
    SwfBuilder movie = SwfBuilder::Movie(4, {0, 3520, 0, 4160}, 0x0A00, 3);
    movie.DefineSprite(5, 3, inner);
    SwfBuilder::Place place;
    place.depth = 3;
    place.id = 5;
    movie.PlaceObject2(place).ShowFrame().ShowFrame().ShowFrame().End();
    ASSERT_TRUE(kit.Load(movie.Finish()));
    kit.Step();
    kit.Step();
    kit.Step();
    Sprite* clip = kit.p->stage.spriteList;
    ASSERT_NE(&kit.p->root.sprite, clip);
    ASSERT_EQ(2, kit.Frame());
    ASSERT_EQ(2, clip->currentFrame);
    Sprite_Stop(&kit.p->root.sprite);

    Player_Rewind(kit.p);
    EXPECT_EQ(0, Player_IsPlaying(kit.p));  // until the next step
    kit.Step(0);                             // not waiting for the due time
    EXPECT_EQ(0, kit.Frame());
    EXPECT_EQ(1, kit.p->root.sprite.playing);
    // Looked up anew, since going back to the first frame may replace the clip, and the old
    // pointer must not be used then.
    clip = kit.p->stage.spriteList;
    ASSERT_NE(&kit.p->root.sprite, clip);
    EXPECT_EQ(0, clip->currentFrame);
    EXPECT_EQ(1, clip->playing);
    kit.Step();
    EXPECT_EQ(1, kit.Frame());
}

TEST(PlayControl, StopRewindPlayLeavesTheSoundOutputRunning)
{
    DriverKit kit;
    // Static, because a lambda without captures can reach no ordinary local variable; it outlives
    // the test, so it is set again on entry.
    static int outputRunning;
    outputRunning = 1;
    kit.hooks.mixerStopOutput = [](Player*) { outputRunning = 0; };
    kit.hooks.mixerStartOutput = [](Player*) { outputRunning = 1; };
    ASSERT_TRUE(kit.Load(MovingSquareMovie(3)));
    kit.Step();
    Player_Stop(kit.p);
    EXPECT_EQ(0, outputRunning);
    Player_Rewind(kit.p);
    // Rewind comes between the stop and the play, and the output stopped before it must still be
    // started again.
    Player_Play(kit.p);
    EXPECT_EQ(1, outputRunning);
    EXPECT_EQ(PLAYER_STEP_REDRAW, kit.Step());
    EXPECT_EQ(0, kit.Frame());
}

TEST(PlayControl, LoopFlagDecidesTheEnd)
{
    for (uint16_t loop : {0, 1}) {
        SCOPED_TRACE(loop);
        DriverKit kit;
        ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
        kit.Step();
        Player_SetLoop(kit.p, loop);
        kit.Step();
        kit.Step();
        // The movie has two frames. The first step shows frame 0 and the second frame 1; the third
        // wraps to 0 with the loop flag set and stays on 1 without it.
        EXPECT_EQ(loop ? 0 : 1, kit.Frame());
        EXPECT_EQ(loop, Player_IsPlaying(kit.p));
    }
}

// Pausing while a render waits to resume after the 10-second limit gives
// the rest of it back to the dirty region: the rects not drawn yet, the
// first from the row the rasteriser had reached.
TEST(PlayControl, PauseGivesUpAStalledRender)
{
    DriverKit kit;
    static std::vector<Rect> added;
    added.clear();
    kit.hooks.invalidate = [](Stage*, const Rect* r, bool inflate) {
        EXPECT_TRUE(inflate);
        added.push_back(*r);
    };
    kit.hooks.rasterResumeRow = [](Player*) { return 30; };
    ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
    kit.Step();
    Stage* stage = &kit.p->stage;
    stage->dirtyRects[0] = {0, 10, 0, 10};
    stage->dirtyRects[1] = {0, 50, 20, 60};
    stage->dirtyRects[2] = {60, 90, 0, 40};
    stage->dirtyCount = 3;
    // Index 1 is the rect being drawn, so rect 0 is finished and is not given back. Rect 1 covers
    // rows 20 to 60 and stopped at row 30, which leaves 30 to 60; rect 2 goes back whole.
    stage->resumeIndex = 1;
    kit.p->stepState = 5;
    // Cleared so that the 1 found at the end was set by Player_Stop.
    kit.p->inputPending = 0;
    Player_Stop(kit.p);
    ASSERT_EQ(2u, added.size());
    EXPECT_EQ(30, added[0].ymin);
    EXPECT_EQ(60, added[0].ymax);
    EXPECT_EQ(60, added[1].xmin);
    EXPECT_EQ(0, added[1].ymin);
    EXPECT_EQ(0, kit.p->stepState);
    EXPECT_EQ(0, stage->dirtyCount);
    EXPECT_EQ(1, kit.p->inputPending);
}

struct KeyCase {
    const char* name;
    uint32_t coreFlags;
    uint16_t code, type;
    uint16_t result;
    int32_t error;          // reported, 0 for none
    int32_t delivered;      // the code the key stage saw, -1 for none
    uint8_t shift;
    bool navigation;        // keypad navigation was asked for
};

// A result of 0 alone does not tell why a key was dropped: a code that the player does not accept
// is reported as error 10, while a key that the mode or the event type rules out is ignored
// silently.
TEST(PlayControl, KeysReachTheKeyStages)
{
    const uint32_t FOUR_WAY = PLAYER_CORE_FOUR_WAY_KEYS, EXT = PLAYER_CORE_EXTENDED_HOST;
    const KeyCase cases[] = {
        {"digit", 0, '5', PLAYER_KEY_PRESS, 1, 0, '5', 0, false},
        {"code 3 needs the extended host", 0, 3, PLAYER_KEY_DOWN, 0, 10, -1, 0, false},
        {"code 3 with it", EXT, 3, PLAYER_KEY_DOWN, 1, 0, 3, 0, false},
        {"space is not a key", 0, 32, PLAYER_KEY_PRESS, 0, 10, -1, 0, false},
        {"back tab", 0, 26, PLAYER_KEY_PRESS, 1, 0, 18, 1, true},
        {"tab press navigates", 0, 18, PLAYER_KEY_PRESS, 1, 0, 18, 0, true},
        {"tab in four-way mode", FOUR_WAY, 18, PLAYER_KEY_PRESS, 0, 0, -1, 0, false},
        {"left in two-way mode", 0, 1, PLAYER_KEY_PRESS, 0, 0, -1, 0, false},
        {"left in four-way mode", FOUR_WAY, 1, PLAYER_KEY_PRESS, 1, 0, 1, 0, true},
        {"up down-event does not navigate", 0, 14, PLAYER_KEY_DOWN, 1, 0, 14, 0, false},
        {"unknown event type", 0, '5', 19, 0, 0, -1, 0, false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        DriverKit kit(c.coreFlags);
        static int32_t mode;
        // The variable is static and keeps the last row's value, so each row starts from 0.
        mode = 0;
        kit.hooks.focusMode = [](Player*) { return mode; };
        kit.hooks.focusSetMode = [](Player*, int32_t m) { mode = m; };
        std::vector<KeyRecord> seen;
        kit.postKey = [&](Player*, const KeyRecord* r, int32_t) { seen.push_back(*r); };
        ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
        kit.Step();
        EXPECT_EQ(c.result, Player_HandleKey(kit.p, c.code, c.type));
        EXPECT_EQ(c.error ? std::vector<int32_t>{c.error} : std::vector<int32_t>{}, kit.host.Errors());
        ASSERT_EQ(c.delivered >= 0 ? 1u : 0u, seen.size());
        if (c.delivered >= 0) {
            EXPECT_EQ(c.delivered, seen[0].code);
            EXPECT_EQ(c.shift, seen[0].flags[1]);
            // value is the opposite of the shift mark: 1 for a plain key, 0 for the back tab.
            EXPECT_EQ(c.shift ? 0 : 1, seen[0].value);
        }
        EXPECT_EQ(c.navigation ? 2 : 0, mode);
    }
}

// The result combines two things found after delivery, how the run ended and whether an error was
// raised: 1 and 0 for a finished key, 2 and 4 for an abort, 3 and 5 for one that goes on later,
// the second of each pair with an error.
TEST(PlayControl, KeyResultSaysWhatBecameOfTheKey)
{
    struct Case {
        const char* name;
        bool abort;
        int32_t abortState;
        int32_t error;
        uint16_t result;
    };
    const Case cases[] = {
        {"handled", false, 1, 0, 1},
        {"handled with an error", false, 1, PLAYER_ERR_SCRIPT_PROCESSING, 0},
        {"abort word", true, 1, 0, 2},
        {"abort word with an error", true, 1, PLAYER_ERR_SCRIPT_PROCESSING, 4},
        {"continues later", false, 2, 0, 3},
        {"continues later with an error", false, 2, PLAYER_ERR_SCRIPT_PROCESSING, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverKit kit;
        static int32_t abortState;
        kit.hooks.focusAbortState = [](Player*) { return abortState; };
        kit.hooks.focusSetAbortState = [](Player*, int32_t s) { abortState = s; };
        ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
        kit.Step();
        // Plays the part of a script that the key starts: it leaves the abort state, the abort
        // word and the error for Player_HandleKey to read after the delivery.
        kit.postKey = [&](Player* p, const KeyRecord*, int32_t) {
            abortState = c.abortState;
            if (c.abort)
                *Player_GetAbortFlagPtr(p) = 1;
            if (c.error)
                Player_RaiseError(p, c.error);
        };
        EXPECT_EQ(c.result, Player_HandleKey(kit.p, '1', PLAYER_KEY_PRESS));
        EXPECT_EQ(1, kit.p->inputPending);
    }
}

TEST(PlayControl, PressingBackTabDeliversThreeShiftedTabs)
{
    DriverKit kit;
    std::vector<int32_t> types;
    kit.postKey = [&](Player*, const KeyRecord* r, int32_t type) {
        EXPECT_EQ(18, r->code);
        EXPECT_EQ(1, r->flags[1]);
        types.push_back(type);
    };
    ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
    kit.Step();
    EXPECT_EQ(1, Player_PressKey(kit.p, 26));
    // One press gives three events in this order, 16, 18 and 17, each with code 18 and the shift
    // mark in place of 26.
    EXPECT_EQ((std::vector<int32_t>{16, 18, 17}), types);
    // The player remembers the code the caller passed, 26, and not the 18 that was delivered; the
    // type is that of the last event sent.
    EXPECT_EQ(26, kit.p->lastKeyCode);
    EXPECT_EQ(17, kit.p->lastKeyEventType);
}

}  // namespace
