// What the interpreter loop and the action handlers share: the state of
// the action list being run. Internal to the interpreter.
#ifndef LUMARIND_SCRIPT_ACTIONS_H
#define LUMARIND_SCRIPT_ACTIONS_H

#include <stddef.h>
#include <stdint.h>

#include "script/num.h"
#include "script/str.h"
#include "script/value.h"
#include "script/variables.h"

struct ActionCtx;
struct ActionQueue;
struct Player;
struct Sprite;

// A Push string on the value stack that still lies in the running list's
// movie data (not owned). Only the interpreter loop's own actions ever see
// one: every other reader of the stack runs after the loop has turned such
// values into ordinary strings (the list ends, yields, reaches a clock check
// or runs any other action), so none outlives the data it points into.
enum { SCRIPT_LENT_STRING = 7 };

// The acting clip's variable a name in the running list's data names, found
// once and then looked up by the name's address. Valid only while nothing
// but the loop's own stack and variable actions has run: every list starts
// with none, and every other action (which may remove clips, set the target
// or destroy variables) forgets them all.
struct ActionNameSlot {
    const char* name;
    VarEntry* entry;
    uint32_t era;  // valid when equal to the run's namesEra
};
enum { ACTION_NAME_SLOTS = 16 };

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
    int32_t lentFrom;        // no lent string lies below this stack index
    int32_t skip;            // actions still to step over (WaitForFrame)
    uint8_t corrupt;         // error 3 raised
    uint8_t called;          // a Call pushed a context
    uint8_t failed;          // a push or string conversion failed
    uint32_t namesEra;
    ActionNameSlot names[ACTION_NAME_SLOTS];
};

// name equals lower (a lower-case word) ignoring case.
inline bool Action_IsWordNoCase(const char* name, const char* lower)
{
    for (; *lower; ++name, ++lower) {
        if (Str_LowerCaseTable[(uint8_t)*name] != (uint8_t)*lower)
            return false;
    }
    return *name == 0;
}

// A variable name without any target part (and not a text field's scroll
// pseudo-variable); *hash receives its name-index hash.
inline bool Action_IsPlainName(const char* name, uint32_t* hash)
{
    if (!name || !name[0])
        return false;
    uint32_t h = 0;
    const uint8_t* c = (const uint8_t*)name;
    for (uint32_t u; (u = Var_NameBytes.of[*c]) != 0; ++c)
        h = (h >> 28) ^ (h << 4) ^ u;
    if (*c)
        return false;  // a ':', '/' or '.'
    ptrdiff_t length = (const char*)c - name;
    if ((length == 6 && Action_IsWordNoCase(name, "scroll")) || (length == 9 && Action_IsWordNoCase(name, "maxscroll")))
        return false;
    *hash = h;
    return true;
}

// Executes one action after its operands were popped; the result (for the
// table's result kinds) is left in run->result, run->bools[0] or numbers.
// Push never comes here: the loop runs it.
void Action_Execute(ActionRun* run, uint8_t code);
// GetVariable of name: its value (without its path for a plain name on the
// acting clip) in run->result, undefined when there is none.
void Action_GetVariable(ActionRun* run, const char* name);
// Jump and the taken If: limit moves by the record's signed offset (error 3
// outside the movie data).
void Action_Branch(ActionRun* run);
// Error 3 for data outside the record or the movie.
void Action_Corrupt(ActionRun* run);

#endif
