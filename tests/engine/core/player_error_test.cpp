// Raising player errors: the fatal codes, error 5 once per guarded call,
// deferral while a bitmap decodes, and the fatal form that spares a running
// player from a broken sub-movie.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/player.h"
#include "engine/core/player_error.h"
#include "support/fake_host.h"

namespace {

// These tests build a player on a FakeHost, raise errors on it and compare two results: the codes
// the host was given, in order, as host.Errors() lists them, and the player's own fields such as
// dead and errorRaised. What a raise does depends on the state before it, so the tests wrap it in
// Player_EnterCall and Player_LeaveCall, switch Player_SetErrorDeferral, or set fields by hand.
TEST(PlayerError, FatalCodesKillThePlayerAndEveryCodeIsReported)
{
    // A fresh host and player per code, because a fatal code leaves its player dead and would hide
    // the next one.
    for (int32_t code = 1; code <= 16; ++code) {
        SCOPED_TRACE(code);
        FakeHost host;
        Player* p = host.CreatePlayer();
        Player_RaiseError(p, code);
        bool fatal = code == 1 || code == 2 || code == 3 || code == 13;
        EXPECT_EQ(fatal, p->dead != 0);
        EXPECT_EQ(code == 1, p->outOfMemory != 0);
        EXPECT_TRUE(p->errorRaised);
        EXPECT_EQ(std::vector<int32_t>{code}, host.Errors());

        // A dead player drops further errors silently.
        host.ClearCalls();
        // Set by hand so that codes which are not fatal reach this check too; errorRaised is
        // cleared to show that a dropped error does not set it.
        p->dead = 1;
        p->errorRaised = 0;
        Player_RaiseError(p, PLAYER_ERR_BAD_SOUND);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_FALSE(p->errorRaised);
    }
}

TEST(PlayerError, ScriptErrorReportedOncePerGuardedCall)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    ASSERT_TRUE(Player_EnterCall(p));
    Player_RaiseError(p, PLAYER_ERR_SCRIPT_PROCESSING);
    Player_RaiseError(p, PLAYER_ERR_SCRIPT_PROCESSING);
    Player_RaiseError(p, PLAYER_ERR_SCRIPT_STUCK);  // other codes still go through
    Player_LeaveCall(p);
    EXPECT_EQ((std::vector<int32_t>{5, 4}), host.Errors());

    // A new guarded call re-arms the report: the list grows from {5, 4} to {5, 4, 5}.
    ASSERT_TRUE(Player_EnterCall(p));
    Player_RaiseError(p, PLAYER_ERR_SCRIPT_PROCESSING);
    Player_LeaveCall(p);
    EXPECT_EQ((std::vector<int32_t>{5, 4, 5}), host.Errors());
    EXPECT_FALSE(p->dead);
}

TEST(PlayerError, DeferralHoldsBackMemoryAndJpegErrors)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    Player_SetErrorDeferral(p, 1);
    Player_RaiseError(p, PLAYER_ERR_OUT_OF_MEMORY);
    Player_RaiseError(p, PLAYER_ERR_BAD_JPEG);
    EXPECT_TRUE(host.Errors().empty());
    EXPECT_FALSE(p->dead);
    EXPECT_TRUE(p->errorRaised);
    Player_SetErrorDeferral(p, 0);
    // Two errors were held back but one comes out, and it is the bad JPEG although out of memory
    // was raised first.
    EXPECT_EQ(std::vector<int32_t>{PLAYER_ERR_BAD_JPEG}, host.Errors());

    // Nothing failed in between: nothing to report.
    Player_SetErrorDeferral(p, 1);
    Player_SetErrorDeferral(p, 0);
    EXPECT_EQ(1u, host.Errors().size());

    // Outside deferral out of memory is fatal again.
    Player_RaiseError(p, PLAYER_ERR_OUT_OF_MEMORY);
    EXPECT_TRUE(p->dead);
}

struct FatalCase {
    const char* name;
    uint32_t coreFlags;
    bool loaded;
    bool starting;
    int32_t code;
    int32_t reported;
    bool dead;
};

TEST(PlayerError, FatalFormSparesARunningPlayerFromABrokenSubMovie)
{
    // The first row meets the three conditions for sparing: flag 0x10, a loaded movie and a root
    // that is not starting. The next three rows take away one condition each, and code 3 then
    // stays 3 and kills.
    const FatalCase cases[] = {
        {"sub-movie with extended host", 0x10, true, false, 3, 14, false},
        {"without extended host", 0, true, false, 3, 3, true},
        {"while the root starts", 0x10, true, true, 3, 3, true},
        {"before any load", 0x10, false, false, 3, 3, true},
        {"any other code is made fatal", 0x10, true, false, 4, 4, true},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        Player* p = host.CreatePlayer(409600, c.coreFlags);
        p->loaded = c.loaded;
        p->starting = c.starting;
        Player_RaiseFatalError(p, c.code);
        EXPECT_EQ(std::vector<int32_t>{c.reported}, host.Errors());
        EXPECT_EQ(c.dead, p->dead != 0);
    }
}

}  // namespace
