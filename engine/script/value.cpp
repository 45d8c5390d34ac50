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

// A text already held by the destination is refilled in place when its
// block is exactly the size a fresh copy would take (a value read again and
// again into one slot allocates nothing); otherwise the caller frees it
// before copying, as a reset would.
static inline bool Value_CanRefill(const char* own, EngineHeap* heap, int32_t length)
{
    return own && Heap_OwnerOf(own) == heap &&
           Heap_ChunkSizeOfObject(own) == Heap_ObjectChunkSize((uint32_t)length + 1);
}

static inline char* Value_Refill(char* own, const char* text, int32_t length)
{
    memmove(own, text, (size_t)length + 1);
    return own;
}

bool ScriptValue_Copy(ScriptValue* destination, EngineHeap* heap, const ScriptValue* source, bool copyPath)
{
    if (destination == source)
        return true;
    // Nothing to allocate or free: the type and payload words go over (an
    // object reference so copied refers to no object).
    if (!copyPath && ScriptValue_CopyPlain(destination, source))
        return true;
    // A variable read again into the same value: its path refilled, the
    // payload words copied.
    if (copyPath && source->path && destination->path && source->type != SCRIPT_STRING &&
        destination->type != SCRIPT_STRING) {
        int32_t length = (int32_t)strlen(source->path);
        if (Value_CanRefill(destination->path, heap, length)) {
            char* path = Value_Refill(destination->path, source->path, length);
            ScriptValue_CopyPlain(destination, source);
            destination->path = path;
            return true;
        }
    }
    char* oldString = destination->type == SCRIPT_STRING ? destination->payload.string : nullptr;
    char* oldPath = destination->path;
    const char* text = source->type == SCRIPT_STRING ? source->payload.string : nullptr;
    const char* path = copyPath ? source->path : nullptr;
    int32_t textLength = text ? (int32_t)strlen(text) : 0;
    int32_t pathLength = path ? (int32_t)strlen(path) : 0;
    bool refillText = text && Value_CanRefill(oldString, heap, textLength);
    bool refillPath = path && Value_CanRefill(oldPath, heap, pathLength);
    // What is not refilled goes first, as with a reset before the copies.
    if (oldString && !refillText)
        Heap_Delete(oldString);
    if (oldPath && copyPath && !refillPath)
        Heap_Delete(oldPath);

    destination->type = source->type;
    destination->path = nullptr;
    destination->payload.words[0] = 0;
    destination->payload.words[1] = 0;
    bool ok = true;
    switch (source->type) {
    case SCRIPT_NUMBER:
        destination->payload.number = source->payload.number;
        break;
    case SCRIPT_BOOLEAN:
        destination->payload.boolean = source->payload.boolean;
        break;
    case SCRIPT_STRING:
        if (refillText)
            destination->payload.string = Value_Refill(oldString, text, textLength);
        else
            destination->payload.string = Str_DupN(heap, text, textLength);
        ok = destination->payload.string != nullptr || text == nullptr;
        break;
    default:
        // An object reference copied this way refers to no object.
        break;
    }
    if (copyPath) {
        if (refillPath) {
            destination->path = Value_Refill(oldPath, path, pathLength);
        } else if (path) {
            destination->path = Str_DupN(heap, path, pathLength);
            ok = ok && destination->path != nullptr;
        }
    } else {
        destination->path = oldPath;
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
