// One Player_Step of a movie whose 200 objects stand still: the frame
// driver and the timeline advance with nothing to draw (no render driver is
// installed, so a step renders nothing). The movie's frame count varies to
// show that a step does not cost more for a longer movie; a looping movie
// pays for one rebuild of its 200 objects every frameCount steps. With
// clips, every object is a two-frame movie clip, so each step advances 201
// timelines.
#include <benchmark/benchmark.h>

#include "core/player.h"
#include "player_api.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

SwfBytes StillMovie(int objects, int frames, bool clips)
{
    SwfBuilder movie = SwfBuilder::Movie(4, {0, 3520, 0, 4160}, 0x0C00, (uint16_t)frames);
    movie.DefineRectShape(1, {0, 100, 0, 100}, {0, 128, 255});
    SwfBuilder clip;
    SwfBuilder::Place shape;
    shape.depth = 1;
    shape.id = 1;
    clip.PlaceObject2(shape).ShowFrame().ShowFrame().End();
    movie.DefineSprite(2, 2, clip);
    for (int i = 0; i < objects; ++i) {
        SwfBuilder::Place place;
        place.depth = (uint16_t)(i + 1);
        place.id = clips ? 2 : 1;
        place.matrix = SwfBuilder::Matrix::Translate((i % 20) * 160, (i / 20) * 160);
        movie.PlaceObject2(place);
    }
    for (int f = 0; f < frames; ++f)
        movie.ShowFrame();
    movie.End();
    return movie.Finish();
}

void BM_Step(benchmark::State& state)
{
    const int objects = (int)state.range(0);
    const int frames = (int)state.range(1);
    SwfBytes bytes = StillMovie(objects, frames, state.range(2) != 0);
    FakeHost host;
    Player* p = host.CreatePlayer();
    if (!p || Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1) != 1) {
        state.SkipWithError("movie did not load");
        return;
    }
    Player_Step(p, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(Player_Step(p, 1));
    if (p->dead)
        state.SkipWithError("player died");
    state.counters["frame"] = p->root.sprite.currentFrame;
    host.DestroyPlayer();
}

BENCHMARK(BM_Step)
    ->ArgNames({"objects", "frames", "clips"})
    ->Args({200, 10, 0})
    ->Args({200, 1000, 0})
    ->Args({200, 10000, 0})
    ->Args({0, 10000, 0})
    ->Args({200, 1000, 1})
    ->Args({200, 10000, 1});

}  // namespace
