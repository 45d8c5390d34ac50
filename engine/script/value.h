// ScriptValue: the 16-byte value the script runtime passes around (value
// stack, variables, load targets). Values are copied, never shared: a string
// payload and the path are the value's own engine-heap copies.
//
// The path, when present, is the full path (target, ':' and name) of the
// variable the value belongs to or was read from.
#ifndef LUMARIND_SCRIPT_VALUE_H
#define LUMARIND_SCRIPT_VALUE_H

#include <stdint.h>

#include "script/num.h"

struct EngineHeap;
struct ScriptObject;

// Type codes (4 is not used).
enum ScriptValueType {
    SCRIPT_NUMBER = 0,
    SCRIPT_BOOLEAN = 1,
    SCRIPT_STRING = 2,
    SCRIPT_OBJECT = 3,
    SCRIPT_NULL = 5,
    SCRIPT_UNDEFINED = 6
};

struct ScriptValue {
    int32_t type;   // ScriptValueType
    char* path;     // owned, or null
    union {
        Num number;
        uint8_t boolean;
        char* string;          // owned
        ScriptObject* object;  // free-standing objects only, counted
        uint32_t words[2];
    } payload;
};
static_assert(sizeof(ScriptValue) == 16, "a script value is 16 bytes");

void ScriptValue_Init(ScriptValue* value);
// Frees an owned string and the path; undefined, no path, null payload.
void ScriptValue_Reset(ScriptValue* value);
// Flag bit 0 also frees the value's memory.
void ScriptValue_Destroy(ScriptValue* value, uint32_t flags);
void ScriptValue_SetNumber(ScriptValue* value, const Num* number);
void ScriptValue_SetInt(ScriptValue* value, int32_t number);
void ScriptValue_SetBool(ScriptValue* value, uint8_t flag);
// copy: text is copied, else adopted. A null text or a failed copy leaves
// the value undefined.
void ScriptValue_SetString(ScriptValue* value, EngineHeap* heap, char* text, bool copy);
// Only free-standing objects are referenced (and counted); a clip's own
// scope or null leaves the value undefined.
void ScriptValue_SetObject(ScriptValue* value, ScriptObject* object);
// False when a string copy failed; the type is set even then.
bool ScriptValue_Copy(ScriptValue* destination, EngineHeap* heap, const ScriptValue* source, bool copyPath);
// ScriptValue_Copy without copyPath where nothing is allocated or freed (no
// string on either side): inline for the variable hot paths; false, with
// nothing done, when the general copy is needed.
inline bool ScriptValue_CopyPlain(ScriptValue* destination, const ScriptValue* source)
{
    if (source->type == SCRIPT_STRING || destination->type == SCRIPT_STRING)
        return false;
    destination->type = source->type;
    destination->payload.words[0] = 0;
    destination->payload.words[1] = 0;
    if (source->type == SCRIPT_NUMBER)
        destination->payload.number = source->payload.number;
    else if (source->type == SCRIPT_BOOLEAN)
        destination->payload.boolean = source->payload.boolean;
    return true;
}
// The source's type, path and payload move over; it is left undefined.
void ScriptValue_Move(ScriptValue* destination, ScriptValue* source);

#endif
