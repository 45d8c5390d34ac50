// Player errors as the host sees them: which code reaches the error slot,
// which kill the player, what deferral and the fatal form change, and error
// 5 at most once per guarded call however often a step raises it.
#include <gtest/gtest.h>

#include <vector>

#include "driver_test_kit.h"
#include "engine/core/player_error.h"

namespace {

struct ErrorCase {
    const char* name;
    int32_t code;
    bool fatalForm;      // Player_RaiseFatalError
    bool deferral;       // a bitmap decode is deferring errors
    uint32_t coreFlags;
    bool loaded;
    bool starting;       // a new root movie is being switched in
    int32_t reported;    // at the error slot while raising (0: nothing)
    int32_t afterDeferral;  // reported when the deferral ends
    bool dead;
};

TEST(DriverError, CodesDeferralFlagsAndLoadDecideReportAndDeath)
{
    const uint32_t X = PLAYER_CORE_EXTENDED_HOST;
    const ErrorCase cases[] = {
        {"out of memory", 1, false, false, 0, true, false, 1, 0, true},
        {"out of memory while deferring", 1, false, true, 0, true, false, 0, 11, false},
        {"bad JPEG while deferring", 11, false, true, 0, true, false, 0, 11, false},
        {"bad JPEG", 11, false, false, 0, true, false, 11, 0, false},
        {"stack limit even while deferring", 2, false, true, 0, true, false, 2, 0, true},
        {"corrupt data", 3, false, false, X, true, false, 3, 0, true},
        {"root movie unloaded", 13, false, false, 0, true, false, 13, 0, true},
        {"script stuck", 4, false, false, 0, true, false, 4, 0, false},
        {"invalid key", 10, false, false, 0, true, false, 10, 0, false},
        {"fatal corrupt data", 3, true, false, 0, true, false, 3, 0, true},
        {"fatal corrupt data, sub-movie", 3, true, false, X, true, false, 14, 0, false},
        {"fatal corrupt data, root loading", 3, true, false, X, false, false, 3, 0, true},
        {"fatal corrupt data, root switching", 3, true, false, X, true, true, 3, 0, true},
        {"fatal form of a harmless code", 12, true, false, X, true, false, 12, 0, true},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        DriverKit kit(c.coreFlags);
        Player* p = kit.p;
        p->loaded = c.loaded;
        p->starting = c.starting;
        if (c.deferral)
            Player_SetErrorDeferral(p, 1);
        if (c.fatalForm)
            Player_RaiseFatalError(p, c.code);
        else
            Player_RaiseError(p, c.code);
        std::vector<int32_t> expected;
        if (c.reported)
            expected.push_back(c.reported);
        EXPECT_EQ(expected, kit.host.Errors());
        EXPECT_TRUE(p->errorRaised);
        if (c.deferral)
            Player_SetErrorDeferral(p, 0);
        if (c.afterDeferral)
            expected.push_back(c.afterDeferral);
        EXPECT_EQ(expected, kit.host.Errors());
        EXPECT_EQ(c.dead, p->dead != 0);
    }
}

// Error 5 from failed fscommands: reported once in a step however often it
// is raised, and again in the next step.
TEST(DriverError, ScriptProcessingErrorOncePerGuardedCall)
{
    DriverKit kit;
    ASSERT_TRUE(kit.Load(MovingSquareMovie(4)));
    kit.runActions = [&](Player* p) {
        Player_RaiseError(p, PLAYER_ERR_SCRIPT_PROCESSING);
        Player_RaiseError(p, PLAYER_ERR_SCRIPT_PROCESSING);
        return true;
    };
    EXPECT_EQ(PLAYER_STEP_ERROR_REDRAW, kit.Step());
    EXPECT_EQ(std::vector<int32_t>{5}, kit.host.Errors());
    EXPECT_EQ(PLAYER_STEP_ERROR_REDRAW, kit.Step());
    EXPECT_EQ((std::vector<int32_t>{5, 5}), kit.host.Errors());
    EXPECT_FALSE(kit.p->dead);
}

// A dead player reports nothing more and its steps do nothing.
TEST(DriverError, DeadPlayerIsSilent)
{
    DriverKit kit;
    ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
    ASSERT_EQ(PLAYER_STEP_REDRAW, kit.Step());
    Player_RaiseError(kit.p, PLAYER_ERR_STACK_LIMIT);
    kit.host.ClearCalls();
    Player_RaiseError(kit.p, PLAYER_ERR_SCRIPT_STUCK);
    EXPECT_EQ(PLAYER_STEP_IDLE, Player_Advance(kit.p, 0));
    EXPECT_TRUE(kit.host.calls.empty());
    EXPECT_EQ(0, kit.Frame());
}

}  // namespace
