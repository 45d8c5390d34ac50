// The software mixer on its main job: 1, 4 and 8 raw 22050 Hz mono voices
// mixed into one 4096-frame buffer of 44100 Hz 16-bit stereo, against a
// memcpy of every byte that mix reads (the voices' source samples) and
// writes (the output buffer), in the same program. A buffer plays for
// 92.9 ms: "realtime" is how many buffers' worth of playing time one
// second of mixing makes.
//
// The host here decodes raw PCM by copying it (one call per voice and
// buffer, as a real host's raw codec) and drops the finished buffers.
#include <benchmark/benchmark.h>
#include <string.h>

#include <memory>
#include <vector>

#include "core/player.h"
#include "host_table.h"
#include "player_api.h"
#include "sound/mixer.h"
#include "sound/sound.h"

namespace {

const int kFrames = 4096;              // output frames per buffer
const int kSourceFrames = kFrames / 2;  // 22050 Hz source frames per buffer
const double kBufferSeconds = kFrames / 44100.0;

struct BenchDecoder {
    const uint8_t* data;
    uint32_t length;
    uint32_t position;
};

struct BenchHost {
    BenchDecoder decoders[16];
    uint32_t decoderCount;
};
BenchHost g_host;

uint32_t OpenDecoder(Player*, const HostSoundFormat*, uint32_t)
{
    return g_host.decoderCount < 16 ? ++g_host.decoderCount : 0;
}

uint32_t Decode(Player*, uint32_t decoder, void* out, uint32_t count)
{
    BenchDecoder& d = g_host.decoders[decoder - 1];
    uint32_t bytes = count * 2;
    if (d.position + bytes > d.length)
        d.position = 0;  // the bench's sounds loop in the source
    if (out)
        memcpy(out, d.data + d.position, bytes);
    d.position += bytes;
    return count;
}

void SetInput(Player*, uint32_t decoder, const HostDecoderInput* in)
{
    BenchDecoder& d = g_host.decoders[decoder - 1];
    d.data = (const uint8_t*)in->data;
    d.length = in->length;
    d.position = 0;
}

uint32_t Quiet(Player*) { return 0; }
uint32_t Queue(Player*, HostSoundBuffer*) { return 0; }

struct MixSetup {
    std::unique_ptr<uint64_t[]> block;
    Player* player = nullptr;
    Mixer* mixer = nullptr;
    std::vector<int16_t> pcm;
    SoundData data;

    explicit MixSetup(int voices)
    {
        const uint32_t size = 4u << 20;
        block.reset(new uint64_t[size / 8]);
        player = Player_Create(block.get(), size, 0);
        HostTable table;
        memset(&table, 0, sizeof(table));
        table.version = 1;
        table.size = HOST_TABLE_SIZE_BASE;
        table.openSoundDecoder = OpenDecoder;
        table.decodeSound = Decode;
        table.setDecoderInput = SetInput;
        table.startSoundOutput = Quiet;
        table.stopSoundOutput = Quiet;
        table.queueSoundBuffer = Queue;
        PlayerApiTable api;
        memset(&api, 0, sizeof(api));
        api.size = PLAYER_API_TABLE_MIN_SIZE;
        Player_RegisterHost(player, &table, &api);
        g_host.decoderCount = 0;
        int32_t codecs[1] = {MIXER_CODEC_RAW};
        SoundOutputFormat format = {4, 2, 2};
        SoundOutputRequest request = {(uint16_t)(kFrames * 4), 4, 1, codecs};
        Player_InitSoundOutput(player, &format, &request);
        mixer = Mixer_OfPlayer(player);
        // Ten seconds of a sawtooth, played with many loops.
        pcm.resize(220500);
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = (int16_t)((i * 37) % 16000 - 8000);
        Sound_ClearData(&data);
        data.format = 0x0A;
        data.sampleCount = (int32_t)pcm.size();
        data.data = (const uint8_t*)pcm.data();
        data.length = (uint32_t)pcm.size() * 2;
        for (int v = 0; v < voices; ++v) {
            SoundInstance* s = Sound_NewInstance(player);
            Sound_Retain(s);
            s->data = &data;
            s->loopCount = 60000;
            Mixer_StartSound(mixer, s);
            Sound_Release(s);
        }
        // Past the fade-in of the first buffers.
        Mixer_MixBuffer(mixer, 0);
    }
    ~MixSetup() { Player_Destroy(player); }
};

void BM_Mix(benchmark::State& state)
{
    int voices = (int)state.range(0);
    MixSetup setup(voices);
    for (auto _ : state) {
        Mixer_MixBuffer(setup.mixer, 1);
        benchmark::DoNotOptimize(setup.mixer->buffers[1][0]);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(voices * kSourceFrames * 2 + kFrames * 4));
    state.counters["realtime"] =
        benchmark::Counter(kBufferSeconds * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mix)->Arg(1)->Arg(4)->Arg(8);

// The anchor: one memcpy of as many bytes as the mix reads and writes.
void BM_MixMemcpy(benchmark::State& state)
{
    int voices = (int)state.range(0);
    size_t bytes = (size_t)(voices * kSourceFrames * 2 + kFrames * 4);
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)bytes);
}
BENCHMARK(BM_MixMemcpy)->Arg(1)->Arg(4)->Arg(8);

}  // namespace
