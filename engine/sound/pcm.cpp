// PCM helpers of the mixer (see pcm.h).
//
// Conversions work in place on a block big enough for both formats: steps
// that shrink the data (halving, 16 -> 8 bits, stereo -> mono) run front to
// back, steps that grow it run back to front, so no sample is overwritten
// before it is read.
#include "sound/pcm.h"

#include <emmintrin.h>
#include <string.h>

#include "sound/mixer.h"

namespace {

// Takes decoded sound blocks to one mixed output block in stages: conversion to the wanted rate,
// sample size and channel count, level shaping by the envelope and the sound transform, then
// summing. Conversion and shaping rewrite the block in place, and only mixing and the 11 to 8
// resampling write to a separate destination. Nothing is remembered between calls, so a caller
// that wants no seam between blocks passes the last frame of the previous block to the conversion
// and the running position to the envelope.
inline int32_t Clamp16(int32_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }
inline int32_t Clamp8(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// Keeping levels within 0 to unity means a 16-bit sample times a level stays inside 32 bits in the
// ramps.
inline int32_t ClampLevel(int32_t v) { return v < 0 ? 0 : (v > SOUND_LEVEL_UNITY ? SOUND_LEVEL_UNITY : v); }

// The count covers the samples of both channels. Silence 128 becomes 0, 0 becomes -32768 and 255
// becomes 32512, so the top of the 16-bit range is not quite reached.
void Widen8To16(uint8_t* block, int32_t samples)
{
    int16_t* out = (int16_t*)block;
    for (int32_t i = samples - 1; i >= 0; --i)
        out[i] = (int16_t)((block[i] - 128) * 256);
}

// The shift keeps the high byte and rounds down, so 0 gives 128 but -1 gives 127.
void Narrow16To8(uint8_t* block, int32_t samples)
{
    const int16_t* in = (const int16_t*)block;
    for (int32_t i = 0; i < samples; ++i)
        block[i] = (uint8_t)((in[i] >> 8) + 128);
}

// The sum is formed as an int, so two loud samples cannot wrap before the shift halves them.
// Unsigned 8-bit data needs no recentring, as the average of two silent 128s is 128.
template <typename T>
void ToMono(T* block, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        block[i] = (T)((block[2 * i] + block[2 * i + 1]) >> 1);
}

// Frame i lands on 2i and 2i + 1, never below i, so walking down overwrites only frames already
// read.
template <typename T>
void ToStereo(T* block, int32_t frames)
{
    for (int32_t i = frames - 1; i >= 0; --i) {
        T s = block[i];
        block[2 * i] = s;
        block[2 * i + 1] = s;
    }
}

// Stereo averages each pair of neighbouring frames, while mono keeps the even-numbered samples and
// drops the others. An odd last frame is lost: 5 frames give 2.
template <typename T>
void Halve(T* block, int32_t frames, int32_t channels)
{
    int32_t out = frames >> 1;
    if (channels == 2) {
        for (int32_t i = 0; i < out; ++i) {
            block[2 * i] = (T)((block[4 * i] + block[4 * i + 2]) >> 1);
            block[2 * i + 1] = (T)((block[4 * i + 1] + block[4 * i + 3]) >> 1);
        }
    } else {
        for (int32_t i = 0; i < out; ++i)
            block[i] = block[2 * i];
    }
}

// Each source frame becomes two: the midpoint between it and its predecessor, then the frame
// itself. With prev 10, the samples 20, 40 become 15, 20, 30, 40. A block therefore still ends on
// its last source frame, which lets the next block join on smoothly.
template <typename T>
void Double(T* block, int32_t frames, int32_t channels, const T* prev)
{
    if (frames <= 0)
        return;
    if (channels == 1) {
        // Stops at 1 because the predecessor of sample 0 is in prev, not in the block. Sample 0 is
        // still intact afterwards, since these writes start at index 2.
        for (int32_t i = frames - 1; i >= 1; --i) {
            int32_t cur = block[i];
            int32_t before = block[i - 1];
            block[2 * i + 1] = (T)cur;
            block[2 * i] = (T)((cur + before) >> 1);
        }
        int32_t cur = block[0];
        block[1] = (T)cur;
        block[0] = (T)((cur + prev[0]) >> 1);
        return;
    }
    for (int32_t i = frames - 1; i >= 0; --i) {
        for (int32_t ch = 0; ch < 2; ++ch) {
            int32_t cur = block[2 * i + ch];
            int32_t before = i > 0 ? block[2 * (i - 1) + ch] : prev[ch];
            block[2 * (2 * i + 1) + ch] = (T)cur;
            block[2 * (2 * i) + ch] = (T)((cur + before) >> 1);
        }
    }
}

// 16-bit mono at one rate to 16-bit stereo at twice it, the mixer's most
// common conversion (22050 Hz sounds into 44100 Hz output): the doubling and
// the duplication in one pass, eight source frames at a time. Back to front
// in place; a group of eight at i writes from 4i on and reads from i - 1,
// so only the first frames need the scalar form.
void DoubleMonoToStereo16(int16_t* block, int32_t frames, int16_t prev)
{
    int32_t i = frames;
    // The loop leaves at least eight frames to the scalar code, so the load at i - 1 stays inside
    // the block. With 20 frames, one pass handles 12 to 19 and the scalar loop handles 11 down to
    // 0.
    while (i - 8 >= 8) {
        i -= 8;
        // Both loads must come before the stores below, which can overwrite the same source
        // samples when i is small.
        __m128i x = _mm_loadu_si128((const __m128i*)(block + i));
        __m128i p = _mm_loadu_si128((const __m128i*)(block + i - 1));
        // floor((x + p) / 2) without leaving 16 bits.
        __m128i avg = _mm_add_epi16(_mm_add_epi16(_mm_srai_epi16(x, 1), _mm_srai_epi16(p, 1)),
                                    _mm_and_si128(_mm_and_si128(x, p), _mm_set1_epi16(1)));
        // The first unpacking puts each midpoint before its own sample. The second, in the stores,
        // repeats every value for left and right, giving avg, avg, x, x per source frame.
        __m128i lo = _mm_unpacklo_epi16(avg, x);
        __m128i hi = _mm_unpackhi_epi16(avg, x);
        __m128i* out = (__m128i*)(block + 4 * i);
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(hi, hi));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(hi, hi));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(lo, lo));
        _mm_storeu_si128(out + 0, _mm_unpacklo_epi16(lo, lo));
    }
    // Does the same work one frame at a time and is the only place prev is used, for frame 0.
    while (i > 0) {
        --i;
        int32_t cur = block[i];
        int32_t before = i > 0 ? block[i - 1] : prev;
        int16_t avg = (int16_t)((cur + before) >> 1);
        block[4 * i + 3] = (int16_t)cur;
        block[4 * i + 2] = (int16_t)cur;
        block[4 * i + 1] = avg;
        block[4 * i] = avg;
    }
}

}  // namespace

void Pcm_Halve8(uint8_t* block, int32_t frames, int32_t channels) { Halve(block, frames, channels); }
void Pcm_Halve16(int16_t* block, int32_t frames, int32_t channels) { Halve(block, frames, channels); }

// Without prev the block stands in for it. That works in place because the first frame is read
// before it is overwritten, and its midpoint with itself is the same value.
void Pcm_Double8(uint8_t* block, int32_t frames, int32_t channels, const uint8_t* prev)
{
    Double(block, frames, channels, prev ? prev : block);
}

void Pcm_Double16(int16_t* block, int32_t frames, int32_t channels, const int16_t* prev)
{
    int16_t first[2] = {0, 0};
    // A missing prev is replaced by a copy of the first frame, so the first midpoint equals the
    // first sample. With no frames prev stays null, but Double returns before reading it.
    if (!prev && frames > 0) {
        first[0] = block[0];
        first[1] = channels == 2 ? block[1] : block[0];
        prev = first;
    }
    Double(block, frames, channels, prev);
}

// The rate changes first, while the data is still in the source's sample size and channel count,
// because prevFrame is in that format too. Sample size follows, then the channel count. Equal
// formats or an empty block leave the data untouched.
void Pcm_Convert(uint8_t* block, int32_t samples44, uint32_t from, uint32_t to, const uint8_t* prevFrame)
{
    // Only the stereo, 16-bit and rate bits matter here; dropping the higher bits lets a whole
    // sound format byte be passed.
    from &= 0x0F;
    to &= 0x0F;
    if (from == to || samples44 <= 0)
        return;
    int32_t channels = (from & SOUND_FORMAT_STEREO) ? 2 : 1;
    bool sixteen = (from & SOUND_FORMAT_16BIT) != 0;
    int32_t shift = Sound_RateShift(from);
    int32_t target = Sound_RateShift(to);
    int32_t frames = samples44 >> shift;
    // The frame before the block, in the source format (a copy: doubling
    // overwrites the block's first frame).
    uint8_t prev[4];
    memcpy(prev, prevFrame ? prevFrame : block, (size_t)Sound_FrameBytes(from));
    // Matches 16-bit mono going up exactly one rate step to 16-bit stereo. For a source at shift
    // 1, from is 10 and to must be 10 + 4 + 1 = 15. A source already at the top rate would need
    // 19, which the mask rules out, so it never matches.
    if (from == (SOUND_FORMAT_16BIT | (uint32_t)((3 - shift) << 2)) && to == (from + 4 + SOUND_FORMAT_STEREO) &&
        target == shift - 1) {
        int16_t p;
        memcpy(&p, prev, 2);
        DoubleMonoToStereo16((int16_t*)block, frames, p);
        return;
    }
    while (shift < target) {
        if (sixteen)
            Pcm_Halve16((int16_t*)block, frames, channels);
        else
            Pcm_Halve8(block, frames, channels);
        frames >>= 1;
        ++shift;
    }
    // The same prev serves every pass: doubling leaves the last frame of a block unchanged, so the
    // previous block's final frame is the right neighbour at each intermediate rate.
    while (shift > target) {
        if (sixteen)
            Pcm_Double16((int16_t*)block, frames, channels, (const int16_t*)prev);
        else
            Pcm_Double8(block, frames, channels, prev);
        frames <<= 1;
        --shift;
    }
    bool wantSixteen = (to & SOUND_FORMAT_16BIT) != 0;
    // The channel count has not changed yet, so the number of samples is still frames times the
    // source's channels.
    if (sixteen != wantSixteen) {
        if (wantSixteen)
            Widen8To16(block, frames * channels);
        else
            Narrow16To8(block, frames * channels);
        sixteen = wantSixteen;
    }
    int32_t wantChannels = (to & SOUND_FORMAT_STEREO) ? 2 : 1;
    if (channels != wantChannels) {
        if (wantChannels == 1) {
            if (sixteen)
                ToMono((int16_t*)block, frames);
            else
                ToMono(block, frames);
        } else {
            if (sixteen)
                ToStereo((int16_t*)block, frames);
            else
                ToStereo(block, frames);
        }
    }
}

// The level is a 0 to 32768 factor shifted up by 15 bits, so full level is 2^30 and fits an int32.
// At half level, 16384 << 15, a sample of 1000 becomes 500. A step of 2 touches one channel of
// interleaved stereo.
void Pcm_Ramp16(int16_t* samples, int32_t count, int32_t step, int32_t level, int32_t slope)
{
    // A flat level needs one clamp for the whole run, and at unity the samples are left as they
    // are.
    if (slope == 0) {
        int32_t l = ClampLevel(level >> 15);
        if (l == SOUND_LEVEL_UNITY)
            return;
        for (int32_t i = 0; i < count; ++i)
            samples[i * step] = (int16_t)((samples[i * step] * l) >> 15);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        // Clamping per sample keeps the factor in range even if rounding in the slope carries the
        // level slightly past an end.
        int32_t l = ClampLevel(level >> 15);
        samples[i * step] = (int16_t)((samples[i * step] * l) >> 15);
        level += slope;
    }
}

// Scales the distance from the silence value 128, so a fade ends in silence and not at 0. At half
// level 228 becomes 100 / 2 + 128 = 178.
void Pcm_Ramp8(uint8_t* samples, int32_t count, int32_t step, int32_t level, int32_t slope)
{
    for (int32_t i = 0; i < count; ++i) {
        int32_t l = ClampLevel(level >> 15);
        samples[i * step] = (uint8_t)((((samples[i * step] - 128) * l) >> 15) + 128);
        level += slope;
    }
}

namespace {

struct EnvelopeLevels {
    int32_t left;
    int32_t right;
};

// The level of one channel (0 left, 1 right, 2 their average) of point i.
int32_t PointLevel(const SoundEnvelopePoint* p, int32_t which)
{
    // Each side is clamped before averaging, so an oversized level on one side cannot lift the
    // mono level above unity.
    int32_t l = ClampLevel(p->left);
    int32_t r = ClampLevel(p->right);
    return which == 0 ? l : (which == 1 ? r : (l + r) >> 1);
}

// Ramps frames [first, first + n) of one channel of the block from the
// segment a..b (positions in 44.1 kHz samples).
void RampSegment(uint8_t* block, bool sixteen, int32_t channels, int32_t channel, int32_t first, int32_t n,
                 int32_t shift, uint32_t position, const SoundEnvelopePoint* a, const SoundEnvelopePoint* b,
                 int32_t which)
{
    if (n <= 0)
        return;
    int32_t la = PointLevel(a, which);
    int64_t level;
    int64_t slope = 0;
    // With no following point, or one that is not later, the level of a holds. This also keeps the
    // span below from being zero or negative.
    if (!b || b->position <= a->position) {
        level = (int64_t)la * 32768;
    } else {
        int32_t lb = PointLevel(b, which);
        int64_t span = (int64_t)b->position - a->position;
        // The distance from a to the first frame, so a block that begins inside a segment picks up
        // the slope where the last one left it. With levels 0 to 32768 over 44100 samples and a
        // start at 22050, the level is 2^29, which is half. The products need 64 bits.
        int64_t at = (int64_t)position + ((int64_t)first << shift) - a->position;
        level = (int64_t)la * 32768 + ((int64_t)(lb - la) * 32768 * at) / span;
        // One frame covers 1 << shift samples at 44.1 kHz, so the slope per frame grows with the
        // shift. At shift 1 the same segment moves by 48695 per frame.
        slope = ((int64_t)(lb - la) * 32768 * ((int64_t)1 << shift)) / span;
    }
    if (sixteen)
        Pcm_Ramp16((int16_t*)block + first * channels + channel, n, channels, (int32_t)level, (int32_t)slope);
    else
        Pcm_Ramp8(block + first * channels + channel, n, channels, (int32_t)level, (int32_t)slope);
}

}  // namespace

// Cuts the block at the envelope points that fall inside it and ramps each stretch separately
// through RampSegment. Points are expected in rising position order, since the search only moves
// forward.
void Sound_ApplyEnvelope(uint32_t format, uint8_t* block, int32_t samples44, uint32_t position,
                         const SoundEnvelopePoint* points, int32_t count)
{
    if (count <= 0 || samples44 <= 0)
        return;
    if (count > SOUND_ENVELOPE_MAX)
        count = SOUND_ENVELOPE_MAX;
    int32_t shift = Sound_RateShift(format);
    int32_t frames = samples44 >> shift;
    int32_t channels = (format & SOUND_FORMAT_STEREO) ? 2 : 1;
    bool sixteen = (format & SOUND_FORMAT_16BIT) != 0;
    // Walk the block from segment to segment: before the first point the
    // first point's levels hold, after the last the last point's; each point
    // inside the block starts a new slope at its own sample.
    int32_t frame = 0;
    int32_t seg = -1;  // the point before the current frame; -1 before the first
    while (frame < frames) {
        // Held in 64 bits so that a position near the top of the 32-bit range does not wrap within
        // the block.
        uint64_t at = (uint64_t)position + ((uint64_t)frame << shift);
        // May pass several points at once. When points share a position the last one wins, which
        // makes a sudden step.
        while (seg + 1 < count && points[seg + 1].position <= at)
            ++seg;
        int32_t end = frames;
        if (seg + 1 < count) {
            uint64_t next = points[seg + 1].position;
            // Rounds up to the first frame at or after the point: 3 samples away at shift 1 is 2
            // frames. The search above left next beyond at, so this is at least 1 and the loop
            // always advances.
            uint64_t framesTo = (next - at + ((1u << shift) - 1)) >> shift;
            if ((uint64_t)frame + framesTo < (uint64_t)end)
                end = frame + (int32_t)framesTo;
        }
        // Leaving b null before the first point and after the last makes RampSegment hold a's
        // level flat.
        const SoundEnvelopePoint* a = seg < 0 ? &points[0] : &points[seg];
        const SoundEnvelopePoint* b = (seg < 0 || seg + 1 >= count) ? nullptr : &points[seg + 1];
        // A mono block takes the average of the left and right levels, chosen by 2.
        for (int32_t ch = 0; ch < channels; ++ch)
            RampSegment(block, sixteen, channels, ch, frame, end - frame, shift, (uint32_t)position, a, b,
                        channels == 2 ? ch : 2);
        frame = end;
    }
}

void SoundTransform_SetIdentity(SoundTransform* t)
{
    t->volume = 100;
    t->ll = 100;
    t->rl = 0;
    t->lr = 0;
    t->rr = 100;
}

bool SoundTransform_IsIdentity(const SoundTransform* t)
{
    return t->volume == 100 && t->ll == 100 && t->rl == 0 && t->lr == 0 && t->rr == 100;
}

// Volumes multiply, so 50 after 80 gives 40, and the four channel percentages combine as a 2 x 2
// matrix product. For example, left to left also collects what the inner transform moves left to
// right and the outer one moves back.
void SoundTransform_Concat(SoundTransform* result, const SoundTransform* outer, const SoundTransform* inner)
{
    // Built in a local so that result may be the same object as outer or inner.
    SoundTransform r;
    r.volume = (int32_t)((int64_t)outer->volume * inner->volume / 100);
    r.ll = (int32_t)(((int64_t)outer->ll * inner->ll + (int64_t)outer->rl * inner->lr) / 100);
    r.rl = (int32_t)(((int64_t)outer->ll * inner->rl + (int64_t)outer->rl * inner->rr) / 100);
    r.lr = (int32_t)(((int64_t)outer->lr * inner->ll + (int64_t)outer->rr * inner->lr) / 100);
    r.rr = (int32_t)(((int64_t)outer->lr * inner->rl + (int64_t)outer->rr * inner->rr) / 100);
    *result = r;
}

void SoundTransform_Apply(uint8_t* samples, int32_t frames, uint32_t format, const SoundTransform* t)
{
    if (SoundTransform_IsIdentity(t) || frames <= 0)
        return;
    bool stereo = (format & SOUND_FORMAT_STEREO) != 0;
    // 8-bit samples are transformed around their silence value and clamped
    // to the 8-bit range.
    if (format & SOUND_FORMAT_16BIT) {
        int16_t* s = (int16_t*)samples;
        // Mono has no second channel to cross into, so only the volume counts.
        if (!stereo) {
            for (int32_t i = 0; i < frames; ++i)
                s[i] = (int16_t)Clamp16((int32_t)((int64_t)s[i] * t->volume / 100));
            return;
        }
        for (int32_t i = 0; i < frames; ++i) {
            // Both inputs are read before either output is written, because each output can draw
            // on both. Two percentages multiply, hence the 10000: volume 50 and ll 100 turn 1000
            // into 500.
            int64_t l = s[2 * i];
            int64_t r = s[2 * i + 1];
            s[2 * i] = (int16_t)Clamp16((int32_t)(t->volume * (t->ll * l + t->rl * r) / 10000));
            s[2 * i + 1] = (int16_t)Clamp16((int32_t)(t->volume * (t->lr * l + t->rr * r) / 10000));
        }
        return;
    }
    if (!stereo) {
        for (int32_t i = 0; i < frames; ++i)
            samples[i] = (uint8_t)(Clamp8((int32_t)((int64_t)(samples[i] - 128) * t->volume / 100) + 128));
        return;
    }
    for (int32_t i = 0; i < frames; ++i) {
        int64_t l = samples[2 * i] - 128;
        int64_t r = samples[2 * i + 1] - 128;
        samples[2 * i] = (uint8_t)Clamp8((int32_t)(t->volume * (t->ll * l + t->rl * r) / 10000) + 128);
        samples[2 * i + 1] = (uint8_t)Clamp8((int32_t)(t->volume * (t->lr * l + t->rr * r) / 10000) + 128);
    }
}

int32_t Sound_Resample11To8(const uint8_t* source, uint8_t* destination, int32_t bytes, uint32_t format)
{
    // Output frame j sits at source position j x 11 / 8. The first table holds the whole part and
    // the second the remainder in eighths: frame 3 is at 4.125, so index 4 and fraction 1. The
    // highest index is 9, so its right neighbour is still inside the group.
    static const uint8_t kIndex[8] = {0, 1, 2, 4, 5, 6, 8, 9};
    static const uint8_t kFraction[8] = {0, 3, 6, 1, 4, 7, 2, 5};
    int32_t channels = (format & SOUND_FORMAT_STEREO) ? 2 : 1;
    bool sixteen = (format & SOUND_FORMAT_16BIT) != 0;
    int32_t frameBytes = Sound_FrameBytes(format);
    // Frames beyond the last whole group are not converted, and a byte count of zero or less gives
    // no groups.
    int32_t groups = bytes > 0 ? bytes / frameBytes / 11 : 0;
    for (int32_t g = 0; g < groups; ++g) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            int32_t a[11];
            for (int32_t k = 0; k < 11; ++k) {
                int32_t at = (g * 11 + k) * channels + ch;
                a[k] = sixteen ? ((const int16_t*)source)[at] : source[at];
            }
            for (int32_t j = 0; j < 8; ++j) {
                int32_t lo = a[kIndex[j]];
                int32_t v = lo;
                if (kFraction[j])
                    v = lo + (((a[kIndex[j] + 1] - lo) * kFraction[j] * 8192) >> 16);
                // Interpolation multiplies by 8192 and shifts by 16, which divides by 8: between
                // 100 and 180 with fraction 3 the result is 130.
                int32_t at = (g * 8 + j) * channels + ch;
                if (sixteen)
                    ((int16_t*)destination)[at] = (int16_t)v;
                else
                    destination[at] = (uint8_t)v;
            }
        }
    }
    return groups * 8 * frameBytes;
}

void Pcm_Silence(uint8_t* block, int32_t bytes, bool sixteen)
{
    if (bytes > 0)
        memset(block, sixteen ? 0 : 0x80, (size_t)bytes);
}

void Pcm_MixBlocks(uint8_t* out, uint8_t* const* blocks, int32_t count, int32_t bytes, bool sixteen)
{
    if (count <= 0) {
        Pcm_Silence(out, bytes, sixteen);
        return;
    }
    // A single block needs no sum or clamp. The copy requires that out does not overlap it.
    if (count == 1) {
        memcpy(out, blocks[0], (size_t)bytes);
        return;
    }
    if (sixteen) {
        int32_t n = bytes / 2;
        int16_t* o = (int16_t*)out;
        const int16_t* b0 = (const int16_t*)blocks[0];
        // Sums of up to 8 blocks fit an int32 lane; the saturating pack back
        // to 16 bits is the clamp.
        int32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            __m128i x = _mm_loadu_si128((const __m128i*)(b0 + i));
            // Pairing each sample with itself and shifting right by 16 sign-extends it to 32 bits,
            // so -3 stays -3.
            __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
            __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
            for (int32_t k = 1; k < count; ++k) {
                x = _mm_loadu_si128((const __m128i*)((const int16_t*)blocks[k] + i));
                lo = _mm_add_epi32(lo, _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16));
                hi = _mm_add_epi32(hi, _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16));
            }
            _mm_storeu_si128((__m128i*)(o + i), _mm_packs_epi32(lo, hi));
        }
        // Handles the last samples when the count is not a multiple of eight.
        for (; i < n; ++i) {
            int32_t sum = 0;
            for (int32_t k = 0; k < count; ++k)
                sum += ((const int16_t*)blocks[k])[i];
            o[i] = (int16_t)Clamp16(sum);
        }
        return;
    }
    // Every 8-bit block carries its own 128 offset, and the sum may keep only one. Samples 138 and
    // 118 add to 256, less 128 is 128: +10 and -10 cancel to silence.
    int32_t bias = (count - 1) * 128;
    for (int32_t i = 0; i < bytes; ++i) {
        int32_t s = 0;
        for (int32_t k = 0; k < count; ++k)
            s += blocks[k][i];
        out[i] = (uint8_t)Clamp8(s - bias);
    }
}
