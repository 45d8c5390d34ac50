// The persistent store: keys by text ignoring case, copies of keys and
// values, empty values kept as null, and the host's load and save slots.
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <utility>
#include <string>
#include <vector>

#include "core/player.h"
#include "script/persist.h"
#include "support/fake_host.h"

namespace {

// Exercises a string store backed by a hash table, first alone and then through calls to a fake
// host. Saving passes each entry to the save slot. Loading calls the load slot with a key, the
// host leaves its text through Player_SetHostAnswer during that call, and the returned status
// decides whether the text replaces the stored value. StoreFixture ties the store to a player's
// host context and destroys it at the end of each test; the last test sets up its own player
// without the persistent slots.
enum { SLOT_LOAD = 0x13C, SLOT_SAVE = 0x140 };

// A player whose 328-byte host table keeps the persistent-data slots.
struct StoreFixture {
    // Declared first so that it is destroyed last; the destructor body empties the store while the
    // host still exists.
    FakeHost host;
    Player* player;
    PersistStore store;
    StoreFixture() {
        player = host.CreatePlayer(409600, PLAYER_CORE_PERSISTENT_DATA | PLAYER_CORE_EXTENDED_HOST,
                                   HOST_TABLE_SIZE_EXTENDED);
        PersistStore_Init(&store, player->hostContext);
    }
    ~StoreFixture() { PersistStore_Destroy(&store, 0); }
};

TEST(PersistStore, KeysMatchByTextAndAreCopied) {
    StoreFixture f;
    EXPECT_EQ(31, f.store.table.bucketCount);
    char key[] = "HighScore";
    const char* stored = PersistStore_Set(&f.store, key, "120");
    ASSERT_NE(nullptr, stored);
    EXPECT_STREQ("120", stored);
    // Both words have nine letters, so the copy with its closing zero exactly fills the ten bytes
    // of key.
    strcpy(key, "overwrite");  // the caller may reuse its key
    EXPECT_STREQ("120", PersistStore_Get(&f.store, "highscore"));
    EXPECT_STREQ("120", PersistStore_Get(&f.store, "HIGHSCORE"));
    EXPECT_EQ(nullptr, PersistStore_Get(&f.store, "overwrite"));
    EXPECT_STREQ("7", PersistStore_Set(&f.store, "HIGHscore", "7"));
    // A key that differs only in case replaces the value of the existing entry and adds no second
    // one.
    EXPECT_EQ(1, f.store.table.count);
    EXPECT_EQ(nullptr, PersistStore_Get(&f.store, nullptr));
    EXPECT_EQ(nullptr, PersistStore_Set(&f.store, nullptr, "x"));
}

TEST(PersistStore, EmptyValuesAreNullAndSelfAssignmentIsSafe) {
    StoreFixture f;
    // Set returns the stored value, so null here means an empty value and not a failed call.
    EXPECT_EQ(nullptr, PersistStore_Set(&f.store, "name", ""));
    PersistEntry* entry = PersistStore_FindEntry(&f.store, "NAME");
    ASSERT_NE(nullptr, entry) << "an empty value still makes the entry";
    EXPECT_EQ(nullptr, entry->value);
    // Get gives null both for an empty value and for a missing key; only FindEntry tells them
    // apart.
    EXPECT_EQ(nullptr, PersistStore_Get(&f.store, "name"));
    PersistStore_Set(&f.store, "name", "Tavik");
    // Storing the stored text again must copy it before freeing it.
    EXPECT_STREQ("Tavik", PersistStore_Set(&f.store, "name", PersistStore_Get(&f.store, "name")));
    EXPECT_EQ(nullptr, PersistStore_Set(&f.store, "name", nullptr));
    EXPECT_EQ(nullptr, PersistStore_Get(&f.store, "name"));
}

TEST(PersistStore, GrowsAndStillFindsEveryKey) {
    StoreFixture f;
    for (int i = 0; i < 40; i++) {
        std::string k = "key" + std::to_string(i), v = "v" + std::to_string(i);
        ASSERT_NE(nullptr, PersistStore_Set(&f.store, k.c_str(), v.c_str())) << i;
    }
    // Both thresholds are half the bucket count rounded down, 31 / 2 = 15 and 62 / 2 = 31, and 40
    // entries stay below half of 124.
    EXPECT_EQ(124, f.store.table.bucketCount) << "31 doubled at 15 entries and again at 31";
    for (int i = 0; i < 40; i++) {
        // Keys went in as lower case, so after each growth the bucket must still be chosen without
        // regard to case.
        std::string k = "KEY" + std::to_string(i), v = "v" + std::to_string(i);
        EXPECT_STREQ(v.c_str(), PersistStore_Get(&f.store, k.c_str())) << i;
    }
}

TEST(PersistStore, SaveAllHandsEveryEntryToTheHost) {
    StoreFixture f;
    PersistStore_Set(&f.store, "a", "1");
    PersistStore_Set(&f.store, "b", "");
    PersistStore_Set(&f.store, "c", "three");
    std::map<std::string, std::string> saved;
    // Keeps the raw pointers for comparing addresses only; the copies need not outlive the host
    // call.
    std::vector<std::pair<std::string, const char*>> valuePointers;
    f.host.OnCall(SLOT_SAVE, [&](FakeHost&, const FakeHostCall& c) {
        saved[c.Str(0)] = c.Str(1) ? c.Str(1) : "<null>";
        valuePointers.push_back({c.Str(0), c.Str(1)});
        return 1u;
    });
    PersistStore_SaveAll(&f.store, f.player);
    EXPECT_EQ((std::map<std::string, std::string>{{"a", "1"}, {"b", "<null>"}, {"c", "three"}}), saved);
    for (auto& kv : valuePointers) {
        if (kv.second) {
            // Compares addresses and not text, since a copy has the same text as the stored value.
            EXPECT_NE(PersistStore_Get(&f.store, kv.first.c_str()), kv.second) << "the host gets a temporary copy";
        }
    }
    EXPECT_STREQ("three", PersistStore_Get(&f.store, "c"));
}

TEST(PersistStore, LoadStoresOnlyAnAnswerOfASuccessfulCall) {
    const struct {
        const char* name;
        bool answer;
        uint32_t status;
        bool stored;
    } cases[] = {
        {"answered, status 1", true, 1, true},
        {"status 0xFFFF0001 reads as 1", true, 0xFFFF0001u, true},
        {"answered, status 0", true, 0, false},
        {"answered, status -1", true, 0xFFFFFFFFu, false},
        {"no answer, status 1", false, 1, false},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // A new store and player for each row, so no answer or value carries over from the row
        // before.
        StoreFixture f;
        PersistStore_Set(&f.store, "level", "old");
        f.host.OnCall(SLOT_LOAD, [&](FakeHost&, const FakeHostCall& call) {
            EXPECT_STREQ("level", call.Str(0));
            // The flag is set only while the host call runs, which the check after the load
            // completes.
            EXPECT_TRUE(call.player->hostCallActive);
            if (c.answer) {
                EXPECT_EQ(1, Player_SetHostAnswer(call.player, "9"));
            }
            return c.status;
        });
        PersistStore_Load(&f.store, f.player, "level");
        EXPECT_STREQ(c.stored ? "9" : "old", PersistStore_Get(&f.store, "level"));
        EXPECT_FALSE(f.player->hostCallActive);
        // Holds for the failing rows too: an answer that is not stored must still be let go.
        EXPECT_EQ(nullptr, f.player->hostAnswer) << "the held answer is released";
    }
}

TEST(PersistStore, WithoutThePersistentSlotsNothingHappens) {
    // Without core flag 0x20 the host's slots are cleared at registration.
    FakeHost host;
    // The table has the same extended size as in StoreFixture, so the missing persistent-data flag
    // is the only difference.
    Player* player = host.CreatePlayer(409600, PLAYER_CORE_EXTENDED_HOST, HOST_TABLE_SIZE_EXTENDED);
    PersistStore store;
    PersistStore_Init(&store, player->hostContext);
    PersistStore_Set(&store, "k", "v");
    PersistStore_Load(&store, player, "k");
    PersistStore_SaveAll(&store, player);
    EXPECT_EQ(0u, host.CountCalls(SLOT_LOAD));
    EXPECT_EQ(0u, host.CountCalls(SLOT_SAVE));
    // A load that makes no call leaves the stored value as it was.
    EXPECT_STREQ("v", PersistStore_Get(&store, "k"));
    PersistStore_Destroy(&store, 0);
}

}  // namespace
