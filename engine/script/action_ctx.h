// ActionCtx: one level of the interpreter's context stack. The base context
// runs the stage's action queue; a Call and a frame-label event push
// contexts of their own, each with a queue it owns. The stack hangs from the
// stage (nestedQueues is its top), so the stage can reach every queue when a
// clip goes away and frees what is left of the stack with itself.
#ifndef LUMARIND_SCRIPT_ACTION_CTX_H
#define LUMARIND_SCRIPT_ACTION_CTX_H

#include <stdint.h>

struct ActionQueue;
struct HostContext;
struct ScriptObject;
struct Sprite;
struct Stage;

struct ActionCtx {
    ActionCtx* next;          // the context below this one
    ActionQueue* queue;       // the queue this context runs
    Sprite* setTargetClip;    // named by the last SetTarget, or null
    Sprite* currentClip;      // whose action list runs
    uint16_t kind;            // 0
    uint8_t ownsQueue;        // destroying the context destroys the queue
    uint8_t targetSet;        // actions act on setTargetClip
    ScriptObject* scope;      // free-standing scope made with the context
    int32_t swf4Mode;         // the running list's movie is SWF 4 or older
    HostContext* hostContext;
};
static_assert(sizeof(ActionCtx) == 32, "an action context is 32 bytes");

// Links and clips null, ownsQueue 1, a new counted scope (null when out of
// memory).
void ActionCtx_Init(ActionCtx* context, HostContext* hostContext);
// Frees the scope and an owned queue; flag bit 0 also frees the context.
void ActionCtx_Destroy(ActionCtx* context, uint32_t flags);
// A new context from the engine heap, or null (also when its scope could
// not be made).
ActionCtx* ActionCtx_New(HostContext* hostContext);

// Every context from top down forgets clip: its waiting entries are purged
// (the running list notices and ends) and the context's clips cleared.
// purged: a queue the caller has purged already (the stage's), or null.
void ActionCtx_PurgeClip(ActionCtx* top, const Sprite* clip, const ActionQueue* purged);
// Destroys (and frees) every context of the stack.
void ActionCtx_DestroyStack(ActionCtx* top);


#endif
