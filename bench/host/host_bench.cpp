// The Java road of one frame at 240 x 320: PlayerHost_Step + PlayerHost_CopyPixels
// (what nativeStep + nativeGetPixels do) against the engine's step alone, and
// the pixel copy against a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "host/player_host.h"
#include "player_api.h"
#include "support/swf_builder.h"

namespace {

const int kWidth = 240;
const int kHeight = 320;

// A looping movie whose rectangle moves every frame, so that each step has
// something to draw.
SwfBytes MovingRectMovie() {
  const int frames = 24;
  SwfBuilder movie = SwfBuilder::Movie(4, {0, kWidth * 20, 0, kHeight * 20}, 0x0C00, frames);
  movie.SetBackgroundColor({20, 40, 60});
  movie.DefineRectShape(1, {0, 1600, 0, 1200}, {200, 30, 30});
  for (int f = 0; f < frames; ++f) {
    SwfBuilder::Place place;
    place.depth = 1;
    place.move = f > 0;
    if (f == 0) place.id = 1;
    place.matrix = SwfBuilder::Matrix::Translate(f * 120, f * 160);
    movie.PlaceObject2(place);
    movie.ShowFrame();
  }
  return movie.End().Finish();
}

PlayerHost* LoadedHost() {
  PlayerHost* host = PlayerHost_New(kWidth, kHeight);
  SwfBytes movie = MovingRectMovie();
  PlayerHost_SetSwfBuffer(host, movie.data(), (uint32_t)movie.size());
  return host;
}

// A refused load or a player that died on its first frame would time
// refused calls: such a run reports an error instead of a figure.
bool Playing(benchmark::State& state, PlayerHost* host) {
  PlayerHost_Step(host);
  if (PlayerHost_GetFrameCount(host) <= 0 || !PlayerHost_IsPlaying(host)) {
    state.SkipWithError("the movie did not load or does not play");
    return false;
  }
  return true;
}

void BM_EngineStep(benchmark::State& state) {
  PlayerHost* host = LoadedHost();
  if (!Playing(state, host)) {
    PlayerHost_Delete(host);
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(Player_Step(host->player, 1));
  }
  PlayerHost_Delete(host);
}
BENCHMARK(BM_EngineStep);

void BM_HostStepAndPixels(benchmark::State& state) {
  PlayerHost* host = LoadedHost();
  if (!Playing(state, host)) {
    PlayerHost_Delete(host);
    return;
  }
  std::vector<uint32_t> pixels((size_t)kWidth * kHeight);
  for (auto _ : state) {
    PlayerHost_Step(host);
    PlayerHost_CopyPixels(host, pixels.data(), (uint32_t)pixels.size());
    benchmark::ClobberMemory();
  }
  PlayerHost_Delete(host);
}
BENCHMARK(BM_HostStepAndPixels);

void BM_CopyPixels(benchmark::State& state) {
  PlayerHost* host = PlayerHost_New(kWidth, kHeight);
  std::vector<uint32_t> pixels((size_t)kWidth * kHeight);
  for (auto _ : state) {
    PlayerHost_CopyPixels(host, pixels.data(), (uint32_t)pixels.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * kWidth * kHeight * 4);
  PlayerHost_Delete(host);
}
BENCHMARK(BM_CopyPixels);

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint32_t> frame((size_t)kWidth * kHeight, 0xFFFFFFFFu);
  std::vector<uint32_t> pixels((size_t)kWidth * kHeight);
  for (auto _ : state) {
    memcpy(pixels.data(), frame.data(), frame.size() * 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_Memcpy);

}  // namespace

BENCHMARK_MAIN();
