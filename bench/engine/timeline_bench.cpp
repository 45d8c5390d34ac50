// Timeline work alone: a 300-frame movie whose frames place, move and
// remove objects, advanced one frame per iteration through the root's
// Sprite_NextFrame (no driver, no rendering).
//
// BM_TimelineFrame arguments: objects on the stage, objects changed per
// frame (a third of them removed and placed again, the rest moved). The
// displayed count varies at a fixed change count to show that a frame costs
// what it changes, not what stands still. The loop back from the last frame
// to frame 0 rebuilds the whole stage; it is left out of that timing and
// measured on its own by BM_TimelineLoopBack. heap_bytes is the engine
// heap's high-water mark (the heap never shrinks), host blocks included.
#include <benchmark/benchmark.h>

#include "core/heap.h"
#include "core/player.h"
#include "player_api.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"
#include "swf/sprite.h"

namespace {

const int kFrames = 300;

// The host's 409,600-byte block for the phone-sized case; room for the
// large stages.
uint32_t BlockFor(int objects)
{
    if (objects <= 200)
        return 409600u;
    return objects <= 2000 ? 4u << 20 : 32u << 20;
}

SwfBuilder::Place At(int depth, int id, int tx)
{
    SwfBuilder::Place p;
    p.depth = (uint16_t)depth;
    p.id = (uint16_t)id;
    p.matrix = SwfBuilder::Matrix::Translate(tx, (depth % 40) * 80);
    return p;
}

// clips: the objects are one-frame clips (ids 1 to 8) each showing a shape
// (ids 9 to 16), so that every object has a timeline of its own; with
// clipActions each clip's frame also queues an action list.
SwfBytes BusyMovie(int objects, int changed, bool clips = false, bool clipActions = false)
{
    SwfBuilder movie = SwfBuilder::Movie(4, {0, 3520, 0, 4160}, 0x0C00, kFrames);
    int shapeBase = clips ? 8 : 0;
    for (int i = 1; i <= 8; ++i)
        movie.DefineRectShape((uint16_t)(shapeBase + i), {0, 20 * i, 0, 20 * i}, {(uint8_t)(30 * i), 0, 0});
    for (int i = 1; clips && i <= 8; ++i) {
        SwfBuilder tags;
        tags.PlaceObject2(At(1, shapeBase + i, 0));
        if (clipActions)
            tags.DoAction(SwfActions().Op(SwfActions::ActStop));
        tags.ShowFrame().End();
        movie.DefineSprite((uint16_t)i, 1, tags);
    }
    for (int d = 1; d <= objects; ++d)
        movie.PlaceObject2(At(d, 1 + d % 8, 0));
    movie.ShowFrame();
    for (int f = 1; f < kFrames; ++f) {
        // The changed depths walk across the stage from frame to frame, in
        // ascending order within a frame as authoring tools write them.
        int first = (f * changed) % objects;
        for (int k = 0; k < changed; ++k) {
            int depth = 1 + (first + k) % objects;
            if (k % 3 == 0) {
                movie.RemoveObject2((uint16_t)depth);
                movie.PlaceObject2(At(depth, 1 + (depth + f) % 8, f));
            } else {
                SwfBuilder::Place move;
                move.depth = (uint16_t)depth;
                move.move = true;
                move.matrix = SwfBuilder::Matrix::Translate(f * 4, depth * 3);
                movie.PlaceObject2(move);
            }
        }
        movie.ShowFrame();
    }
    movie.End();
    return movie.Finish();
}

void BM_TimelineFrame(benchmark::State& state)
{
    const int objects = (int)state.range(0);
    const int changed = (int)state.range(1);
    SwfBytes bytes = BusyMovie(objects, changed);
    FakeHost host;
    Player* p = host.CreatePlayer(BlockFor(objects));
    if (!p || Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1) != 1) {
        state.SkipWithError("movie did not load");
        return;
    }
    Movie_StartAfterLoad(&p->root);
    Sprite* root = &p->root.sprite;
    for (auto _ : state) {
        if (root->currentFrame == kFrames - 1) {
            state.PauseTiming();
            Sprite_NextFrame(root, 1);
            state.ResumeTiming();
            continue;
        }
        Sprite_NextFrame(root, 1);
    }
    if (p->dead || !root->playing)
        state.SkipWithError("the timeline stopped");
    state.counters["heap_bytes"] = (double)(Player_GetUsedMemory(p) + p->heapGrown);
    state.counters["movie_bytes"] = (double)bytes.size();
    state.SetItemsProcessed(state.iterations() * changed);
    host.DestroyPlayer();
}

BENCHMARK(BM_TimelineFrame)
    ->Args({200, 200})
    ->Args({200, 20})
    ->Args({2000, 20})
    ->Args({200, 60})
    ->Args({2000, 60})
    ->Unit(benchmark::kMicrosecond);

// Going back from the last frame to frame 0: the rebuild replays frame 0
// and merges it with the stage, so it costs what is displayed: 10x the
// objects should cost about 10x the time. The queued actions are taken
// before each loop back, as the frame driver's run would.
void BM_TimelineLoopBack(benchmark::State& state)
{
    const int objects = (int)state.range(0);
    SwfBytes bytes = BusyMovie(objects, 20, state.range(1) != 0, state.range(1) == 2);
    FakeHost host;
    Player* p = host.CreatePlayer(BlockFor(objects));
    if (!p || Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1) != 1) {
        state.SkipWithError("movie did not load");
        return;
    }
    Movie_StartAfterLoad(&p->root);
    Sprite* root = &p->root.sprite;
    for (auto _ : state) {
        state.PauseTiming();
        Sprite_GotoFrame(root, kFrames - 1, false);
        p->stage.actionQueue.head = p->stage.actionQueue.tail;
        state.ResumeTiming();
        Sprite_GotoFrame(root, 0, true);
    }
    if (p->dead || root->currentFrame != 0)
        state.SkipWithError("the rebuild failed");
    state.SetItemsProcessed(state.iterations() * objects);
    host.DestroyPlayer();
}

// Second argument 1: the objects are clips; 2: clips whose frame queues an
// action (each copy the rebuild drops takes its entry out of the queue).
BENCHMARK(BM_TimelineLoopBack)
    ->Args({200, 0})
    ->Args({2000, 0})
    ->Args({20000, 0})
    ->Args({200, 1})
    ->Args({2000, 1})
    ->Args({20000, 1})
    ->Args({200, 2})
    ->Args({2000, 2})
    ->Args({20000, 2})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
