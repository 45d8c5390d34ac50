// Focus references: values that name a display object for the focus
// manager and stay valid while timelines remove, re-create and replace
// nodes. A reference that watches is registered with the manager's tracker
// and caches the identity of its object (a button by depth, character,
// parent and ratio; an edit-text field by depth and variable name), so that
// when its node is destroyed and a matching one is placed, the reference
// finds the new node again.
//
// This module also holds the focus side of buttons and fields: the complete
// state change of a button (children, focus, actions, sound, focus
// rectangle), rolling focus over and out, and the keys that reach the
// focused object.
#ifndef LUMARIND_INPUT_FOCUS_REF_H
#define LUMARIND_INPUT_FOCUS_REF_H

#include <stdint.h>

#include "swf/geom.h"

struct CharacterRecord;
struct DisplayNode;
struct FocusManager;
struct FocusWatch;
struct HostContext;
struct KeyRecord;

// Tracker notices, as the callback's type.
enum FocusNotice {
    FOCUS_NOTICE_REMOVED = 0,   // the node was destroyed
    FOCUS_NOTICE_DETACHED = 1,  // the node lies in a subtree made invisible
    FOCUS_NOTICE_REPLACED = 2,  // a timeline rebuild kept another node in its place
    FOCUS_NOTICE_PLACED = 3     // a new node matches the cached identity
};

enum FocusKind {
    FOCUS_KIND_NONE = 0,
    FOCUS_KIND_BUTTON = 1,
    FOCUS_KIND_FIELD = 2
};

// Focus states: the button states, and a field being edited.
enum FocusState {
    FOCUS_STATE_NONE = 1,
    FOCUS_STATE_OVER = 2,
    FOCUS_STATE_DOWN = 4,
    FOCUS_STATE_EDITING = 11
};

enum { FOCUS_RATIO_NONE = 0xFFFF };
#define FOCUS_PARENT_NONE ((DisplayNode*)(uintptr_t)0xFFFFFFFFu)

struct FocusRef;
typedef void (*FocusWatchFn)(FocusRef* ref, void* userData, DisplayNode* oldNode, int32_t type);

struct FocusRef {
    DisplayNode* node;    // null: empty
    FocusManager* focus;
    FocusWatch* watch;    // null when not watching
};
static_assert(sizeof(FocusRef) == 12, "a focus reference is 12 bytes");

struct FocusWatch {
    FocusRef* next;       // the next registered reference
    FocusWatchFn callback;
    int32_t notified;     // 1 after a removed, detached or placed notice
    int32_t depth;
    DisplayNode* parent;  // FOCUS_PARENT_NONE when not cached
    CharacterRecord* character;
    uint16_t ratio;       // FOCUS_RATIO_NONE when not cached
    uint16_t pad;
    char* variableName;   // heap copy; edit-text fields only
    void* userData;
};
static_assert(sizeof(FocusWatch) == 36, "a focus watch record is 36 bytes");

void FocusRef_Init(FocusRef* ref);
// A fresh, unwatched reference to node.
void FocusRef_Set(FocusRef* ref, FocusManager* focus, DisplayNode* node);
// Points the reference at node; a different node refreshes the cached
// identity (an empty reference caches nothing).
void FocusRef_SetNode(FocusRef* ref, DisplayNode* node);
HostContext* FocusRef_GetHostContext(const FocusRef* ref);
bool FocusRef_IsCurrent(const FocusRef* ref);
// The node's buttonState; 1 without a node.
int32_t FocusRef_ButtonState(const FocusRef* ref);
int32_t FocusRef_Kind(const FocusRef* ref);
// False without a node or when the node or an ancestor is hidden.
bool FocusRef_IsVisible(const FocusRef* ref);
// Sub-pixel device units; empty without a node.
void FocusRef_HitBounds(const FocusRef* ref, Rect* out);
void FocusRef_DeviceBounds(const FocusRef* ref, Rect* out);

// Replaces a watch already in place; false (unwatched) when the heap has no
// room for the record.
bool FocusRef_Watch(FocusRef* ref, FocusWatchFn callback, void* userData);
void* FocusRef_Unwatch(FocusRef* ref);
bool FocusRef_Refresh(FocusRef* ref);
// Unwatches; flag bit 0 also frees the reference. The node stays.
void FocusRef_Release(FocusRef* ref, uint32_t flags);

bool Tracker_Register(FocusManager* focus, FocusRef* ref);
void Tracker_Unregister(FocusManager* focus, FocusRef* ref);
void Tracker_NotifyRemoved(FocusManager* focus, DisplayNode* node);
void Tracker_NotifyDetached(FocusManager* focus, DisplayNode* subtree);
void Tracker_NotifyReplaced(FocusManager* focus, DisplayNode* oldNode, DisplayNode* newNode);
void Tracker_NotifyPlaced(FocusManager* focus, DisplayNode* node);
// Registered references, for checks.
int32_t Tracker_Count(const FocusManager* focus);

// The complete state change of the item's button, in this order: children,
// focus, queued actions, transition sound, the actions run, the focus
// rectangle.
void Button_RunTransition(FocusRef* item, int32_t newState, int32_t transition);
void FocusRef_RollOver(FocusRef* item);
void FocusRef_RollOut(FocusRef* item);
// True when the key was handled by the item.
bool FocusRef_HandleKeyDown(FocusRef* item, KeyRecord* key);
void FocusRef_HandleKeyUp(FocusRef* item, KeyRecord* key);

#endif
