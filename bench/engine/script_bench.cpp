// The loop while (i < N) { s = s + i*3; i = i + 1 } as SWF 4 actions on
// the root's timeline variables, beside the same loop over globals in Lua
// 5.4. The clock stands still, so the interpreter never yields.
//
// Both run in the same iteration, interleaved, and each keeps its best of
// 5 rounds: drift on a shared machine moves both alike. The counters are
// nanoseconds per loop pass, the ratio, and the in-use heap the engine's
// runs left behind (0: none). The bench refuses to report when the two
// loops end with different sums: a fast wrong loop is not a result.
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <algorithm>
#include <chrono>
#include <string>

#include "core/heap.h"
#include "core/player.h"
#include "player_api.h"
#include "script/interpreter.h"
#include "script/var_access.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

constexpr int kPasses = 10000;
constexpr int kRounds = 5;
constexpr int kRunsPerRound = 8;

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

double Ns(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::nano>(b - a).count();
}

void BM_ScriptLoopVsLua(benchmark::State& state)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    SwfBytes swf = LoopMovie();
    Player_Load(p, swf.data(), (uint32_t)swf.size(), 0, 1);
    Player_Step(p, 1);
    FakeClock_SetMs(1000);
    p->sliceStartTick = 1000;

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_loadstring(L, "s = 0 i = 0 while i < 10000 do s = s + i*3 i = i + 1 end");

    auto runEngine = [&] {
        Action_QueueFrameActions(p, &p->root.sprite, 0);
        Action_RunQueue(p, false, true);
    };
    auto runLua = [&] {
        lua_pushvalue(L, -1);
        lua_pcall(L, 0, 0, 0);
    };

    runEngine();
    runLua();
    char* engineSum = Var_GetString(p, &p->root.sprite, "s");
    lua_getglobal(L, "s");
    std::string luaSum = std::to_string((long long)lua_tointeger(L, -1));
    lua_pop(L, 1);
    bool same = engineSum && luaSum == engineSum;
    Heap_Delete(engineSum);
    if (!same) {
        state.SkipWithError("the two loops end with different sums: not reporting");
        lua_close(L);
        host.DestroyPlayer();
        return;
    }

    uint32_t before = Player_GetUsedMemory(p);
    double bestEngine = 1e18, bestLua = 1e18;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; round++) {
            auto t0 = std::chrono::steady_clock::now();
            for (int r = 0; r < kRunsPerRound; r++)
                runEngine();
            auto t1 = std::chrono::steady_clock::now();
            for (int r = 0; r < kRunsPerRound; r++)
                runLua();
            auto t2 = std::chrono::steady_clock::now();
            bestEngine = std::min(bestEngine, Ns(t0, t1) / (kRunsPerRound * kPasses));
            bestLua = std::min(bestLua, Ns(t1, t2) / (kRunsPerRound * kPasses));
        }
    }
    state.counters["engine_ns_per_pass"] = bestEngine;
    state.counters["lua_ns_per_pass"] = bestLua;
    state.counters["ratio"] = bestEngine / bestLua;
    state.counters["heap_left"] = (double)Player_GetUsedMemory(p) - (double)before;
    lua_close(L);
    host.DestroyPlayer();
}
BENCHMARK(BM_ScriptLoopVsLua)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
