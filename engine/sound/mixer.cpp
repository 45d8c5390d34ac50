// The software sound mixer (see mixer.h).
//
// Buffer cycle: a free buffer is mixed (or filled with silence), marked busy
// and pushed on the ready ring; submitting moves each ready buffer to the
// playing ring and only then hands it to host slot 0x68, so a host that
// acknowledges inside that call finds it already playing. Each
// acknowledgement frees the oldest playing buffer and credits every instance
// with the samples it put into that buffer; those totals pace the stream
// sounds (Sound_StreamFrame).
#include "sound/mixer.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_call.h"
#include "core/player.h"
#include "sound/device_sound.h"
#include "sound/pcm.h"
#include "swf/display.h"
#include "swf/sprite.h"

namespace {

// Keeps a list of sound instances and mixes them into fixed-size buffers for the host's PCM
// output. Mixer_Configure must succeed first; Mixer_StartSound then prepares a decoder, links the
// instance and starts the output if it is idle. Filling a buffer walks the list, and each sound is
// decoded, converted to the output format, shaped by envelope and transform, and summed with the
// others. Stopping only sets a flag; Mixer_ReapStopped later unlinks and releases the instance.
// Device sounds share the list but are not mixed. Block lengths and envelope positions count
// samples at 44100 Hz, whatever the real rate.
const uint16_t kSoundTag = PLAYER_OBJECT_TAG;

// The context alone is enough, so a stream whose refill was removed by Mixer_DetachSprite is still
// treated as a stream and not mixed as an event sound.
inline bool Mixer_IsStream(const SoundInstance* instance) { return instance->refill != nullptr || instance->refillContext; }

uint8_t* Mixer_NewBlock(Mixer* mixer, int32_t bytes)
{
    if (!mixer->owner || bytes <= 0)
        return nullptr;
    return (uint8_t*)Heap_New((uint32_t)bytes, mixer->owner->heap, kSoundTag);
}

void Mixer_FreeBlock(uint8_t** block)
{
    if (*block) {
        Heap_Delete(*block);
        *block = nullptr;
    }
}

void Mixer_ResetRing(MixerRing* ring)
{
    ring->head = 0;
    ring->count = 0;
}

bool Mixer_RingPush(MixerRing* ring, int32_t index)
{
    if (ring->count >= SOUND_BUFFER_MAX)
        return false;
    // The modulo wraps the tail: with head on the last slot and one entry held, the new index goes
    // into slot 0.
    ring->index[(ring->head + ring->count) % SOUND_BUFFER_MAX] = index;
    ring->count++;
    return true;
}

void Mixer_Credit(Mixer* mixer, int32_t index)
{
    uint32_t now = Host_GetTickCount();
    for (SoundInstance* s = mixer->instances; s; s = s->next) {
        s->totalPlayed += (uint32_t)s->contributed[index];
        // Zeroed once added, so the same buffer cannot be credited twice.
        s->contributed[index] = 0;
        s->creditTick = now;
    }
}

void Mixer_Link(Mixer* mixer, SoundInstance* instance)
{
    // The list owns this reference until Mixer_ReapStopped releases it. Since the instance goes to
    // the tail, a sound linked during a mixing walk is still reached by that walk.
    Sound_Retain(instance);
    instance->mixer = mixer;
    instance->next = nullptr;
    SoundInstance** link = &mixer->instances;
    while (*link)
        link = &(*link)->next;
    *link = instance;
}

HostDecoderInput Mixer_Input(const SoundData* data, uint32_t seek, uint32_t flag)
{
    HostDecoderInput in;
    in.data = data->data;
    in.length = data->length;
    in.seekSamples = seek;
    in.flag = flag;
    return in;
}

// The clip's transform, then every enclosing sprite's up to the stage
// root, then the player's; the innermost applies first.
void Mixer_ComposeTransform(const SoundInstance* instance, SoundTransform* out)
{
    SoundTransform_SetIdentity(out);
    Player* player = instance->player;
    const Sprite* sprite = (const Sprite*)instance->soundClip;
    // The depth limit keeps a damaged or circular parent chain from looping forever.
    for (int32_t depth = 0; sprite && depth < 256; ++depth) {
        SoundTransform t;
        memcpy(&t, sprite->soundTransform, sizeof(t));
        SoundTransform_Concat(out, &t, out);
        const DisplayNode* node = sprite->node;
        const DisplayNode* parent = node ? node->parent : nullptr;
        // The climb ends at the stage root, at a node without a parent, or where the parent's
        // object is this same sprite, which would otherwise be applied again.
        if (!parent || (player && parent == &player->stage.rootNode) || parent->object == sprite)
            break;
        sprite = (const Sprite*)parent->object;
    }
    if (player) {
        SoundTransform t;
        memcpy(&t, player->soundTransform, sizeof(t));
        SoundTransform_Concat(out, &t, out);
    }
}

// Decodes count frames of the instance into out (null: skip them).
void Mixer_Decode(SoundInstance* instance, uint8_t* out, int32_t count)
{
    if (count > 0)
        HostCall_DecodeSound(instance->player, instance->decoder, out, (uint32_t)count);
}

void Mixer_SilenceFrames(uint8_t* out, int32_t frames, uint32_t format)
{
    if (out && frames > 0)
        Pcm_Silence(out, frames * Sound_FrameBytes(format), (format & SOUND_FORMAT_16BIT) != 0);
}

// Fills a stream's share of buffer index at out (null: decoded and advanced
// without output); the instance flags itself when it cannot go on.
void Mixer_MixStream(SoundInstance* s, uint8_t* out, int32_t index, int32_t needed, uint32_t fmt)
{
    int32_t fb = Sound_FrameBytes(fmt);
    Player* player = s->player;
    // The slot may hold a count from an earlier use of this buffer; crediting must see only what
    // this fill adds.
    s->contributed[index] = 0;
    while (needed > 0 && !player->dead) {
        // A stream whose feed is gone, or whose head now announces no
        // samples per block, can never fill the buffer: it ends here.
        if (s->stopRequested || !s->refill || s->data->sampleCount <= 0) {
            s->stopRequested = 1;
            Mixer_SilenceFrames(out, needed, fmt);
            return;
        }
        // Queued silence is used up before any decoded block samples.
        int32_t available = s->silenceQueued > 0 ? s->silenceQueued : s->blockSamples;
        if (available <= 0) {
            s->stalled = s->refill(s) ? 0 : 1;
            // Going round again lets the test at the top of the loop fill the rest with silence
            // and end the stream.
            if (s->stopRequested || !s->refill)
                continue;
            available = s->silenceQueued > 0 ? s->silenceQueued : s->blockSamples;
            if (available <= 0) {
                // A negative seek means the sound starts late. A value of -500 queues 500 frames
                // of silence, once, because the pending mark is cleared with it.
                if (s->seekPending && s->seekSamples < 0) {
                    s->silenceQueued = -(int32_t)s->seekSamples;
                    s->seekSamples = 0;
                    s->seekPending = 0;
                } else {
                    // The feed had nothing, so one block's worth of silence is queued. This keeps
                    // the loop moving instead of asking the feed again at once.
                    s->silenceQueued = s->data->sampleCount;
                }
                continue;
            }
        }
        // A buffer can span several blocks: with 1000 frames needed and 600 available, this round
        // takes 600 and the next one looks for 400.
        int32_t take = needed < available ? needed : available;
        if (s->silenceQueued > 0) {
            Mixer_SilenceFrames(out, take, fmt);
            s->silenceQueued -= take;
        } else {
            Mixer_Decode(s, out, take);
            s->blockSamples -= take;
        }
        // Silence played while the feed is stalled is not counted, so the stream's played total
        // waits for real data.
        if (!s->stalled)
            s->contributed[index] += take;
        if (out)
            out += take * fb;
        needed -= take;
    }
}

void Mixer_MixEvent(SoundInstance* s, uint8_t* out, int32_t needed, uint32_t fmt)
{
    int32_t fb = Sound_FrameBytes(fmt);
    int32_t shift = Sound_RateShift(fmt);
    while (needed > 0 && !s->player->dead) {
        if (s->position >= s->endPosition) {
            // loopCount is the number of passes left, including the one just finished. A count of
            // 3 plays three times; 0 and 1 both play once.
            if (s->loopCount <= 1) {
                Mixer_SilenceFrames(out, needed, fmt);
                s->stopRequested = 1;
                return;
            }
            s->loopCount--;
            // The in point is stored at 44100 Hz and scaled to the sound's rate: with a shift of
            // 2, 44100 becomes 11025.
            s->position = (int32_t)(s->inPoint >> shift);
            HostDecoderInput in = Mixer_Input(s->data, s->data->seekSamples, 1);
            HostCall_SetDecoderInput(s->player, s->decoder, &in);
            // The decoder has just been set back to the start of the data, so the frames before
            // the in point are decoded and thrown away. Mixer_StartSound accepts only a start
            // before the end, so each pass yields at least one frame.
            Mixer_Decode(s, nullptr, s->position);
            continue;
        }
        int32_t take = s->endPosition - s->position;
        if (take > needed)
            take = needed;
        Mixer_Decode(s, out, take);
        s->position += take;
        if (out)
            out += take * fb;
        needed -= take;
    }
}

void Mixer_MixInstance(Mixer* mixer, SoundInstance* s, uint8_t* out, int32_t index)
{
    uint32_t fmt = s->data->format & 0x0F;
    int32_t shift = Sound_RateShift(fmt);
    // The number of frames at the sound's own rate that last as long as one output buffer.
    int32_t frames = mixer->blockLength >> shift;
    if (Mixer_IsStream(s))
        Mixer_MixStream(s, out, index, frames, fmt);
    else
        Mixer_MixEvent(s, out, frames, fmt);
    // The start of this buffer is kept for the envelope call below. The stored position moves on
    // even without an output block, so the envelope keeps time with the sound.
    uint32_t position = s->envelopePosition;
    s->envelopePosition += (uint32_t)mixer->blockLength;
    if (!out || frames <= 0) {
        // The saved frame no longer directly precedes the next buffer, so the next conversion must
        // not continue from it.
        s->hasPrevFrame = 0;
        return;
    }
    if (s->firstBuffer) {
        SoundEnvelopePoint fade[2] = {{0, 0, 0}, {0, SOUND_LEVEL_UNITY, SOUND_LEVEL_UNITY}};
        // The fade-in lasts a quarter of a second, 11025 samples at 44100 Hz, or the whole buffer
        // if that is shorter.
        fade[1].position = (uint32_t)(mixer->blockLength < 11025 ? mixer->blockLength : 11025);
        Sound_ApplyEnvelope(fmt, out, mixer->blockLength, 0, fade, 2);
        s->firstBuffer = 0;
    }
    int32_t fb = Sound_FrameBytes(fmt);
    uint8_t last[4];
    // Saved before the conversion, which works in place and overwrites it. Four bytes hold the
    // largest frame, 16-bit stereo.
    memcpy(last, out + (frames - 1) * fb, (size_t)fb);
    Pcm_Convert(out, mixer->blockLength, fmt, mixer->formatFlags, s->hasPrevFrame ? s->prevFrame : nullptr);
    memcpy(s->prevFrame, last, (size_t)fb);
    s->hasPrevFrame = 1;
    // Applied after the conversion, so it uses the output format, unlike the fade above, which
    // uses the sound's own.
    if (s->envelopeCount > 0)
        Sound_ApplyEnvelope(mixer->formatFlags, out, mixer->blockLength, position, s->envelope, s->envelopeCount);
    SoundTransform t;
    Mixer_ComposeTransform(s, &t);
    SoundTransform_Apply(out, mixer->samplesPerBuffer, mixer->formatFlags, &t);
}

void Mixer_FillFree(Mixer* mixer)
{
    // A host that acknowledges during submission can free a buffer the first pass has already gone
    // by; the second pass picks it up.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t i = 0; i < mixer->bufferCount && mixer->running; ++i) {
            if (mixer->buffers[i] && !mixer->records[i].busy)
                Mixer_FillBuffer(mixer, i, false);
        }
    }
}

}  // namespace

Mixer* Mixer_OfPlayer(const Player* player)
{
    return player && player->hostContext ? player->hostContext->mixer : nullptr;
}

void Mixer_Clear(Mixer* mixer) { memset(mixer, 0, sizeof(*mixer)); }

void Mixer_InitDefaults(Mixer* mixer, HostContext* owner)
{
    // Clearing wipes the whole structure, so it must come before any field is set.
    Mixer_Clear(mixer);
    mixer->owner = owner;
    mixer->bufferCount = MIXER_DEFAULT_BUFFERS;
    mixer->formatFlags = 0;
    mixer->blockLength = (4096 / Sound_FrameBytes(0)) << Sound_RateShift(0);
}

Mixer* Mixer_Create(HostContext* owner)
{
    if (!owner || !owner->heap)
        return nullptr;
    Mixer* mixer = (Mixer*)Heap_New(sizeof(Mixer), owner->heap, kSoundTag);
    if (mixer)
        Mixer_InitDefaults(mixer, owner);
    return mixer;
}

void Mixer_Destroy(Mixer* mixer, uint32_t flags)
{
    if (!mixer)
        return;
    // Must come first: it releases the instances and the buffers while the mixer is still intact.
    Mixer_Shutdown(mixer);
    if (mixer->codecs)
        Heap_Delete(mixer->codecs);
    mixer->codecs = nullptr;
    mixer->codecCount = 0;
    if (mixer->deviceFormats)
        Heap_Delete(mixer->deviceFormats);
    mixer->deviceFormats = nullptr;
    mixer->deviceFormatCount = 0;
    // Without bit 0 the mixer is emptied but its own memory is left to the caller.
    if (flags & 1)
        Heap_Delete(mixer);
}

bool Mixer_Configure(Mixer* mixer, Player* player, const SoundOutputFormat* format,
                     const SoundOutputRequest* request)
{
    if (!mixer || !format || !request)
        return false;
    // Buffers of the old format must not be mixed in the new one.
    if (mixer->running)
        Mixer_Stop(mixer, false);
    // Set only after the stop above, which must address the player of the old output.
    mixer->player = player;
    mixer->mixingKind = format->kind;
    mixer->outputKind = format->kind;
    // Cleared early so that every failing return below leaves the mixer unconfigured, in which
    // state no PCM sound starts.
    mixer->configured = 0;
    if (mixer->codecs)
        Heap_Delete(mixer->codecs);
    mixer->codecs = nullptr;
    mixer->codecCount = 0;
    if (request->codecCount > 0 && request->codecs) {
        mixer->codecs = (int32_t*)Heap_NewArray(mixer->owner->heap, request->codecCount, 4, 0, kSoundTag);
        // Running out of memory here does not fail the call; the codec list stays empty and
        // Mixer_FindCodec then finds nothing.
        if (mixer->codecs) {
            memcpy(mixer->codecs, request->codecs, (size_t)request->codecCount * 4);
            mixer->codecCount = request->codecCount;
            for (int32_t i = 0; i < mixer->codecCount; ++i) {
                if (mixer->codecs[i] == MIXER_CODEC_MP3 && player)
                    Player_SetSoundCap(player, PLAYER_SOUND_CAP_MP3, true);
            }
        }
    }
    // With the busy marks wiped, Mixer_ResetQueues credits no samples here and just empties the
    // rings.
    memset(mixer->records, 0, sizeof(mixer->records));
    Mixer_ResetQueues(mixer);
    int32_t rateIndex;
    int32_t bytes = request->bufferBytes;
    switch (format->kind) {
    case 1: case 2: case 3: case 4:
        rateIndex = format->kind - 1;
        break;
    case 5:
        // Kinds 5 and 6 are mixed as kinds 2 and 3. The difference from outputKind is what makes
        // Mixer_SubmitBuffers resample.
        mixer->mixingKind = 2;
        rateIndex = 1;
        // The requested size is that of the resampled data, so more is mixed: 8000 bytes asked for
        // become 11000, which shrink back to 8000.
        bytes = bytes * 11 / 8;
        break;
    case 6:
        mixer->mixingKind = 3;
        rateIndex = 2;
        bytes = bytes * 11 / 8;
        break;
    default:
        return false;
    }
    if ((format->sampleSize != 1 && format->sampleSize != 2) || (format->channels != 1 && format->channels != 2))
        return false;
    mixer->formatFlags = (format->channels == 2 ? (uint32_t)SOUND_FORMAT_STEREO : 0u) |
                         (format->sampleSize == 2 ? (uint32_t)SOUND_FORMAT_16BIT : 0u) | (uint32_t)(rateIndex << 2);
    mixer->bufferCount = request->bufferCount > SOUND_BUFFER_MAX ? (int32_t)SOUND_BUFFER_MAX : (int32_t)request->bufferCount;
    // Bytes become frames, then 44100 Hz samples: 4096 bytes of 16-bit stereo are 1024 frames, and
    // a shift of 1 makes them 2048.
    mixer->blockLength = (bytes / Sound_FrameBytes(mixer->formatFlags)) << Sound_RateShift(mixer->formatFlags);
    // Half the playing time of all buffers together: four buffers of 4410 samples last 100 ms each
    // and give 200.
    if (player)
        player->soundServiceMs = mixer->bufferCount * (mixer->blockLength * 1000 / 44100) / 2;
    mixer->configured = 1;
    if (player)
        Player_SetSoundCap(player, PLAYER_SOUND_CAP_STREAM, true);
    return true;
}

int32_t Mixer_FindCodec(const Mixer* mixer, uint32_t format)
{
    static const int32_t kIds[4] = {MIXER_CODEC_RAW, MIXER_CODEC_ADPCM, MIXER_CODEC_MP3, MIXER_CODEC_RAW_LE};
    int32_t codec = Sound_Codec(format);
    if (!mixer || codec > 3)
        return 0;
    for (int32_t i = 0; i < mixer->codecCount; ++i) {
        // The host must list the codec; otherwise the result is 0, which callers take as
        // unplayable.
        if (mixer->codecs[i] == kIds[codec])
            return kIds[codec];
    }
    return 0;
}

void Mixer_StartSound(Mixer* mixer, SoundInstance* instance)
{
    if (!mixer || !instance || !instance->data)
        return;
    SoundData* data = instance->data;
    // Device sounds branch off before the codec and configuration checks, as they need neither.
    if (Sound_IsDeviceFormat(data->format)) {
        Mixer_StartDeviceSound(mixer, instance->player, instance);
        return;
    }
    int32_t codec = Mixer_FindCodec(mixer, data->format);
    if (!mixer->configured || !codec)
        return;
    Player* player = instance->player;
    uint32_t fmt = data->format & 0x0F;
    if (!instance->decoder) {
        HostSoundFormat f;
        // The two rate bits give 0 to 3 and the host code counts from 1, so the highest rate is 4.
        f.rateCode = (uint16_t)(((fmt & SOUND_FORMAT_RATE_MASK) >> 2) + 1);
        f.bytesPerSample = (uint16_t)((fmt & SOUND_FORMAT_16BIT) ? 2 : 1);
        f.channels = (uint16_t)((fmt & SOUND_FORMAT_STEREO) ? 2 : 1);
        instance->decoder = HostCall_OpenSoundDecoder(player, &f, (uint32_t)codec);
        if (!instance->decoder)
            return;
    }
    if (Mixer_IsStream(instance)) {
        // Credits start from zero and from the current time, so nothing counted earlier disturbs
        // the stream's pacing.
        memset(instance->contributed, 0, sizeof(instance->contributed));
        instance->creditTick = Host_GetTickCount();
        HostDecoderInput in = Mixer_Input(data, 0, instance->firstBuffer);
        HostCall_SetDecoderInput(player, instance->decoder, &in);
    } else {
        // Such an instance is only a command: it stops every instance of the same data and is not
        // linked itself.
        if (instance->flags & SOUND_FLAG_STOP) {
            Mixer_StopSound(mixer, data);
            return;
        }
        if ((instance->flags & SOUND_FLAG_NO_MULTIPLE) && Mixer_IsSoundPlaying(mixer, data))
            return;
        int32_t shift = Sound_RateShift(fmt);
        instance->position = (int32_t)(instance->inPoint >> shift);
        uint32_t out = instance->outPoint >> shift;
        // The end is the smaller of the out point and the sample count. A negative count becomes
        // 0, which the next test refuses.
        instance->endPosition = data->sampleCount < 0 ? 0
                                : (out < (uint32_t)data->sampleCount ? (int32_t)out : data->sampleCount);
        if (instance->position >= instance->endPosition)
            return;
        HostDecoderInput in = Mixer_Input(data, data->seekSamples, 0);
        HostCall_SetDecoderInput(player, instance->decoder, &in);
        // Skips the decoder forward to the in point, as Mixer_MixEvent does again for each loop.
        Mixer_Decode(instance, nullptr, instance->position);
    }
    instance->hasPrevFrame = 0;
    Mixer_ReapStopped(mixer);
    Mixer_Link(mixer, instance);
    if (!mixer->running) {
        Mixer_Start(mixer);
        // The running mark is tested, not the result of Mixer_Start, which is also true when the
        // output started and stopped again for silence. Without output nothing would ever play the
        // instances, so they are all dropped.
        if (!mixer->running)
            Mixer_StopAll(mixer);
    }
}

void Mixer_RequestStop(Mixer* mixer, SoundInstance* instance)
{
    (void)mixer;
    if (instance)
        instance->stopRequested = 1;
}

void Mixer_ReapStopped(Mixer* mixer)
{
    // Unlinking during the walk would break its next pointer; Mixer_MixBuffer reaps as soon as the
    // walk is over.
    if (!mixer || mixer->walking)
        return;
    // Following the link instead of the node lets the first instance be removed like any other.
    SoundInstance** link = &mixer->instances;
    while (*link) {
        SoundInstance* s = *link;
        if (!s->stopRequested) {
            link = &s->next;
            continue;
        }
        *link = s->next;
        // The fields are cleared before the release, as that may have been the last reference.
        s->next = nullptr;
        s->mixer = nullptr;
        Sound_Release(s);
    }
}

void Mixer_StopAll(Mixer* mixer)
{
    if (!mixer)
        return;
    if (mixer->player)
        Player_StopDeviceSound(mixer->player);
    for (SoundInstance* s = mixer->instances; s; s = s->next)
        s->stopRequested = 1;
    Mixer_ReapStopped(mixer);
}

void Mixer_StopSound(Mixer* mixer, const SoundData* data)
{
    if (!mixer)
        return;
    for (SoundInstance* s = mixer->instances; s; s = s->next) {
        if (s->data == data)
            s->stopRequested = 1;
    }
    Mixer_ReapStopped(mixer);
}

bool Mixer_IsSoundPlaying(const Mixer* mixer, const SoundData* data)
{
    if (!mixer)
        return false;
    for (const SoundInstance* s = mixer->instances; s; s = s->next) {
        // A flagged instance no longer counts, so a sound that may not overlap itself can restart
        // while the old instance waits to be reaped.
        if (s->data == data && !s->stopRequested)
            return true;
    }
    return false;
}

void Mixer_DetachSprite(SoundInstance* list, void* sprite)
{
    for (SoundInstance* s = list; s; s = s->next) {
        if (s->owner == sprite)
            s->owner = nullptr;
        if (s->soundClip == sprite)
            s->soundClip = nullptr;
        if (s->refillContext == sprite) {
            // The stream loses its feed and ends at its next refill.
            s->refill = nullptr;
            s->stopRequested = 1;
        }
    }
}

void Mixer_StopForClip(Mixer* mixer, void* clip, bool keep)
{
    if (!mixer || !clip)
        return;
    // With keep set, sounds the clip merely owns play on without an owner, but a stream fed by the
    // clip still ends in Mixer_DetachSprite.
    if (!keep) {
        for (SoundInstance* s = mixer->instances; s; s = s->next) {
            if (s->owner == clip)
                s->stopRequested = 1;
        }
    }
    // Must follow the loop above, since it clears the owner fields that loop compares.
    Mixer_DetachSprite(mixer->instances, clip);
    Mixer_ReapStopped(mixer);
}

bool Mixer_Start(Mixer* mixer)
{
    if (mixer->running)
        return true;
    mixer->starting = 1;
    mixer->silentBuffers = 0;
    Mixer_AllocBuffers(mixer);
    // Continuous output needs two buffers, one to fill while the other plays.
    if (mixer->bufferCount < 2 || !mixer->buffers[0] || !mixer->buffers[1]) {
        Mixer_Stop(mixer, false);
        mixer->starting = 0;
        return false;
    }
    bool started = Mixer_StartOutput(mixer);
    mixer->starting = 0;
    return started;
}

void Mixer_StopOutputQueue(Mixer* mixer)
{
    // Buffers not yet handed over are dropped first, so none can be submitted after the stop.
    Mixer_ResetRing(&mixer->ready);
    mixer->running = 0;
    HostCall_StopSoundOutput(mixer->player);
}

void Mixer_Stop(Mixer* mixer, bool stopInstances)
{
    if (!mixer)
        return;
    if (mixer->running) {
        Mixer_StopOutputQueue(mixer);
        // Every buffer is marked free, so a later start can fill them all again without waiting
        // for acknowledgements.
        for (int32_t i = 0; i < SOUND_BUFFER_MAX; ++i)
            mixer->records[i].busy = 0;
    }
    if (stopInstances)
        Mixer_StopAll(mixer);
}

void Mixer_StopOutput(Mixer* mixer) { Mixer_Stop(mixer, false); }

void Mixer_Resume(Mixer* mixer, Player* player)
{
    if (!mixer || mixer->running)
        return;
    for (SoundInstance* s = mixer->instances; s; s = s->next) {
        if (s->player != player || s->stopRequested)
            continue;
        // The host plays these itself, so they are no reason to open the PCM output.
        if (Sound_IsDeviceFormat(s->data->format) && s->data->played)
            continue;
        // One live sound is enough: the output serves the whole list, so the search ends here.
        Mixer_Start(mixer);
        Mixer_RefillFreeBuffers(mixer);
        return;
    }
}

bool Mixer_IsRunning(const Mixer* mixer) { return mixer && mixer->running; }

bool Mixer_StartOutput(Mixer* mixer)
{
    if (!mixer->configured)
        return false;
    Mixer_ResetRing(&mixer->ready);
    Mixer_ResetRing(&mixer->playing);
    mixer->submitted = 0;
    // PCM output and a device sound exclude each other; Mixer_StartDeviceSound refuses likewise
    // while the mixer runs.
    Player_StopDeviceSound(mixer->player);
    HostCall_StartSoundOutput(mixer->player);
    // Running before the first fill, so that the refill primes the ring.
    mixer->running = 1;
    Mixer_FillFree(mixer);
    Mixer_SubmitBuffers(mixer);
    // More silent buffers in a row than there are buffers means that nothing audible is left in
    // the cycle. With four buffers the fifth silent one stops the output.
    if (mixer->running && mixer->silentBuffers > mixer->bufferCount)
        Mixer_Stop(mixer, false);
    return true;
}

void Mixer_RefillFreeBuffers(Mixer* mixer)
{
    if (!mixer || !mixer->running)
        return;
    Mixer_FillFree(mixer);
    if (mixer->running && mixer->silentBuffers > mixer->bufferCount)
        Mixer_Stop(mixer, false);
}

void Mixer_FillBuffer(Mixer* mixer, int32_t index, bool silence)
{
    if (index < 0 || index >= SOUND_BUFFER_MAX || !mixer->buffers[index])
        return;
    if (silence)
        Pcm_Silence(mixer->buffers[index], mixer->bytesPerBuffer, (mixer->formatFlags & SOUND_FORMAT_16BIT) != 0);
    else
        Mixer_MixBuffer(mixer, index);
    HostSoundBuffer* r = &mixer->records[index];
    // Set before submitting, because an acknowledgement inside that call clears it; set
    // afterwards, the buffer would stay busy for good.
    r->busy = 1;
    r->data = mixer->buffers[index];
    // Restored on every fill, since resampling replaces both data and size in the record.
    r->size = (uint32_t)mixer->bytesPerBuffer;
    r->index = (uint32_t)index;
    mixer->filled[index] = r;
    Mixer_PushReady(mixer, index);
    Mixer_SubmitBuffers(mixer);
}

void Mixer_MixBuffer(Mixer* mixer, int32_t index)
{
    uint8_t* out = mixer->buffers[index];
    bool sixteen = (mixer->formatFlags & SOUND_FORMAT_16BIT) != 0;
    Player* player = mixer->player;
    // A dead player's buffer still goes to the host: as silence.
    if (!player || player->dead) {
        Pcm_Silence(out, mixer->bytesPerBuffer, sixteen);
        mixer->silentBuffers++;
        return;
    }
    uint8_t* blocks[MIXER_TEMP_BUFFERS];
    int32_t used = 0;
    bool mixedAny = false;
    mixer->tempNext = 0;
    // Stream feeds may start or stop sounds during the walk; what they flag
    // is reaped once it is over.
    mixer->walking = 1;
    for (SoundInstance* s = mixer->instances; s; s = s->next) {
        if (player->stopped || player->dead)
            break;
        if (s->stopRequested || !s->data || Sound_IsDeviceFormat(s->data->format))
            continue;
        // Once the temporary buffers run out, the remaining sounds are mixed to null: they cannot
        // be heard but keep advancing in time.
        uint8_t* temp = used < MIXER_TEMP_BUFFERS ? Mixer_NextTempBuffer(mixer) : nullptr;
        Mixer_MixInstance(mixer, s, temp, index);
        if (temp)
            blocks[used++] = temp;
        mixedAny = true;
    }
    // Must be cleared before the reap below, which does nothing while it is set.
    mixer->walking = 0;
    if (player->dead) {
        Pcm_Silence(out, mixer->bytesPerBuffer, sixteen);
    } else {
        Pcm_MixBlocks(out, blocks, used, mixer->bytesPerBuffer, sixteen);
    }
    // Counts silent buffers in a row; a single instance, heard or not, resets it.
    mixer->silentBuffers = mixedAny ? 0 : mixer->silentBuffers + 1;
    Mixer_ReapStopped(mixer);
}

void Mixer_PushReady(Mixer* mixer, int32_t index) { Mixer_RingPush(&mixer->ready, index); }

void Mixer_SubmitBuffers(Mixer* mixer)
{
    while (mixer->ready.count > 0) {
        int32_t index = mixer->ready.index[mixer->ready.head];
        HostSoundBuffer* r = &mixer->records[index];
        if (mixer->outputKind != mixer->mixingKind) {
            if (!mixer->resampled[index])
                mixer->resampled[index] = Mixer_NewBlock(mixer, mixer->bytesPerBuffer);
            // The index stays at the head of the ready ring, so the next submission tries it
            // again.
            if (!mixer->resampled[index])
                return;
            r->size = (uint32_t)Sound_Resample11To8(mixer->buffers[index], mixer->resampled[index],
                                                    mixer->bytesPerBuffer, mixer->formatFlags);
            r->data = mixer->resampled[index];
        }
        // In the playing ring before the host sees it: the host may
        // acknowledge it inside the call.
        Mixer_RingPush(&mixer->playing, index);
        mixer->submitted++;
        // Removed from the ready ring before the host call, so a nested submission cannot queue
        // the same buffer twice.
        mixer->ready.head = (mixer->ready.head + 1) % SOUND_BUFFER_MAX;
        mixer->ready.count--;
        HostCall_QueueSoundBuffer(mixer->player, r);
    }
}

void Mixer_OnBufferDone(Mixer* mixer)
{
    // A late acknowledgement, arriving after the rings were reset, finds nothing to free and is
    // ignored.
    if (!mixer || mixer->playing.count <= 0)
        return;
    int32_t index = mixer->playing.index[mixer->playing.head];
    mixer->playing.head = (mixer->playing.head + 1) % SOUND_BUFFER_MAX;
    mixer->playing.count--;
    Mixer_BufferPlayed(mixer, index);
}

void Mixer_BufferPlayed(Mixer* mixer, int32_t index)
{
    if (index < 0 || index >= SOUND_BUFFER_MAX)
        return;
    mixer->records[index].busy = 0;
    Mixer_Credit(mixer, index);
}

void Mixer_ResetQueues(Mixer* mixer)
{
    if (!mixer)
        return;
    for (int32_t i = 0; i < SOUND_BUFFER_MAX; ++i) {
        // Buffers still out are counted as played before they are freed, so their samples are not
        // lost from the totals.
        if (mixer->records[i].busy) {
            Mixer_Credit(mixer, i);
            mixer->records[i].busy = 0;
        }
    }
    Mixer_ResetRing(&mixer->ready);
    Mixer_ResetRing(&mixer->playing);
    mixer->submitted = 0;
}

bool Mixer_AllocBuffers(Mixer* mixer)
{
    int32_t samples = mixer->blockLength >> Sound_RateShift(mixer->formatFlags);
    int32_t bytes = samples * Sound_FrameBytes(mixer->formatFlags);
    // Sized by bytes: a format with more bytes per frame needs new buffers
    // even for the same sample count.
    if (mixer->buffers[0] && samples == mixer->samplesPerBuffer && bytes == mixer->bytesPerBuffer &&
        mixer->tempSize == mixer->blockLength * 4)
        return true;
    Mixer_FreeBuffers(mixer);
    mixer->samplesPerBuffer = samples;
    mixer->bytesPerBuffer = bytes;
    // Room for a sound at the full 44100 Hz in 16-bit stereo, the largest case: 2048 samples need
    // 8192 bytes.
    mixer->tempSize = mixer->blockLength * 4;
    for (int32_t i = 0; i < mixer->bufferCount; ++i) {
        mixer->buffers[i] = Mixer_NewBlock(mixer, bytes);
        // A shorter set is kept: Mixer_Start insists only on the first two, and filling skips the
        // empty slots.
        if (!mixer->buffers[i])
            break;
        HostSoundBuffer* r = &mixer->records[i];
        r->busy = 0;
        r->data = mixer->buffers[i];
        r->size = (uint32_t)bytes;
        r->index = (uint32_t)i;
    }
    return mixer->buffers[0] != nullptr;
}

void Mixer_FreeBuffers(Mixer* mixer)
{
    for (int32_t i = 0; i < SOUND_BUFFER_MAX; ++i) {
        Mixer_FreeBlock(&mixer->buffers[i]);
        Mixer_FreeBlock(&mixer->resampled[i]);
        mixer->filled[i] = nullptr;
        // The records point into the blocks just freed.
        mixer->records[i].data = nullptr;
    }
    for (int32_t i = 0; i < MIXER_TEMP_BUFFERS; ++i)
        Mixer_FreeBlock(&mixer->temps[i]);
    mixer->tempAllocSize = 0;
    mixer->tempNext = 0;
}

uint8_t* Mixer_NextTempBuffer(Mixer* mixer)
{
    if (mixer->tempNext >= MIXER_TEMP_BUFFERS)
        return nullptr;
    int32_t i = mixer->tempNext;
    if (mixer->temps[i] && mixer->tempAllocSize != mixer->tempSize) {
        // Made for another block length: every temporary buffer goes.
        for (int32_t k = 0; k < MIXER_TEMP_BUFFERS; ++k)
            Mixer_FreeBlock(&mixer->temps[k]);
    }
    if (!mixer->temps[i]) {
        mixer->temps[i] = Mixer_NewBlock(mixer, mixer->tempSize);
        if (!mixer->temps[i])
            return nullptr;
        mixer->tempAllocSize = mixer->tempSize;
    }
    // Advances only on success. Mixer_MixBuffer sets it back to 0 for each buffer, so the same
    // blocks serve every mix.
    mixer->tempNext++;
    return mixer->temps[i];
}

void Mixer_Shutdown(Mixer* mixer)
{
    if (!mixer)
        return;
    // The order matters: the sounds end first, then the output, and only then are the buffers
    // freed that the host was reading.
    Mixer_StopAll(mixer);
    Mixer_Stop(mixer, false);
    Mixer_FreeBuffers(mixer);
}

// Mixer_OfPlayer gives null without a player or host context, and the mixer calls used by these
// driver functions accept that.
void Sound_DriverRefill(Player* player) { Mixer_RefillFreeBuffers(Mixer_OfPlayer(player)); }

bool Sound_DriverMixerRunning(Player* player) { return Mixer_IsRunning(Mixer_OfPlayer(player)); }

void Sound_DriverStopOutput(Player* player) { Mixer_StopOutput(Mixer_OfPlayer(player)); }

// Starts the output only if this player still has a sound waiting to be mixed.
void Sound_DriverStartOutput(Player* player) { Mixer_Resume(Mixer_OfPlayer(player), player); }
