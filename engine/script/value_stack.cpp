#include "script/value_stack.h"

#include "core/heap.h"
#include "core/player.h"
#include "script/conversions.h"
#include "script/value.h"

bool ValueStack_Reserve(Player* player)
{
    if (player->valueCount < player->valueCapacity)
        return true;
    int32_t capacity = player->valueCapacity ? player->valueCapacity * 2 : 32;
    if (capacity <= player->valueCapacity || capacity > 0x4000000)
        return false;
    ScriptValue* values = (ScriptValue*)Heap_New((uint32_t)capacity * sizeof(ScriptValue), player->hostContext->heap, 1);
    if (!values)
        return false;
    // Values move bitwise: their strings and paths stay theirs.
    for (int32_t i = 0; i < player->valueCount; ++i)
        values[i] = player->valueStack[i];
    Heap_Delete(player->valueStack);
    player->valueStack = values;
    player->valueCapacity = capacity;
    return true;
}

int32_t ValueStack_Push(Player* player, const ScriptValue* value)
{
    if (!ValueStack_Reserve(player))
        return -1;
    ScriptValue* slot = &player->valueStack[player->valueCount];
    ScriptValue_Init(slot);
    if (!ScriptValue_Copy(slot, player->hostContext->heap, value, true)) {
        ScriptValue_Reset(slot);
        return -1;
    }
    return player->valueCount++;
}

int32_t ValueStack_PushMove(Player* player, ScriptValue* value)
{
    if (!ValueStack_Reserve(player)) {
        ScriptValue_Reset(value);
        return -1;
    }
    ScriptValue* slot = &player->valueStack[player->valueCount];
    ScriptValue_Init(slot);
    ScriptValue_Move(slot, value);
    return player->valueCount++;
}

bool ValueStack_Drop(Player* player)
{
    if (player->valueCount <= 0)
        return false;
    ScriptValue_Reset(&player->valueStack[--player->valueCount]);
    return true;
}

bool ValueStack_Pop(Player* player, ScriptValue* out)
{
    if (player->valueCount <= 0) {
        ScriptValue_Reset(out);
        return false;
    }
    ScriptValue_Reset(out);
    ScriptValue_Move(out, &player->valueStack[--player->valueCount]);
    return true;
}

char* ValueStack_PopString(Player* player)
{
    ScriptValue value;
    ScriptValue_Init(&value);
    ValueStack_Pop(player, &value);
    char* text = ScriptValue_ToString(player, &value);
    ScriptValue_Reset(&value);
    return text;
}

void ValueStack_Clear(Player* player)
{
    while (player->valueCount > 0)
        ScriptValue_Reset(&player->valueStack[--player->valueCount]);
}
