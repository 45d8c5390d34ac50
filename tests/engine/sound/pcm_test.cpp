// The mixer's sample helpers: format conversion, envelopes, transforms,
// the 11 -> 8 resampling and the clamped sums.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "engine/sound/mixer.h"
#include "engine/sound/pcm.h"

namespace {

// Packs the values as native-endian 16-bit samples, each narrowed to int16_t, and leaves 64 bytes
// of 0xEE behind them, so even an empty list gives a buffer with storage.
std::vector<uint8_t> Bytes16(std::initializer_list<int> v)
{
    std::vector<uint8_t> b(v.size() * 2 + 64, 0xEE);
    int i = 0;
    for (int s : v) {
        int16_t x = (int16_t)s;
        memcpy(&b[2 * i++], &x, 2);
    }
    return b;
}

// Here n counts samples, not bytes, so b must hold at least 2 * n bytes. Widening to int lets the
// result be compared with plain lists of int.
std::vector<int> Read16(const std::vector<uint8_t>& b, int n)
{
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        int16_t x;
        memcpy(&x, &b[2 * i], 2);
        out.push_back(x);
    }
    return out;
}

// Rate index << 2 | 16-bit << 1 | stereo.
constexpr uint32_t F(int rate, bool sixteen, bool stereo) { return (uint32_t)(rate << 2 | (sixteen ? 2 : 0) | (stereo ? 1 : 0)); }

}  // namespace

// Each row is converted in place: one block holds the source on entry and the result on return, so
// it needs room for the larger of the two.
TEST(PcmConvert, Table)
{
    struct Case {
        const char* what;
        uint32_t from, to;
        // Block length in samples at 44.1 kHz, whatever the two rates are. A length of 8 means one
        // frame at rate index 0, four at index 2 and eight at index 3.
        int samples44;
        std::vector<int> in;       // 16-bit values, or 8-bit values for 8-bit sources
        std::vector<int> prev;     // previous frame (empty: none)
        std::vector<int> out;
    };
    // Doubling puts before each frame its average with the frame before: 100 after 0 gives 50,
    // 100. Going up two rates repeats this, with the same previous frame in both passes: 400 after
    // 0 becomes 200, 400 and then 100, 200, 300, 400. Averages round down, so -5 and -6 give -6.
    const Case cases[] = {
        {"doubling mono uses the previous frame", F(2, true, false), F(3, true, false), 6, {100, 200, 300}, {0},
         {50, 100, 150, 200, 250, 300}},
        {"doubling mono without one starts on itself", F(2, true, false), F(3, true, false), 4, {100, -100}, {},
         {100, 100, 0, -100}},
        {"doubling stereo per channel", F(2, true, true), F(3, true, true), 4, {10, -10, 30, -30}, {0, 0},
         {5, -5, 10, -10, 20, -20, 30, -30}},
        {"halving stereo averages pairs", F(3, true, true), F(2, true, true), 4, {10, 20, 30, 40, 50, 60, 70, 80}, {},
         {20, 30, 60, 70}},
        {"halving mono keeps every second", F(3, true, false), F(2, true, false), 4, {1, 2, 3, 4}, {}, {1, 3}},
        {"mono to stereo duplicates", F(3, true, false), F(3, true, true), 2, {7, -8}, {}, {7, 7, -8, -8}},
        {"stereo to mono averages", F(3, true, true), F(3, true, false), 2, {10, 20, -5, -6}, {}, {15, -6}},
        {"5512 to 22050 doubles twice", F(0, true, false), F(2, true, false), 8, {400}, {0}, {100, 200, 300, 400}},
        {"quadrupled 11025 to 44100", F(1, true, false), F(3, true, false), 8, {400, 800}, {0},
         {100, 200, 300, 400, 500, 600, 700, 800}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block = Bytes16({});
        block.assign(256, 0);
        // Every row uses 16-bit formats, so each value takes two bytes here. A row with an 8-bit
        // source would need a different fill; SampleSizes covers those formats.
        for (size_t i = 0; i < c.in.size(); ++i) {
            int16_t x = (int16_t)c.in[i];
            memcpy(&block[2 * i], &x, 2);
        }
        int16_t prev[2] = {0, 0};
        for (size_t i = 0; i < c.prev.size(); ++i) prev[i] = (int16_t)c.prev[i];
        // A null previous frame differs from one of zeros: without a predecessor the first 100 is
        // averaged with itself and stays 100, while after a zero it gives 50.
        Pcm_Convert(block.data(), c.samples44, c.from, c.to, c.prev.empty() ? nullptr : (const uint8_t*)prev);
        EXPECT_EQ(Read16(block, (int)c.out.size()), c.out) << c.what;
    }
}

TEST(PcmConvert, SampleSizes)
{
    // 8 -> 16 as (s - 128) << 8, 16 -> 8 as (s >> 8) + 128, with doubling.
    uint8_t block[64] = {0x80, 0xFF, 0x00, 0x90};
    // The four source bytes grow to eight in the same block, so widening must not overwrite
    // samples that are still to be read.
    Pcm_Convert(block, 4, F(3, false, false), F(3, true, false), nullptr);
    int16_t wide[4];
    memcpy(wide, block, sizeof(wide));
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(wide[1], 127 << 8);
    // Written as a product because left-shifting a negative value is undefined before C++20.
    EXPECT_EQ(wide[2], -128 * 256);
    EXPECT_EQ(wide[3], 16 << 8);
    int16_t samples[4] = {0, 32767, -32768, -1};
    memcpy(block, samples, sizeof(samples));
    Pcm_Convert(block, 4, F(3, true, false), F(3, false, false), nullptr);
    // The shift rounds down, so -1 becomes -1 + 128 = 127 and not the midpoint 128.
    EXPECT_EQ(std::vector<int>(block, block + 4), (std::vector<int>{128, 255, 0, 127}));
    // 8-bit mono 22050 into 16-bit stereo 44100: double, widen, duplicate.
    uint8_t small[64] = {0x80, 0xA0};
    // The previous frame is in the source format, here a single 8-bit sample of -32 around the
    // midpoint 128.
    uint8_t prev = 0x60;
    Pcm_Convert(small, 4, F(2, false, false), F(3, true, true), &prev);
    int16_t got[8];
    memcpy(got, small, sizeof(got));
    // Around the midpoint the source is 0, 32 after a previous -32. Doubling gives -16, 0, 16, 32;
    // each is then scaled by 256 and written to both channels.
    const int16_t want[8] = {-16 * 256, -16 * 256, 0, 0, 16 << 8, 16 << 8, 32 << 8, 32 << 8};
    EXPECT_EQ(0, memcmp(got, want, sizeof(want)));
}

TEST(PcmResample, ElevenToEightPerChannelWholeGroups)
{
    // Mono: one group of 11 gives 8 at 0, 11/8, ... 77/8; a partial group
    // after it is not read.
    int16_t src[14];
    // With steps of 80, neighbouring outputs lie 11/8 x 80 = 110 apart, so the expected values
    // need no rounding.
    for (int i = 0; i < 11; ++i) src[i] = (int16_t)(i * 80);
    src[11] = src[12] = src[13] = 30000;
    int16_t dst[16];
    memset(dst, 0x55, sizeof(dst));
    // The return value is the number of bytes written: the 28 source bytes hold one whole group of
    // 22, which yields 8 samples or 16 bytes. The 0x55 fill shows that nothing is written after
    // them.
    EXPECT_EQ(Sound_Resample11To8((const uint8_t*)src, (uint8_t*)dst, sizeof(src), F(1, true, false)), 16);
    const int16_t want[8] = {0, 110, 220, 330, 440, 550, 660, 770};
    EXPECT_EQ(0, memcmp(dst, want, sizeof(want)));
    EXPECT_EQ(dst[8], 0x5555);
    // 16.16 truncation of a falling step: 0 -> -5 at f = 3 is -1.875 -> -2.
    int16_t fall[11] = {0, 0, -5};
    Sound_Resample11To8((const uint8_t*)fall, (uint8_t*)dst, sizeof(fall), F(1, true, false));
    EXPECT_EQ(dst[1], -2);
    // Stereo: left and right are interpolated apart, never mixed.
    int16_t st[22];
    // The right channel is -10 times the left, so a value taken from the wrong channel breaks the
    // fixed ratio checked below.
    for (int i = 0; i < 11; ++i) {
        st[2 * i] = (int16_t)(i * 80);
        st[2 * i + 1] = (int16_t)(-i * 800);
    }
    Sound_Resample11To8((const uint8_t*)st, (uint8_t*)dst, sizeof(st), F(1, true, true));
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(dst[2 * j], want[j]) << j;
        EXPECT_EQ(dst[2 * j + 1], -want[j] * 10) << j;
    }
}

TEST(PcmEnvelope, SlopeChangesAtAPointInsideTheBlock)
{
    // 44100 Hz mono 16-bit, full-scale input; points at 0 (0), 4 (32768),
    // 8 (0): the level rises for four samples, then falls from the fifth.
    int16_t s[12];
    for (int i = 0; i < 12; ++i) s[i] = 16384;
    SoundEnvelopePoint env[3] = {{0, 0, 0}, {4, 32768, 32768}, {8, 0, 0}};
    // The gain is level / 32768 and the level moves 8192 per sample, so sample 1 is 16384 x 8192 /
    // 32768 = 4096. Past the last point its level of 0 holds.
    Sound_ApplyEnvelope(F(3, true, false), (uint8_t*)s, 12, 0, env, 3);
    const int16_t want[12] = {0, 4096, 8192, 12288, 16384, 12288, 8192, 4096, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(s, want, sizeof(want)));
    // The same envelope continued in a block that starts at position 6.
    int16_t t[4] = {16384, 16384, 16384, 16384};
    // Position 6 is halfway down from 32768 at 4 to 0 at 8, so the block must start at level 16384
    // and not at the first point.
    Sound_ApplyEnvelope(F(3, true, false), (uint8_t*)t, 4, 6, env, 3);
    EXPECT_EQ(t[0], 8192);
    EXPECT_EQ(t[1], 4096);
    EXPECT_EQ(t[2], 0);
    // Stereo channels follow their own levels.
    int16_t st[4] = {1000, 1000, 1000, 1000};
    // A single point sets a constant level: 32768 leaves the left channel unchanged and 16384
    // halves the right.
    SoundEnvelopePoint lr[1] = {{0, 32768, 16384}};
    Sound_ApplyEnvelope(F(3, true, true), (uint8_t*)st, 2, 0, lr, 1);
    EXPECT_EQ(std::vector<int>(st, st + 4), (std::vector<int>{1000, 500, 1000, 500}));
}

TEST(PcmEnvelope, EqualPositionsAndOversizedLevelsAreSafe)
{
    // Two points at one position are a step; a level above 32768 counts as
    // 32768 and a falling position does not divide by zero either.
    int16_t s[8];
    for (int i = 0; i < 8; ++i) s[i] = 30000;
    SoundEnvelopePoint env[4] = {{0, 0, 0}, {4, 0, 0}, {4, 65535, 65535}, {2, 65535, 65535}};
    Sound_ApplyEnvelope(F(3, true, false), (uint8_t*)s, 8, 0, env, 4);
    // Samples 0 to 3 stay at level 0 and the step takes effect at sample 4 itself. Without the
    // limit, 65535 would nearly double 30000 and leave the 16-bit range.
    const int16_t want[8] = {0, 0, 0, 0, 30000, 30000, 30000, 30000};
    EXPECT_EQ(0, memcmp(s, want, sizeof(want)));
    uint8_t b[4] = {0xFF, 0x00, 0x80, 0xC0};
    SoundEnvelopePoint half[1] = {{0, 16384, 16384}};
    Sound_ApplyEnvelope(F(3, false, false), b, 4, 0, half, 1);
    // 8-bit samples are scaled around 128: 0xFF is 127 above it, half of that is cut to 63, and
    // the result is 191.
    EXPECT_EQ(std::vector<int>(b, b + 4), (std::vector<int>{191, 64, 128, 160}));
}

TEST(PcmMix, SumsAreClamped)
{
    int16_t a[3] = {32767, -32768, 1000};
    int16_t b[3] = {32767, -32768, -3000};
    int16_t out[3];
    uint8_t* blocks[2] = {(uint8_t*)a, (uint8_t*)b};
    Pcm_MixBlocks((uint8_t*)out, blocks, 2, sizeof(a), true);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{32767, -32768, -2000}));
    // Eight blocks through the chunked path.
    std::vector<std::vector<int16_t>> many(8, std::vector<int16_t>(1500, 5000));
    // The odd value sits in the very last sample, so a tail dropped by the chunking would show: 7
    // x 5000 - 32768 = 2232, while the other sums of 40000 are clamped.
    many[3][1499] = -32768;
    std::vector<uint8_t*> ptrs;
    for (auto& m : many) ptrs.push_back((uint8_t*)m.data());
    std::vector<int16_t> sum(1500);
    Pcm_MixBlocks((uint8_t*)sum.data(), ptrs.data(), 8, 3000, true);
    EXPECT_EQ(sum[0], 32767);
    EXPECT_EQ(sum[1499], 32767 > 7 * 5000 - 32768 ? 7 * 5000 - 32768 : 32767);
    // 8-bit: sum less (n - 1) x 128, clamped to 0..255.
    uint8_t c[3] = {200, 10, 128};
    uint8_t d[3] = {200, 10, 130};
    uint8_t e[3] = {200, 10, 127};
    uint8_t o8[3];
    uint8_t* b8[3] = {c, d, e};
    Pcm_MixBlocks(o8, b8, 3, 3, false);
    // With three blocks 256 is subtracted: 600 - 256 = 344 clamps to 255, 30 - 256 clamps to 0,
    // and 385 - 256 = 129 fits.
    EXPECT_EQ(std::vector<int>(o8, o8 + 3), (std::vector<int>{255, 0, 129}));
}

TEST(SoundTransform, ConcatAndApply)
{
    SoundTransform id, half, swap, both;
    SoundTransform_SetIdentity(&id);
    half = {50, 100, 0, 0, 100};
    swap = {100, 0, 100, 100, 0};  // left from right, right from left
    // Volumes combine as percentages, 50 x 100 / 100 = 50, while the identity matrix of half
    // leaves the channel swap as it is.
    SoundTransform_Concat(&both, &half, &swap);
    EXPECT_EQ(both.volume, 50);
    EXPECT_EQ(both.ll, 0);
    EXPECT_EQ(both.rl, 100);
    EXPECT_EQ(both.lr, 100);
    EXPECT_EQ(both.rr, 0);
    int16_t st[4] = {1000, -2000, 32767, 32767};
    // The count is in frames, so 2 covers four stereo samples. Left becomes half the old right,
    // -2000 to -1000, and right half the old left, 1000 to 500.
    SoundTransform_Apply((uint8_t*)st, 2, F(3, true, true), &both);
    EXPECT_EQ(std::vector<int>(st, st + 4), (std::vector<int>{-1000, 500, 16383, 16383}));
    SoundTransform loud = {300, 100, 0, 0, 100};
    int16_t mono[2] = {20000, -100};
    // Volume may exceed 100, so results need clamping: 20000 x 3 = 60000 is limited to 32767,
    // while -100 becomes -300.
    SoundTransform_Apply((uint8_t*)mono, 2, F(3, true, false), &loud);
    EXPECT_EQ(mono[0], 32767);
    EXPECT_EQ(mono[1], -300);
    int16_t same[2] = {123, 456};
    SoundTransform_Apply((uint8_t*)same, 1, F(3, true, true), &id);
    EXPECT_EQ(same[0], 123);
    EXPECT_EQ(same[1], 456);
}
