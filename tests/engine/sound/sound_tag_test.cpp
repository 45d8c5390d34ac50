// The sound tags through the timeline: a host without sound (its sound
// slots empty, as the desktop host's table) raises exactly the sound
// errors and otherwise plays as without the tags; corrupt sound tags; and
// stream sounds through the test kit's sound sink.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <vector>

#include "engine/core/player.h"
#include "engine/sound/mixer.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_tag.h"
#include "engine/swf/dictionary.h"
#include "engine/swf/movie.h"
#include "engine/swf/sprite.h"
#include "support/fake_host.h"
#include "support/sound_sink.h"
#include "support/swf_builder.h"

namespace {

using B = SwfBuilder;

const uint8_t kMono22 = 0x0A;  // raw 22050 Hz 16-bit mono

SwfBytes Pcm(int frames, int value)
{
    SwfBytes b;
    for (int i = 0; i < frames; ++i) {
        int16_t v = (int16_t)value;
        b.push_back((uint8_t)v);
        b.push_back((uint8_t)(v >> 8));
    }
    return b;
}

// Four frames of a moving square; with sound, frame 1 also defines and
// starts a raw sound, reads a stream head with samples and the first stream
// block, frames 2 and 3 carry more blocks. (An error in the start-up step
// ends that step early, so the tags stay out of frame 0.)
SwfBytes FourFrames(bool sound)
{
    B m = B::Movie(4, {0, 3520, 0, 4160}, 0x0C00, 4);
    m.DefineRectShape(1, {0, 200, 0, 200}, {255, 0, 0, 255}).PlaceObject(1, 1).ShowFrame();
    for (int f = 1; f < 4; ++f) {
        if (sound && f == 1)
            m.DefineSound(2, kMono22, 100, Pcm(100, 500)).StartSound(2).SoundStreamHead(kMono22, kMono22, 100);
        if (sound) m.SoundStreamBlock(Pcm(100, f));
        m.PlaceObject2({1, true, {}, B::Matrix::Translate(40 * f, 0)}).ShowFrame();
    }
    return m.End().Finish();
}

// A fake host whose sound slots are empty, like the desktop host's table.
void EmptySoundSlots(HostTable* t)
{
    t->cacheSound = nullptr;
    t->playCachedSound = nullptr;
    t->freeCachedSound = nullptr;
    t->playSound = nullptr;
    t->stopSound = nullptr;
    t->stopSoundOutput = nullptr;
    t->openSoundDecoder = nullptr;
    t->decodeSound = nullptr;
    t->closeSoundDecoder = nullptr;
    t->startSoundOutput = nullptr;
    t->queueSoundBuffer = nullptr;
    t->setDecoderInput = nullptr;
}

struct MovieRun {
    FakeHost host;
    Player* p = nullptr;
    std::vector<uint16_t> statuses;
    std::vector<std::vector<int32_t>> errors;  // per step

    explicit MovieRun(const SwfBytes& movie, bool silentHost = true)
    {
        if (silentHost) EmptySoundSlots(&host.table);
        p = host.CreatePlayer();
        Player_Load(p, movie.data(), (uint32_t)movie.size(), 0, 1);
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i) {
            size_t before = host.Errors().size();
            statuses.push_back(Player_Step(p, 1));
            std::vector<int32_t> all = host.Errors();
            errors.emplace_back(all.begin() + (long)before, all.end());
        }
    }
};

uint16_t WithError(uint16_t s)
{
    switch (s) {
    case PLAYER_STEP_IDLE: return PLAYER_STEP_ERROR;
    case PLAYER_STEP_REDRAW: return PLAYER_STEP_ERROR_REDRAW;
    case PLAYER_STEP_ABORTED: return PLAYER_STEP_ABORTED_ERROR;
    case PLAYER_STEP_STALLED: return PLAYER_STEP_STALLED_ERROR;
    case PLAYER_STEP_YIELDED: return PLAYER_STEP_YIELDED_ERROR;
    default: return s;
    }
}

}  // namespace

TEST(SoundTagsWithoutHostSound, ErrorTwelveExactlyAndOtherwiseAsWithoutTheTags)
{
    MovieRun plain(FourFrames(false));
    MovieRun sound(FourFrames(true));
    std::vector<int32_t> framesPlain, framesSound;
    for (int i = 0; i < 10; ++i) {
        plain.Steps(1);
        sound.Steps(1);
        framesPlain.push_back(plain.p->root.sprite.currentFrame);
        framesSound.push_back(sound.p->root.sprite.currentFrame);
    }
    // The DefineSound and the stream head when frame 1 first runs; then the
    // head again on each later pass over frame 1.
    const std::vector<std::vector<int32_t>> want = {{}, {12, 12}, {}, {}, {}, {12}, {}, {}, {}, {12}};
    EXPECT_EQ(sound.errors, want);
    EXPECT_TRUE(plain.host.Errors().empty());
    EXPECT_EQ(framesSound, framesPlain);
    EXPECT_EQ(framesPlain, (std::vector<int32_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1}));
    for (size_t i = 0; i < plain.statuses.size(); ++i) {
        uint16_t expected = sound.errors[i].empty() ? plain.statuses[i] : WithError(plain.statuses[i]);
        EXPECT_EQ(sound.statuses[i], expected) << "step " << i;
    }
    // The same frame interval reached the host, and no sub-frame stepping.
    auto intervals = [](const FakeHost& h) {
        std::vector<uint32_t> v;
        for (const FakeHostCall& c : h.CallsTo(0x84)) v.push_back(c.args[0]);
        return v;
    };
    EXPECT_EQ(intervals(sound.host), intervals(plain.host));
    EXPECT_EQ(intervals(sound.host), std::vector<uint32_t>{83});
    EXPECT_EQ(sound.p->subFrameStep, 0);
    EXPECT_FALSE(sound.p->dead);
}

TEST(SoundTagsWithoutHostSound, CorruptSoundTags)
{
    struct Case {
        const char* what;
        SwfBytes movie;
        std::vector<int32_t> errors;
    } cases[] = {
        {"a stream block without a head",
         B::Movie(4, {0, 3520, 0, 4160}, 0x0C00, 2).ShowFrame().SoundStreamBlock(Pcm(10, 1)).ShowFrame().End().Finish(),
         {3}},
        {"a DefineSound shorter than its header",
         B::Movie().Tag(B::TagDefineSound, B().U16(1).U8(kMono22).U16(0)).StartSound(1).ShowFrame().End().Finish(),
         {3}},
        {"a DefineSound with its header only", B::Movie().DefineSound(1, kMono22, 0, {}).ShowFrame().End().Finish(),
         {12}},
        {"a stream head without samples", B::Movie().SoundStreamHead(kMono22, kMono22, 0).ShowFrame().End().Finish(),
         {}},
    };
    for (const Case& c : cases) {
        MovieRun run(c.movie);
        run.Steps(3);
        EXPECT_EQ(run.host.Errors(), c.errors) << c.what;
        EXPECT_EQ(run.p->dead != 0, c.errors == std::vector<int32_t>{3}) << c.what;
    }
}

namespace {

// A movie whose frames each carry a stream block of 2048 frames at 22050 Hz
// (value 100 x (frame + 1)), 12 frames a second. From zeroHeadAt on, a
// head without samples and no more blocks.
SwfBytes StreamMovie(int frames, int zeroHeadAt = -1)
{
    B m = B::Movie(4, {0, 3520, 0, 4160}, 0x0C00, (uint16_t)frames);
    m.SoundStreamHead(kMono22, kMono22, 2048);
    for (int f = 0; f < frames; ++f) {
        if (f == zeroHeadAt) m.SoundStreamHead(kMono22, kMono22, 0);
        if (zeroHeadAt < 0 || f < zeroHeadAt) m.SoundStreamBlock(Pcm(2048, 100 * (f + 1)));
        m.ShowFrame();
    }
    return m.End().Finish();
}

struct StreamRun {
    FakeHost host;
    Player* p = nullptr;
    std::unique_ptr<SoundSink> sink;
    SwfBytes bytes;

    explicit StreamRun(const SwfBytes& movie) : bytes(movie)
    {
        p = host.CreatePlayer();
        sink.reset(new SoundSink(host));
        EXPECT_TRUE(sink->Configure(4, 2, 2, 16384, 4));
        EXPECT_EQ(Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1), 1);
    }
    ~StreamRun() { host.DestroyPlayer(); }
    void Steps(int n, int ackPerStep)
    {
        for (int i = 0; i < n; ++i) {
            FakeClock_AdvanceMs(83);
            Player_Step(p, 1);
            sink->Ack(ackPerStep);
        }
    }
    // The sample in the middle of every buffer played.
    std::vector<int> Middles() const
    {
        std::vector<int> v;
        for (const auto& b : sink->played) {
            int16_t s;
            memcpy(&s, &b[b.size() / 2], 2);
            v.push_back(s);
        }
        return v;
    }
};

}  // namespace

TEST(StreamSound, BlocksPlayInOrderAndPaceTheTimeline)
{
    StreamRun run(StreamMovie(8));
    run.Steps(1, 0);
    Player_SetLoop(run.p, 0);
    std::vector<int32_t> frames;
    for (int i = 0; i < 8; ++i) {
        run.Steps(1, 2);
        frames.push_back(run.p->root.sprite.currentFrame);
    }
    EXPECT_TRUE(run.host.Errors().empty());
    // The stream starts at the first block the running clock meets (frame
    // 1); one buffer of 4096 samples at 44.1 kHz holds one block. The first
    // buffer fades in; then the blocks follow in order, then silence.
    std::vector<int> middles = run.Middles();
    ASSERT_GE(middles.size(), 9u);
    EXPECT_LT(middles[0], 200);
    EXPECT_GT(middles[0], 0);
    for (int f = 2; f < 8; ++f) EXPECT_EQ(middles[f - 1], 100 * (f + 1)) << f;
    EXPECT_EQ(middles[7], 0);
    // Two buffers credited per step move the timeline two frames, not the
    // clock's one.
    EXPECT_EQ(frames[0], 1);
    EXPECT_EQ(frames[1], 3);
    EXPECT_EQ(frames.back(), 7);
}

TEST(StreamSound, ZeroSampleHeadOverAPlayingStream)
{
    StreamRun run(StreamMovie(8, 3));
    run.sink->ackInside = true;
    run.Steps(1, 0);
    Player_SetLoop(run.p, 0);
    run.Steps(10, 0);
    // The new head announces no samples: the playing stream ends instead of
    // queuing empty silence forever, and the timeline keeps going.
    EXPECT_TRUE(run.host.Errors().empty());
    EXPECT_FALSE(run.p->dead);
    Sprite* root = &run.p->root.sprite;
    EXPECT_EQ(root->currentFrame, 7);
    EXPECT_EQ(Mixer_OfPlayer(run.p)->instances, nullptr);
}

TEST(StreamSound, RemovingAStreamingSpriteMidMix)
{
    // The stream lives in a clip placed at frame 0 and removed at frame 2
    // of the root, while its buffers are still queued.
    B clip;
    clip.SoundStreamHead(kMono22, kMono22, 2048);
    for (int f = 0; f < 6; ++f) clip.SoundStreamBlock(Pcm(2048, 100 * (f + 1))).ShowFrame();
    clip.End();
    B m = B::Movie(4, {0, 3520, 0, 4160}, 0x0C00, 4);
    m.DefineSprite(5, 6, clip).PlaceObject(5, 1).ShowFrame().ShowFrame().RemoveObject2(1).ShowFrame().ShowFrame().End();
    StreamRun run(m.Finish());
    run.Steps(1, 0);
    Player_SetLoop(run.p, 0);  // the clip is placed once
    run.Steps(1, 0);
    Mixer* mixer = Mixer_OfPlayer(run.p);
    bool streaming = false;
    for (SoundInstance* s = mixer->instances; s; s = s->next) streaming |= s->refillContext != nullptr;
    EXPECT_TRUE(streaming);
    run.Steps(4, 1);
    run.sink->ackInside = true;
    run.Steps(4, 1);
    for (SoundInstance* s = mixer->instances; s; s = s->next) EXPECT_EQ(s->refillContext, nullptr);
    EXPECT_TRUE(run.host.Errors().empty());
}



namespace {

// A raw sound (id 2, 100000 frames) defined in frame 0; frame 1 frees it.
SwfBytes DefineStartFree()
{
    return B::Movie(4, {0, 3520, 0, 4160}, 0x0C00, 3)
        .DefineSound(2, kMono22, 100000, Pcm(100000, 300))
        .ShowFrame()
        .Tag(B::TagFreeCharacter, B().U16(2))
        .ShowFrame()
        .ShowFrame()
        .End()
        .Finish();
}

int Linked(Player* p)
{
    int n = 0;
    for (SoundInstance* s = Mixer_OfPlayer(p)->instances; s; s = s->next) n++;
    return n;
}

}  // namespace

TEST(SoundStarts, ButtonSoundWithInfoAndStopSounds)
{
    StreamRun run(DefineStartFree());
    run.Steps(1, 0);
    CharacterRecord* ch = Dict_FindCharacter(&run.p->root, 2);
    ASSERT_NE(ch, nullptr);
    ASSERT_EQ(ch->type, CHAR_SOUND);
    // A button's transition entry: the SOUNDINFO after the id, the focus
    // manager as the owner.
    SwfBytes info = B().PutSoundInfo(B::SoundInfo{false, false, 44100, {}, 2, {}}).bytes();
    SwfCursor c;
    SwfCursor_InitOver(&c, nullptr, run.p, run.p->hostContext, info.data(), (int32_t)info.size(), 0);
    int owner = 0;
    SoundTag_StartWithInfo(run.p, ch, &owner, nullptr, &c);
    ASSERT_EQ(Linked(run.p), 1);
    SoundInstance* s = Mixer_OfPlayer(run.p)->instances;
    EXPECT_EQ(s->owner, &owner);
    EXPECT_EQ(s->loopCount, 2);
    EXPECT_EQ(s->inPoint, 44100u);
    EXPECT_EQ(c.position, (int32_t)info.size());
    // Skipped to the in point: 22050 frames at the sound's rate.
    bool skipped = false;
    for (const FakeHostCall& call : run.host.CallsTo(0x5C)) skipped |= call.args[1] == 0 && call.args[2] == 22050;
    EXPECT_TRUE(skipped);
    // A script start with loops, and StopSounds ends both.
    SoundTag_StartSound(&run.p->root.sprite, 2, 0, 3);
    ASSERT_EQ(Linked(run.p), 2);
    EXPECT_EQ(Mixer_OfPlayer(run.p)->instances->next->loopCount, 3);
    Sound_StopAll(run.p);
    EXPECT_EQ(Linked(run.p), 0);
    EXPECT_EQ(run.sink->opened, run.sink->closed);
    EXPECT_TRUE(run.host.Errors().empty());
}

TEST(SoundStarts, FreeingASoundStopsItsInstances)
{
    StreamRun run(DefineStartFree());
    run.Steps(1, 0);
    SoundTag_StartSound(&run.p->root.sprite, 2, 0, 0);
    ASSERT_EQ(Linked(run.p), 1);
    run.Steps(1, 1);  // frame 1 frees the character
    EXPECT_EQ(Dict_FindCharacter(&run.p->root, 2), nullptr);
    EXPECT_EQ(Linked(run.p), 0);
    EXPECT_EQ(run.sink->opened, run.sink->closed);
}

TEST(SoundStarts, FrameIntervalFitsTheSoundServiceInterval)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    SoundSink sink(host);
    // 2 buffers of 256 samples: served every 2 x 5 / 2 = 5 ms.
    ASSERT_TRUE(sink.Configure(4, 2, 2, 1024, 2));
    EXPECT_EQ(p->soundServiceMs, 5);
    SwfBytes movie = B::Movie().DefineSound(1, kMono22, 10, Pcm(10, 1)).ShowFrame().End().Finish();
    ASSERT_EQ(Player_Load(p, movie.data(), (uint32_t)movie.size(), 0, 1), 1);
    Player_Step(p, 1);
    // 83 ms a frame: the smallest divisor that reaches 5 ms or less is 16.
    std::vector<uint32_t> intervals;
    for (const FakeHostCall& c : host.CallsTo(0x84)) intervals.push_back(c.args[0]);
    EXPECT_EQ(intervals, (std::vector<uint32_t>{83, 83 / 16}));
    EXPECT_EQ(p->subFrameStep, 1);
    EXPECT_TRUE(host.Errors().empty());
    host.DestroyPlayer();
}
