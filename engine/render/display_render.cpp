// The display renderer (see display_render.h).
//
// Both walks are iterative over fixed frame blocks taken from the player's
// scratch arena (and given back on every exit), so a deep nesting of clips
// costs no C stack; a nesting beyond the block is error 2.
#include "render/display_render.h"

#include <string.h>

#include "core/player.h"
#include "core/player_error.h"
#include "core/pool.h"
#include "core/watchdog.h"
#include "input/focus.h"
#include "render/edge_builder.h"
#include "render/fill.h"
#include "render/morph.h"
#include "render/raster.h"
#include "swf/character.h"
#include "swf/dictionary.h"
#include "swf/swf_cursor.h"
#include "swf/display.h"
#include "swf/stage.h"
#include "swf/stage_dirty.h"
#include "swf/stage_render.h"

// Draws the display tree with two walks over explicit frame stacks. Render_UpdateDirtyTree goes
// before drawing: it frees the cached edges of changed nodes, recomputes their device bounds and
// invalidates both the old and the new box. Render_Walk then visits the visible nodes in paint
// order, builds their edges and hands them to the rasteriser. A build that fails leaves its node
// pending and stage->restartRender at 0, and the next walk passes over what came before that node
// without adding it again. Render_StageOps gives the stage its way into both walks.
struct RenderFrame {
    DisplayNode* node;
    // The next node to visit below this frame: a child, or for a mask the next sibling it covers.
    DisplayNode* nextNode;
    // The fills of the mask this node lies under, null when there is none.
    FillInstance* clipLink;
    RenderTransform transform;
    // Nonzero while the frame belongs to a mask: the last depth it covers.
    uint16_t clipDepth;
    // Set on the first visit, when the node is built or added; later visits only look for the next
    // node.
    uint8_t entering;
    uint8_t pad;
};
static_assert(sizeof(RenderFrame) == RENDER_FRAME_SIZE, "a render frame is 60 bytes");

// One level of the dirty walk: node is the next one to visit there, while matrix and changed come
// from its parent.
struct DirtyFrame {
    DisplayNode* node;
    Matrix matrix;
    uint8_t changed;
    uint8_t pad[3];
};
static_assert(sizeof(DirtyFrame) == RENDER_DIRTY_FRAME_SIZE, "a dirty-update frame is 32 bytes");

enum { RENDER_DEVICE_FONTS_OFF = 0x800000 };

static inline bool Render_Visible(const DisplayNode* n) { return (n->flags & NODE_VISIBLE) != 0; }

void Render_FreeEdges(DisplayNode* node)
{
    Stage* stage = node->stage;
    if (!stage)
        return;
    if (node->cachedEdges)
        EdgeBuilder_FreeEdges(stage, (ShapeEdge**)&node->cachedEdges);
    node->cachedEdges = nullptr;
    FillInstance* f = (FillInstance*)node->cachedFills;
    // The list is taken off the node before its fills are released, so the node never points at
    // freed ones.
    node->cachedFills = nullptr;
    while (f) {
        FillInstance* next = f->nextInObject;
        Fill_Release(f);
        Pool_Free(&stage->fillPool, f);
        f = next;
    }
}

void Render_UnbuildNode(Stage* stage, DisplayNode* node)
{
    (void)stage;
    // Only a node left pending loses its edges; finished nodes keep theirs for the next pass.
    if (node->pending)
        Render_FreeEdges(node);
}

void Render_MarkDirty(DisplayNode* node) { Display_MarkDirty(node); }

void Render_UpdateObjectBounds(DisplayNode* node, const Matrix* matrix)
{
    CharacterRecord* ch = node->character;
    if (!ch || Rect_IsEmpty(&ch->bounds)) {
        Rect_SetEmpty(&node->deviceBounds);
        return;
    }
    // A morph's bounds at the node's ratio.
    if (ch->type == CHAR_MORPH_SHAPE && !Rect_IsEmpty(&ch->typeData.morph.endBounds)) {
        Rect r;
        Rect_Lerp(&ch->bounds, &ch->typeData.morph.endBounds, node->ratio, &r);
        Matrix_TransformRect(matrix, &r, &node->deviceBounds);
        return;
    }
    Matrix_TransformRect(matrix, &ch->bounds, &node->deviceBounds);
}

// Goes through the whole subtree, because a clean node can have a dirty descendant. A change is
// inherited downwards: a moved parent alters the device position of everything below it.
void Render_UpdateDirtyTree(DisplayNode* node, const Matrix* matrix, bool ancestorChanged)
{
    Stage* stage = node->stage;
    Player* player = stage ? stage->player : nullptr;
    if (!player)
        return;
    Arena* arena = &player->scratchArena;
    int32_t saved = arena->used;
    DirtyFrame* frames =
        (DirtyFrame*)Arena_AllocOrRaise(arena, player, RENDER_DIRTY_FRAMES * (int32_t)sizeof(DirtyFrame));
    if (!frames)
        return;
    int32_t depth = 0;
    frames[0].node = node;
    frames[0].matrix = *matrix;
    frames[0].changed = ancestorChanged ? 1 : 0;
    while (depth >= 0) {
        DirtyFrame* f = &frames[depth];
        DisplayNode* n = f->node;
        if (!n) {
            depth--;
            continue;
        }
        // The walk's own root has no later siblings to visit.
        f->node = depth == 0 ? nullptr : n->nextSibling;
        Matrix m;
        Matrix_Concat(&n->matrix, &f->matrix, &m);
        bool changed = f->changed || (n->flags & NODE_DIRTY);
        if (changed) {
            Render_FreeEdges(n);
            // The flag is set when a node is drawn or used as a mask, so only a box that may have
            // left pixels is invalidated. This must come before the bounds are overwritten.
            if (n->flags & NODE_BOUNDS_VALID) {
                Stage_Invalidate(stage, &n->deviceBounds, true);
                n->flags &= ~(uint32_t)NODE_BOUNDS_VALID;
            }
            Render_UpdateObjectBounds(n, &m);
            Stage_Invalidate(stage, &n->deviceBounds, true);
            n->flags &= ~(uint32_t)NODE_DIRTY;
        }
        if (n->firstChild) {
            if (depth + 1 >= RENDER_DIRTY_FRAMES) {
                // The children are left out, but the walk goes on, as the frame already points at
                // the next sibling.
                Player_RaiseError(player, PLAYER_ERR_STACK_LIMIT);
                continue;
            }
            DirtyFrame* c = &frames[++depth];
            c->node = n->firstChild;
            c->matrix = m;
            c->changed = changed ? 1 : 0;
        }
    }
    arena->used = saved;
}

bool Render_AddObject(DisplayNode* node, RasterContext* rc, const RenderTransform* transform, FillInstance* clipLink)
{
    // An object outside the raster clip counts as done. Its bounds are not marked valid, so a
    // later change has no old box to invalidate here.
    if (!Rect_Intersects(&node->deviceBounds, &rc->clip))
        return true;
    node->flags |= NODE_BOUNDS_VALID;
    // Text fields are drawn by their module.
    if (node->character && node->character->type == CHAR_EDIT_TEXT)
        return true;
    bool ok = Render_BuildObjectEdges(node, transform);
    if (ok)
        Raster_AddEdges(rc, (ShapeEdge*)node->cachedEdges, (FillInstance*)node->cachedFills, clipLink);
    return ok;
}

// The paint-order walk shared by both variants (the text-field cases are
// the text module's; until it comes both add objects alike).
static bool Render_Walk(DisplayNode* root, RasterContext* rc, const RenderTransform* transform, FillInstance* clipLink)
{
    if (!Render_Visible(root))
        return true;
    Stage* stage = root->stage;
    Player* player = stage->player;
    Arena* arena = &player->scratchArena;
    int32_t saved = arena->used;
    RenderFrame* f =
        (RenderFrame*)Arena_AllocOrRaise(arena, player, RENDER_WALK_FRAMES * (int32_t)sizeof(RenderFrame));
    if (!f)
        return true;
    // Frame 0 stands for the parent of the root and only supplies its transform and clip. Deeper
    // frames are filled in when they are pushed.
    memset(&f[0], 0, 2 * sizeof(RenderFrame));
    f[0].transform = *transform;
    f[0].clipLink = clipLink;
    f[1].node = root;
    f[1].clipLink = clipLink;
    f[1].entering = 1;
    int32_t top = 1;
    // True while resuming after a failed walk. Nodes are then followed but not added, until the
    // pending one is reached.
    bool retry = stage->restartRender == 0;
    bool result = true;

    // Each frame is handled once on entry, then again after each child or covered sibling returns,
    // until nothing is left and it is popped.
    while (top > 0 && !player->dead) {
        RenderFrame* F = &f[top];
        RenderFrame* P = &f[top - 1];
        DisplayNode* n = F->node;
        if (F->entering) {
            F->entering = 0;
            if (retry && n->pending)
                retry = false;
            // The node's own matrix comes first, then the parent's accumulated one.
            Matrix_Concat(&n->matrix, &P->transform.matrix, &F->transform.matrix);
            F->transform.cxform = P->transform.cxform;
            Cxform_Concat(&F->transform.cxform, &n->cxform);
            if (n->clipDepth) {
                if (!retry) {
                    if (!Render_BuildObjectEdges(n, &F->transform)) {
                        n->pending = 1;
                        result = false;
                        break;
                    }
                    // A resumed walk must not stop here again.
                    n->pending = 0;
                }
                n->flags |= NODE_BOUNDS_VALID;
                if (!n->cachedFills) {
                    // Draws nothing: what it would cover is drawn unclipped.
                    P->nextNode = n->nextSibling;
                    top--;
                    continue;
                }
                // Covered nodes are siblings of the mask, not children, so they must start from
                // the parent's transform without the mask's own matrix.
                F->transform = P->transform;
                F->clipDepth = n->clipDepth;
                F->nextNode = n->nextSibling;
            } else {
                if (!retry) {
                    if (!Render_AddObject(n, rc, &F->transform, F->clipLink)) {
                        n->pending = 1;
                        result = false;
                        break;
                    }
                    // With the abort word set, a resumed node stays pending, so that
                    // Render_UnbuildNode will still free its edges.
                    if (!Player_AbortWordSet(player) && !Player_CheckAbortWord(player, 0))
                        n->pending = 0;
                }
                F->clipDepth = 0;
                F->nextNode = n->firstChild;
            }
            continue;
        }
        DisplayNode* s = F->nextNode;
        // A hidden node is skipped with its whole subtree; a hidden mask therefore clips nothing.
        while (s && !Render_Visible(s))
            s = s->nextSibling;
        DisplayNode* beyond = nullptr;
        // Siblings are taken to be in rising depth order. With a clip depth of 5, siblings at
        // depths 3 and 5 are covered, and one at 8 ends the mask and is kept in beyond.
        if (F->clipDepth && s && s->depth > F->clipDepth) {
            beyond = s;
            s = nullptr;
        }
        if (s) {
            // Frame 0 is the base, so 15 levels remain. A mask uses one of them for as long as its
            // covered siblings are walked.
            if (top + 1 >= RENDER_WALK_FRAMES) {
                Player_RaiseError(player, PLAYER_ERR_STACK_LIMIT);
                result = false;
                break;
            }
            RenderFrame* C = &f[top + 1];
            C->node = s;
            C->nextNode = nullptr;
            // Below a mask its own fills become the clip; elsewhere the current clip is passed on.
            C->clipLink = F->clipDepth ? (FillInstance*)n->cachedFills : F->clipLink;
            C->clipDepth = F->clipDepth;
            C->entering = 1;
            top++;
            continue;
        }
        if (F->clipDepth) {
            // The mask goes in after what it covers, linked to the outer mask or to the end
            // marker. If the walk is still looking for the pending node, the mask was already
            // added by the earlier one.
            if (!retry && n->cachedFills)
                Raster_AddEdges(rc, (ShapeEdge*)n->cachedEdges, (FillInstance*)n->cachedFills,
                                F->clipLink ? F->clipLink : FILL_CLIP_CHAIN_END);
            // The parent frame goes on behind the covered siblings. If that frame is itself a
            // mask, it tests this node against its own clip depth next.
            P->nextNode = beyond;
        } else {
            P->nextNode = n->nextSibling;
        }
        top--;
    }
    // 0 makes the next walk resume at the pending node, 1 makes it start from the beginning.
    stage->restartRender = result ? 1 : 0;
    arena->used = saved;
    return result;
}

bool Render_AddTree(DisplayNode* node, RasterContext* rc, const RenderTransform* transform, FillInstance* clipLink)
{
    return Render_Walk(node, rc, transform, clipLink);
}

bool Render_AddTreeWithDeviceText(DisplayNode* node, RasterContext* rc, DeviceTextBatch* batch,
                                  const RenderTransform* transform, FillInstance* clipLink)
{
    (void)batch;
    return Render_Walk(node, rc, transform, clipLink);
}

bool Render_DrawDeviceText(DeviceTextBatch* batch, const Rect* clip, DisplayNode* node, RasterContext* rc,
                           const RenderTransform* transform)
{
    Player* player = node->stage ? node->stage->player : nullptr;
    if (player && player->hostContext && (player->hostContext->coreFlags & RENDER_DEVICE_FONTS_OFF))
        return false;
    // Without a clip the batch keeps the one its caller set.
    if (clip)
        batch->clip = *clip;
    return Render_AddTreeWithDeviceText(node, rc, batch, transform, nullptr);
}

void Render_InteractiveBounds(DisplayNode* node, Rect* out)
{
    Rect_SetEmpty(out);
    Stage* stage = node->stage;
    CharacterRecord* ch = node->character;
    if (!stage || !ch)
        return;
    Matrix full = node->matrix;
    // Collects the matrices up to, but not including, the stage's root node; the view matrix is
    // applied after them.
    for (DisplayNode* a = node->parent; a && a != &stage->rootNode; a = a->parent) {
        Matrix m;
        Matrix_Concat(&full, &a->matrix, &m);
        full = m;
    }
    Matrix view;
    Matrix_Concat(&full, &stage->viewMatrix, &view);
    if (ch->type == CHAR_EDIT_TEXT) {
        Matrix_TransformRect(&view, &ch->bounds, out);
        return;
    }
    if (ch->type != CHAR_BUTTON || !ch->data)
        return;
    // The hit-test records of the button's BUTTONRECORD list.
    bool two = ch->tagCode == 34;
    SwfCursor cur;
    // Tag 34 is DefineButton2, where reading starts two bytes in.
    SwfCursor_Init(&cur, ch->movie, ch->data, two ? 2 : 0);
    cur.player = stage->player;
    int64_t end = SwfCursor_End64(&cur);
    for (;;) {
        // The list has to end with a zero flags byte; running out of data before it is a corrupt
        // movie.
        if (cur.overrun || (int64_t)cur.position >= end) {
            if (stage->player)
                Player_RaiseFatalError(stage->player, PLAYER_ERR_CORRUPT_SWF);
            return;
        }
        uint8_t flags = SwfCursor_ReadU8(&cur);
        if (flags == 0)
            return;
        uint16_t id = SwfCursor_ReadU16(&cur);
        uint16_t depth = SwfCursor_ReadU16(&cur);
        Matrix rm;
        SwfCursor_ReadMatrix(&cur, &rm);
        if (two) {
            Cxform cx;
            // Read only to move the cursor to the next record.
            SwfCursor_ReadCxform(&cur, &cx, true);
        }
        // Bit 0x08 marks a hit-test record. The test waits until the record's fields are read,
        // since the next record begins right after them.
        CharacterRecord* part = (flags & 0x08) ? Dict_FindCharacter(ch->movie, id) : nullptr;
        if (!part)
            continue;
        // A temporary node lets Render_UpdateObjectBounds do the measuring, morph shapes included,
        // without touching the tree.
        DisplayNode temp;
        memset(&temp, 0, sizeof(temp));
        temp.stage = stage;
        temp.character = part;
        temp.ratio = (uint16_t)(depth + node->depth);
        Matrix m;
        Matrix_Concat(&rm, &view, &m);
        Render_UpdateObjectBounds(&temp, &m);
        if (!Rect_IsEmpty(&temp.deviceBounds))
            Rect_Union(out, &temp.deviceBounds, out);
    }
}

// ---------------------------------------------------------------------------
// The stage's entries

static bool Render_OpsAddTree(Stage* stage, DisplayNode* node, const Matrix* matrix, const Cxform* cxform)
{
    RenderTransform t;
    t.matrix = *matrix;
    t.cxform = *cxform;
    return Render_AddTree(node, &stage->raster, &t, nullptr);
}

static bool Render_OpsDeviceText(Stage* stage, FrameBufferDesc* frameBuffer, const Rect* clip, DisplayNode* node,
                                 const Matrix* matrix, const Cxform* cxform)
{
    RenderTransform t;
    t.matrix = *matrix;
    t.cxform = *cxform;
    DeviceTextBatch batch;
    batch.target = frameBuffer;
    Rect_SetEmpty(&batch.clip);
    return Render_DrawDeviceText(&batch, clip, node, &stage->raster, &t);
}

static void Render_OpsRectOutline(Stage* stage, const Rect* rect, const Matrix* matrix, FillInstance* fill,
                                  ShapeEdge** edges)
{
    Render_AddRectOutline(rect, matrix, fill, stage, edges, nullptr);
}

static void Render_OpsUpdateDirtyTree(Stage* stage, DisplayNode* root, const Matrix* matrix)
{
    (void)stage;
    // No ancestor counts as changed, so only dirty nodes and their descendants are refreshed.
    Render_UpdateDirtyTree(root, matrix, false);
}

// The entries are matched by position, so their order must follow the fields of StageRenderOps.
const StageRenderOps Render_StageOps = {
    Render_OpsAddTree,
    Render_OpsDeviceText,
    Render_OpsRectOutline,
    Render_OpsUpdateDirtyTree,
    Focus_StageRect,
};
