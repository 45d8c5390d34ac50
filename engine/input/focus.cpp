// The focus manager (see focus.h): the focus and its state, the focus
// rectangle, the tab list and the driver's focus hooks.
//
// The tab list is built by a walk of the display tree in display order
// (each node before its children, the children before the node's later
// siblings) with a stack of 16 pending nodes: a tree that would need more
// is cut there, so that the walk never fails and never grows.
#include "input/focus.h"

#include <string.h>

#include "core/heap.h"
#include "core/player.h"
#include "input/edit_text.h"
#include "input/navigator.h"
#include "render/raster.h"
#include "script/str.h"
#include "swf/character.h"
#include "swf/display.h"
#include "swf/stage.h"
#include "swf/stage_dirty.h"
#include "swf/stage_view.h"

namespace {

// Null before a player is attached or when the player has no host context.
EngineHeap* Focus_Heap(const FocusManager* focus)
{
    HostContext* hc = Focus_GetHostContext(focus);
    return hc ? hc->heap : nullptr;
}

void Focus_InvalidateGrown(FocusManager* focus, const Rect* rect)
{
    Stage* stage = Focus_GetStage(focus);
    if (!stage || Rect_IsEmpty(rect))
        return;
    Rect r = *rect;
    // The negative inset grows the rectangle by the frame's thickness on each side, so that the
    // frame drawn around it is repainted too.
    Rect_Inset(-focus->focusRectThickness, &r);
    Stage_Invalidate(stage, &r, true);
}

// A new chunk of 16 empty references at the end of the list.
bool FocusList_AddChunk(FocusList* list, EngineHeap* heap)
{
    // The pointer array grows only when chunkCount reaches a multiple of 16, that is at 0, 16, 32
    // and so on. Existing chunks do not move, so pointers to their references stay valid while the
    // array is replaced.
    if (list->chunkCount % FOCUS_LIST_CHUNK == 0) {
        int32_t capacity = list->chunkCount + FOCUS_LIST_CHUNK;
        FocusRef** grown = (FocusRef**)Heap_New((uint32_t)capacity * sizeof(FocusRef*), heap, PLAYER_OBJECT_TAG);
        if (!grown)
            return false;
        if (list->chunks)
            memcpy(grown, list->chunks, (size_t)list->chunkCount * sizeof(FocusRef*));
        Heap_Delete(list->chunks);
        list->chunks = grown;
    }
    FocusRef* chunk = (FocusRef*)Heap_New(FOCUS_LIST_CHUNK * sizeof(FocusRef), heap, PLAYER_OBJECT_TAG);
    // chunkCount is raised only once the chunk is filled, so a failure here leaves the list usable
    // at its old size.
    if (!chunk)
        return false;
    for (int32_t i = 0; i < FOCUS_LIST_CHUNK; i++)
        FocusRef_Set(&chunk[i], list->owner, nullptr);
    list->chunks[list->chunkCount++] = chunk;
    return true;
}

// Frees storage only and does not reset tabMark on the nodes; Focus_ClearTabList has to run first
// for that.
void FocusList_Destroy(FocusList* list)
{
    for (int32_t i = 0; i < list->chunkCount; i++)
        Heap_Delete(list->chunks[i]);
    Heap_Delete(list->chunks);
    list->chunks = nullptr;
    list->chunkCount = 0;
    list->count = 0;
}

void Focus_CollectFocusable(FocusManager* focus)
{
    Stage* stage = Focus_GetStage(focus);
    if (!stage || !stage->rootNode.firstChild)
        return;
    DisplayNode* stack[FOCUS_WALK_STACK];
    int32_t n = 0;
    stack[n++] = stage->rootNode.firstChild;
    for (int32_t visited = 0; n > 0; visited++) {
        // An abort leaves the list partly filled, holding the nodes found so far in display order.
        if (visited % FOCUS_ABORT_CHECK_EVERY == 0 && Focus_CheckAbort(focus))
            return;
        DisplayNode* node = stack[--n];
        // The pop has just freed a slot, so the sibling always fits. It is pushed before the
        // child, which therefore comes off the stack first and puts the whole subtree ahead of the
        // sibling.
        if (node->nextSibling)
            stack[n++] = node->nextSibling;
        if (!(node->flags & NODE_VISIBLE))
            continue;  // with its whole subtree
        if (Focus_IsFocusable(node))
            Focus_AddToTabList(focus, node);
        // With the stack full, the children of this node are left out, while the node itself and
        // its later siblings are still visited.
        if (node->firstChild && n < FOCUS_WALK_STACK)
            stack[n++] = node->firstChild;
    }
}

}  // namespace

// The player is null until Focus_Attach, so the stage, heap and host context helpers return null
// until then. The tab list needs its owner set here because each new chunk passes it on to its
// references.
void Focus_Construct(FocusManager* focus)
{
    memset(focus, 0, sizeof(*focus));
    FocusRef_Set(&focus->editedItem, focus, nullptr);
    FocusRef_Set(&focus->focusedItem, focus, nullptr);
    focus->mode = FOCUS_MODE_NORMAL;
    focus->focusState = FOCUS_STATE_NONE;
    Rect_SetEmpty(&focus->focusRect);
    focus->focusRectShown = 1;
    focus->focusRectThickness = FOCUS_RECT_THICKNESS;
    focus->tabList.owner = focus;
    focus->abortState = FOCUS_ABORT_NONE;
}

bool Focus_Attach(FocusManager* focus, Player* player)
{
    focus->player = player;
    Navigator* nav = (Navigator*)Heap_New(sizeof(Navigator), Focus_Heap(focus), PLAYER_OBJECT_TAG);
    // Without memory for the navigator the manager still works, but Focus_SetMode then never
    // enters navigation mode. The return value tells only whether the callback on the focused item
    // was registered.
    if (nav) {
        Nav_Init(nav, focus);
        focus->navigator = nav;
    }
    Focus_SetMode(focus, FOCUS_MODE_NORMAL, false);
    return FocusRef_Watch(&focus->focusedItem, Focus_FocusedItemCallback, nullptr);
}

void Focus_Destruct(FocusManager* focus)
{
    FocusRef_Release(&focus->focusedItem, 0);
    FocusRef_Release(&focus->editedItem, 0);
    focus->focusedItem.node = nullptr;
    if (Navigator* nav = focus->navigator) {
        // The navigator's own reference is released before the memory that holds it.
        FocusRef_Release(&nav->moveTarget, 0);
        Heap_Delete(nav);
        focus->navigator = nullptr;
    }
    // Clearing comes before destroying: it walks the items to take the tab marks off their nodes,
    // and needs the chunks for that.
    Focus_ClearTabList(focus);
    FocusList_Destroy(&focus->tabList);
    focus->trackerHead = nullptr;
    focus->mode = FOCUS_MODE_NORMAL;
}

// Leaving navigation always passes through normal mode, and navigation is entered only when there
// is a navigator. A request for any other mode than these two therefore ends in normal mode or
// changes nothing.
void Focus_SetMode(FocusManager* focus, int32_t mode, bool flag)
{
    if (mode == focus->mode)
        return;
    int32_t old = focus->mode;
    if (old == FOCUS_MODE_NAVIGATION) {
        if (focus->navigator)
            Nav_Leave(focus->navigator, mode);
        focus->mode = FOCUS_MODE_NORMAL;
    }
    if (mode == FOCUS_MODE_NAVIGATION && focus->navigator) {
        Nav_Enter(focus->navigator, old, flag);
        focus->mode = FOCUS_MODE_NAVIGATION;
    }
}

void Focus_Reset(FocusManager* focus)
{
    // The roll-out comes first, while the focused reference still holds its node; Focus_SetFocus
    // then clears it.
    FocusRef_RollOut(&focus->focusedItem);
    FocusRef none;
    FocusRef_Set(&none, focus, nullptr);
    Focus_SetFocus(focus, &none, FOCUS_STATE_NONE);
    if (focus->navigator)
        Nav_Reset(focus->navigator);
}

// The state goes to the new node and to the manager before the focused reference changes, because
// Focus_OnFocusedItemEvent copies focusState onto a node that is placed or replaced. A null item
// is treated like a reference without a node.
void Focus_SetFocus(FocusManager* focus, FocusRef* item, int32_t state)
{
    DisplayNode* node = item ? item->node : nullptr;
    if (node)
        node->buttonState = (uint8_t)state;
    focus->focusState = state;
    if (state == FOCUS_STATE_NONE) {
        // Nothing focused: no identity is kept either, so that no later
        // placement brings the old object back into focus.
        focus->focusedItem.node = nullptr;
        FocusRef_Refresh(&focus->focusedItem);
    } else {
        FocusRef_SetNode(&focus->focusedItem, node);
    }
    Focus_RefreshFocusRect(focus);
}

// Both the old and the new place are invalidated, the old one before focusRect is overwritten;
// otherwise a moved focus would leave its former frame on the stage. With the rectangle hidden
// only the bounds are updated.
void Focus_RefreshFocusRect(FocusManager* focus)
{
    if (focus->focusRectShown)
        Focus_InvalidateGrown(focus, &focus->focusRect);
    FocusRef_HitBounds(&focus->focusedItem, &focus->focusRect);
    if (focus->focusRectShown)
        Focus_InvalidateGrown(focus, &focus->focusRect);
}

// The result is true only when the rectangle is switched on in navigation mode; the setting is
// stored in either case.
bool Focus_ShowFocusRect(FocusManager* focus, bool on)
{
    focus->focusRectShown = on ? 1 : 0;
    Stage* stage = Focus_GetStage(focus);
    if (stage && !Rect_IsEmpty(&focus->focusRect))
        Stage_Invalidate(stage, &focus->focusRect, false);
    return focus->mode == FOCUS_MODE_NAVIGATION && on;
}

// Does nothing outside navigation mode.
void Focus_ValidateFocus(FocusManager* focus, bool checkVisible)
{
    if (focus->mode == FOCUS_MODE_NAVIGATION && focus->navigator)
        Nav_ValidateFocus(focus->navigator, checkVisible);
}

void Focus_AfterEvents(FocusManager* focus)
{
    (void)focus;
}

bool Focus_IsPlayerRunning(const FocusManager* focus)
{
    const Player* p = focus->player;
    return p && p->started && !p->stopped;
}

bool Focus_CheckAbort(FocusManager* focus)
{
    if (!focus->player || !focus->player->abortWord)
        return false;
    // The mark outlasts the walk: building another list does not reset it, but
    // Focus_SetAbortStateHook can.
    focus->abortState = FOCUS_ABORT_CUT;
    return true;
}

// The old list is cleared first, even when the player is not running, in which case the result is
// empty. The returned list belongs to the manager and is overwritten by the next build.
FocusList* Focus_BuildTabList(FocusManager* focus)
{
    Focus_ClearTabList(focus);
    if (Focus_IsPlayerRunning(focus))
        Focus_CollectFocusable(focus);
    return &focus->tabList;
}

bool Focus_AddToTabList(FocusManager* focus, DisplayNode* node)
{
    FocusList* list = &focus->tabList;
    // A chunk is added exactly when the existing ones are full: with 16 items and one chunk, 16 /
    // 16 = 1 is not below 1, so a second is needed. On failure the node is neither listed nor
    // marked.
    if (list->count / FOCUS_LIST_CHUNK >= list->chunkCount && !FocusList_AddChunk(list, Focus_Heap(focus)))
        return false;
    FocusRef* item = FocusList_Item(list, list->count);
    FocusRef_Set(item, focus, node);
    node->tabMark = 1;
    list->count++;
    return true;
}

// The chunks are kept for the next build; only the marks, the node pointers and the count are
// reset.
void Focus_ClearTabList(FocusManager* focus)
{
    FocusList* list = &focus->tabList;
    for (int32_t i = 0; i < list->count; i++) {
        FocusRef* item = FocusList_Item(list, i);
        if (item->node)
            item->node->tabMark = 0;
        item->node = nullptr;
    }
    list->count = 0;
}

// Item 35 is slot 3 of chunk 2. There is no range check, so i must lie within the chunks already
// added.
FocusRef* FocusList_Item(FocusList* list, int32_t i)
{
    return &list->chunks[i / FOCUS_LIST_CHUNK][i % FOCUS_LIST_CHUNK];
}

// Buttons qualify whenever they are visible, edit texts only when they have a field that is not
// read-only. Only the node's own visible flag is tested; the tab list walk takes care of hidden
// parents by skipping their subtrees.
bool Focus_IsFocusable(const DisplayNode* node)
{
    if (!(node->flags & NODE_VISIBLE) || !node->character)
        return false;
    if (node->character->type == CHAR_BUTTON)
        return true;
    return node->character->type == CHAR_EDIT_TEXT && node->editText && !(node->editText->flags & EDIT_READ_ONLY);
}

Stage* Focus_GetStage(const FocusManager* focus)
{
    return focus->player ? &focus->player->stage : nullptr;
}

void Focus_GetStageClipRect(const FocusManager* focus, Rect* out)
{
    Stage* stage = Focus_GetStage(focus);
    if (stage)
        *out = stage->clipRect;
    else
        Rect_SetEmpty(out);
}

HostContext* Focus_GetHostContext(const FocusManager* focus)
{
    return focus->player ? focus->player->hostContext : nullptr;
}

void Focus_GetDisplayRect(const FocusManager* focus, Rect* out)
{
    if (focus->player)
        *out = focus->player->displayRect;
    else
        Rect_SetEmpty(out);
}

// The root's frame rectangle is taken through the stage's device matrix, so the result is in
// device coordinates.
void Focus_GetMovieBounds(const FocusManager* focus, Rect* out)
{
    Stage* stage = Focus_GetStage(focus);
    if (!stage) {
        Rect_SetEmpty(out);
        return;
    }
    Matrix m;
    Stage_GetDeviceMatrix(stage, &m);
    Matrix_TransformRect(&m, &focus->player->root.frameRect, out);
}

// A null rectangle gives an empty one; without a stage the input is copied unconverted.
void Focus_RectToDevice(const FocusManager* focus, const Rect* r, Rect* out)
{
    Stage* stage = Focus_GetStage(focus);
    if (!r) {
        Rect_SetEmpty(out);
        return;
    }
    if (stage)
        Raster_RectToPixels(&stage->raster, r, out);
    else
        *out = *r;
}

void Focus_RectToAA(const FocusManager* focus, const Rect* r, Rect* out)
{
    Stage* stage = Focus_GetStage(focus);
    if (!r) {
        Rect_SetEmpty(out);
        return;
    }
    if (stage)
        Raster_RectToSubpixels(&stage->raster, r, out);
    else
        *out = *r;
}

// A node counts as under itself. The ancestor is tested before the root, so asking about the root
// itself works too; a null node gives false.
bool Focus_IsUnder(const FocusManager* focus, const DisplayNode* ancestor, const DisplayNode* node)
{
    Stage* stage = Focus_GetStage(focus);
    const DisplayNode* root = stage ? &stage->rootNode : nullptr;
    for (const DisplayNode* n = node; n; n = n->parent) {
        if (n == ancestor)
            return true;
        if (n == root)
            return false;
    }
    return false;
}

void Focus_FocusedItemCallback(FocusRef* ref, void* userData, DisplayNode* oldNode, int32_t type)
{
    (void)userData;
    Focus_OnFocusedItemEvent(ref->focus, oldNode, type);
}

void Focus_OnFocusedItemEvent(FocusManager* focus, DisplayNode* oldNode, int32_t type)
{
    // A detached node is rolled out through a temporary reference, because the focused reference
    // need not hold it any more. The focus rectangle and the button state handling below are
    // skipped for this notice.
    if (type == FOCUS_NOTICE_DETACHED && oldNode) {
        FocusRef gone;
        FocusRef_Set(&gone, focus, oldNode);
        FocusRef_RollOut(&gone);
        return;
    }
    if (oldNode)
        oldNode->buttonState = FOCUS_STATE_NONE;
    // A re-created or kept object comes back in the state it had.
    if ((type == FOCUS_NOTICE_REPLACED || type == FOCUS_NOTICE_PLACED) && focus->focusedItem.node)
        focus->focusedItem.node->buttonState = (uint8_t)focus->focusState;
    // The old rectangle is invalidated before it is emptied, since its place is lost afterwards.
    if (type == FOCUS_NOTICE_REMOVED && !Rect_IsEmpty(&focus->focusRect)) {
        if (Stage* stage = Focus_GetStage(focus))
            Stage_Invalidate(stage, &focus->focusRect, true);
        Rect_SetEmpty(&focus->focusRect);
    }
}

FocusManager* Focus_OfStage(const Stage* stage)
{
    return stage && stage->player ? &stage->player->focus : nullptr;
}

// rect and thickness are written only when the result is true, that is in navigation mode with a
// focused node and a shown, non-empty rectangle.
bool Focus_StageRect(Stage* stage, Rect* rect, int32_t* thickness)
{
    FocusManager* focus = Focus_OfStage(stage);
    if (!focus || focus->mode != FOCUS_MODE_NAVIGATION || !focus->focusedItem.node || !focus->focusRectShown ||
        Rect_IsEmpty(&focus->focusRect))
        return false;
    *rect = focus->focusRect;
    *thickness = focus->focusRectThickness;
    return true;
}

// --- driver hooks ---

void Focus_ResetHook(Player* player) { Focus_Reset(&player->focus); }
void Focus_ValidateHook(Player* player, bool checkVisible) { Focus_ValidateFocus(&player->focus, checkVisible); }
void Focus_AfterEventsHook(Player* player) { Focus_AfterEvents(&player->focus); }
int32_t Focus_ModeHook(Player* player) { return player->focus.mode; }
void Focus_SetModeHook(Player* player, int32_t mode) { Focus_SetMode(&player->focus, mode, false); }
int32_t Focus_AbortStateHook(Player* player) { return player->focus.abortState; }
void Focus_SetAbortStateHook(Player* player, int32_t state) { player->focus.abortState = state; }
bool Focus_RectShownHook(Player* player) { return player->focus.focusRectShown != 0; }
void Focus_ShowRectHook(Player* player, bool show) { Focus_ShowFocusRect(&player->focus, show); }
void Focus_RefreshRectHook(Player* player) { Focus_RefreshFocusRect(&player->focus); }

void Focus_NotifyDetachedHook(Player* player, DisplayNode* subtree)
{
    Tracker_NotifyDetached(&player->focus, subtree);
}

// Searches a freshly built tab list, so only visible fields that are not read-only can match, and
// none when the player is not running. The name is compared without regard to case; all matching
// fields are changed and counted.
int32_t Focus_SetInputTextTypeHook(Player* player, const char* variablePath, uint32_t type)
{
    FocusList* list = Focus_BuildTabList(&player->focus);
    int32_t matched = 0;
    for (int32_t i = 0; i < list->count; i++) {
        DisplayNode* node = FocusList_Item(list, i)->node;
        EditText* field = node && node->character && node->character->type == CHAR_EDIT_TEXT ? node->editText : nullptr;
        if (!field || !field->variableName || !Str_EqualsNoCase(field->variableName, variablePath))
            continue;
        // The low 16 flag bits are kept and the high 16 replaced: flags 0x00120034 with type
        // 0x00050000 become 0x00050034. Low bits set in type would be added to the field's other
        // flags.
        field->flags = (field->flags & 0xFFFFu) | type;
        matched++;
    }
    return matched;
}
