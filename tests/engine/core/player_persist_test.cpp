// The player's persistent data: loaded at the first step under the name the
// host gives, saved when the player is destroyed, both only through the
// extended host table's slots and only with the persistent-data core flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/driver_test_kit.h"
#include "engine/script/persist.h"

namespace {

// The tests answer the host's table slots with lambdas and record what the engine asks for or
// saves there. A first step asks SLOT_NAME for a name, asks SLOT_LOAD for the data under it and
// puts the answer into the player's persistStore; destruction hands the store's entries to
// SLOT_SAVE. Text goes back through Player_SetHostAnswer, not the return value. The saves happen
// when the DriverKit leaves scope, so whatever records them must outlive it.
enum { SLOT_LOAD = 0x13C, SLOT_SAVE = 0x140, SLOT_NAME = 0x144 };

const uint32_t kPersistFlags = PLAYER_CORE_EXTENDED_HOST | PLAYER_CORE_PERSISTENT_DATA;

// Pairs core flags with a host table size and says whether the load gets through to the host. The
// second and third rows take away one requirement each, the larger table or the flag.
struct TableCase {
    const char* name;
    uint32_t coreFlags;
    uint16_t tableSize;
    bool reachesHost;
};

const TableCase kTableCases[] = {
    {"extended table with the flag", kPersistFlags, HOST_TABLE_SIZE_EXTENDED, true},
    {"base table with the flag", kPersistFlags, HOST_TABLE_SIZE_BASE, false},
    {"extended table without the flag", PLAYER_CORE_EXTENDED_HOST, HOST_TABLE_SIZE_EXTENDED, false},
};

TEST(PlayerPersist, FirstStepLoadsTheDataTheHostNames)
{
    for (const TableCase& c : kTableCases) {
        SCOPED_TRACE(c.name);
        DriverKit kit(c.coreFlags, c.tableSize);
        kit.host.OnCall(SLOT_NAME, [](FakeHost&, const FakeHostCall& call) {
            EXPECT_EQ(1, Player_SetHostAnswer(call.player, "themeData"));
            return 1u;
        });
        std::vector<std::string> asked;
        kit.host.OnCall(SLOT_LOAD, [&](FakeHost&, const FakeHostCall& call) {
            asked.push_back(call.Str(0));
            EXPECT_EQ(1, Player_SetHostAnswer(call.player, "score=40"));
            return 1u;
        });
        ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
        kit.Step();
        EXPECT_EQ(c.reachesHost ? std::vector<std::string>{"themeData"} : std::vector<std::string>{}, asked);
        // The answer is stored whole under the name: "score=40" is the value of "themeData", not a
        // key and a value of its own. Where the host is not reached the entry is missing, and two
        // null pointers count as equal here.
        EXPECT_STREQ(c.reachesHost ? "score=40" : nullptr, PersistStore_Get(&kit.p->persistStore, "themeData"));
        // The answer is a one-time hand-over, so nothing may be left in it after the step.
        EXPECT_EQ(nullptr, kit.p->hostAnswer);
    }
}

TEST(PlayerPersist, LoadAsksForTheNameOrTheDefault)
{
    const struct {
        const char* name;
        const char* argument;
        const char* defaultName;
        std::vector<std::string> asked;
    } cases[] = {
        {"a name", "scores", "themeData", {"scores"}},
        {"the default", nullptr, "themeData", {"themeData"}},
        {"neither", nullptr, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverKit kit(kPersistFlags, HOST_TABLE_SIZE_EXTENDED);
        if (c.defaultName)
            kit.p->defaultPersistName = Str_Dup(kit.p->hostContext->heap, c.defaultName);
        std::vector<std::string> asked;
        kit.host.OnCall(SLOT_LOAD, [&](FakeHost&, const FakeHostCall& call) {
            asked.push_back(call.Str(0));
            // No data is given back, since the test is about which name is asked for, if any.
            return 0u;
        });
        // The frame driver reaches the load through its hook.
        kit.p->driverHooks->loadPersistentData(kit.p, c.argument);
        EXPECT_EQ(c.asked, asked);
    }
}

// Destroy saves every entry, after the "Event@ShutDown" frame has had its
// say; a dead player saves nothing.
TEST(PlayerPersist, DestroySavesEveryEntryAfterTheShutdownFrame)
{
    struct Case {
        const char* name;
        uint32_t coreFlags;
        uint16_t tableSize;
        bool dead;
        std::vector<std::string> saved;  // key=value, sorted
    };
    const uint32_t kShutdown = kPersistFlags | PLAYER_CORE_SHUTDOWN_EVENT;
    // The entry "bye" is stored by the shutdown hook alone, so finding it among the saves proves
    // that the hook ran first. The text <null> marks a save whose second argument was a null
    // pointer.
    const std::vector<std::string> all = {"bye=1", "level=3", "name=<null>"};
    const Case cases[] = {
        {"extended table with the flag", kShutdown, HOST_TABLE_SIZE_EXTENDED, false, all},
        {"base table with the flag", kShutdown, HOST_TABLE_SIZE_BASE, false, {}},
        {"extended table without the flag", kShutdown & ~PLAYER_CORE_PERSISTENT_DATA, HOST_TABLE_SIZE_EXTENDED,
         false, {}},
        {"dead player", kShutdown, HOST_TABLE_SIZE_EXTENDED, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the inner block because the save callback writes to it while the kit is
        // being destroyed at the end of that block.
        std::vector<std::string> saved;
        static std::vector<std::string> labels;
        labels.clear();
        {
            DriverKit kit(c.coreFlags, c.tableSize);
            kit.hooks.runEventLabel = [](Player* p, const char* label) {
                labels.push_back(label);
                if (std::string(label) == "Event@ShutDown")
                    PersistStore_Set(&p->persistStore, "bye", "1");
                return true;
            };
            kit.host.OnCall(SLOT_SAVE, [&](FakeHost&, const FakeHostCall& call) {
                saved.push_back(std::string(call.Str(0)) + "=" + (call.Str(1) ? call.Str(1) : "<null>"));
                return 1u;
            });
            ASSERT_TRUE(kit.Load(MovingSquareMovie(2)));
            kit.Step();
            // Drops the labels that the first step ran, so that the final check sees those from
            // the destruction.
            labels.clear();
            PersistStore_Set(&kit.p->persistStore, "level", "3");
            PersistStore_Set(&kit.p->persistStore, "name", "");
            if (c.dead)
                Player_RaiseError(kit.p, PLAYER_ERR_OUT_OF_MEMORY);
        }
        // Sorted so that the test does not depend on the order in which the store hands out its
        // entries.
        std::sort(saved.begin(), saved.end());
        EXPECT_EQ(c.saved, saved) << "each entry once, with what the shutdown frame stored";
        // The label depends on the player being alive and not on the save conditions: the base
        // table case saves nothing but still runs the shutdown frame.
        EXPECT_EQ(c.dead ? std::vector<std::string>{} : std::vector<std::string>{"Event@ShutDown"}, labels);
    }
}

}  // namespace
