// Sprite: a running timeline, either a movie clip placed on the stage or a
// whole movie (every MovieInstance begins with one). It reads its tags
// through its own cursor, frame by frame (timeline.cpp): definition tags add
// characters to its movie's dictionary, control tags change the display list
// under the sprite's node, queue frame actions and start sounds.
//
// Going to a frame: forward runs the tags up to it; backward (with replay)
// rewinds, rebuilds the node's children while the earlier frames run
// silently (no actions queued, no sounds started) and merges the result with
// the old children, so children that did not change keep their state.
#ifndef LUMARIND_SWF_SPRITE_H
#define LUMARIND_SWF_SPRITE_H

#include <stdint.h>

#include "script/num.h"
#include "script/variables.h"
#include "swf/stage_actions.h"
#include "swf/swf_cursor.h"

struct DisplayNode;
struct HostContext;
struct MovieInstance;
struct SoundInstance;
struct Stage;

enum SpriteStatus {
    SPRITE_STATUS_OK = 0,
    SPRITE_STATUS_CORRUPT = -1,
    SPRITE_STATUS_NO_MEMORY = -2
};

// Sprite_RunTags and Sprite_GotoFrame results (a non-zero status is passed
// through as it is).
enum SpriteRunResult {
    SPRITE_RUN_REACHED = 0,      // the frame was reached, or nothing to do
    SPRITE_RUN_DATA_ENDED = 1,   // the data ended first (not loaded yet, or no End tag)
    SPRITE_RUN_END_TAG = 2,      // the End tag came first
    SPRITE_RUN_NO_NODE = -2      // no display node could be made
};

enum {
    SPRITE_STREAM_FORMAT_RESET = 11,
    SPRITE_STREAM_HEAD_SIZE = 29,
    SPRITE_VARIABLES_SIZE = 44
};

struct Sprite {
    SwfCursor cursor;           // over the sprite's tags
    MovieInstance* movie;       // whose dictionary and data it uses (a movie: itself)
    HostContext* hostContext;
    Sprite* nextSprite;         // the stage's sprite list
    Sprite* prevSprite;         // so that a sprite leaves the list at once
    int32_t firstTagPos;        // where a rewind starts
    int32_t dataLength;         // tags may be read up to here
    int32_t currentFrame;       // 0-based; -1 before the first frame
    int32_t frameCount;
    int32_t status;             // SpriteStatus; non-zero stops the timeline
    uint16_t depth;             // of the sprite's node (a level number for a level)
    const char* currentLabel;   // the last FrameLabel read, in place; or null
    Stage* stage;
    DisplayNode* node;
    // Stream sound, kept for the sound module.
    uint8_t streamFlag;
    int32_t streamFormat;
    uint8_t streamHead[SPRITE_STREAM_HEAD_SIZE];  // the stream's sound data
    SoundInstance* streamSound;
    uint32_t streamWords[2];
    int32_t soundTransform[5];
    // The JPEGTables tag body, so that the shared JPEG decoder can re-read it.
    int32_t jpegTablesPos;
    int32_t jpegTablesEnd;
    int32_t xAxisAngle;         // 16.16 degrees
    int32_t yAxisAngle;
    Num rotation;               // cached for _rotation, _xscale, _yscale
    Num xscale;
    Num yscale;
    uint8_t ended;              // the End tag has been read
    uint8_t seeking;            // frames are being replayed silently
    uint8_t streamResync;       // set again by Sprite_Play
    uint8_t streamFlag2;
    uint8_t playing;
    uint8_t looping;
    ScriptObject variables;     // the sprite's variable scope (owner: this sprite)
    ActionQueueSpan queueSpan;  // where its entries wait in the stage's queue (stage_actions.h)
};
static_assert(sizeof(ScriptObject) == SPRITE_VARIABLES_SIZE, "a sprite's scope is 44 bytes");

// Empty cursor, stream-sound defaults, no movie, node, stage or data; then
// Sprite_ResetTimeline.
void Sprite_Construct(Sprite* sprite, HostContext* hostContext);
// Stops its sounds, leaves the stage's sprite list; flag bit 0 also frees it.
void Sprite_Destruct(Sprite* sprite, uint32_t flags);
// Frame -1, no label, not ended or seeking, no data, unit scales, playing
// and looping.
void Sprite_ResetTimeline(Sprite* sprite);

// Runs tags until currentFrame reaches frame (SpriteRunResult or status).
int32_t Sprite_RunTags(Sprite* sprite, int32_t frame);
// Makes frame current; with replay the frames before it run silently.
int32_t Sprite_GotoFrame(Sprite* sprite, int32_t frame, bool replay);
// The frame driver's advance (frames = 1), only while playing.
void Sprite_NextFrame(Sprite* sprite, int32_t frames);
void Sprite_Play(Sprite* sprite, bool restart);
void Sprite_Stop(Sprite* sprite);
void Sprite_GotoAndStop(Sprite* sprite, int32_t frame);
// The 0-based frame of the first label equal to label (ignoring case) at
// or after fromFrame; -1 when there is none. The cursor is left as it was.
int32_t Sprite_FindLabel(Sprite* sprite, const char* label, int32_t fromFrame);

// True when the frame whose tags start at offset from touches each depth at
// most once, in ascending order, as authoring tools write a frame that
// places its objects. Only the bytes are looked at: nothing is reported, and
// anything unusual gives false.
bool Sprite_FrameDepthsAscend(const Sprite* sprite, int32_t from);

// A sprite without a display node gets one from its movie's root
// placeholder character, under the stage's root at the sprite's depth.
bool Sprite_EnsureNode(Sprite* sprite);

// duplicateMovieClip: child's character, transform and ratio 0xFFFF at
// depth, named name; whatever stood at depth goes.
DisplayNode* Sprite_DuplicateChild(Sprite* sprite, DisplayNode* child, const char* name, int32_t depth);
// Unloads a clip; with keep an empty sprite takes its place.
void Sprite_UnloadChild(Sprite* sprite, DisplayNode* child, bool keep);
// Recomputes the cached angles and scales from node's matrix (only for the
// sprite's own node).
void Sprite_CacheTransformProps(Sprite* sprite, const DisplayNode* node);

// The sprite's own timeline when it is a movie.
inline bool Sprite_IsMovie(const Sprite* sprite) { return (const void*)sprite->movie == (const void*)sprite; }

#endif
