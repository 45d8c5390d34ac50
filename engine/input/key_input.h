// Key input: which key codes the player accepts, and the stage machines
// that carry each key event (down, press, up) through recording the key for
// scripts, the buttons' on(keyPress) handlers, the focused object and
// keypad navigation. A stage that leaves the player busy (a script yielded,
// events waiting) saves the stages still to run in an input event on the
// player's event queue, which resumes them when it drains.
#ifndef LUMARIND_INPUT_KEY_INPUT_H
#define LUMARIND_INPUT_KEY_INPUT_H

#include <stdint.h>

#include "core/event_queue.h"
#include "core/play_keys.h"

struct FocusManager;
struct Navigator;
struct Player;

enum InputEventCode {
    INPUT_EVENT_KEY_DOWN = 0x8000,
    INPUT_EVENT_KEY_PRESS = 0x8001,
    INPUT_EVENT_KEY_UP = 0x8002,
    INPUT_EVENT_REFOCUS = 0x8007
};

enum { KEY_SPACE = 32, KEY_STAGE_DONE = -1 };

// A queued key event: a player event whose id holds the stage to resume at
// (the place where a stream event keeps its request), then a copy of the
// key.
struct InputEvent {
    PlayerEvent head;
    KeyRecord key;
};
static_assert(sizeof(InputEvent) == 44, "an input event is a player event followed by its key");

// Digits, '#', '*', 1, 2 and 13 to 18; with host core flag 0x10 also 3, 4,
// 6, '!', '+', ',', '-', '.', '/', '@' and '~'. An accepted code is stored
// with the value's low byte; a refused one leaves the record unchanged.
bool Key_AcceptCode(KeyRecord* key, int32_t code, int32_t eventType, int32_t value, Player* player);

void Key_PostDown(Navigator* nav, const KeyRecord* key);
void Key_PostPress(Navigator* nav, const KeyRecord* key);
void Key_PostUp(Navigator* nav, const KeyRecord* key);
// One stage; the next stage, or -1 when the event is finished.
int32_t Key_HandleDown(Navigator* nav, int32_t stage, KeyRecord* key);
int32_t Key_HandlePress(Navigator* nav, int32_t stage, KeyRecord* key);
int32_t Key_HandleUp(Navigator* nav, int32_t stage, KeyRecord* key);

void Key_InitQueuedEvent(InputEvent* event, int32_t code, int32_t stage, const KeyRecord* key);
bool Focus_RunInputEvent(FocusManager* focus, InputEvent* event);
// True when the player is free after the run.
bool Key_RunQueuedEvent(Navigator* nav, InputEvent* event);
bool Focus_FreeInputEvent(FocusManager* focus, InputEvent* event);
bool Key_FreeQueuedEvent(Navigator* nav, InputEvent* event);

// Driver hooks.
void Key_PostHook(Player* player, const KeyRecord* key, int32_t eventType);
bool Key_RunInputEventHook(Player* player, PlayerEvent* event);
bool Key_FreeInputEventHook(Player* player, PlayerEvent* event);

#endif
