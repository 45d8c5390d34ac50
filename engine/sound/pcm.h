// PCM helpers of the mixer: format conversion (rate by halving and
// doubling, 8/16-bit, mono/stereo), level ramps and the SOUNDINFO envelope,
// sound transforms, and the 11 -> 8 resampling of the 8 and 16 kHz outputs.
//
// Format flags are the low bits of a sound format byte: bit 0 stereo, bit 1
// 16-bit, bits 2..3 rate index. 8-bit samples are unsigned with silence
// 0x80, 16-bit samples signed with silence 0. Sample counts given as
// "samples at 44100 Hz" are shifted right by a format's rate shift to get
// that format's frame count.
#ifndef LUMARIND_SOUND_PCM_H
#define LUMARIND_SOUND_PCM_H

#include <stdint.h>

#include "sound/sound.h"

struct SoundTransform;

// Converts block in place from one format to another; the block must hold
// the larger of the two. prevFrame (own format of from) is the last frame of
// the previous block, or null to use the block's first frame.
void Pcm_Convert(uint8_t* block, int32_t samples44, uint32_t from, uint32_t to, const uint8_t* prevFrame);

// frames source frames of channels channels, in place.
void Pcm_Halve8(uint8_t* block, int32_t frames, int32_t channels);
void Pcm_Halve16(int16_t* block, int32_t frames, int32_t channels);
void Pcm_Double8(uint8_t* block, int32_t frames, int32_t channels, const uint8_t* prev);
void Pcm_Double16(int16_t* block, int32_t frames, int32_t channels, const int16_t* prev);

// Scales count samples (every step-th, starting at the first) by a level of
// 0..32768 (32768 = unchanged) that starts at level and moves by slope per
// sample; level and slope carry 15 fraction bits so a slow ramp still moves.
void Pcm_Ramp8(uint8_t* samples, int32_t count, int32_t step, int32_t level, int32_t slope);
void Pcm_Ramp16(int16_t* samples, int32_t count, int32_t step, int32_t level, int32_t slope);

// The envelope over a block of the given format that starts at position
// (44.1 kHz samples) and spans samples44 of them. Levels above 32768 count
// as 32768; a point not after the one before it is a step to its levels.
void Sound_ApplyEnvelope(uint32_t format, uint8_t* block, int32_t samples44, uint32_t position,
                         const SoundEnvelopePoint* points, int32_t count);

void SoundTransform_SetIdentity(SoundTransform* t);
bool SoundTransform_IsIdentity(const SoundTransform* t);
// result = outer after inner (the inner applies to the sound first).
void SoundTransform_Concat(SoundTransform* result, const SoundTransform* outer, const SoundTransform* inner);
void SoundTransform_Apply(uint8_t* samples, int32_t frames, uint32_t format, const SoundTransform* t);

// Every whole group of 11 frames becomes 8, per channel; returns the bytes
// written.
int32_t Sound_Resample11To8(const uint8_t* source, uint8_t* destination, int32_t bytes, uint32_t format);

// Sums count blocks of bytes into out: 16-bit clamped to -32768..32767,
// 8-bit as the sum less (count - 1) x 128 clamped to 0..255.
void Pcm_MixBlocks(uint8_t* out, uint8_t* const* blocks, int32_t count, int32_t bytes, bool sixteen);
// Silence of the format.
void Pcm_Silence(uint8_t* block, int32_t bytes, bool sixteen);

#endif
