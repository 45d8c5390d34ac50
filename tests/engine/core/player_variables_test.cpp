// Clips with variables coming and going leave the engine heap as it was.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/heap_walker.h"
#include "engine/core/player.h"
#include "engine/player_api.h"
#include "engine/script/var_access.h"
#include "engine/script/variables.h"
#include "engine/swf/dictionary.h"
#include "engine/swf/display.h"
#include "engine/swf/placement.h"
#include "engine/swf/stage.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

TEST(PlayerVariablesHeap, ClipsWithVariablesComingAndGoingLeaveTheHeapAsItWas)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    // Character 2 is a sprite with a single empty frame. The movie defines it but never places it,
    // so the clips in this test come only from the cycle below.
    SwfBuilder empty;
    empty.ShowFrame().End();
    SwfBuilder movie = SwfBuilder::Movie(4, {0, 3520, 0, 4160}, 0x0C00, 1);
    movie.DefineSprite(2, 1, empty).ShowFrame().End();
    SwfBytes swf = movie.Finish();
    ASSERT_EQ(1, Player_Load(p, swf.data(), (uint32_t)swf.size(), 0, 1));
    Player_Step(p, 1);
    ASSERT_NE(nullptr, p->root.sprite.node);
    CharacterRecord* sprite = Dict_FindCharacter(&p->root, 2);
    ASSERT_NE(nullptr, sprite);

    // Places the sprite under the root at depth 10 as "clip", fills it with twenty variables and
    // removes it, so their storage has to go with the clip. A failed ASSERT_NE leaves only this
    // lambda, not the test.
    auto cycle = [&]() {
        PlacementRecord place;
        Placement_Init(&place);
        place.flags = PLACE_CHARACTER | PLACE_NAME;
        place.character = sprite;
        place.depth = 10;
        place.name = "clip";
        DisplayNode* node = Stage_PlaceObject(&p->stage, p->root.sprite.node, &place);
        ASSERT_NE(nullptr, node);
        Sprite* clip = (Sprite*)node->object;
        for (int i = 0; i < 20; ++i) {
            std::string name = "v" + std::to_string(i);
            ScriptObject_SetVariableString(&clip->variables, name.c_str(), "some text", false);
        }
        Var_SetString(p, nullptr, "/clip:v3", "again", true);
        Var_SyncTextFields(p);
        // This write follows the sync, and the clip is removed before the next one, so the last
        // sync runs after the variable's owner has left the stage.
        Var_SetString(p, nullptr, "/clip:late", "unsynced", false);
        Stage_RemoveDepth(&p->stage, p->root.sprite.node, 10);
        Var_SyncTextFields(p);
    };
    cycle();  // the registry and pools reach their size
    EngineHeap* heap = p->hostContext->heap;
    HeapWalkResult before = HeapWalk_Check(heap);
    ASSERT_EQ("", before.error);
    for (int i = 0; i < 3; ++i)
        cycle();
    HeapWalkResult after = HeapWalk_Check(heap);
    EXPECT_EQ("", after.error);
    // Three cycles lie between the two walks, so even one chunk leaked per cycle shows up here as
    // three extra entries.
    EXPECT_EQ(before.inUse, after.inUse);
    EXPECT_TRUE(host.Errors().empty());
    host.DestroyPlayer();
}

}  // namespace
