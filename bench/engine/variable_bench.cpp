// Reading and writing a clip variable by name ('score') and by path
// ('/a/b:score') on a clip holding 20 variables, beside Lua 5.4 reading and
// writing a global in a table of 20 globals. Each engine read (Var_Get)
// copies the value and its path out; the counters report
// how much of the engine heap the loop left in use (0: no growth).
#include <benchmark/benchmark.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/heap.h"
#include "core/player.h"
#include "player_api.h"
#include "script/paths.h"
#include "script/value.h"
#include "script/var_access.h"
#include "script/variables.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

struct ClipPlayer {
    FakeHost host;
    Player* p = nullptr;
    Sprite* clip = nullptr;

    ClipPlayer()
    {
        p = host.CreatePlayer();
        SwfBuilder empty;
        empty.ShowFrame().End();
        SwfBuilder inner;
        SwfBuilder::Place b;
        b.depth = 1;
        b.id = 2;
        b.name = "b";
        inner.PlaceObject2(b).ShowFrame().End();
        SwfBuilder movie = SwfBuilder::Movie(4, {0, 3520, 0, 4160}, 0x0C00, 1);
        movie.DefineSprite(2, 1, empty).DefineSprite(3, 1, inner);
        SwfBuilder::Place a;
        a.depth = 1;
        a.id = 3;
        a.name = "a";
        movie.PlaceObject2(a).ShowFrame().End();
        SwfBytes swf = movie.Finish();
        Player_Load(p, swf.data(), (uint32_t)swf.size(), 0, 1);
        Player_Step(p, 1);
        clip = Path_ResolveClip(p, nullptr, "/a/b");
        for (int i = 0; i < 19; ++i) {
            std::string name = "var" + std::to_string(i);
            Var_SetString(p, clip, name.c_str(), "text", false);
        }
        ScriptValue v;
        ScriptValue_Init(&v);
        ScriptValue_SetInt(&v, 100);
        Var_Set(p, clip, "score", &v, false);
        Var_SyncTextFields(p);
    }
    ~ClipPlayer() { host.DestroyPlayer(); }
    uint32_t BytesLeft() { return Heap_GetBytesLeft(p->hostContext->heap); }
};

void EngineGet(benchmark::State& state, const char* path, bool fromRoot)
{
    ClipPlayer kit;
    Sprite* start = fromRoot ? nullptr : kit.clip;
    ScriptValue out;
    ScriptValue_Init(&out);
    Var_Get(kit.p, start, path, &out, nullptr);
    uint32_t before = kit.BytesLeft();
    for (auto _ : state) {
        bool found = Var_Get(kit.p, start, path, &out, nullptr);
        benchmark::DoNotOptimize(found);
    }
    ScriptValue_Reset(&out);
    state.counters["heapGrowth"] = (double)before - (double)kit.BytesLeft();
}

void EngineSet(benchmark::State& state, const char* path, bool fromRoot)
{
    ClipPlayer kit;
    Sprite* start = fromRoot ? nullptr : kit.clip;
    ScriptValue v;
    ScriptValue_Init(&v);
    ScriptValue_SetInt(&v, 1);
    Var_Set(kit.p, start, path, &v, false);
    uint32_t before = kit.BytesLeft();
    int32_t n = 0;
    for (auto _ : state) {
        ScriptValue_SetInt(&v, ++n);
        Var_Set(kit.p, start, path, &v, false);
    }
    Var_SyncTextFields(kit.p);
    ScriptValue_Reset(&v);
    state.counters["heapGrowth"] = (double)before - (double)kit.BytesLeft();
}

void BM_EngineGetName(benchmark::State& state) { EngineGet(state, "score", false); }
void BM_EngineGetPath(benchmark::State& state) { EngineGet(state, "/a/b:score", true); }
void BM_EngineSetName(benchmark::State& state) { EngineSet(state, "score", false); }
void BM_EngineSetPath(benchmark::State& state) { EngineSet(state, "/a/b:score", true); }

lua_State* NewLua()
{
    lua_State* L = luaL_newstate();
    for (int i = 0; i < 19; ++i) {
        lua_pushstring(L, "text");
        lua_setglobal(L, ("var" + std::to_string(i)).c_str());
    }
    lua_pushinteger(L, 100);
    lua_setglobal(L, "score");
    return L;
}

void BM_LuaGetGlobal(benchmark::State& state)
{
    lua_State* L = NewLua();
    for (auto _ : state) {
        int type = lua_getglobal(L, "score");
        benchmark::DoNotOptimize(type);
        lua_pop(L, 1);
    }
    lua_close(L);
}

void BM_LuaSetGlobal(benchmark::State& state)
{
    lua_State* L = NewLua();
    lua_Integer n = 0;
    for (auto _ : state) {
        lua_pushinteger(L, ++n);
        lua_setglobal(L, "score");
    }
    lua_close(L);
}

}  // namespace

BENCHMARK(BM_EngineGetName);
BENCHMARK(BM_EngineGetPath);
BENCHMARK(BM_LuaGetGlobal);
BENCHMARK(BM_EngineSetName);
BENCHMARK(BM_EngineSetPath);
BENCHMARK(BM_LuaSetGlobal);
