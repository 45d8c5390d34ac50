// The loop while (i < N) { s = s + i*3; i = i + 1 } as SWF 4 actions on
// the root's timeline variables, beside the same loop over globals in Lua
// 5.4. The clock stands still, so the interpreter never yields; items are
// loop passes. The engine's counter reports the in-use heap the runs left
// behind (0: none).
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/heap.h"
#include "core/player.h"
#include "player_api.h"
#include "script/interpreter.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

constexpr int kPasses = 10000;

using A = SwfActions;

SwfBytes LoopMovie()
{
    A list;
    list.Push({"s", 0}).Op(A::ActSetVariable).Push({"i", 0}).Op(A::ActSetVariable);
    size_t top = list.Here();
    list.Push({"i"}).Op(A::ActGetVariable).Push({kPasses}).Op(A::ActLess).Op(A::ActNot);
    size_t exitBranch = list.Here();
    list.If(0);
    list.Push({"s", "s"}).Op(A::ActGetVariable).Push({"i"}).Op(A::ActGetVariable).Push({3});
    list.Op(A::ActMultiply).Op(A::ActAdd).Op(A::ActSetVariable);
    list.Push({"i", "i"}).Op(A::ActGetVariable).Push({1}).Op(A::ActAdd).Op(A::ActSetVariable);
    size_t back = list.Here();
    list.Jump(0);
    list.PatchBranch(back, top);
    list.PatchBranch(exitBranch, list.Here());
    list.Op(A::ActStop);
    SwfBuilder movie = SwfBuilder::Movie(4);
    movie.DoAction(list).ShowFrame().End();
    return movie.Finish();
}

void BM_ScriptLoop_Engine(benchmark::State& state)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    SwfBytes swf = LoopMovie();
    Player_Load(p, swf.data(), (uint32_t)swf.size(), 0, 1);
    Player_Step(p, 1);
    FakeClock_SetMs(1000);
    p->sliceStartTick = 1000;
    uint32_t before = Player_GetUsedMemory(p);
    for (auto _ : state) {
        Action_QueueFrameActions(p, &p->root.sprite, 0);
        Action_RunQueue(p, false, true);
    }
    state.counters["heap_left"] = (double)Player_GetUsedMemory(p) - (double)before;
    state.SetItemsProcessed(state.iterations() * kPasses);
    host.DestroyPlayer();
}
BENCHMARK(BM_ScriptLoop_Engine)->Unit(benchmark::kMicrosecond);

void BM_ScriptLoop_Lua(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_loadstring(L, "s = 0 i = 0 while i < 10000 do s = s + i*3 i = i + 1 end");
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pcall(L, 0, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * kPasses);
    lua_close(L);
}
BENCHMARK(BM_ScriptLoop_Lua)->Unit(benchmark::kMicrosecond);

}  // namespace
