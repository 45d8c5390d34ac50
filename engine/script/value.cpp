// Script values (see value.h).
#include "script/value.h"

#include <string.h>

#include "core/heap.h"
#include "script/str.h"
#include "script/variables.h"

void ScriptValue_Init(ScriptValue* value)
{
    value->type = SCRIPT_UNDEFINED;
    value->path = nullptr;
    value->payload.words[0] = 0;
    value->payload.words[1] = 0;
}

void ScriptValue_Reset(ScriptValue* value)
{
    if (value->type == SCRIPT_STRING)
        Heap_Delete(value->payload.string);
    Heap_Delete(value->path);
    ScriptValue_Init(value);
}

void ScriptValue_Destroy(ScriptValue* value, uint32_t flags)
{
    if (!value)
        return;
    ScriptValue_Reset(value);
    if (flags & 1)
        Heap_Delete(value);
}

void ScriptValue_SetNumber(ScriptValue* value, const Num* number)
{
    ScriptValue_Reset(value);
    value->type = SCRIPT_NUMBER;
    value->payload.number = *number;
}

void ScriptValue_SetInt(ScriptValue* value, int32_t number)
{
    Num n;
    Num_SetInt(&n, number);
    ScriptValue_SetNumber(value, &n);
}

void ScriptValue_SetBool(ScriptValue* value, uint8_t flag)
{
    ScriptValue_Reset(value);
    value->type = SCRIPT_BOOLEAN;
    value->payload.boolean = flag;
}

void ScriptValue_SetString(ScriptValue* value, EngineHeap* heap, char* text, bool copy)
{
    // The text may be the value's own string: copy before the reset.
    char* own = copy ? Str_Dup(heap, text) : text;
    ScriptValue_Reset(value);
    if (!own)
        return;
    value->type = SCRIPT_STRING;
    value->payload.string = own;
}

void ScriptValue_SetObject(ScriptValue* value, ScriptObject* object)
{
    ScriptValue_Reset(value);
    if (!object || object->owner)
        return;
    value->type = SCRIPT_OBJECT;
    value->payload.object = object;
    ScriptObject_AddRef(object);
}

bool ScriptValue_Copy(ScriptValue* destination, EngineHeap* heap, const ScriptValue* source, bool copyPath)
{
    if (destination == source)
        return true;
    char* keptPath = nullptr;
    if (!copyPath) {
        keptPath = destination->path;
        destination->path = nullptr;
    }
    ScriptValue_Reset(destination);
    bool ok = true;
    destination->type = source->type;
    switch (source->type) {
    case SCRIPT_NUMBER:
        destination->payload.number = source->payload.number;
        break;
    case SCRIPT_BOOLEAN:
        destination->payload.boolean = source->payload.boolean;
        break;
    case SCRIPT_STRING:
        destination->payload.string = Str_Dup(heap, source->payload.string);
        ok = destination->payload.string != nullptr || source->payload.string == nullptr;
        break;
    default:
        // An object reference copied this way refers to no object.
        break;
    }
    if (copyPath) {
        if (source->path) {
            destination->path = Str_Dup(heap, source->path);
            ok = ok && destination->path != nullptr;
        }
    } else {
        destination->path = keptPath;
    }
    return ok;
}

void ScriptValue_Move(ScriptValue* destination, ScriptValue* source)
{
    if (destination == source)
        return;
    ScriptValue_Reset(destination);
    *destination = *source;
    ScriptValue_Init(source);
}
