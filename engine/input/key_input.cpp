// Key input (see key_input.h). A key event runs its stages one after the
// other while the player is free; each stage checks the abort word first,
// records the key as the event whose handlers run, and returns the next
// stage or -1. A full key stroke is: down (record), press (on(keyPress)
// handlers, the focused object, navigation roll-out and choice, roll-over),
// up (release of a pressed button). Because navigation is split over press
// stages 2 and 3, the old object's roll-out actions run before the new one
// is rolled over, also when they leave the player busy.
#include "input/key_input.h"

#include <string.h>

#include "core/heap.h"
#include "core/play_control.h"
#include "core/player.h"
#include "input/button.h"
#include "input/focus.h"
#include "input/navigator.h"
#include "script/interpreter.h"
#include "swf/character.h"
#include "swf/display.h"
#include "swf/stage.h"
#include "swf/stage_actions.h"

namespace {

typedef int32_t (*KeyStageFn)(Navigator* nav, int32_t stage, KeyRecord* key);

// Free: no script run in progress, no yielded script, nothing waiting in
// the event queue, no step state to finish.
bool Key_PlayerFree(const Player* p)
{
    return p->scriptDepth == 0 && !p->scriptsPending && !p->pendingEvents && p->stepState == 0;
}

bool Key_ScriptsIdle(const Player* p)
{
    return p->scriptDepth == 0 && !p->scriptsPending;
}

void Key_Record(Player* p, uint16_t type, const KeyRecord* key, uint8_t count)
{
    Player_SetCurrentEvent(p, type, (uint16_t)key->code, count);
}

// The end of a stage: the recorded event is cleared unless a script still
// runs on its behalf.
int32_t Key_EndStage(Player* p, int32_t next)
{
    if (Key_ScriptsIdle(p))
        Player_SetCurrentEvent(p, 0, 0, 0);
    return next;
}

// The object that gets keys: the focused item in navigation mode, else the
// edited item (never bound, so nothing).
FocusRef* Key_FocusedObject(FocusManager* focus)
{
    return focus->mode == FOCUS_MODE_NAVIGATION ? &focus->focusedItem : &focus->editedItem;
}

enum { KEY_HANDLERS_NONE, KEY_HANDLERS_RAN, KEY_HANDLERS_STOPPED };

// The first button in tab order with an on(keyPress) record for the key
// runs it at once.
int32_t Key_RunKeyPressHandler(FocusManager* focus, const KeyRecord* key)
{
    Player* p = focus->player;
    Stage* stage = &p->stage;
    FocusList* list = Focus_BuildTabList(focus);
    for (int32_t i = 0; i < list->count; i++) {
        if (i % FOCUS_ABORT_CHECK_EVERY == 0 && Focus_CheckAbort(focus))
            return KEY_HANDLERS_STOPPED;
        DisplayNode* node = FocusList_Item(list, i)->node;
        if (!node || !node->character || node->character->type != CHAR_BUTTON)
            continue;
        const uint8_t* actions = Button_FindKeyPressActions(stage, node, key->code);
        if (p->dead)
            return KEY_HANDLERS_STOPPED;
        if (!actions)
            continue;
        ActionQueue_Push(&stage->actionQueue, actions, (Sprite*)node->object);
        if (!Action_RunQueue(p, false, true))
            focus->abortState = FOCUS_ABORT_CUT;
        return KEY_HANDLERS_RAN;
    }
    return KEY_HANDLERS_NONE;
}

void Key_Post(Navigator* nav, const KeyRecord* key, KeyStageFn handler, int32_t code)
{
    FocusManager* focus = nav->focus;
    Player* p = focus->player;
    if (Focus_CheckAbort(focus))
        return;
    KeyRecord copy = *key;
    int32_t stage = 0;
    while (Key_PlayerFree(p)) {
        stage = handler(nav, stage, &copy);
        if (stage == KEY_STAGE_DONE)
            return;
    }
    // The rest of the key waits for the queue; without memory it is dropped.
    InputEvent* event = (InputEvent*)Heap_New(sizeof(InputEvent), p->hostContext->heap, PLAYER_OBJECT_TAG);
    if (!event)
        return;
    Key_InitQueuedEvent(event, code, stage, &copy);
    Player_QueueEvent(p, &event->head);
}

bool Key_IsInputCode(int32_t code)
{
    return (code >= INPUT_EVENT_KEY_DOWN && code <= INPUT_EVENT_KEY_UP) || code == INPUT_EVENT_REFOCUS;
}

}  // namespace

bool Key_AcceptCode(KeyRecord* key, int32_t code, int32_t eventType, int32_t value, Player* player)
{
    (void)eventType;
    bool accepted = (code >= '0' && code <= '9') || code == '#' || code == '*' || code == KEY_LEFT ||
                    code == KEY_RIGHT || (code >= KEY_ENTER && code <= KEY_TAB);
    if (!accepted && player && player->hostContext && (player->hostContext->coreFlags & PLAYER_CORE_EXTENDED_HOST)) {
        switch (code) {
        case 3: case 4: case 6: case '!': case '+': case ',': case '-': case '.': case '/': case '@': case '~':
            accepted = true;
            break;
        default:
            break;
        }
    }
    if (!accepted)
        return false;
    key->code = code;
    key->value = (uint8_t)value;
    key->flags[0] = 0;
    return true;
}

void Key_PostDown(Navigator* nav, const KeyRecord* key)
{
    Key_Post(nav, key, Key_HandleDown, INPUT_EVENT_KEY_DOWN);
}

void Key_PostPress(Navigator* nav, const KeyRecord* key)
{
    Key_Post(nav, key, Key_HandlePress, INPUT_EVENT_KEY_PRESS);
}

void Key_PostUp(Navigator* nav, const KeyRecord* key)
{
    Key_Post(nav, key, Key_HandleUp, INPUT_EVENT_KEY_UP);
}

int32_t Key_HandleDown(Navigator* nav, int32_t stage, KeyRecord* key)
{
    FocusManager* focus = nav->focus;
    Player* p = focus->player;
    if (Focus_CheckAbort(focus))
        return KEY_STAGE_DONE;
    if (stage == 0) {
        // Only the first stage of a key down counts a new event.
        Key_Record(p, PLAYER_KEY_DOWN, key, 1);
        if (!Focus_IsPlayerRunning(focus))
            return Key_EndStage(p, KEY_STAGE_DONE);
        key->pressed = 1;
        return Key_EndStage(p, 1);
    }
    Key_Record(p, PLAYER_KEY_DOWN, key, 0);
    return Key_EndStage(p, KEY_STAGE_DONE);
}

int32_t Key_HandlePress(Navigator* nav, int32_t stage, KeyRecord* key)
{
    FocusManager* focus = nav->focus;
    Player* p = focus->player;
    if (Focus_CheckAbort(focus))
        return KEY_STAGE_DONE;
    Key_Record(p, PLAYER_KEY_PRESS, key, 0);
    switch (stage) {
    case 0:
        return Key_EndStage(p, 1);
    case 1: {
        int32_t code = key->code;
        bool twoWay = !(p->hostContext->coreFlags & PLAYER_CORE_FOUR_WAY_KEYS);
        if (!(code == KEY_TAB || ((code == KEY_LEFT || code == KEY_RIGHT) && twoWay))) {
            // A handler that ran, or a walk cut short, ends the key; with
            // no handler for it the key goes on to the focused object.
            if (Key_RunKeyPressHandler(focus, key) != KEY_HANDLERS_NONE)
                return Key_EndStage(p, KEY_STAGE_DONE);
        }
        if (FocusRef_HandleKeyDown(Key_FocusedObject(focus), key))
            return Key_EndStage(p, KEY_STAGE_DONE);
        return Key_EndStage(p, 2);
    }
    case 2:
        return Key_EndStage(p, Nav_HandleKey(nav, key) ? 3 : KEY_STAGE_DONE);
    case 3:
        Nav_Refocus(nav);
        return Key_EndStage(p, KEY_STAGE_DONE);
    default:
        return Key_EndStage(p, KEY_STAGE_DONE);
    }
}

int32_t Key_HandleUp(Navigator* nav, int32_t stage, KeyRecord* key)
{
    FocusManager* focus = nav->focus;
    Player* p = focus->player;
    if (Focus_CheckAbort(focus))
        return KEY_STAGE_DONE;
    Key_Record(p, PLAYER_KEY_UP, key, 0);
    if (stage == 0) {
        if (!Focus_IsPlayerRunning(focus))
            return Key_EndStage(p, KEY_STAGE_DONE);
        key->pressed = 0;
        return Key_EndStage(p, 1);
    }
    FocusRef_HandleKeyUp(Key_FocusedObject(focus), key);
    return Key_EndStage(p, KEY_STAGE_DONE);
}

void Key_InitQueuedEvent(InputEvent* event, int32_t code, int32_t stage, const KeyRecord* key)
{
    memset(event, 0, sizeof(*event));
    event->head.type = code;
    event->head.id = stage;
    event->key = *key;
}

bool Focus_RunInputEvent(FocusManager* focus, InputEvent* event)
{
    if (!Key_IsInputCode(event->head.type) || !focus->navigator)
        return false;
    return Key_RunQueuedEvent(focus->navigator, event);
}

bool Key_RunQueuedEvent(Navigator* nav, InputEvent* event)
{
    KeyStageFn handler = nullptr;
    switch (event->head.type) {
    case INPUT_EVENT_KEY_DOWN: handler = Key_HandleDown; break;
    case INPUT_EVENT_KEY_PRESS: handler = Key_HandlePress; break;
    case INPUT_EVENT_KEY_UP: handler = Key_HandleUp; break;
    case INPUT_EVENT_REFOCUS: Nav_Refocus(nav); break;
    default: break;
    }
    if (handler) {
        int32_t next = handler(nav, event->head.id, &event->key);
        event->head.id = next;
        if (next != KEY_STAGE_DONE)
            event->head.retry = 1;
    }
    return Key_ScriptsIdle(nav->focus->player);
}

bool Focus_FreeInputEvent(FocusManager* focus, InputEvent* event)
{
    if (focus->mode != FOCUS_MODE_NAVIGATION || !focus->navigator)
        return false;
    return Key_FreeQueuedEvent(focus->navigator, event);
}

bool Key_FreeQueuedEvent(Navigator* nav, InputEvent* event)
{
    (void)nav;
    if (!Key_IsInputCode(event->head.type))
        return false;
    Player_FreeEventData(&event->head);
    Heap_Delete(event);
    return true;
}

// --- driver hooks ---

void Key_PostHook(Player* player, const KeyRecord* key, int32_t eventType)
{
    Navigator* nav = player->focus.navigator;
    if (!nav)
        return;
    if (eventType == PLAYER_KEY_DOWN)
        Key_PostDown(nav, key);
    else if (eventType == PLAYER_KEY_PRESS)
        Key_PostPress(nav, key);
    else if (eventType == PLAYER_KEY_UP)
        Key_PostUp(nav, key);
}

bool Key_RunInputEventHook(Player* player, PlayerEvent* event)
{
    // Only the key stages make input events, always as InputEvents.
    return Focus_RunInputEvent(&player->focus, (InputEvent*)event);
}

bool Key_FreeInputEventHook(Player* player, PlayerEvent* event)
{
    return Focus_FreeInputEvent(&player->focus, (InputEvent*)event);
}
