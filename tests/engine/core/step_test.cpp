// Player_Step through the frame driver with hand-built movies: the frame's
// due time on the wrapping millisecond clock, the abort word and the
// 10-second limit cutting a step short and the next step finishing it,
// scripts that yield, error statuses, URL requests and fscommands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_test_kit.h"
#include "engine/swf/movie.h"

namespace {

struct DueStep {
    uint32_t atMs;     // after the start clock
    uint16_t flag;     // 0 waits for the due time
    bool queueUrl;     // a request waits before the step
    uint16_t status;
    int32_t frame;
};

// Ten frames a second: one every 100 ms, counted from the step that drew
// the previous frame. Run from 0 and from 64 ms before the clock wraps,
// where a plain comparison would let every step through early.
TEST(Step, FrameWaitsForItsDueTimeAcrossTheClockWrap)
{
    const DueStep steps[] = {
        {0, 1, false, PLAYER_STEP_REDRAW, 0},  // start-up draws the first frame
        {50, 0, true, PLAYER_STEP_IDLE, 0},    // not due: only URL requests go out
        {99, 0, false, PLAYER_STEP_IDLE, 0},
        {100, 0, false, PLAYER_STEP_REDRAW, 1},
        {100, 1, false, PLAYER_STEP_REDRAW, 0},  // at once with the flag; loops
        {150, 0, false, PLAYER_STEP_IDLE, 0},    // due at 200 now
        {200, 0, false, PLAYER_STEP_REDRAW, 1},
    };
    for (uint32_t base : {0u, 0xFFFFFFC0u}) {
        SCOPED_TRACE(base);
        DriverKit kit;
        FakeClock_SetMs(base);
        ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
        for (const DueStep& s : steps) {
            SCOPED_TRACE(s.atMs);
            FakeClock_SetMs(base + s.atMs);
            if (s.queueUrl) {
                ASSERT_TRUE(kit.QueueUrl("http://example.com/", "_blank"));
            }
            kit.host.ClearCalls();
            EXPECT_EQ(s.status, kit.Step(s.flag));
            EXPECT_EQ(s.frame, kit.Frame());
            EXPECT_EQ(s.queueUrl ? 1u : 0u, kit.host.CountCalls(0x74));
        }
    }
}

TEST(Step, AbortWordStopsTheFrameUntilCleared)
{
    DriverKit kit;
    ASSERT_TRUE(kit.Load(MovingSquareMovie(3)));
    ASSERT_EQ(PLAYER_STEP_REDRAW, kit.Step());
    uint16_t* abortWord = Player_GetAbortFlagPtr(kit.p);
    ASSERT_NE(nullptr, abortWord);

    *abortWord = 1;
    int rendersBefore = kit.renders;
    EXPECT_EQ(PLAYER_STEP_ABORTED, kit.Step());
    EXPECT_EQ(PLAYER_STEP_ABORTED, kit.Step());
    EXPECT_EQ(0, kit.Frame());
    EXPECT_EQ(rendersBefore, kit.renders);

    *abortWord = 0;
    EXPECT_EQ(PLAYER_STEP_REDRAW, kit.Step());
    EXPECT_EQ(1, kit.Frame());
}

// A render cut short leaves a step state; the next step only renders:
// after the abort word it first adds the dirty region again, after the
// 10-second limit it resumes. Neither advances a timeline.
TEST(Step, InterruptedRenderIsFinishedByTheNextStep)
{
    struct Case {
        const char* name;
        bool abort;
        uint16_t status;
    };
    const Case cases[] = {
        {"abort word", true, PLAYER_STEP_ABORTED},
        {"10-second limit", false, PLAYER_STEP_STALLED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverKit kit;
        ASSERT_TRUE(kit.Load(MovingSquareMovie(3)));
        ASSERT_EQ(PLAYER_STEP_REDRAW, kit.Step());
        bool cut = false;
        kit.render = [&](Stage* stage) {
            if (cut)
                return;
            cut = true;
            // The rasteriser's check between rows, with a rect still to draw.
            Rect rest = {0, 20, 10, 20};
            stage->dirtyRects[0] = rest;
            stage->dirtyCount = 1;
            stage->dirtyUnion = rest;
            if (c.abort)
                *Player_GetAbortFlagPtr(kit.p) = 1;
            else
                FakeClock_SetSeconds(Host_GetSeconds() + 10);
            EXPECT_TRUE(Player_CheckStallOrAbort(kit.p, 1));
        };
        EXPECT_EQ(c.status, kit.Step());
        EXPECT_EQ(1, kit.Frame());
        *Player_GetAbortFlagPtr(kit.p) = 0;

        int renders = kit.renders;
        EXPECT_EQ(PLAYER_STEP_REDRAW, kit.Step());
        EXPECT_EQ(renders + 1, kit.renders);
        EXPECT_EQ(1, kit.Frame());
        EXPECT_EQ(0, kit.p->stepState);
        if (c.abort) {
            // Recovery added the rest again, inflated by two units a side
            // and cut to the stage's clip.
            EXPECT_EQ(0, kit.p->stage.updateRect.xmin);
            EXPECT_EQ(22, kit.p->stage.updateRect.xmax);
            EXPECT_EQ(22, kit.p->stage.updateRect.ymax);
        }
        EXPECT_EQ(PLAYER_STEP_REDRAW, kit.Step());
        EXPECT_EQ(2, kit.Frame());
    }
}

// The frame's scripts: a run that yields makes the step report that the
// scripts go on (or what cut them short), and the next step runs them on
// before anything else.
TEST(Step, UnfinishedScriptsAreReportedAndRunFirstNextStep)
{
    struct Case {
        const char* name;
        int32_t error;      // raised during the run, 0 for none
        bool abortCheck;    // the interpreter's own check saw the abort word
        uint16_t status;
    };
    const Case cases[] = {
        {"yield", 0, false, PLAYER_STEP_YIELDED},
        {"yield after error 4", PLAYER_ERR_SCRIPT_STUCK, false, PLAYER_STEP_YIELDED_ERROR},
        {"abort seen by the interpreter", 0, true, PLAYER_STEP_ABORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverKit kit;
        ASSERT_TRUE(kit.Load(MovingSquareMovie(3)));
        int runs = 0;
        kit.runActions = [&](Player* p) {
            if (++runs > 1) {
                p->scriptsPending = 0;
                return true;
            }
            if (c.error)
                Player_RaiseError(p, c.error);
            if (c.abortCheck) {
                *Player_GetAbortFlagPtr(p) = 1;
                Player_CheckStallOrAbort(p, 1);
                *Player_GetAbortFlagPtr(p) = 0;
            }
            p->scriptsPending = 1;
            return false;
        };
        EXPECT_EQ(c.status, kit.Step());
        EXPECT_EQ(0, kit.renders);
        EXPECT_EQ(PLAYER_STEP_REDRAW, kit.Step());
        EXPECT_EQ(2, runs);
        EXPECT_EQ(0, kit.Frame());  // the unfinished frame is completed, not skipped
        EXPECT_EQ(PLAYER_STEP_REDRAW, kit.Step());
        EXPECT_EQ(1, kit.Frame());
    }
}

TEST(Step, ErrorsDuringAFrameSetTheStatus)
{
    struct Case {
        const char* name;
        int32_t error;
        uint16_t frames;     // a one-frame movie draws nothing after its first frame
        uint16_t status;
        bool dead;
    };
    const Case cases[] = {
        {"bad sound, frame drawn", PLAYER_ERR_BAD_SOUND, 3, PLAYER_STEP_ERROR_REDRAW, false},
        {"bad sound, nothing drawn", PLAYER_ERR_BAD_SOUND, 1, PLAYER_STEP_ERROR, false},
        {"out of memory", PLAYER_ERR_OUT_OF_MEMORY, 3, PLAYER_STEP_ERROR, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverKit kit;
        ASSERT_TRUE(kit.Load(MovingSquareMovie(c.frames)));
        ASSERT_EQ(PLAYER_STEP_REDRAW, kit.Step());
        kit.runActions = [&](Player* p) {
            Player_RaiseError(p, c.error);
            return true;
        };
        EXPECT_EQ(c.status, kit.Step());
        EXPECT_EQ(c.dead, kit.p->dead != 0);
        kit.runActions = nullptr;
        // The next step starts clean (a dead player refuses the step).
        EXPECT_EQ(c.dead ? PLAYER_STEP_IDLE : (c.frames > 1 ? PLAYER_STEP_REDRAW : PLAYER_STEP_IDLE), kit.Step());
    }
}

TEST(Step, FsCommandGoesToTheFsCommandSlotAndOpensNothing)
{
    DriverKit kit;
    std::vector<std::string> commands;
    kit.host.OnCall(0x88, [&](FakeHost&, const FakeHostCall& c) {
        commands.push_back(std::string(c.Str(0)) + " " + c.Str(1));
        return 1u;
    });
    ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
    kit.runActions = [&](Player*) {
        EXPECT_TRUE(kit.QueueUrl("fscommand:setmode", "fast,1"));
        return true;
    };
    kit.Step();
    EXPECT_EQ(std::vector<std::string>{"setmode fast,1"}, commands);
    EXPECT_EQ(0u, kit.host.CountCalls(0x74));
    EXPECT_TRUE(kit.host.Errors().empty());
}

TEST(Step, OneUrlRequestPerScriptRun)
{
    DriverKit kit;
    std::vector<std::string> opened;
    kit.host.OnCall(0x74, [&](FakeHost&, const FakeHostCall& c) {
        const HostUrlRequest* r = (const HostUrlRequest*)c.Ptr(0);
        opened.push_back(std::string(r->url, r->urlLength));
        return 1u;
    });
    ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
    std::vector<bool> accepted;
    kit.runActions = [&](Player* p) {
        p->urlRequestsThisRun = 0;  // a fresh top-level run
        accepted.push_back(kit.QueueUrl("", "_level1"));  // unloadMovie: no URL, not counted
        accepted.push_back(kit.QueueUrl("http://a/", "_blank"));
        accepted.push_back(kit.QueueUrl("http://b/", "_blank"));
        return true;
    };
    kit.Step();
    EXPECT_EQ((std::vector<bool>{true, true, false}), accepted);
    EXPECT_EQ(std::vector<std::string>{"http://a/"}, opened);

    // The next run may ask again.
    kit.Step();
    EXPECT_EQ((std::vector<std::string>{"http://a/", "http://a/"}), opened);
}

// The first step with the extended host: the host names the default
// persistent data through its answer, that data loads, "Event@StartUp"
// runs; an error on the way ends the step with status 2.
TEST(Step, StartUpOfTheExtendedHost)
{
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        DriverKit kit(0x70, HOST_TABLE_SIZE_EXTENDED);
        static std::vector<std::string> log;
        static bool fail;
        log.clear();
        fail = failing;
        kit.host.OnCall(0x144, [&](FakeHost&, const FakeHostCall& c) {
            EXPECT_EQ(1, Player_SetHostAnswer(c.player, "themeData"));
            return 1u;
        });
        kit.hooks.loadPersistentData = [](Player* p, const char* name) {
            log.push_back(std::string("load ") + (name ? name : "default") + " " + p->defaultPersistName);
        };
        kit.hooks.runEventLabel = [](Player* p, const char* label) {
            log.push_back(label);
            if (fail)
                Player_RaiseError(p, PLAYER_ERR_SCRIPT_PROCESSING);
            return true;
        };
        ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
        EXPECT_EQ(failing ? PLAYER_STEP_ERROR : PLAYER_STEP_REDRAW, kit.Step());
        EXPECT_EQ((std::vector<std::string>{"load default themeData", "Event@StartUp"}), log);
        EXPECT_EQ(0, kit.p->hostCallActive);
        EXPECT_EQ(nullptr, kit.p->hostAnswer);
        EXPECT_EQ(0, kit.p->notStarted);
        // A failed start-up leaves the first frame to the next step.
        EXPECT_EQ(PLAYER_STEP_REDRAW, kit.Step());
    }
}

// A new root movie is switched in over several steps: reset (state 1)
// until its load completes (state 2); a switch with no movie coming (state
// 0 or 3), or a completed load whose first frame cannot be reached, ends
// the player with error 13.
TEST(Step, RootSwitchCompletesOrEndsThePlayer)
{
    struct Case {
        const char* name;
        uint16_t rootState;
        bool rootUnloaded;   // the reset root holds no movie yet
        uint16_t status;
        bool dead;
        bool switched;       // starting and rootState cleared
    };
    const Case cases[] = {
        {"waiting for the new movie", 1, true, PLAYER_STEP_IDLE, false, false},
        {"new movie's first frame there", 1, false, PLAYER_STEP_REDRAW, false, false},
        {"load completed", 2, false, PLAYER_STEP_REDRAW, false, true},
        {"load completed, no first frame", 2, true, PLAYER_STEP_ERROR, true, false},
        {"nothing coming", 0, false, PLAYER_STEP_ERROR, true, false},
        {"nothing coming either", 3, false, PLAYER_STEP_ERROR, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverKit kit;
        ASSERT_TRUE(kit.Load(MovingSquareMovie(3)));
        ASSERT_EQ(PLAYER_STEP_REDRAW, kit.Step());
        Player* p = kit.p;
        if (c.rootUnloaded)
            Movie_Unload(&p->root);
        p->starting = 1;
        p->started = 0;
        p->rootState = c.rootState;
        p->stage.redrawRequested = 1;
        kit.host.ClearCalls();
        EXPECT_EQ(c.status, kit.Step());
        EXPECT_EQ(c.dead, p->dead != 0);
        EXPECT_EQ(c.dead ? std::vector<int32_t>{PLAYER_ERR_ROOT_MOVIE_UNLOADED} : std::vector<int32_t>{},
                  kit.host.Errors());
        EXPECT_EQ(c.switched, p->starting == 0 && p->rootState == 0);
    }
}

// Key or text input between frames queues actions and marks input pending:
// the next step runs them and renders, due or not, without advancing.
TEST(Step, InputBetweenFramesRunsItsActionsWithoutAdvancing)
{
    DriverKit kit;
    ASSERT_TRUE(kit.Load(MovingSquareMovie(3)));
    ASSERT_EQ(PLAYER_STEP_REDRAW, kit.Step());
    int runs = 0;
    kit.runActions = [&](Player* p) {
        ++runs;
        p->stage.redrawRequested = 1;  // the actions changed the display
        return true;
    };
    kit.p->inputPending = 1;
    EXPECT_EQ(PLAYER_STEP_REDRAW, kit.Step(0));
    EXPECT_EQ(1, runs);
    EXPECT_EQ(0, kit.Frame());
    EXPECT_EQ(0, kit.p->inputPending);
    FakeClock_SetMs(100);
    EXPECT_EQ(PLAYER_STEP_REDRAW, kit.Step(0));
    EXPECT_EQ(2, runs);
    EXPECT_EQ(1, kit.Frame());
}

TEST(Step, StoppedPlayerIdlesAndRedrawsOnceForANewDisplayRect)
{
    DriverKit kit;
    ASSERT_TRUE(kit.Load(MovingSquareMovie(3)));
    ASSERT_EQ(PLAYER_STEP_REDRAW, kit.Step());
    Player_Stop(kit.p);
    EXPECT_EQ(0, Player_IsPlaying(kit.p));
    EXPECT_EQ(PLAYER_STEP_IDLE, kit.Step());
    EXPECT_EQ(0, kit.Frame());

    PlayerRect rect = {0, 100, 0, 100};
    ASSERT_EQ(1, Player_SetDisplayRect(kit.p, &rect));
    EXPECT_EQ(PLAYER_STEP_REDRAW, kit.Step());
    EXPECT_EQ(PLAYER_STEP_IDLE, kit.Step());
    EXPECT_EQ(0, kit.Frame());

    Player_Play(kit.p);
    EXPECT_EQ(PLAYER_STEP_REDRAW, kit.Step());
    EXPECT_EQ(1, kit.Frame());
}

}  // namespace
