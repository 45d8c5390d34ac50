// The mixer through a host with sound (the test kit's sound sink): output
// configuration, bit-exact mixing, loops and SOUNDINFO flags, the buffer
// cycle with its acknowledgements, pause and resume, reconfiguration.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <vector>

#include "engine/core/play_control.h"
#include "engine/core/player.h"
#include "engine/sound/mixer.h"
#include "engine/sound/sound.h"
#include "support/fake_host.h"
#include "support/sound_sink.h"

namespace {

// Raw 16-bit mono 22050 Hz: codec 0, rate index 2, 16-bit.
const uint8_t kMono22 = 0x0A;

struct MixerFixture : testing::Test {
    FakeHost host;
    Player* p = nullptr;
    std::unique_ptr<SoundSink> sink;
    Mixer* m = nullptr;
    std::vector<std::unique_ptr<SoundData>> sounds;
    std::vector<std::vector<int16_t>> pcm;

    void SetUp() override
    {
        p = host.CreatePlayer();
        ASSERT_NE(p, nullptr);
        sink.reset(new SoundSink(host));
        m = Mixer_OfPlayer(p);
        ASSERT_NE(m, nullptr);
    }
    void TearDown() override { host.DestroyPlayer(); }

    // A sound of frames 16-bit mono samples: 1000 + i % 20000.
    SoundData* Sound(int frames, uint8_t format = kMono22)
    {
        pcm.emplace_back(frames);
        for (int i = 0; i < frames; ++i) pcm.back()[i] = (int16_t)(1000 + i % 20000);
        sounds.emplace_back(new SoundData());
        SoundData* d = sounds.back().get();
        Sound_ClearData(d);
        d->format = format;
        d->sampleCount = frames;
        d->data = (const uint8_t*)pcm.back().data();
        d->length = (uint32_t)frames * 2;
        return d;
    }

    // Starts data as a timeline would, dropping the start's reference.
    void Start(SoundData* d, int loops = 0, uint32_t flags = 0, uint32_t inPoint = 0)
    {
        SoundInstance* s = Sound_NewInstance(p);
        ASSERT_NE(s, nullptr);
        Sound_Retain(s);
        s->data = d;
        s->loopCount = loops;
        s->flags = flags;
        s->inPoint = inPoint;
        Mixer_StartSound(m, s);
        Sound_Release(s);
    }

    int Instances() const
    {
        int n = 0;
        for (SoundInstance* s = m->instances; s; s = s->next) n++;
        return n;
    }

    // Acknowledge every buffer the host holds and let the frame driver refill.
    void Cycle(int rounds)
    {
        for (int i = 0; i < rounds; ++i) {
            sink->Ack(m->playing.count);
            Mixer_RefillFreeBuffers(m);
        }
    }
};

int16_t S16(const std::vector<uint8_t>& b, size_t i)
{
    int16_t v;
    memcpy(&v, &b[2 * i], 2);
    return v;
}

}  // namespace

TEST_F(MixerFixture, OutputConfiguration)
{
    struct Case {
        uint16_t kind, size, channels, bytes, count;
        bool ok;
        int32_t blockLength, bytesPerBuffer, buffers;
    };
    const Case cases[] = {
        {1, 1, 1, 4096, 4, true, 4096 << 3, 4096, 4},
        {2, 2, 1, 4096, 4, true, 2048 << 2, 4096, 4},
        {3, 1, 2, 4096, 8, true, 2048 << 1, 4096, 8},
        {4, 2, 2, 16384, 4, true, 4096, 16384, 4},
        {4, 2, 2, 4096, 40, true, 1024, 4096, 32},
        {5, 2, 1, 2048, 4, true, 1408 << 2, 2816, 4},
        {6, 2, 2, 2048, 4, true, 704 << 1, 2816, 4},
        {0, 2, 2, 4096, 4, false, 0, 0, 0},
        {7, 2, 2, 4096, 4, false, 0, 0, 0},
        {4, 0, 2, 4096, 4, false, 0, 0, 0},
        {4, 3, 2, 4096, 4, false, 0, 0, 0},
        {4, 2, 0, 4096, 4, false, 0, 0, 0},
        {4, 2, 3, 4096, 4, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        bool ok = sink->Configure(c.kind, c.size, c.channels, c.bytes, c.count);
        EXPECT_EQ(ok, c.ok) << c.kind << "/" << c.size << "/" << c.channels;
        EXPECT_EQ(m->configured != 0, c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(m->blockLength, c.blockLength) << c.kind;
        EXPECT_EQ(m->bufferCount, c.buffers) << c.kind;
        EXPECT_EQ(p->soundServiceMs, c.buffers * (c.blockLength * 1000 / 44100) / 2) << c.kind;
        ASSERT_TRUE(Mixer_AllocBuffers(m));
        EXPECT_EQ(m->bytesPerBuffer, c.bytesPerBuffer) << c.kind;
    }
    EXPECT_TRUE(p->soundCaps & PLAYER_SOUND_CAP_STREAM);
    EXPECT_FALSE(p->soundCaps & PLAYER_SOUND_CAP_MP3);
    EXPECT_TRUE(sink->Configure(4, 2, 2, 4096, 4, {0x1010001}));
    EXPECT_TRUE(p->soundCaps & PLAYER_SOUND_CAP_MP3);
    EXPECT_EQ(Mixer_FindCodec(m, 0x2A), 0x1010001);
    EXPECT_EQ(Mixer_FindCodec(m, 0x0A), 0);
}

TEST_F(MixerFixture, MonoAt22050MixesBitExactIntoStereoAt44100)
{
    ASSERT_TRUE(sink->Configure(4, 2, 2, 16384, 4));
    const int frames = 5000;
    SoundData* d = Sound(frames);
    Start(d);
    ASSERT_TRUE(m->running);
    EXPECT_EQ(sink->starts, 1);
    ASSERT_EQ(sink->played.size(), 4u);
    // The model: the first buffer fades in over 4096 samples at 44.1 kHz
    // (level 16 x frame at 22050 Hz); each source frame is preceded by the
    // average of it and the frame before (the first buffer's first frame by
    // itself); mono is duplicated; after the end comes silence.
    std::vector<int> src(frames);
    for (int i = 0; i < frames; ++i) {
        int v = pcm[0][i];
        src[i] = i < 2048 ? (v * 16 * i) >> 15 : v;
    }
    std::vector<int> want;
    for (int i = 0; i < 3 * 2048; ++i) {
        int cur = i < frames ? src[i] : 0;
        int before = i == 0 ? src[0] : (i - 1 < frames ? src[i - 1] : 0);
        // After the end the sound contributes nothing: the rest of its last
        // buffer is silence, doubled like any other samples.
        want.push_back((cur + before) >> 1);
        want.push_back(cur);
    }
    std::vector<uint8_t> all = sink->Joined();
    ASSERT_EQ(all.size(), 4u * 16384);
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(S16(all, 2 * i), want[i]) << "left " << i;
        ASSERT_EQ(S16(all, 2 * i + 1), want[i]) << "right " << i;
    }
    for (size_t i = 2 * want.size(); i < all.size() / 2; ++i) ASSERT_EQ(S16(all, i), 0) << i;
    // Played out: the instance is gone and its decoder closed.
    EXPECT_EQ(Instances(), 0);
    EXPECT_EQ(sink->opened, 1u);
    EXPECT_EQ(sink->closed, 1u);
}

TEST_F(MixerFixture, LoopsZeroAndOnePlayOnceThreePlaysThrice)
{
    ASSERT_TRUE(sink->Configure(4, 2, 2, 16384, 4));
    const struct {
        int loops;
        uint32_t inputs, frames;
    } cases[] = {{0, 1, 1000}, {1, 1, 1000}, {3, 3, 3000}};
    for (const auto& c : cases) {
        SoundData* d = Sound(1000);
        sink->decoders.clear();
        Start(d, c.loops);
        Cycle(3);
        EXPECT_EQ(Instances(), 0) << c.loops;
        // The decoder is gone; count what the sink saw through the calls.
        uint32_t inputs = 0, decoded = 0;
        for (const FakeHostCall& call : host.CallsTo(0x6C)) inputs += call.args[0] == sink->nextHandle - 1;
        for (const FakeHostCall& call : host.CallsTo(0x5C))
            if (call.args[0] == sink->nextHandle - 1 && call.args[1]) decoded += call.args[2];
        EXPECT_EQ(inputs, c.inputs) << c.loops;
        EXPECT_EQ(decoded, c.frames) << c.loops;
    }
}

TEST_F(MixerFixture, StopAndNoMultipleFlags)
{
    ASSERT_TRUE(sink->Configure(4, 2, 2, 16384, 4));
    SoundData* d = Sound(200000);
    SoundData* other = Sound(200000);
    Start(d);
    Start(other);
    EXPECT_EQ(Instances(), 2);
    Start(d, 0, SOUND_FLAG_NO_MULTIPLE);  // d plays: nothing new starts
    EXPECT_EQ(Instances(), 2);
    Start(d);  // without the flag a second instance joins
    EXPECT_EQ(Instances(), 3);
    Start(d, 0, SOUND_FLAG_STOP);  // every instance of d stops, nothing starts
    EXPECT_EQ(Instances(), 1);
    EXPECT_EQ(m->instances->data, other);
    EXPECT_TRUE(Mixer_IsSoundPlaying(m, other));
    EXPECT_FALSE(Mixer_IsSoundPlaying(m, d));
    Start(d, 0, SOUND_FLAG_NO_MULTIPLE);  // d no longer plays: it starts
    EXPECT_EQ(Instances(), 2);
}

TEST_F(MixerFixture, OutputStopsAfterCountPlusOneSilentBuffers)
{
    ASSERT_TRUE(sink->Configure(4, 2, 2, 16384, 4));
    Start(Sound(100));
    ASSERT_EQ(sink->played.size(), 4u);  // one with the sound, three silent
    EXPECT_EQ(Instances(), 0);
    sink->Ack(1);
    Mixer_RefillFreeBuffers(m);
    EXPECT_TRUE(m->running);
    EXPECT_EQ(sink->stops, 0);
    sink->Ack(1);
    Mixer_RefillFreeBuffers(m);  // the fifth silent buffer in a row
    EXPECT_FALSE(m->running);
    EXPECT_EQ(sink->stops, 1);
    EXPECT_EQ(sink->played.size(), 6u);
    // Stopped output mixes nothing more, and a new sound starts it again.
    sink->Ack(4);
    Mixer_RefillFreeBuffers(m);
    EXPECT_EQ(sink->played.size(), 6u);
    Start(Sound(100));
    EXPECT_TRUE(m->running);
    EXPECT_EQ(sink->starts, 2);
}

TEST_F(MixerFixture, PauseAndResume)
{
    ASSERT_TRUE(sink->Configure(4, 2, 2, 16384, 4));
    SoundData* d = Sound(100000);
    Start(d);
    Cycle(1);
    size_t before = sink->played.size();
    uint32_t decoded = sink->decoders.begin()->second.decodedFrames;
    Player_Pause(p);
    EXPECT_FALSE(m->running);
    EXPECT_EQ(sink->stops, 1);
    EXPECT_EQ(Instances(), 1);
    Cycle(2);  // nothing is mixed while paused
    EXPECT_EQ(sink->played.size(), before);
    Player_Resume(p);
    EXPECT_TRUE(m->running);
    EXPECT_EQ(sink->starts, 2);
    EXPECT_EQ(Instances(), 1);
    // The output restarts while the player still counts as paused: the
    // ring is primed with silence, and the sound goes on where it stopped.
    ASSERT_EQ(sink->played.size(), before + 4);
    for (uint8_t b : sink->played.back()) ASSERT_EQ(b, 0);
    EXPECT_EQ(sink->decoders.begin()->second.decodedFrames, decoded);
    Cycle(1);
    EXPECT_EQ(sink->decoders.begin()->second.decodedFrames, decoded + 4 * 2048);
    EXPECT_NE(S16(sink->played.back(), 0), 0);
}

TEST_F(MixerFixture, AcknowledgingInsideTheOutputCallKeepsPlaying)
{
    ASSERT_TRUE(sink->Configure(4, 2, 2, 16384, 4));
    sink->ackInside = true;
    Start(Sound(1000000));
    // Each buffer is free again as soon as it was handed over: both fill
    // passes fill all four.
    EXPECT_EQ(sink->played.size(), 8u);
    EXPECT_EQ(m->playing.count, 0);
    Mixer_RefillFreeBuffers(m);
    EXPECT_EQ(sink->played.size(), 16u);
    EXPECT_TRUE(m->running);
    EXPECT_EQ(sink->decoders.begin()->second.decodedFrames, 16u * 2048);
}

TEST_F(MixerFixture, ReconfiguringEightBitMonoToSixteenBitStereo)
{
    // The same 4096 samples per buffer, four times the bytes.
    ASSERT_TRUE(sink->Configure(4, 1, 1, 4096, 4));
    Start(Sound(50000));
    ASSERT_EQ(sink->played.back().size(), 4096u);
    ASSERT_TRUE(sink->Configure(4, 2, 2, 16384, 4));
    EXPECT_FALSE(m->running);
    Start(Sound(50000));
    Cycle(3);
    EXPECT_EQ(m->bytesPerBuffer, 16384);
    EXPECT_EQ(sink->played.back().size(), 16384u);
    // And back to a smaller format.
    ASSERT_TRUE(sink->Configure(1, 1, 1, 512, 2));
    Start(Sound(50000));
    Cycle(2);
    EXPECT_EQ(sink->played.back().size(), 512u);
}

TEST_F(MixerFixture, EightKilohertzMixesAt11025AndHandsOverResampledBuffers)
{
    ASSERT_TRUE(sink->Configure(5, 2, 1, 2048, 4));
    Start(Sound(100000, 0x06));  // 11025 Hz 16-bit mono: no rate change
    EXPECT_EQ(m->bytesPerBuffer, 2816);
    ASSERT_EQ(sink->played.size(), 4u);
    EXPECT_EQ(sink->played[1].size(), 2048u);
    // Buffer 1 holds source frames 1408..2815; out frame 8g + j lies at
    // 11/8 (8g + j) of it.
    const std::vector<int16_t>& src = pcm[0];
    for (int o = 0; o < 1024; ++o) {
        int g = o / 8, j = o % 8;
        int at = 11 * g + (j * 11) / 8, f = (j * 11) % 8;
        int a = src[1408 + at];
        int want = f ? a + (((src[1408 + at + 1] - a) * f * 8192) >> 16) : a;
        ASSERT_EQ(S16(sink->played[1], o), want) << o;
    }
}

TEST_F(MixerFixture, DeadPlayerQueuesSilenceAndReapsAtShutdown)
{
    ASSERT_TRUE(sink->Configure(4, 2, 2, 16384, 4));
    Start(Sound(1000000));
    p->dead = 1;
    Mixer_OnBufferDone(m);  // the API refuses a dead player
    Mixer_RefillFreeBuffers(m);
    ASSERT_EQ(sink->played.size(), 5u);
    for (size_t i = 0; i < sink->played[4].size(); ++i) ASSERT_EQ(sink->played[4][i], 0) << i;
    p->dead = 0;
    host.DestroyPlayer();
    EXPECT_EQ(sink->opened, sink->closed);
}
