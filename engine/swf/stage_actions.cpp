// The action queue (see stage_actions.h): a ring of (action list, clip)
// pairs addressed by running counts, doubled in place of refusing while it
// is small enough.
#include "swf/stage_actions.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_context.h"
#include "swf/sprite.h"

static EngineHeap* ActionQueue_Heap(const ActionQueue* queue)
{
    return queue->hostContext ? queue->hostContext->heap : nullptr;
}

void ActionQueue_Init(ActionQueue* queue, HostContext* hostContext)
{
    queue->capacity = ACTION_QUEUE_INITIAL_CAPACITY;
    queue->mask = ACTION_QUEUE_INITIAL_CAPACITY - 1;
    queue->head = 0;
    queue->tail = 0;
    queue->hostContext = hostContext;
    EngineHeap* heap = ActionQueue_Heap(queue);
    queue->actions = (const uint8_t**)Heap_NewArray(heap, ACTION_QUEUE_INITIAL_CAPACITY, sizeof(void*), 0, 1);
    queue->targets = (Sprite**)Heap_NewArray(heap, ACTION_QUEUE_INITIAL_CAPACITY, sizeof(void*), 0, 1);
}

void ActionQueue_Destroy(ActionQueue* queue, uint32_t flags)
{
    if (!queue)
        return;
    Heap_Delete(queue->actions);
    Heap_Delete(queue->targets);
    queue->actions = nullptr;
    queue->targets = nullptr;
    queue->head = queue->tail = 0;
    if (flags & 1)
        Heap_Delete(queue);
}

// Doubles both arrays, keeping the waiting entries in order; false (and no
// change) when either allocation fails.
static bool ActionQueue_Grow(ActionQueue* queue)
{
    uint32_t capacity = (uint32_t)queue->capacity * 2;
    EngineHeap* heap = ActionQueue_Heap(queue);
    const uint8_t** actions = (const uint8_t**)Heap_NewArray(heap, capacity, sizeof(void*), 0, 1);
    Sprite** targets = (Sprite**)Heap_NewArray(heap, capacity, sizeof(void*), 0, 1);
    if (!actions || !targets) {
        Heap_Delete(actions);
        Heap_Delete(targets);
        return false;
    }
    uint32_t newMask = capacity - 1;
    for (uint32_t n = queue->head; n != queue->tail; n++) {
        actions[n & newMask] = queue->actions[n & queue->mask];
        targets[n & newMask] = queue->targets[n & queue->mask];
    }
    Heap_Delete(queue->actions);
    Heap_Delete(queue->targets);
    queue->actions = actions;
    queue->targets = targets;
    queue->capacity = (uint16_t)capacity;
    queue->mask = (uint16_t)newMask;
    return true;
}

int32_t ActionQueue_Push(ActionQueue* queue, const uint8_t* actions, Sprite* target)
{
    if (!queue->actions || !queue->targets)
        return -1;
    if (queue->tail - queue->head >= queue->capacity && queue->capacity <= ACTION_QUEUE_MAX_CAPACITY / 2)
        ActionQueue_Grow(queue);
    if (queue->tail - queue->head >= queue->capacity)
        return -1;
    uint32_t slot = queue->tail & queue->mask;
    queue->actions[slot] = actions;
    queue->targets[slot] = target;
    queue->tail++;
    return (int32_t)slot;
}

void ActionQueue_PurgeTarget(ActionQueue* queue, const Sprite* target)
{
    if (!queue->actions || !queue->targets)
        return;
    for (uint32_t n = queue->head; n != queue->tail; n++) {
        uint32_t slot = n & queue->mask;
        if (queue->targets[slot] == target) {
            queue->targets[slot] = nullptr;
            queue->actions[slot] = nullptr;
        }
    }
}

void ActionQueueIndex_Init(ActionQueueIndex* index)
{
    index->entered = 0;
    index->epoch = 1;
}

static void ActionQueueIndex_NewEpoch(ActionQueueIndex* index, uint32_t from)
{
    index->entered = from;
    if (++index->epoch == 0)
        index->epoch = 1;
}

void ActionQueue_Clear(ActionQueue* queue, ActionQueueIndex* index)
{
    queue->head = 0;
    queue->tail = 0;
    ActionQueueIndex_NewEpoch(index, 0);
}

void ActionQueue_PurgeSprite(ActionQueue* queue, ActionQueueIndex* index, Sprite* target)
{
    if (!queue->actions || !queue->targets || !target)
        return;
    uint32_t head = queue->head, tail = queue->tail;
    uint32_t waiting = tail - head;
    // Counts are compared by their distance from head: in [head, tail] a
    // count is at most `waiting` away.
    if (index->entered - head > waiting) {
        // The entries were taken past the index (or the counts started
        // again): every span entered so far holds only taken entries.
        ActionQueueIndex_NewEpoch(index, head);
    }
    for (uint32_t n = index->entered; n != tail; n++) {
        Sprite* owner = queue->targets[n & queue->mask];
        if (!owner)
            continue;
        ActionQueueSpan* span = &owner->queueSpan;
        if (span->epoch != index->epoch || span->end - head > waiting) {
            span->epoch = index->epoch;
            span->first = n;
        }
        span->end = n + 1;
    }
    index->entered = tail;

    ActionQueueSpan* span = &target->queueSpan;
    if (span->epoch != index->epoch || span->end - head > waiting)
        return;  // nothing of it waits
    uint32_t from = span->first - head, to = span->end - head;  // offsets from head
    if (from > to)
        from = 0;  // the first entries were taken already
    for (uint32_t k = from; k < to; k++) {
        uint32_t slot = (head + k) & queue->mask;
        if (queue->targets[slot] == target) {
            queue->targets[slot] = nullptr;
            queue->actions[slot] = nullptr;
        }
    }
    span->first = span->end = tail;
}
