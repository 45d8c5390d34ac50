// Keypad navigation: one key press over a grid of 100 or 900 buttons, with
// the geometric four-way search (right and left in turn) and with the
// reading-order walk (tab). A press builds the tab list, measures every
// button's hit bounds, rolls the old button out and the new one over. The
// reading order also sorts the candidates into rows; its index sort runs
// beside std::sort with the same comparator on 900 records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/play_keys.h"
#include "core/player.h"
#include "input/navigator.h"
#include "input/navigator_order.h"
#include "player_api.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

using B = SwfBuilder;

const int kCell = 12;  // pixels per grid cell; buttons are 10 x 10

// side x side buttons of one shape; over adds a second shape.
SwfBytes GridMovie(int side)
{
    int pixels = side * kCell;
    B m = B::Movie(4, {0, pixels * 20, 0, pixels * 20}, 0x0C00, 1);
    m.DefineRectShape(1, {0, 200, 0, 200}, {255, 0, 0});
    m.DefineRectShape(2, {0, 40, 0, 40}, {0, 0, 255});
    B records;
    records.U8(0x0F).U16(1).U16(1).PutMatrix(B::Matrix()).PutCxform(B::Cxform(), true);
    records.U8(0x06).U16(2).U16(2).PutMatrix(B::Matrix()).PutCxform(B::Cxform(), true);
    records.U8(0);
    B button;
    button.U16(3).U8(0).U16(0).Raw(records.bytes());
    m.Tag(B::TagDefineButton2, button);
    for (int i = 0; i < side * side; ++i) {
        B::Place place;
        place.depth = (uint16_t)(i + 1);
        place.id = 3;
        place.matrix = B::Matrix::Translate((i % side) * kCell * 20, (i / side) * kCell * 20);
        m.PlaceObject2(place);
    }
    m.DoAction(SwfActions().Op(SwfActions::ActStop)).ShowFrame().End();
    return m.Finish();
}

struct NavRig {
    FakeHost host;
    Player* p = nullptr;
    SwfBytes bytes;
    std::vector<uint32_t> pixels;

    NavRig(int side, uint32_t flags)
    {
        p = host.CreatePlayer(409600, flags);
        int size = side * kCell;
        pixels.assign((size_t)size * size, 0);
        bytes = GridMovie(side);
        if (!p || Player_SetFrameBuffer(p, pixels.data(), (uint16_t)size, (uint16_t)size) != 1 ||
            Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1) != 1) {
            p = nullptr;
            return;
        }
        Player_Step(p, 1);
    }
    ~NavRig()
    {
        if (host.player)
            host.DestroyPlayer();
    }
};

void BM_FourWayPress(benchmark::State& state)
{
    NavRig rig((int)state.range(0), PLAYER_CORE_FOUR_WAY_KEYS);
    if (!rig.p) {
        state.SkipWithError("movie did not load");
        return;
    }
    Player_HandleKey(rig.p, KEY_DOWN, PLAYER_KEY_PRESS);  // the first focus
    uint16_t keys[2] = {KEY_RIGHT, KEY_LEFT};
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Player_HandleKey(rig.p, keys[i++ & 1], PLAYER_KEY_PRESS));
    if (!rig.p->focus.focusedItem.node || rig.p->dead)
        state.SkipWithError("no focus");
}

void BM_ReadingOrderPress(benchmark::State& state)
{
    NavRig rig((int)state.range(0), 0);
    if (!rig.p) {
        state.SkipWithError("movie did not load");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Player_HandleKey(rig.p, KEY_TAB, PLAYER_KEY_PRESS));
    if (!rig.p->focus.focusedItem.node || rig.p->dead)
        state.SkipWithError("no focus");
}

// Records as a 30 x 30 grid's rows give them (30 of each centre), in a
// shuffled order.
std::vector<NavAxisRecord> GridRecords(int count)
{
    std::vector<NavAxisRecord> rec(count);
    for (int i = 0; i < count; ++i)
        rec[i] = {(i / 30) * 24 + 10, (i % 30) * 24 + 10, 10, 0};
    std::shuffle(rec.begin(), rec.end(), std::mt19937(11));
    return rec;
}

void BM_SortIndices(benchmark::State& state)
{
    NavRig rig(1, 0);
    const int count = (int)state.range(0);
    std::vector<NavAxisRecord> rec = GridRecords(count);
    NavCompareFn compare = state.range(1) ? Nav_CompareInRow : Nav_CompareCentre;
    std::vector<uint16_t> start(count), idx(count);
    for (int i = 0; i < count; ++i)
        start[i] = (uint16_t)i;
    for (auto _ : state) {
        idx = start;
        benchmark::DoNotOptimize(Nav_SortIndices(rig.p->focus.navigator, count, idx.data(), rec.data(), compare));
    }
}

void BM_StdSortIndices(benchmark::State& state)
{
    const int count = (int)state.range(0);
    std::vector<NavAxisRecord> rec = GridRecords(count);
    NavCompareFn compare = state.range(1) ? Nav_CompareInRow : Nav_CompareCentre;
    std::vector<uint16_t> start(count), idx(count);
    for (int i = 0; i < count; ++i)
        start[i] = (uint16_t)i;
    for (auto _ : state) {
        idx = start;
        std::sort(idx.begin(), idx.end(), [&](uint16_t a, uint16_t b) { return compare(&rec[a], &rec[b]) < 0; });
        benchmark::DoNotOptimize(idx.data());
    }
}

BENCHMARK(BM_FourWayPress)->ArgName("side")->Arg(10)->Arg(30);
BENCHMARK(BM_ReadingOrderPress)->ArgName("side")->Arg(10)->Arg(30);
BENCHMARK(BM_SortIndices)->ArgNames({"records", "inRow"})->Args({900, 0})->Args({900, 1});
BENCHMARK(BM_StdSortIndices)->ArgNames({"records", "inRow"})->Args({900, 0})->Args({900, 1});

}  // namespace
