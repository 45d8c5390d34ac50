// What the interpreter loop and the action handlers share: the state of
// the action list being run. Internal to the interpreter.
#ifndef LUMARIND_SCRIPT_ACTIONS_H
#define LUMARIND_SCRIPT_ACTIONS_H

#include <stdint.h>

#include "script/num.h"
#include "script/value.h"

struct ActionCtx;
struct ActionQueue;
struct Player;
struct Sprite;

struct ActionRun {
    Player* player;
    ActionCtx* context;
    ActionQueue* queue;
    uint32_t entry;          // the running entry's count in queue
    const uint8_t* base;     // the movie data the list lies in
    const uint8_t* end;      // one past its loaded bytes
    const uint8_t* body;     // the record's data
    const uint8_t* limit;    // the record's end (where the next action starts)
    Sprite* clip;            // the list's own clip
    Sprite* acting;          // the SetTarget clip in force, else the list's clip
    ScriptValue values[3];   // operands by slot, slot 0 the top of the stack
    char* strings[3];
    Num numbers[3];
    bool bools[3];
    ScriptValue result;
    // A Push followed by GetVariable leaves its last string, the name read,
    // in the movie data instead of copying it onto the stack: the loop hands
    // it straight to the GetVariable, or pushes it after all when the run
    // stops in between.
    const char* pendingName;
    uint8_t deferName;       // the running Push may leave its last string
    // A small string block an action freed, kept for the next Push string of
    // its size (freed when the run ends).
    char* spare;
    int32_t skip;            // actions still to step over (WaitForFrame)
    uint8_t corrupt;         // error 3 raised
    uint8_t called;          // a Call pushed a context
    uint8_t failed;          // a push or string conversion failed
};

// Executes one action after its operands were popped; the result (for the
// table's result kinds) is left in run->result, run->bools[0] or numbers.
void Action_Execute(ActionRun* run, uint8_t code);
// Push: the record's items onto the value stack.
void Action_Push(ActionRun* run);
// GetVariable of name: its value (without its path for a plain name on the
// acting clip) in run->result, undefined when there is none. True when it
// was the acting clip's own variable (nothing but the value was touched).
bool Action_GetVariable(ActionRun* run, const char* name);
// SetVariable of a plain name (a string without a path under the value on
// the stack) on the acting clip, straight from the stack: both are popped
// and freed as the general path does. False, with nothing done, otherwise.
bool Action_SetPlainVariable(ActionRun* run);
// Jump and the taken If: limit moves by the record's signed offset (error 3
// outside the movie data).
void Action_Branch(ActionRun* run);
// Pushes a pending name as an ordinary string; false when out of memory.
bool Action_PushPendingName(ActionRun* run);
// Error 3 for data outside the record or the movie.
void Action_Corrupt(ActionRun* run);

#endif
