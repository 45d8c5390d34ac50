// ActionQueue: the queue of action lists waiting to run. Timelines and
// buttons never execute actions themselves; they append the address of an
// action list (inside the loaded movie data) and the clip it belongs to, and
// the interpreter takes the entries in order. The stage owns one queue; the
// interpreter makes further ones for its own calls.
//
// head and tail are running counts; an entry's slot is its count & mask. The
// queue doubles when full, up to ACTION_QUEUE_MAX_CAPACITY entries; beyond
// that a push is dropped.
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

// Capacity 32 with both arrays from the engine heap (left null when that
// fails: every push is then dropped).
void ActionQueue_Init(ActionQueue* queue, HostContext* hostContext);
// Frees both arrays; flag bit 0 also frees the queue.
void ActionQueue_Destroy(ActionQueue* queue, uint32_t flags);
// Appends an entry; its slot, or -1 when it was dropped.
int32_t ActionQueue_Push(ActionQueue* queue, const uint8_t* actions, Sprite* target);
// Every waiting entry of target loses both pointers (the run skips it).
void ActionQueue_PurgeTarget(ActionQueue* queue, const Sprite* target);
// Waiting entries.
inline uint32_t ActionQueue_Count(const ActionQueue* queue) { return queue->tail - queue->head; }

#endif
