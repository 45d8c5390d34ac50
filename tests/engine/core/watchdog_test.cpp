// The step's watchdogs on the fake host's clocks: elapsed whole seconds
// across the wrap of the seconds clock, and what each check does to the
// step state and frameDone.
#include <gtest/gtest.h>

#include "driver_test_kit.h"

namespace {

TEST(Watchdog, ElapsedSecondsAcrossTheWrap)
{
    struct Case {
        uint32_t since;
        uint32_t now;
        uint32_t elapsed;
    };
    const Case cases[] = {
        {100, 100, 0},
        {100, 109, 9},
        {4294966, 1, 2},        // one second before the wrap, checked at 1
        {4294967, 0, 0},        // the last second, then the wrap
        {4294960, 3, 10},
        {4294968, 5, 5},        // a stamp beyond the clock's range: the clock counts alone
    };
    DriverKit kit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.since);
        kit.p->activitySeconds = c.since;
        FakeClock_SetSeconds(c.now);
        EXPECT_EQ(c.elapsed, Player_ElapsedSeconds(kit.p));
    }
}

// The driver checks with setState 0, long-running work with 1.
TEST(Watchdog, ChecksSetTheStepStateOnlyWhenAsked)
{
    enum Check { STALL, ABORT, EITHER };
    struct Case {
        const char* name;
        Check check;
        int setState;
        uint32_t elapsed;
        uint16_t abortWord;
        bool fires;
        uint16_t stepState;  // from 3 before the check
    };
    const Case cases[] = {
        {"stall below 10 s", STALL, 1, 9, 1, false, 3},
        {"stall at 10 s", STALL, 1, 10, 0, true, 5},
        {"stall from the driver", STALL, 0, 10, 0, true, 0},
        {"abort word clear", ABORT, 1, 20, 0, false, 3},
        {"abort word", ABORT, 1, 0, 1, true, 4},
        {"abort word from the driver", ABORT, 0, 0, 1, true, 0},
        {"either: neither", EITHER, 1, 9, 0, false, 3},
        {"either: stall", EITHER, 1, 10, 0, true, 5},
        {"either: abort wins over stall", EITHER, 1, 10, 1, true, 4},
        {"either from the driver leaves the state", EITHER, 0, 10, 1, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverKit kit;
        kit.p->activitySeconds = 1000;
        FakeClock_SetSeconds(1000 + c.elapsed);
        kit.p->abortWord = c.abortWord;
        kit.p->stepState = 3;
        kit.p->frameDone = 1;
        bool fired = c.check == STALL   ? Player_CheckStall(kit.p, c.setState)
                     : c.check == ABORT ? Player_CheckAbortWord(kit.p, c.setState)
                                        : Player_CheckStallOrAbort(kit.p, c.setState);
        EXPECT_EQ(c.fires, fired);
        EXPECT_EQ(c.stepState, kit.p->stepState);
        EXPECT_EQ(c.fires ? 0 : 1, kit.p->frameDone);
    }
}

// The limit counts from the step's start: a step that runs its frame 10
// seconds after the previous step began is not cut short.
TEST(Watchdog, EachStepRestartsTheCount)
{
    DriverKit kit;
    ASSERT_TRUE(kit.Load(MovingSquareMovie(3)));
    FakeClock_SetSeconds(50);
    ASSERT_EQ(PLAYER_STEP_REDRAW, kit.Step());
    FakeClock_SetSeconds(70);
    EXPECT_EQ(PLAYER_STEP_REDRAW, kit.Step());
    EXPECT_EQ(1, kit.Frame());

    // Time spent inside the frame's advance counts: the frame's scripts
    // wait for the next step.
    int runs = 0;
    kit.runActions = [&](Player*) {
        ++runs;
        return true;
    };
    kit.hooks.streamHoldsSprite = [](Player*, Sprite*) {
        FakeClock_SetSeconds(Host_GetSeconds() + 10);
        return false;
    };
    EXPECT_EQ(PLAYER_STEP_STALLED, kit.Step());
    EXPECT_EQ(0, runs);
    EXPECT_EQ(1, kit.p->scriptsPending);
    kit.hooks.streamHoldsSprite = nullptr;
    EXPECT_EQ(PLAYER_STEP_REDRAW, kit.Step());
    EXPECT_EQ(1, runs);
    EXPECT_EQ(2, kit.Frame());
}

}  // namespace
