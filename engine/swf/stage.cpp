// The stage object: construction and destruction, the running-sprite list
// and the background colour's priority rule.
#include "swf/stage.h"

#include "script/action_ctx.h"

#include <string.h>

#include "core/heap.h"
#include "core/host_context.h"
#include "core/player.h"
#include "swf/placement.h"
#include "swf/sprite.h"
#include "swf/stage_dirty.h"
#include "swf/stage_render.h"
#include "swf/timeline.h"

// Sets up and tears down the state that drawing and running clips share: the root display node,
// the pools, the raster, the action queue and the list of running sprites. Sprites join and leave
// that list through their own links, and leaving also purges their queued actions. Background
// changes invalidate the clip rectangle only when a value really differs. Teardown runs from users
// to providers, so nodes and render state go before the pools behind them.
void Stage_Construct(Stage* stage, Player* player, HostContext* hostContext)
{
    memset(stage, 0, sizeof(*stage));
    EngineHeap* heap = hostContext ? hostContext->heap : nullptr;
    Raster_Init(&stage->raster, player, heap);
    ActionQueue_Init(&stage->actionQueue, hostContext);
    ActionQueueIndex_Init(&stage->actionIndex);
    Pool_Init(&stage->edgePool, heap, STAGE_EDGE_SIZE, STAGE_EDGES_PER_CHUNK, 0);
    Pool_Init(&stage->fillPool, heap, STAGE_FILL_SIZE, STAGE_FILLS_PER_CHUNK, 0);
    Pool_Init(&stage->nodePool, heap, sizeof(DisplayNode), STAGE_NODES_PER_CHUNK, 1);
    if (player) {
        stage->edgePool.pageHeap = &player->pageHeap;
        stage->fillPool.pageHeap = &player->pageHeap;
    }
    stage->player = player;

    DisplayNode* root = &stage->rootNode;
    root->stage = stage;
    Matrix_Identity(&root->matrix);
    Placement_IdentityCxform(&root->cxform);
    Rect_SetEmpty(&root->deviceBounds);
    root->flags = NODE_VISIBLE;

    Matrix_Identity(&stage->viewMatrix);
    Placement_IdentityCxform(&stage->cxform);
    Matrix_Identity(&stage->baseMatrix);
    Rect_SetEmpty(&stage->clipRect);
    Rect_SetEmpty(&stage->drawnUnion);
    Rect_SetEmpty(&stage->dirtyUnion);
    Rect_SetEmpty(&stage->updateRect);
    Rect_SetEmpty(&stage->extraClip);
    Stage_UpdateClipRect(stage);
    stage->backgroundColour = STAGE_NO_BACKGROUND;
    // Starting at 0 lets any positive priority set the first colour.
    stage->backgroundPriority = 0;
    stage->focusColour = STAGE_FOCUS_COLOUR;
    stage->backgroundAlpha = 255;
    stage->transparentBackground = 1;
    stage->restartRender = 1;
    stage->timelineHooks = &Timeline_DefaultHooks;
    stage->renderOps = &Stage_DefaultRenderOps;
}

void Stage_Destroy(Stage* stage, uint32_t flags)
{
    if (!stage)
        return;
    Display_FreeChildren(stage, &stage->rootNode);
    // A rebuild never outlives the goto that began it; this is only a guard.
    while (stage->detachedChildren) {
        DisplayNode* old = stage->detachedChildren;
        // The list moves on before the node is freed, and the node is cut from its siblings so
        // that each pass frees just one subtree.
        stage->detachedChildren = old->nextSibling;
        old->nextSibling = nullptr;
        DisplayNode holder;
        memset(&holder, 0, sizeof(holder));
        // Display_FreeChildren works on what hangs under a node, so a temporary parent is needed
        // to free the detached node along with its children.
        holder.firstChild = old;
        old->parent = &holder;
        Display_FreeChildren(stage, &holder);
    }
    stage->rebuildNode = nullptr;
    // Sprites may outlive the stage. Clearing their pointers lets a later Sprite_Destruct run
    // without touching freed memory through them.
    for (Sprite* s = stage->spriteList; s;) {
        Sprite* next = s->nextSprite;
        s->stage = nullptr;
        s->nextSprite = nullptr;
        s->prevSprite = nullptr;
        s = next;
    }
    stage->spriteList = nullptr;
    // What is left of the interpreter's context stack goes with the stage.
    ActionCtx_DestroyStack((ActionCtx*)stage->nestedQueues);
    stage->nestedQueues = nullptr;
    // The fills give their slots back before the rasteriser's table goes.
    Stage_ReleaseRenderState(stage);
    Raster_Destroy(&stage->raster, 0);
    // The pools go only after the nodes and render state that drew on them.
    Pool_ReleaseAll(&stage->nodePool);
    Pool_ReleaseAll(&stage->fillPool);
    Pool_ReleaseAll(&stage->edgePool);
    ActionQueue_Destroy(&stage->actionQueue, 0);
    if (flags & 1)
        Heap_Delete(stage);
}

HostContext* Stage_GetHostContext(const Stage* stage)
{
    return (stage && stage->player) ? stage->player->hostContext : nullptr;
}

// Inserts at the head. The sprite must not be listed already: adding the current head again would
// make it its own neighbour.
void Stage_AddSprite(Stage* stage, Sprite* sprite)
{
    sprite->prevSprite = nullptr;
    sprite->nextSprite = stage->spriteList;
    if (stage->spriteList)
        stage->spriteList->prevSprite = sprite;
    stage->spriteList = sprite;
}

void Stage_RemoveSprite(Stage* stage, Sprite* sprite)
{
    if (!stage || !sprite)
        return;
    // Comes before the list check, so even a sprite that was never listed loses its waiting
    // actions.
    Stage_PurgeSprite(stage, sprite);
    // A null prevSprite means either the head or an unlisted sprite, and the comparison with
    // spriteList tells them apart.
    if (sprite->prevSprite)
        sprite->prevSprite->nextSprite = sprite->nextSprite;
    else if (stage->spriteList == sprite)
        stage->spriteList = sprite->nextSprite;
    else
        return;  // not in the list
    if (sprite->nextSprite)
        sprite->nextSprite->prevSprite = sprite->prevSprite;
    sprite->nextSprite = nullptr;
    sprite->prevSprite = nullptr;
}

void Stage_PurgeSprite(Stage* stage, Sprite* sprite)
{
    if (!stage || !sprite)
        return;
    ActionQueue_PurgeSprite(&stage->actionQueue, &stage->actionIndex, sprite);
    ActionCtx_PurgeClip((ActionCtx*)stage->nestedQueues, sprite, &stage->actionQueue);
}

void Stage_SetBackgroundColor(Stage* stage, uint32_t colour, int32_t priority)
{
    // The host's colour is taken at any current priority and never lowers it. With the priority at
    // 3 it is applied and 3 stays, so a later call from elsewhere needs more than 3; an equal
    // priority is refused.
    if (priority == STAGE_HOST_BACKGROUND_PRIORITY) {
        if (stage->backgroundPriority < 1)
            stage->backgroundPriority = 1;
    } else if (priority > stage->backgroundPriority) {
        stage->backgroundPriority = priority;
    } else {
        return;
    }
    // The priority has already been raised by now, so even a repeated colour can shut out weaker
    // callers, but it causes no redraw.
    if (stage->backgroundColour == colour)
        return;
    stage->backgroundColour = colour;
    Rect all = stage->clipRect;
    Stage_Invalidate(stage, &all, true);
}

void Stage_SetBackgroundAlpha(Stage* stage, uint16_t alpha, uint8_t transparent)
{
    // Both values are normalised before the comparison, so an alpha of 300 counts as 255 and
    // brings no redraw if 255 is already set.
    uint8_t a = alpha > 255 ? 255 : (uint8_t)alpha;
    uint8_t t = transparent ? 1 : 0;
    if (a == stage->backgroundAlpha && t == stage->transparentBackground)
        return;
    stage->backgroundAlpha = a;
    stage->transparentBackground = t;
    Rect all = stage->clipRect;
    Stage_Invalidate(stage, &all, true);
}

void Stage_FlushCaches(Stage* stage)
{
    // An unfinished render may still refer to the caches and pool entries released below, so it is
    // dropped first. Trimming comes last, once those entries have been given back.
    if (stage->renderPhase != 0)
        Stage_AbandonRender(stage);
    Stage_FreeNodeCaches(stage, &stage->rootNode);
    Raster_TrimPools(&stage->raster);
    Pool_Trim(&stage->edgePool);
    Pool_Trim(&stage->nodePool);
    Pool_Trim(&stage->fillPool);
}
