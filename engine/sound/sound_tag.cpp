// The sound tags, the stream feed and the stream pacing (see sound_tag.h).
#include "sound/sound_tag.h"

#include <string.h>

#include "core/host_call.h"
#include "core/player.h"
#include "core/player_error.h"
#include "sound/device_sound.h"
#include "sound/mixer.h"
#include "sound/sound.h"
#include "swf/dictionary.h"
#include "swf/movie.h"
#include "swf/sprite.h"
#include "swf/stage.h"
#include "swf/swf_cursor.h"
#include "swf/timeline.h"

namespace {

// id (2), format (1), sample count (4).
const int32_t kDefineSoundHeader = 7;

// The stage's player is preferred, and the movie's is the fallback for a sprite without a stage.
// The result can be null, which callers must allow for.
Player* SoundTag_Player(const Sprite* sprite)
{
    if (sprite->stage)
        return sprite->stage->player;
    return sprite->movie ? sprite->movie->player : nullptr;
}

// These four return references, so an assignment through them writes the sprite's own field.
inline uint8_t& FeedWaiting(Sprite* sprite) { return sprite->streamFlag; }
inline uint8_t& FeedEnded(Sprite* sprite) { return sprite->streamFlag2; }
inline uint32_t& FramesFed(Sprite* sprite) { return sprite->streamWords[0]; }
inline uint32_t& FeedPosition(Sprite* sprite) { return sprite->streamWords[1]; }

// Bytes from the cursor to the end of its tag, and 0 once the cursor has passed that end or is
// negative. With tagEnd 120, position 113 gives 7 and position 125 gives 0. The 64-bit subtraction
// cannot overflow.
int32_t TagRest(const SwfCursor* c)
{
    int64_t rest = (int64_t)c->tagEnd - c->position;
    return rest < 0 || c->position < 0 ? 0 : (int32_t)rest;
}

// Overwrites the defaults of a new instance with the tag's values. Only the two flag bits an
// instance defines are kept.
void CopySoundInfo(SoundInstance* instance, const SwfSoundInfo* info)
{
    instance->flags = info->flags & (SOUND_FLAG_NO_MULTIPLE | SOUND_FLAG_STOP);
    instance->inPoint = info->inPoint;
    instance->outPoint = info->outPoint;
    instance->loopCount = info->loopCount;
    instance->envelopeCount = info->envelopeCount;
    for (int32_t i = 0; i < info->envelopeCount && i < SOUND_ENVELOPE_MAX; ++i) {
        instance->envelope[i].position = info->envelope[i].position;
        instance->envelope[i].left = info->envelope[i].left;
        instance->envelope[i].right = info->envelope[i].right;
    }
}

// One SoundStreamBlock of the feed, at the cursor.
void FeedBlock(Sprite* sprite, SwfCursor* c)
{
    SoundInstance* s = sprite->streamSound;
    SoundData* head = SoundTag_StreamHead(sprite);
    if (!s)
        return;
    // An MP3 block starts with its own sample count and seek value. Blocks of other codecs have no
    // such header and hold the head's samples per block.
    bool mp3 = Sound_Codec(head->format) == SOUND_CODEC_MP3;
    if (mp3) {
        s->blockSamples = SwfCursor_ReadU16(c);
        s->seekSamples = (int16_t)SwfCursor_ReadU16(c);
    } else {
        s->blockSamples = head->sampleCount;
    }
    s->silenceQueued = 0;
    // Set after the MP3 fields are read, so the data starts behind them. The pointer goes into the
    // movie's bytes, and the playing instance sees it because its data is this same head.
    head->data = c->data + c->position;
    head->length = (uint32_t)TagRest(c);
    // Without a decoder the block yields nothing, so no samples may stay counted as left in it.
    if (!s->decoder) {
        s->blockSamples = 0;
        return;
    }
    HostDecoderInput in;
    in.data = head->data;
    in.length = head->length;
    in.seekSamples = 0;
    // The resync mark is passed to the decoder here and read again by SoundTag_SyncStream, so it
    // is cleared only after both have used it.
    in.flag = sprite->streamResync;
    HostCall_SetDecoderInput(s->player, s->decoder, &in);
    if (mp3)
        SoundTag_SyncStream(sprite);
    sprite->streamResync = 0;
}

}  // namespace

// The cast onto raw sprite bytes relies on SoundData being packed to 29 bytes.
SoundData* SoundTag_StreamHead(Sprite* sprite) { return (SoundData*)sprite->streamHead; }

void SoundTag_DefineSound(Sprite* sprite)
{
    SwfCursor* c = &sprite->cursor;
    Player* player = SoundTag_Player(sprite);
    // The dictionary has already read the two id bytes. Stepping back over them lets the id be
    // read again and the header length be measured from the start of the body.
    int32_t bodyStart = c->position - 2;
    c->position = bodyStart;
    uint16_t id = SwfCursor_ReadU16(c);
    CharacterRecord* ch = Dict_FindCharacter(sprite->movie, id);
    if (!ch || ch->type != CHAR_SOUND)
        return;
    SoundData* d = Sound_CharacterData(ch);
    Sound_ClearData(d);
    // A tag shorter than its own header has no data length at all.
    if ((int64_t)c->tagEnd - bodyStart < kDefineSoundHeader) {
        d->format = SOUND_FORMAT_DEVICE;
        SwfCursor_RaiseCorrupt(c);
        return;
    }
    uint32_t format = SwfCursor_ReadU8(c);
    int32_t count = (int32_t)SwfCursor_ReadU32(c);
    const uint8_t* data = c->data + c->position;
    uint32_t length = (uint32_t)TagRest(c);
    Mixer* mixer = Mixer_OfPlayer(player);
    if (Sound_IsDeviceFormat(format)) {
        const uint8_t* matched = nullptr;
        uint32_t matchedLength = 0;
        // Without a mixer or any listed device format this stays 0, and control falls through to
        // the error at the end.
        uint32_t listed = mixer && mixer->deviceFormatCount > 0
                              ? Mixer_MatchDeviceFormat(mixer, player, data, length, &matched, &matchedLength)
                              : 0;
        if (listed) {
            d->format = format;
            d->deviceFormat = listed;
            d->sampleCount = count;
            // The match may select only part of the tag's bytes, so its own pointer and length are
            // stored instead of the whole rest.
            d->data = matched;
            d->length = matchedLength;
            if (listed & DEVICE_FORMAT_CACHE) {
                d->cachedHandle = HostCall_CacheSound(player, matched, matchedLength, listed);
                if (d->cachedHandle)
                    player->deviceSoundsCached = 1;
            }
            return;
        }
    } else if (mixer && Mixer_FindCodec(mixer, format)) {
        d->format = format;
        d->sampleCount = count;
        // MP3 data has a two-byte delay in front. The pointer and length are therefore taken again
        // below: a 100-byte body leaves 93 bytes for raw sound and 91 for MP3.
        if (Sound_Codec(format) == SOUND_CODEC_MP3)
            d->seekSamples = SwfCursor_ReadU16(c);
        Player_FitFrameIntervalToSound(player);
        d->data = c->data + c->position;
        d->length = (uint32_t)TagRest(c);
        return;
    }
    // Reached by a device sound without a match and by a codec the mixer lacks. The character
    // stays in the dictionary, so later tags can still find its id.
    d->format = SOUND_FORMAT_DEVICE;
    Player_RaiseError(player, PLAYER_ERR_BAD_SOUND);
}

void SoundTag_StartWithInfo(Player* player, CharacterRecord* sound, void* owner, Sprite* soundClip,
                            SwfCursor* cursor)
{
    Mixer* mixer = Mixer_OfPlayer(player);
    if (!mixer || !sound || sound->type != CHAR_SOUND)
        return;
    SoundInstance* s = Sound_NewInstance(player);
    if (!s)
        return;
    // A new instance has no references. This one keeps it alive through the start, and the release
    // below destroys it unless something else took a reference meanwhile.
    Sound_Retain(s);
    s->character = sound;
    s->data = Sound_CharacterData(sound);
    s->owner = owner;
    s->soundClip = soundClip;
    // With a null cursor the sound starts with the instance defaults: no envelope, in point 0 and
    // no out point.
    if (cursor) {
        SwfSoundInfo info;
        SwfSoundInfo_Init(&info);
        SwfCursor_ReadSoundInfo(cursor, &info);
        CopySoundInfo(s, &info);
    }
    Mixer_StartSound(mixer, s);
    Sound_Release(s);
}

void SoundTag_StartSound(Sprite* sprite, int32_t id, int32_t inPointSeconds, int32_t loops)
{
    SwfCursor* c = &sprite->cursor;
    Player* player = SoundTag_Player(sprite);
    // An id read from a tag is unsigned 16-bit, so it cannot be mistaken for this marker.
    bool fromTag = id == -1;
    if (fromTag)
        id = SwfCursor_ReadU16(c);
    CharacterRecord* ch = Dict_FindCharacter(sprite->movie, id);
    if (!ch || ch->type != CHAR_SOUND || !Mixer_OfPlayer(player))
        return;
    if (fromTag) {
        SoundTag_StartWithInfo(player, ch, sprite, sprite, c);
        return;
    }
    SoundInstance* s = Sound_NewInstance(player);
    if (!s)
        return;
    Sound_Retain(s);
    s->character = ch;
    s->data = Sound_CharacterData(ch);
    s->owner = sprite;
    s->soundClip = sprite;
    // Seconds become 44.1 kHz samples, so 3 gives 132300. Zero or a negative value leaves the
    // default of 0.
    if (inPointSeconds > 0)
        s->inPoint = (uint32_t)inPointSeconds * 44100u;
    if (loops > 0)
        s->loopCount = loops;
    Mixer_StartSound(Mixer_OfPlayer(player), s);
    Sound_Release(s);
}

void SoundTag_ReadStreamHead(Sprite* sprite)
{
    SwfCursor* c = &sprite->cursor;
    Player* player = SoundTag_Player(sprite);
    SoundData* head = SoundTag_StreamHead(sprite);
    sprite->streamFormat = SwfCursor_ReadU8(c);
    Sound_ClearData(head);
    head->format = SwfCursor_ReadU8(c);
    head->sampleCount = SwfCursor_ReadU16(c);
    if (Sound_Codec(head->format) == SOUND_CODEC_MP3)
        head->seekSamples = SwfCursor_ReadU16(c);
    // A head without samples announces no stream, so it neither changes the frame interval nor
    // raises an error.
    if (head->sampleCount <= 0)
        return;
    Mixer* mixer = Mixer_OfPlayer(player);
    if (mixer && Mixer_FindCodec(mixer, head->format))
        Player_FitFrameIntervalToSound(player);
    else
        Player_RaiseError(player, PLAYER_ERR_BAD_SOUND);
}

void SoundTag_StartStream(Sprite* sprite)
{
    // An instance already linked in a mixer is left alone, so a call for each stream block starts
    // the stream once.
    if (sprite->streamSound && sprite->streamSound->mixer)
        return;
    Player* player = SoundTag_Player(sprite);
    SoundData* head = SoundTag_StreamHead(sprite);
    if (!player || !sprite->playing || !player->clockRunning || Sound_Codec(head->format) > SOUND_CODEC_RAW_LE)
        return;
    // No samples per block at this point means that a block came without a usable head.
    if (head->sampleCount <= 0) {
        Player_RaiseFatalError(player, PLAYER_ERR_CORRUPT_SWF);
        return;
    }
    // An instance the sprite still holds but no mixer has linked is reused, with its stream fields
    // set again below.
    SoundInstance* s = sprite->streamSound;
    if (!s) {
        s = Sound_NewInstance(player);
        if (!s)
            return;
        Sound_Retain(s);  // the sprite's
        sprite->streamSound = s;
    }
    s->data = head;
    s->owner = sprite;
    s->soundClip = sprite;
    // Playback counts from the start of the timeline, not from this start: frame 10 with 735
    // samples per block begins at 7350.
    s->totalPlayed = (uint32_t)(sprite->currentFrame > 0 ? sprite->currentFrame : 0) * (uint32_t)head->sampleCount;
    s->refill = SoundTag_OnStreamRefill;
    s->refillContext = sprite;
    s->blockSamples = 0;
    s->silenceQueued = 0;
    FeedEnded(sprite) = 0;
    // The feed starts at the tag the timeline's cursor is in, and from there runs ahead of the
    // timeline on its own position.
    FramesFed(sprite) = (uint32_t)sprite->currentFrame;
    // The block's own header, long or short.
    FeedPosition(sprite) = (uint32_t)sprite->cursor.tagStart;
    sprite->streamResync = 1;
    Mixer_StartSound(Mixer_OfPlayer(player), s);
}

bool SoundTag_OnStreamRefill(SoundInstance* instance)
{
    Sprite* sprite = (Sprite*)instance->refillContext;
    // SoundTag_StopStream clears refill, so an instance that outlives its stop gets no more data
    // and its old sprite is not used.
    return sprite && instance->refill ? SoundTag_FeedStream(sprite) : false;
}

// Handles tags from the feed position up to the next ShowFrame or End, so one call feeds at most
// one frame. After End, later calls return false at once.
bool SoundTag_FeedStream(Sprite* sprite)
{
    if (FeedEnded(sprite))
        return false;
    Player* player = SoundTag_Player(sprite);
    MovieInstance* movie = sprite->movie;
    if (!player || !movie || player->dead)
        return false;
    bool complete = movie->loadedFrames >= MOVIE_ALL_FRAMES_LOADED;
    if (FeedWaiting(sprite)) {
        int32_t interval = movie->frameIntervalMs;
        // While waiting, the feed resumes only when enough frames beyond those fed are loaded. A
        // buffer time of 5 and an interval of 100 ms give 50, so with 20 frames fed it needs 70
        // loaded. A fully loaded movie skips this wait.
        int32_t lookahead = interval < 1 ? 100 : player->soundBufferTime * 1000 / interval;
        if (!complete && movie->loadedFrames < lookahead + (int32_t)FramesFed(sprite))
            return false;
        FeedWaiting(sprite) = 0;
    }
    SwfCursor* c = &sprite->cursor;
    // The feed borrows the cursor the timeline reads with, so every exit from here on must restore
    // this copy.
    SwfCursor saved = *c;
    c->position = (int32_t)FeedPosition(sprite);
    SwfCursor_ResetBits(c);
    for (;;) {
        int32_t code = SwfCursor_NextTag(c, sprite->dataLength);
        if (code < 0) {
            // The feed position still points at the tag that could not be read, so the next call
            // tries it again.
            FeedWaiting(sprite) = 1;
            *c = saved;
            return complete;
        }
        switch (code) {
        case SWF_TAG_END:
            FeedEnded(sprite) = 1;
            break;
        case SWF_TAG_SHOW_FRAME:
            FramesFed(sprite)++;
            break;
        case SWF_TAG_DEFINE_SOUND:
            // The feed and the timeline can both pass the same tag. The dictionary returns null
            // for an id it already holds, so a sound is not set up twice.
            if (Dict_DefineSound(sprite))
                SoundTag_DefineSound(sprite);
            break;
        case SWF_TAG_START_SOUND:
            SoundTag_StartSound(sprite, -1, 0, 0);
            break;
        case SWF_TAG_SOUND_STREAM_BLOCK:
            FeedBlock(sprite, c);
            break;
        default:
            break;
        }
        bool broken = c->overrun || c->position > SwfCursor_EndOffset(c) || player->dead;
        // Stored before the check below, so even a broken tag is left behind and the next feed
        // starts after it.
        FeedPosition(sprite) = (uint32_t)c->tagEnd;
        if (broken) {
            if (!c->overrun && !player->dead)
                Player_RaiseFatalError(player, PLAYER_ERR_CORRUPT_SWF);
            *c = saved;
            return false;
        }
        // A handled tag can also leave the sprite without its stream sound, and then there is
        // nothing left to feed.
        if (code == SWF_TAG_END || code == SWF_TAG_SHOW_FRAME || !sprite->streamSound)
            break;
        // Skips whatever the handler left unread, and the whole body of tags the feed ignores.
        c->position = c->tagEnd;
        SwfCursor_ResetBits(c);
    }
    *c = saved;
    return true;
}

void SoundTag_SyncStream(Sprite* sprite)
{
    SoundInstance* s = sprite->streamSound;
    if (!s)
        return;
    // Only the first block after a start decides whether a seek is due. A negative seek value
    // leaves it pending past this block, because the test below returns before the skip.
    if (sprite->streamResync)
        s->seekPending = (s->blockSamples > 0 || s->seekSamples < 0) ? 1 : 0;
    if (!s->seekPending || s->blockSamples <= 0 || s->seekSamples < 0)
        return;
    // A seek longer than the block skips the block and stays pending for
    // the rest.
    int32_t skip = s->seekSamples < s->blockSamples ? s->seekSamples : s->blockSamples;
    // With 1152 samples and a seek of 300, the block keeps 852 and the seek is done. With 576 and
    // 700, the block is used up and 124 remain pending.
    s->blockSamples -= skip;
    s->seekSamples = (int16_t)(s->seekSamples - skip);
    // Decoding with a null output moves the decoder past the samples without delivering them.
    if (skip > 0)
        HostCall_DecodeSound(s->player, s->decoder, nullptr, (uint32_t)skip);
    if (s->seekSamples == 0)
        s->seekPending = 0;
}

void SoundTag_StopStream(Sprite* sprite)
{
    SoundInstance* s = sprite->streamSound;
    if (s) {
        s->stopRequested = 1;
        // The mixer may hold the instance longer than the sprite does. Cutting the refill before
        // the sprite's reference is dropped keeps it from calling back into this sprite.
        s->refill = nullptr;
        sprite->streamSound = nullptr;
        Sound_Release(s);
    }
    // A movie's own timeline must fill its buffer again before its next stream is fed.
    if (Sprite_IsMovie(sprite))
        FeedWaiting(sprite) = 1;
}

void SoundTag_StopSprite(Sprite* sprite)
{
    Mixer_StopForClip(Mixer_OfPlayer(SoundTag_Player(sprite)), sprite, false);
}

void Sound_StopAll(Player* player) { Mixer_StopAll(Mixer_OfPlayer(player)); }

// Divides the frame interval by the smallest whole number, from 2 up, that brings it down to the
// sound service time. With 83 ms and 20 ms the quotients are 41, 27 and 20, so the divisor is 4.
// An interval already short enough changes nothing.
void Player_FitFrameIntervalToSound(Player* player)
{
    if (!player)
        return;
    int32_t interval = player->root.frameIntervalMs;
    // The minimum of 1 guarantees that the loop below ends.
    int32_t service = player->soundServiceMs < 1 ? 1 : player->soundServiceMs;
    if (interval <= service)
        return;
    int32_t divisor = 2;
    while (interval / divisor > service)
        ++divisor;
    HostCall_SetFrameInterval(player, (uint32_t)(interval / divisor));
    player->subFrameStep = 1;
}

static bool Sound_StreamDecides(Sprite* sprite)
{
    SoundInstance* s = sprite->streamSound;
    return s && Sound_IsPlaying(s) && !FeedEnded(sprite) && s->data && s->data->sampleCount > 0;
}

// The first match in the stage's list order wins. Both outputs are written only when the result is
// true.
bool Sound_StreamPacing(Player* player, Sprite** pacer, int32_t* reachedFrame)
{
    for (Sprite* sprite = player->stage.spriteList; sprite; sprite = sprite->nextSprite) {
        if (sprite->playing && Sound_StreamDecides(sprite)) {
            *pacer = sprite;
            *reachedFrame = Sound_StreamFrame(sprite->streamSound);
            return true;
        }
    }
    return false;
}

bool Sound_StreamHoldsSprite(Player* player, Sprite* sprite)
{
    (void)player;
    // A stream at frame 11 holds a sprite at frame 12; at equal frames the sprite is free to go
    // on.
    return Sound_StreamDecides(sprite) && Sound_StreamFrame(sprite->streamSound) < sprite->currentFrame;
}
