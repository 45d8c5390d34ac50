// Load requests when memory runs out: the heap of a player whose heap may
// not grow is filled up to a margin that grows run by run, and each run
// makes a movie load and a failing variables load. Every run ends cleanly:
// only "Out of memory" reported, the heap whole, the player destroyable.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/driver_test_kit.h"
#include "engine/core/heap_walker.h"
#include "engine/core/load_stream.h"
#include "engine/net/load_request.h"

namespace {

// Fills the heap with 16-byte blocks, silently, then gives the last margin
// of them (neighbours in memory) back.
std::vector<void*> Ballast(EngineHeap* heap, int margin)
{
    HeapOutOfMemoryFn saved = heap->outOfMemory;
    heap->outOfMemory = nullptr;
    std::vector<void*> blocks;
    while (void* b = Heap_New(16, heap, 1))
        blocks.push_back(b);
    heap->outOfMemory = saved;
    for (int i = 0; i < margin && !blocks.empty(); ++i) {
        Heap_Delete(blocks.back());
        blocks.pop_back();
    }
    return blocks;
}

// True when memory ran out somewhere in the run.
bool RunWithMargin(int margin)
{
    FakeHost host;
    host.Fail(0x04);
    host.Answer(0x78, 1);
    Player* p = host.CreatePlayer(131072);
    EXPECT_NE(nullptr, p);
    if (!p)
        return false;
    SwfBytes root = MovingSquareMovie(2);
    SwfBytes loaded = MovingSquareMovie(3);
    Player_Load(p, root.data(), (uint32_t)root.size(), 0, 1);
    Player_Step(p, 1);
    Player_Step(p, 1);
    EngineHeap* heap = p->hostContext->heap;
    std::vector<void*> ballast = Ballast(heap, margin);

    HostEventRecord event = {1, 0, 0};
    ScriptValue level;
    ScriptValue_Init(&level);
    ScriptValue_SetInt(&level, 1);
    if (LoadRequest* r = Player_OpenLoadStream(p, "http://h/a.swf", &event, &level, "x=1", 0, "y")) {
        uint32_t id = (uint32_t)r->node.id;
        Player_OnLoadData(p, id, loaded.data(), 5);
        Player_OnLoadData(p, id, loaded.data() + 5, (uint32_t)loaded.size() - 5);
        Player_OnLoadDone(p, id, 200);
    }
    ScriptValue_SetInt(&level, 0);
    if (LoadRequest* r = Player_OpenLoadStream(p, "http://h/v.txt", &event, &level, nullptr,
                                               LOAD_REQUEST_VARIABLES, nullptr)) {
        uint32_t id = (uint32_t)r->node.id;
        Player_OnLoadData(p, id, (const uint8_t*)"a=1&b=2", 7);
        Player_OnLoadDone(p, id, 404);
    }
    Player_Step(p, 1);
    Player_Step(p, 1);
    bool ranOut = !host.Errors().empty();
    for (int32_t e : host.Errors())
        EXPECT_EQ(1, e) << "margin " << margin;
    EXPECT_EQ("", HeapWalk_Check(heap).error) << "margin " << margin;
    for (void* b : ballast)
        Heap_Delete(b);
    host.DestroyPlayer();
    return ranOut;
}

TEST(LoadRequestMemory, EveryShortageEndsCleanly)
{
    int margin = 0;
    while (margin < 4000 && RunWithMargin(margin))
        ++margin;
    EXPECT_GT(margin, 10);
    EXPECT_LT(margin, 4000);
}

}  // namespace
