// The sound tags of the timeline: DefineSound, StartSound, SoundStreamHead
// (and SoundStreamHead2), SoundStreamBlock; the stream feed the mixer calls
// for more data; the starts from buttons and scripts; and the stage's
// timeline hooks and the frame driver's stream pacing built on them.
//
// Without a codec or device format for a sound (the desktop host lists
// none) a DefineSound leaves a silent character and raises error 12, as
// does every pass over a stream head with samples; a stream block without a
// head is corrupt data.
//
// A sprite's stream feed keeps its state in the sprite's stream fields:
// streamFlag "waiting for data", streamFlag2 "feed ended", streamWords[0]
// the frames fed, streamWords[1] the feed position (a tag header offset),
// streamResync "the next block is the first after a (re)start",
// streamFormat the playback format byte.
#ifndef LUMARIND_SOUND_SOUND_TAG_H
#define LUMARIND_SOUND_SOUND_TAG_H

#include <stdint.h>

struct CharacterRecord;
struct Player;
struct SoundData;
struct SoundInstance;
struct Sprite;
struct SwfCursor;

// The cursor is after the id the dictionary read.
void SoundTag_DefineSound(Sprite* sprite);
// id -1: the id and SOUNDINFO come from the tag at the cursor; otherwise a
// start from a script with an in point (seconds, 0: none) and loops (0: once).
void SoundTag_StartSound(Sprite* sprite, int32_t id, int32_t inPointSeconds, int32_t loops);
// Starts a sound character with the SOUNDINFO at cursor (a button's
// transition sound: owner is then the focus manager); soundClip is the
// sprite whose sound transform applies, or null.
void SoundTag_StartWithInfo(Player* player, CharacterRecord* sound, void* owner, Sprite* soundClip,
                            SwfCursor* cursor);
void SoundTag_ReadStreamHead(Sprite* sprite);
void SoundTag_StartStream(Sprite* sprite);
bool SoundTag_FeedStream(Sprite* sprite);
bool SoundTag_OnStreamRefill(SoundInstance* instance);
void SoundTag_SyncStream(Sprite* sprite);
void SoundTag_StopStream(Sprite* sprite);
// The mixer stops every sound the sprite started and forgets the sprite.
void SoundTag_StopSprite(Sprite* sprite);
// The sprite's stream head.
SoundData* SoundTag_StreamHead(Sprite* sprite);

// The StopSounds action: every sound of the player's mixer stops.
void Sound_StopAll(Player* player);

void Player_FitFrameIntervalToSound(Player* player);

// Frame-driver hooks: the first playing sprite whose stream sound plays and
// is not finished, and the frame it reached; whether a sprite's own stream
// has not yet reached its current frame.
bool Sound_StreamPacing(Player* player, Sprite** pacer, int32_t* reachedFrame);
bool Sound_StreamHoldsSprite(Player* player, Sprite* sprite);


#endif
