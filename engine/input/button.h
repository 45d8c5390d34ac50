// Buttons: a button node's children follow its state (1 up, 2 over,
// 4 down). A state change removes the children of records that leave the
// state before it places those that enter it; a record shared by both
// states keeps its child untouched. The condition actions of a transition
// are only queued on the stage's action queue; the caller runs them.
#ifndef LUMARIND_INPUT_BUTTON_H
#define LUMARIND_INPUT_BUTTON_H

#include <stdint.h>

struct DisplayNode;
struct Stage;

enum ButtonState {
    BUTTON_UP = 1,
    BUTTON_OVER = 2,
    BUTTON_DOWN = 4
};

// Transitions, as bits of a condition word.
enum ButtonTransition {
    BUTTON_IDLE_TO_OVER_UP = 0,       // focus gained
    BUTTON_OVER_UP_TO_IDLE = 1,       // focus lost
    BUTTON_OVER_UP_TO_OVER_DOWN = 2,  // Enter or Space down
    BUTTON_OVER_DOWN_TO_OVER_UP = 3   // Enter or Space up
};

// Stores newState in the node and moves its children from oldState to it.
// A full placement arena raises error 2 and changes nothing; records past
// the end of the tag raise error 3.
void Button_SetState(Stage* stage, DisplayNode* button, int32_t newState, int32_t oldState);
void Button_SetStateFromCurrent(Stage* stage, DisplayNode* button, int32_t newState);
// Queues every action list of the transition, in record order, with the
// timeline holding the button as target.
void Button_QueueActions(Stage* stage, DisplayNode* button, int32_t transition);
// selector 0: nothing; 1, 2, 4, 8: the DefineButtonSound entries 0..3.
void Button_PlayTransitionSound(Stage* stage, DisplayNode* button, int32_t selector);
// The actions of the first on(keyPress) record for keyCode, or null.
const uint8_t* Button_FindKeyPressActions(Stage* stage, DisplayNode* button, int32_t keyCode);

#endif
