// Focus references, the tracker and the focus side of buttons and fields
// (see focus_ref.h).
//
// The tracker's notices may run callbacks that change display nodes (a
// focused button rolled out places and removes its state characters, which
// sends notices of their own). Each notice therefore looks for the first
// reference still to be told from the head of the list again after every
// callback; a reference that has been told no longer qualifies, so every
// walk ends, and no walk holds a link that a callback could have changed.
#include "input/focus_ref.h"

#include <string.h>

#include "core/heap.h"
#include "core/play_keys.h"
#include "core/player.h"
#include "input/button.h"
#include "input/edit_text.h"
#include "input/edit_text_keys.h"
#include "input/focus.h"
#include "input/key_input.h"
#include "render/display_render.h"
#include "script/interpreter.h"
#include "script/str.h"
#include "swf/character.h"
#include "swf/display.h"
#include "swf/stage.h"

namespace {

// Null as soon as one link of the chain is missing: a reference set up by FocusRef_Init has no
// manager at all, and the manager may have no player or host context.
EngineHeap* Ref_Heap(const FocusManager* focus)
{
    return focus && focus->player && focus->player->hostContext ? focus->player->hostContext->heap : nullptr;
}

bool Ref_IsButton(const DisplayNode* node)
{
    return node && node->character && node->character->type == CHAR_BUTTON;
}

bool Ref_IsEditText(const DisplayNode* node)
{
    return node && node->character && node->character->type == CHAR_EDIT_TEXT;
}

// Puts the cached identity back to values that Ref_Matches cannot accept: no character, the two
// sentinels and no name. The name pointer is nulled after the free because a button or an empty
// reference never sets it again, and the next clear or FocusRef_Unwatch would otherwise free it
// twice.
void Ref_ClearCache(FocusWatch* w)
{
    w->depth = 0;
    w->parent = FOCUS_PARENT_NONE;
    w->character = nullptr;
    w->ratio = FOCUS_RATIO_NONE;
    Heap_Delete(w->variableName);
    w->variableName = nullptr;
}

void Ref_Notify(FocusRef* ref, DisplayNode* oldNode, int32_t type)
{
    FocusWatch* w = ref->watch;
    if (!w)
        return;
    // A replacement does not count as notified, since the reference goes straight from one node to
    // another.
    if (type != FOCUS_NOTICE_REPLACED)
        w->notified = 1;
    // Keep the callback last. It may change display nodes, the tracker list or this very watch, so
    // neither ref nor w is read after it returns.
    if (w->callback)
        w->callback(ref, w->userData, oldNode, type);
}

// The cached identity names node: a field by its variable name, a button by
// its character, parent and ratio, both at the same depth.
bool Ref_Matches(const FocusWatch* w, const DisplayNode* node)
{
    if (w->depth != node->depth)
        return false;
    // A cached name that is missing or empty matches nothing, so two unnamed fields at the same
    // depth are never taken for one another. A cached "score" at depth 5 accepts a field named
    // "SCORE" at depth 5, but not one at depth 6.
    if (Ref_IsEditText(node) && node->editText) {
        const char* name = node->editText->variableName;
        return w->variableName && w->variableName[0] && name && Str_EqualsNoCase(w->variableName, name);
    }
    if (Ref_IsButton(node))
        return w->character == node->character && w->parent == node->parent && w->ratio == node->ratio;
    return false;
}

}  // namespace

void FocusRef_Init(FocusRef* ref)
{
    ref->node = nullptr;
    ref->focus = nullptr;
    ref->watch = nullptr;
}

// Overwrites the watch pointer without unregistering or freeing anything, so ref must not be
// watching when this is called.
void FocusRef_Set(FocusRef* ref, FocusManager* focus, DisplayNode* node)
{
    ref->node = node;
    ref->focus = focus;
    ref->watch = nullptr;
}

void FocusRef_SetNode(FocusRef* ref, DisplayNode* node)
{
    // Returning early for the same node also leaves its cached identity as it was, even if the
    // node's ratio or variable name has changed since; FocusRef_Refresh re-reads them.
    if (ref->node == node)
        return;
    ref->node = node;
    FocusRef_Refresh(ref);
}

HostContext* FocusRef_GetHostContext(const FocusRef* ref)
{
    return ref->focus ? Focus_GetHostContext(ref->focus) : nullptr;
}

bool FocusRef_IsCurrent(const FocusRef* ref)
{
    return ref->node && ref->focus && ref->node == ref->focus->focusedItem.node;
}

int32_t FocusRef_ButtonState(const FocusRef* ref)
{
    return ref->node ? (int32_t)ref->node->buttonState : (int32_t)FOCUS_STATE_NONE;
}

int32_t FocusRef_Kind(const FocusRef* ref)
{
    if (Ref_IsButton(ref->node))
        return FOCUS_KIND_BUTTON;
    if (Ref_IsEditText(ref->node))
        return FOCUS_KIND_FIELD;
    return FOCUS_KIND_NONE;
}

// Walks up to the root, because a node whose own flag is set is still hidden when one of its
// ancestors is.
bool FocusRef_IsVisible(const FocusRef* ref)
{
    if (!ref->node)
        return false;
    for (const DisplayNode* n = ref->node; n; n = n->parent)
        if (!(n->flags & NODE_VISIBLE))
            return false;
    return true;
}

void FocusRef_HitBounds(const FocusRef* ref, Rect* out)
{
    if (!ref->node) {
        Rect_SetEmpty(out);
        return;
    }
    Render_InteractiveBounds(ref->node, out);
}

void FocusRef_DeviceBounds(const FocusRef* ref, Rect* out)
{
    Rect bounds;
    FocusRef_HitBounds(ref, &bounds);
    if (ref->focus)
        Focus_RectToDevice(ref->focus, &bounds, out);
    else
        *out = bounds;
}

// The tracker links the reference itself, not a copy of it. While it watches, ref must stay at the
// same address and must be unwatched before its memory goes away.
bool FocusRef_Watch(FocusRef* ref, FocusWatchFn callback, void* userData)
{
    if (ref->watch)
        FocusRef_Unwatch(ref);
    FocusWatch* w = (FocusWatch*)Heap_New(sizeof(FocusWatch), Ref_Heap(ref->focus), PLAYER_OBJECT_TAG);
    if (!w)
        return false;
    // Zeroing must come before registration: Tracker_Register refreshes the identity, which first
    // frees variableName, and that has to be null by then.
    memset(w, 0, sizeof(*w));
    w->parent = FOCUS_PARENT_NONE;
    w->ratio = FOCUS_RATIO_NONE;
    w->callback = callback;
    w->userData = userData;
    // Attached before registering because Tracker_Register refuses a reference without a watch. It
    // also refuses a null manager or a null callback, and the record is then taken off again and
    // freed.
    ref->watch = w;
    if (!Tracker_Register(ref->focus, ref)) {
        ref->watch = nullptr;
        Heap_Delete(w->variableName);
        Heap_Delete(w);
        return false;
    }
    return true;
}

// Hands the caller's userData back, so that whoever allocated it can dispose of it; null when
// nothing was watched.
void* FocusRef_Unwatch(FocusRef* ref)
{
    FocusWatch* w = ref->watch;
    if (!w)
        return nullptr;
    // Unlinking comes before the frees, since the list's next pointer lives inside the watch
    // record.
    if (ref->focus)
        Tracker_Unregister(ref->focus, ref);
    void* userData = w->userData;
    Heap_Delete(w->variableName);
    Heap_Delete(w);
    ref->watch = nullptr;
    return userData;
}

// False means there is no watch or the name could not be copied. A field without a variable name
// still gives true, although Ref_Matches will not find it again later.
bool FocusRef_Refresh(FocusRef* ref)
{
    FocusWatch* w = ref->watch;
    if (!w)
        return false;
    Ref_ClearCache(w);
    DisplayNode* n = ref->node;
    if (Ref_IsButton(n)) {
        w->depth = n->depth;
        w->character = n->character;
        w->ratio = n->ratio;
        w->parent = n->parent;
    } else if (Ref_IsEditText(n)) {
        w->depth = n->depth;
        if (n->editText && n->editText->variableName) {
            w->variableName = Str_Dup(Ref_Heap(ref->focus), n->editText->variableName);
            return w->variableName != nullptr;
        }
    }
    return true;
}

void FocusRef_Release(FocusRef* ref, uint32_t flags)
{
    if (!ref)
        return;
    FocusRef_Unwatch(ref);
    if (flags & 1)
        Heap_Delete(ref);
}

// --- tracker ---

bool Tracker_Register(FocusManager* focus, FocusRef* ref)
{
    if (!focus || !ref->watch || !ref->watch->callback)
        return false;
    // Pushes at the head, so the latest reference is told first. A reference may be registered
    // only once: pushing the current head again would make its next pointer refer to itself and no
    // walk would end. FocusRef_Watch ensures this by unwatching first.
    FocusRef_Refresh(ref);
    ref->watch->next = focus->trackerHead;
    focus->trackerHead = ref;
    return true;
}

void Tracker_Unregister(FocusManager* focus, FocusRef* ref)
{
    // link points at the pointer that leads to the current reference, so the head and inner
    // entries are unlinked the same way. A reference that is not in the list changes nothing.
    for (FocusRef** link = &focus->trackerHead; *link; link = &(*link)->watch->next) {
        if (*link == ref) {
            *link = ref->watch->next;
            ref->watch->next = nullptr;
            return;
        }
    }
}

void Tracker_NotifyRemoved(FocusManager* focus, DisplayNode* node)
{
    if (!focus || !node)
        return;
    for (;;) {
        FocusRef* r = focus->trackerHead;
        while (r && r->node != node)
            r = r->watch->next;
        if (!r)
            break;
        // Emptied with its identity kept, so that a re-created object is
        // found again.
        r->node = nullptr;
        Ref_Notify(r, node, FOCUS_NOTICE_REMOVED);
    }
    // Tab-list items are emptied separately here. They stay in place so that the count and the
    // indices of a walk in progress still hold; Key_RunKeyPressHandler skips items without a node.
    if (node->tabMark) {
        FocusList* list = &focus->tabList;
        for (int32_t i = 0; i < list->count; i++) {
            FocusRef* item = FocusList_Item(list, i);
            if (item->node == node)
                item->node = nullptr;
        }
        node->tabMark = 0;
    }
}

void Tracker_NotifyDetached(FocusManager* focus, DisplayNode* subtree)
{
    if (!focus || !subtree)
        return;
    for (;;) {
        FocusRef* r = focus->trackerHead;
        // Focus_IsUnder also accepts subtree itself. A reference already emptied fails the node
        // test, which is what ends the outer loop.
        while (r && !(r->node && Focus_IsUnder(focus, subtree, r->node)))
            r = r->watch->next;
        if (!r)
            break;
        DisplayNode* old = r->node;
        // Assigned directly, not through FocusRef_SetNode, which would refresh and so wipe the
        // identity that Tracker_NotifyPlaced needs to find the object again.
        r->node = nullptr;
        Ref_Notify(r, old, FOCUS_NOTICE_DETACHED);
    }
}

void Tracker_NotifyReplaced(FocusManager* focus, DisplayNode* oldNode, DisplayNode* newNode)
{
    if (!focus || !oldNode || oldNode == newNode)
        return;
    for (;;) {
        FocusRef* r = focus->trackerHead;
        while (r && r->node != oldNode)
            r = r->watch->next;
        if (!r)
            break;
        r->node = newNode;  // the cached identity stays
        Ref_Notify(r, oldNode, FOCUS_NOTICE_REPLACED);
    }
}

void Tracker_NotifyPlaced(FocusManager* focus, DisplayNode* node)
{
    if (!focus || !node)
        return;
    for (;;) {
        FocusRef* r = focus->trackerHead;
        // Skipping references that already point at node ends the loop. The others need not be
        // empty: one that still names another node is moved too, and its callback receives that
        // node as the old one.
        while (r && (r->node == node || !Ref_Matches(r->watch, node)))
            r = r->watch->next;
        if (!r)
            break;
        DisplayNode* old = r->node;
        FocusRef_SetNode(r, node);
        Ref_Notify(r, old, FOCUS_NOTICE_PLACED);
    }
}

int32_t Tracker_Count(const FocusManager* focus)
{
    int32_t n = 0;
    for (const FocusRef* r = focus->trackerHead; r; r = r->watch->next)
        n++;
    return n;
}

// --- buttons and fields under the focus ---

void Button_RunTransition(FocusRef* item, int32_t newState, int32_t transition)
{
    // A node without a stage is left untouched as well, before any state, focus or sound changes.
    if (!item || !item->focus || !Ref_IsButton(item->node))
        return;
    FocusManager* focus = item->focus;
    DisplayNode* node = item->node;
    Stage* stage = node->stage;
    if (!stage)
        return;
    // A copy: item may be the focused item itself, which the focus change
    // empties.
    FocusRef local;
    FocusRef_Set(&local, focus, node);
    Button_SetStateFromCurrent(stage, node, newState);
    Focus_SetFocus(focus, &local, newState);
    Button_QueueActions(stage, node, transition);
    // Focus gain plays entry 1, loss entry 0, the press entry 2 and the
    // release entry 3.
    int32_t selector = (transition == BUTTON_OVER_DOWN_TO_OVER_UP || transition == 7) ? 8 : newState;
    Button_PlayTransitionSound(stage, node, selector);
    if (!Action_RunQueue(focus->player, false, true))
        focus->abortState = FOCUS_ABORT_CUT;
    // Tested only now because the focus change or the actions just run may have emptied item or
    // moved the focus elsewhere. After a roll-out of the focused item its node is null and the
    // rectangle is not refreshed here.
    if (FocusRef_IsCurrent(item))
        Focus_RefreshFocusRect(focus);
    FocusRef_Release(&local, 0);
}

void FocusRef_RollOver(FocusRef* item)
{
    DisplayNode* node = item->node;
    if (!node || !item->focus)
        return;
    if (Ref_IsButton(node)) {
        // Only an idle button is rolled over, so one already over or down does not repeat its
        // actions and sound.
        if (node->buttonState == FOCUS_STATE_NONE)
            Button_RunTransition(item, FOCUS_STATE_OVER, BUTTON_IDLE_TO_OVER_UP);
        return;
    }
    if (Ref_IsEditText(node))
        Focus_SetFocus(item->focus, item, FOCUS_STATE_EDITING);
}

void FocusRef_RollOut(FocusRef* item)
{
    DisplayNode* node = item->node;
    if (!node || !item->focus)
        return;
    // Unlike rolling over, this has no state test: a button still held down also goes straight to
    // FOCUS_STATE_NONE, with the same transition.
    if (Ref_IsButton(node))
        Button_RunTransition(item, FOCUS_STATE_NONE, BUTTON_OVER_UP_TO_IDLE);
    else if (Ref_IsEditText(node))
        Focus_SetFocus(item->focus, item, FOCUS_STATE_NONE);
}

// False passes the key on: Key_HandlePress then continues with its navigation stage. A button
// already in FOCUS_STATE_DOWN gives false too, so a repeated Enter does not press it twice.
bool FocusRef_HandleKeyDown(FocusRef* item, KeyRecord* key)
{
    int32_t code = key->code;
    if (code == KEY_TAB)
        return false;
    int32_t state = FocusRef_ButtonState(item);
    if (state == FOCUS_STATE_NONE || state == FOCUS_STATE_OVER) {
        // Only a button is pressed: an empty item (nothing focused, or the
        // edited item in normal mode) leaves the key to navigation.
        if ((code == KEY_ENTER || code == KEY_SPACE) && FocusRef_Kind(item) == FOCUS_KIND_BUTTON) {
            Button_RunTransition(item, FOCUS_STATE_DOWN, BUTTON_OVER_UP_TO_OVER_DOWN);
            return true;
        }
        return false;
    }
    if (state == FOCUS_STATE_EDITING) {
        // Arrow keys are never given to the field, so the user can navigate out of it.
        if (code == KEY_LEFT || code == KEY_RIGHT || code == KEY_UP || code == KEY_DOWN)
            return false;
        if (Ref_IsEditText(item->node) && item->node->editText) {
            EditText_HandleKey(item->node->editText, key);
            return true;
        }
    }
    return false;
}

void FocusRef_HandleKeyUp(FocusRef* item, KeyRecord* key)
{
    if (!item->focus || item->focus->mode != FOCUS_MODE_NAVIGATION)
        return;
    // Requires the down state, so a key up without a matching press on this button does nothing.
    // The release returns the button to FOCUS_STATE_OVER and it keeps the focus.
    if (FocusRef_ButtonState(item) == FOCUS_STATE_DOWN && (key->code == KEY_ENTER || key->code == KEY_SPACE) &&
        FocusRef_Kind(item) == FOCUS_KIND_BUTTON)
        Button_RunTransition(item, FOCUS_STATE_OVER, BUTTON_OVER_DOWN_TO_OVER_UP);
}
