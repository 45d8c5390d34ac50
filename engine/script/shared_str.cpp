// Shared strings. The new copy is always made before the old block is let
// go, so that a handle may be set from its own text.
#include "script/shared_str.h"

#include "core/heap.h"
#include "script/str.h"

void SharedStr_Release(SharedStr* handle) {
    SharedStrBlock* block = *handle;
    *handle = nullptr;
    if (!block) return;
    if (--block->refCount <= 0) {
        Heap_Delete(block->data);
        Heap_Delete(block);
    }
}

bool SharedStr_SetN(SharedStr* handle, EngineHeap* heap, const char* text, int32_t n) {
    SharedStrBlock* fresh = nullptr;
    bool ok = true;
    if (text) {
        char* copy = Str_DupN(heap, text, n);
        if (copy) {
            fresh = (SharedStrBlock*)Heap_New(sizeof(SharedStrBlock), heap, 1);
            if (fresh) {
                fresh->data = copy;
                fresh->length = n;
                fresh->refCount = 1;
            } else {
                Heap_Delete(copy);
            }
        }
        ok = fresh != nullptr;
    }
    SharedStr_Release(handle);
    *handle = fresh;
    return ok;
}

bool SharedStr_Set(SharedStr* handle, EngineHeap* heap, const char* text) {
    return SharedStr_SetN(handle, heap, text, Str_Length(text));
}

void SharedStr_Assign(SharedStr* handle, SharedStr other) {
    // Count the new share first: other may be the very block being let go.
    if (other) other->refCount++;
    SharedStr_Release(handle);
    *handle = other;
}

bool SharedStr_EqualsNoCase(SharedStr handle, const char* text) {
    return handle && handle->length == Str_Length(text) && Str_EqualsNoCase(handle->data, text);
}
