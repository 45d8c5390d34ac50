// ActionQueue: the queue of action lists waiting to run. Timelines and
// buttons never execute actions themselves; they append the address of an
// action list (inside the loaded movie data) and the clip it belongs to, and
// the interpreter takes the entries in order. The stage owns one queue; the
// interpreter makes further ones for its own calls.
//
// head and tail are running counts; an entry's slot is its count & mask. The
// queue doubles when full, up to ACTION_QUEUE_MAX_CAPACITY entries; beyond
// that a push is dropped.
//
// The stage's queue also has an index, so that a clip that goes away costs
// only what it had queued: each sprite keeps the span of running counts that
// holds its waiting entries (ActionQueueSpan), and the stage keeps how far
// the entries have been entered into those spans (ActionQueueIndex). The
// entries are entered when a sprite is purged, each one once, so the pushes
// stay as they are. Counts that start again (ActionQueue_Clear) start a new
// epoch, in which no span of before counts.
#ifndef LUMARIND_SWF_STAGE_ACTIONS_H
#define LUMARIND_SWF_STAGE_ACTIONS_H

#include <stdint.h>

struct HostContext;
struct Sprite;

enum {
    ACTION_QUEUE_INITIAL_CAPACITY = 32,
    ACTION_QUEUE_MAX_CAPACITY = 4096
};

struct ActionQueue {
    uint16_t capacity;        // a power of two
    uint16_t mask;            // capacity - 1
    uint32_t head;            // entries taken
    uint32_t tail;            // entries added
    const uint8_t** actions;  // first action byte of each list; null once purged
    Sprite** targets;         // the clip whose list it is
    HostContext* hostContext;
};
static_assert(sizeof(ActionQueue) == 24, "an action queue is 24 bytes");

// Within the index's epoch, every waiting entry of the sprite that has been
// entered lies in [first, end).
struct ActionQueueSpan {
    uint32_t first;
    uint32_t end;
    uint32_t epoch;           // 0: never entered
};

struct ActionQueueIndex {
    uint32_t entered;         // the entries before this count are in their sprites' spans
    uint32_t epoch;           // never 0
};

// Capacity 32 with both arrays from the engine heap (left null when that
// fails: every push is then dropped).
void ActionQueue_Init(ActionQueue* queue, HostContext* hostContext);
// Frees both arrays; flag bit 0 also frees the queue.
void ActionQueue_Destroy(ActionQueue* queue, uint32_t flags);
// Appends an entry; its slot, or -1 when it was dropped.
int32_t ActionQueue_Push(ActionQueue* queue, const uint8_t* actions, Sprite* target);
// Every waiting entry of target loses both pointers (the run skips it).
void ActionQueue_PurgeTarget(ActionQueue* queue, const Sprite* target);
// An index with nothing entered yet.
void ActionQueueIndex_Init(ActionQueueIndex* index);
// Empties the queue, head and tail back to 0, and starts a new epoch.
void ActionQueue_Clear(ActionQueue* queue, ActionQueueIndex* index);
// ActionQueue_PurgeTarget for an indexed queue, whose every target is a live
// sprite: enters the entries pushed since the last purge, then visits only
// target's span.
void ActionQueue_PurgeSprite(ActionQueue* queue, ActionQueueIndex* index, Sprite* target);
// Waiting entries.
inline uint32_t ActionQueue_Count(const ActionQueue* queue) { return queue->tail - queue->head; }

#endif
