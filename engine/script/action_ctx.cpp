/*
 * Creates, tears down and cleans the linked contexts that action lists run in. ActionCtx_New
 * builds on ActionCtx_Init and fails as a whole when the scope cannot be made.
 * ActionCtx_DestroyStack unwinds a chain through ActionCtx_Destroy, and ActionCtx_PurgeClip walks
 * the same next links to drop pointers to one clip.
 */
#include "script/action_ctx.h"

#include "core/heap.h"
#include "core/host_context.h"
#include "swf/stage_actions.h"
#include "script/variables.h"

void ActionCtx_Init(ActionCtx* context, HostContext* hostContext)
{
    context->next = nullptr;
    context->queue = nullptr;
    context->setTargetClip = nullptr;
    context->currentClip = nullptr;
    context->kind = 0;
    context->ownsQueue = 1;
    context->targetSet = 0;
    context->swf4Mode = 0;
    context->hostContext = hostContext;
    ScriptObject* scope = (ScriptObject*)Heap_New(sizeof(ScriptObject), hostContext->heap, 1);
    if (scope) {
        ScriptObject_Init(scope, hostContext);
        scope->refCount = 1;
    }
    context->scope = scope;
}

void ActionCtx_Destroy(ActionCtx* context, uint32_t flags)
{
    if (!context)
        return;
    if (context->scope) {
        ScriptObject_Destroy(context->scope, 1);
        context->scope = nullptr;
    }
    if (context->ownsQueue && context->queue)
        ActionQueue_Destroy(context->queue, 1);
    context->queue = nullptr;
    if (flags & 1)
        Heap_Delete(context);
}

ActionCtx* ActionCtx_New(HostContext* hostContext)
{
    ActionCtx* context = (ActionCtx*)Heap_New(sizeof(ActionCtx), hostContext->heap, 1);
    if (!context)
        return nullptr;
    ActionCtx_Init(context, hostContext);
    // Init returns nothing, so a null scope is the sign of failure; no queue is attached yet, so
    // freeing the block is enough.
    if (!context->scope) {
        Heap_Delete(context);
        return nullptr;
    }
    return context;
}

void ActionCtx_PurgeClip(ActionCtx* top, const Sprite* clip, const ActionQueue* purged)
{
    for (ActionCtx* c = top; c; c = c->next) {
        if (c->queue && c->queue != purged)
            ActionQueue_PurgeTarget(c->queue, clip);
        if (c->currentClip == clip)
            c->currentClip = nullptr;
        if (c->setTargetClip == clip)
            c->setTargetClip = nullptr;
    }
}

void ActionCtx_DestroyStack(ActionCtx* top)
{
    while (top) {
        // Read before the destroy, which frees the block that holds the link.
        ActionCtx* next = top->next;
        ActionCtx_Destroy(top, 1);
        top = next;
    }
}
