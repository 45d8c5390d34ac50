// The action interpreter: runs the lists waiting in the stage's action queue
// (and in the queues that Calls and frame-label events make), one action at
// a time, with the operands popped and converted as the operand table says.
//
// Runs are time-sliced: every 500 actions the watchdog reads the clock; a
// run past 1,250 ms of its slice stops at the next action (the list resumes
// there in the next step) and a script still running in its sixth slice in
// a row is declared stuck, after which no action runs again.
#ifndef LUMARIND_SCRIPT_INTERPRETER_H
#define LUMARIND_SCRIPT_INTERPRETER_H

#include <stdint.h>

struct ActionCtx;
struct ActionQueue;
struct Player;
struct Sprite;

enum {
    ACTION_BUDGET = 500,            // actions between clock checks
    ACTION_SLICE_MS = 1250,         // a run yields past this
    ACTION_STUCK_MS = 7000,         // a run past this is stuck
    ACTION_STUCK_SLICES = 5,        // consecutive yielded runs before stuck
    ACTION_MAX_CONTEXTS = 256       // the Call nesting limit (error 6)
};

// Operand table: per code, three popped kinds (nibbles 0..2, the first is the
// top of the stack: 1 boolean, 2 number, 3 string, 4/5 value) and the kind
// of the result (bits 12-14: 1 boolean, 2 number, 4 the action's value).
extern const uint16_t Action_OperandTable[256];

// Queues the DoAction lists of one frame of the sprite's timeline on queue;
// false for a negative frame, a missing sprite or when the frame is not there.
bool Action_QueueFrameOn(ActionQueue* queue, Sprite* sprite, int32_t frame);
// The same on the stage queue; false also when the player is dead.
bool Action_QueueFrameActions(Player* player, Sprite* sprite, int32_t frame);
// Runs queued actions; false when the run yielded and goes on later.
bool Action_RunQueue(Player* player, bool runNested, bool mayYield);
// The clock and re-entry check; true when the run must stop now.
bool Action_Watchdog(Player* player, bool mayYield);
// The current (top) action context, or null.
ActionCtx* Action_CurrentContext(Player* player);

// Driver hooks.
bool Action_RunDriverQueue(Player* player);
bool Action_Swf4Mode(Player* player);
void Action_ForgetContextClip(Player* player, Sprite* clip);

// Runs the DoAction lists of the root frame carrying label, as a nested
// script that never yields; false when refused or the label is missing.
bool Player_RunFrameLabelActions(Player* player, const char* label);
// Only labels beginning "Event@" (ignoring case), run as event 64.
bool Player_RunEventLabel(Player* player, const char* label);

#endif
