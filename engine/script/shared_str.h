// SharedStr: a reference-counted engine string. A handle is one pointer,
// null or pointing to a block that several handles may share. Block and text
// come from the engine heap and are freed when the last handle lets go.
#ifndef LUMARIND_SCRIPT_SHARED_STR_H
#define LUMARIND_SCRIPT_SHARED_STR_H

#include <stdint.h>

struct EngineHeap;

struct SharedStrBlock {
    char* data;
    int32_t length;
    int32_t refCount;
};
static_assert(sizeof(SharedStrBlock) == 12, "a shared string block is 12 bytes");

typedef SharedStrBlock* SharedStr;

// Each setter lets go of the handle's old block and points it at a new block
// (count 1) holding a copy of text; a null text leaves the handle null.
// False when memory ran out (the handle is then null as well).
bool SharedStr_Set(SharedStr* handle, EngineHeap* heap, const char* text);
// Copies exactly n bytes of text (the caller guarantees them).
bool SharedStr_SetN(SharedStr* handle, EngineHeap* heap, const char* text, int32_t n);
// Makes the handle share other's block (null other: the handle becomes null).
void SharedStr_Assign(SharedStr* handle, SharedStr other);
// Lets go of the handle's block and nulls the handle.
void SharedStr_Release(SharedStr* handle);
// True when the handle has a block whose text has text's length and equals
// it ignoring the case of A-Z.
bool SharedStr_EqualsNoCase(SharedStr handle, const char* text);
// The text, or null for a null handle.
inline const char* SharedStr_Text(SharedStr handle) { return handle ? handle->data : nullptr; }

#endif
