// The interpreter's operand stack in the player: 16-byte script values,
// capacity 32 on the first push and doubled when full. Values stay from one
// action run to the next; the player empties the stack when it goes.
#ifndef LUMARIND_SCRIPT_VALUE_STACK_H
#define LUMARIND_SCRIPT_VALUE_STACK_H

#include <stdint.h>

struct Player;
struct ScriptValue;

// Room for one more value (the array grown when full); false when memory
// runs out.
bool ValueStack_Reserve(Player* player);
// Appends a copy (path included); its index, or -1 when memory runs out.
int32_t ValueStack_Push(Player* player, const ScriptValue* value);
// Appends value by moving it (left undefined); -1 when memory runs out
// (the value is then reset).
int32_t ValueStack_PushMove(Player* player, ScriptValue* value);
// Removes and resets the top value; false when empty.
bool ValueStack_Drop(Player* player);
// Moves the top value into out; an empty stack gives undefined and false.
bool ValueStack_Pop(Player* player, ScriptValue* out);
// Pops a value and returns a new string of it (null when that fails).
char* ValueStack_PopString(Player* player);
// Resets every value; the array stays.
void ValueStack_Clear(Player* player);

#endif
