// The focus manager (embedded in the Player): which display object has the
// keypad focus, the focus state of that object, the focus rectangle the
// stage draws around it, the tab list of objects that can take the focus,
// and the tracker of the references that follow display objects through
// timeline changes. Buttons and edit-text fields are the only focusable
// objects; it owns the keypad navigator.
#ifndef LUMARIND_INPUT_FOCUS_H
#define LUMARIND_INPUT_FOCUS_H

#include <stdint.h>

#include "input/focus_ref.h"
#include "swf/geom.h"

struct DisplayNode;
struct HostContext;
struct Navigator;
struct Player;
struct PlayerEvent;
struct Stage;

enum FocusMode {
    FOCUS_MODE_NORMAL = 0,
    FOCUS_MODE_NAVIGATION = 2
};

enum {
    FOCUS_LIST_CHUNK = 16,       // references per tab-list chunk
    FOCUS_WALK_STACK = 16,       // nodes pending in the tab-list walk
    FOCUS_ABORT_CHECK_EVERY = 16,
    FOCUS_RECT_THICKNESS = 3     // pixels
};

// abortState: 1 while nothing cut a key short, 2 when the abort word or a
// halted script did.
enum {
    FOCUS_ABORT_NONE = 1,
    FOCUS_ABORT_CUT = 2
};

// The tab list: item i is chunks[i / 16][i % 16]; clearing keeps the chunks.
struct FocusList {
    FocusRef** chunks;     // grown 16 pointers at a time
    FocusManager* owner;
    int32_t count;
    int32_t chunkCount;
};

struct FocusManager {
    Player* player;
    int32_t mode;             // FocusMode
    FocusRef editedItem;      // never bound in this engine: stays empty
    Navigator* navigator;     // null when the heap had no room
    FocusRef focusedItem;     // watched
    int32_t focusState;       // FocusState of the focused object
    Rect focusRect;           // sub-pixel device units; all zeros when navigation starts
    uint8_t focusRectShown;
    int32_t focusRectThickness;
    FocusRef* trackerHead;
    FocusList tabList;
    int32_t abortState;
};

void Focus_Construct(FocusManager* focus);
// False when the heap has no room for the focused item's watch.
bool Focus_Attach(FocusManager* focus, Player* player);
void Focus_Destruct(FocusManager* focus);
void Focus_SetMode(FocusManager* focus, int32_t mode, bool flag);
// Rolls the focused item out and forgets the focus.
void Focus_Reset(FocusManager* focus);
// State 1 empties the focused item; any other makes item's node focused.
void Focus_SetFocus(FocusManager* focus, FocusRef* item, int32_t state);
void Focus_RefreshFocusRect(FocusManager* focus);
// True when in navigation mode and on.
bool Focus_ShowFocusRect(FocusManager* focus, bool on);
void Focus_ValidateFocus(FocusManager* focus, bool checkVisible);
void Focus_AfterEvents(FocusManager* focus);
bool Focus_IsPlayerRunning(const FocusManager* focus);
// True (and abortState 2) when the player's abort word is set.
bool Focus_CheckAbort(FocusManager* focus);
FocusList* Focus_BuildTabList(FocusManager* focus);
bool Focus_AddToTabList(FocusManager* focus, DisplayNode* node);
void Focus_ClearTabList(FocusManager* focus);
// Item i of the list (0 <= i < count).
FocusRef* FocusList_Item(FocusList* list, int32_t i);
// Visible buttons and editable fields.
bool Focus_IsFocusable(const DisplayNode* node);

Stage* Focus_GetStage(const FocusManager* focus);
void Focus_GetStageClipRect(const FocusManager* focus, Rect* out);
HostContext* Focus_GetHostContext(const FocusManager* focus);
void Focus_GetDisplayRect(const FocusManager* focus, Rect* out);
void Focus_GetMovieBounds(const FocusManager* focus, Rect* out);
// Sub-pixel device units to device pixels, and back.
void Focus_RectToDevice(const FocusManager* focus, const Rect* r, Rect* out);
void Focus_RectToAA(const FocusManager* focus, const Rect* r, Rect* out);
// node or one of its ancestors below the stage's root is ancestor.
bool Focus_IsUnder(const FocusManager* focus, const DisplayNode* ancestor, const DisplayNode* node);

void Focus_FocusedItemCallback(FocusRef* ref, void* userData, DisplayNode* oldNode, int32_t type);
void Focus_OnFocusedItemEvent(FocusManager* focus, DisplayNode* oldNode, int32_t type);
// The focus manager of the stage's player, or null.
FocusManager* Focus_OfStage(const Stage* stage);

// The stage's focus-rectangle entry: the rectangle and its thickness while
// one is shown (navigation mode, a focused object, the show flag).
bool Focus_StageRect(Stage* stage, Rect* rect, int32_t* thickness);

// Driver hooks.
void Focus_ResetHook(Player* player);
void Focus_ValidateHook(Player* player, bool checkVisible);
void Focus_AfterEventsHook(Player* player);
int32_t Focus_ModeHook(Player* player);
void Focus_SetModeHook(Player* player, int32_t mode);
int32_t Focus_AbortStateHook(Player* player);
void Focus_SetAbortStateHook(Player* player, int32_t state);
bool Focus_RectShownHook(Player* player);
void Focus_ShowRectHook(Player* player, bool show);
void Focus_RefreshRectHook(Player* player);
void Focus_NotifyDetachedHook(Player* player, DisplayNode* subtree);
// Every field of the tab list bound to variablePath (ignoring case) takes
// type as its high flag bits; the count of fields matched.
int32_t Focus_SetInputTextTypeHook(Player* player, const char* variablePath, uint32_t type);

#endif
