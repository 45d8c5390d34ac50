/*
 * Manages thread-local slots through the Win32 calls and runs destructors for the values a thread
 * leaves behind. Thread_Init must come first; a thread then registers to get a record, kept in a
 * slot of its own. Storing a value under a key with a destructor lists that key in the calling
 * thread's record, and unregistering walks the list. Records are private to their thread, while
 * keys are shared, so their reference counts change through interlocked calls.
 */
#include "launcher/util/thread.h"

#include <stdio.h>
#include <stdlib.h>

#include "launcher/util/log.h"
#include "launcher/util/memory.h"
#include "launcher/util/vector.h"

namespace {

// A registered thread's record.
struct ThreadRecord {
  // Kept sorted by address, as the binary search in ThreadLocal_Set requires.
  Vector keys;  // ThreadLocalKey pointers holding a value here, by address
};

// Not guarded: the module is set up from one thread before others use it.
int32_t s_initCount = 0;
int32_t s_moduleSlot = -1;
int32_t s_threadSlot = -1;

ThreadRecord* Thread_CurrentRecord() {
  // -1 marks a slot that is not allocated and must not reach TlsGetValue as an index.
  if (s_threadSlot == -1) return NULL;
  return static_cast<ThreadRecord*>(TlsGetValue(static_cast<DWORD>(s_threadSlot)));
}

int32_t Slot_Alloc() {
  DWORD index = TlsAlloc();
  return index == TLS_OUT_OF_INDEXES ? -1 : static_cast<int32_t>(index);
}

void Slot_Free(int32_t* slot) {
  if (*slot != -1) TlsFree(static_cast<DWORD>(*slot));
  *slot = -1;
}

}  // namespace

void Thread_Init(void) {
  if (++s_initCount != 1) return;
  s_moduleSlot = Slot_Alloc();
  if (s_moduleSlot == -1) Module_InitFailed("THREAD");
  // Without a thread slot no thread can register; keys without a
  // destructor still work.
  s_threadSlot = Slot_Alloc();
}

// Only the call matching the first Thread_Init frees the slots; calls beyond that are ignored.
void Thread_Release(void) {
  if (s_initCount <= 0) return;
  if (s_initCount == 1) {
    Thread_FreeTlsSlots();
    s_initCount = 0;
  } else {
    s_initCount--;
  }
}

int Thread_IsInitialized(void) { return s_initCount > 0; }

void Thread_FreeTlsSlots(void) {
  Slot_Free(&s_moduleSlot);
  Slot_Free(&s_threadSlot);
}

int Thread_Register(void) {
  if (!Thread_IsInitialized() || s_threadSlot == -1) return 0;
  if (Thread_CurrentRecord() != NULL) return 1;
  ThreadRecord* record = static_cast<ThreadRecord*>(Mem_Alloc(sizeof(ThreadRecord)));
  if (record == NULL) return 0;
  // A capacity of 0 allocates nothing, so this cannot fail, and the error path below has only the
  // record to free.
  Vector_Init(&record->keys, 0, NULL, NULL);
  if (!TlsSetValue(static_cast<DWORD>(s_threadSlot), record)) {
    Mem_Free(record);
    return 0;
  }
  return 1;
}

void Thread_Unregister(void) {
  ThreadRecord* record = Thread_CurrentRecord();
  if (record == NULL) return;
  for (int32_t i = 0; i < Vector_Count(&record->keys); ++i) {
    ThreadLocalKey* key = static_cast<ThreadLocalKey*>(Vector_Get(&record->keys, i));
    DWORD index = static_cast<DWORD>(key->tlsIndex);
    void* value = TlsGetValue(index);
    // Cleared before the destructor runs, so a destructor reading its own key gets NULL instead of
    // the value being destroyed.
    TlsSetValue(index, NULL);
    // Listed keys have a destructor, but the value may be NULL: storing NULL later leaves the key
    // on the list.
    if (value != NULL) key->destructor(value);
    InterlockedDecrement(&key->refCount);
  }
  // The list was made without a free callback, so the keys themselves survive.
  Vector_Destroy(&record->keys);
  TlsSetValue(static_cast<DWORD>(s_threadSlot), NULL);
  Mem_Free(record);
}

void Module_InitFailed(const char* moduleName) {
  char text[128];
  snprintf(text, sizeof text, "Cannot initialize %s module, exiting...\n", moduleName);
  Log_Printf("%s", text);
  abort();
}

ThreadLocalKey* ThreadLocal_Create(ThreadLocalDestructor destructor) {
  if (!Thread_IsInitialized()) return NULL;
  int32_t index = Slot_Alloc();
  if (index == -1) return NULL;
  ThreadLocalKey* key = static_cast<ThreadLocalKey*>(Mem_Alloc(sizeof(ThreadLocalKey)));
  if (key == NULL) {
    // The slot was taken first and must be returned, since no key will hold its index.
    Slot_Free(&index);
    return NULL;
  }
  key->tlsIndex = index;
  key->destructor = destructor;
  key->refCount = 1;
  return key;
}

int ThreadLocal_IsUsable(const ThreadLocalKey* key) {
  return key != NULL && (key->destructor == NULL || Thread_CurrentRecord() != NULL);
}

int ThreadLocal_Set(ThreadLocalKey* key, void* value) {
  if (!ThreadLocal_IsUsable(key)) return 0;
  DWORD index = static_cast<DWORD>(key->tlsIndex);
  ThreadRecord* record = NULL;
  int32_t listedAt = -1;
  // The first value a thread stores in a destructor key puts the key on the
  // thread's list, so that unregistering finds the value.
  if (key->destructor != NULL && value != NULL && TlsGetValue(index) == NULL) {
    record = Thread_CurrentRecord();
    int32_t at = Vector_BinarySearch(&record->keys, key, NULL);
    if (at < 0) {
      // A miss returns the complement of the insertion point: an empty list gives -1, and ~(-1) is
      // index 0. A key already listed is not added again.
      if (!Vector_Insert(&record->keys, ~at, key)) return 0;
      listedAt = ~at;
      InterlockedIncrement(&key->refCount);
    }
  }
  if (!TlsSetValue(index, value)) {
    // Undoes the listing only if this call made it, keeping the reference count equal to one plus
    // the threads listing the key.
    if (listedAt >= 0) {
      Vector_Remove(&record->keys, listedAt);
      InterlockedDecrement(&key->refCount);
    }
    return 0;
  }
  return 1;
}

void* ThreadLocal_Get(const ThreadLocalKey* key) {
  if (key == NULL) return NULL;
  return TlsGetValue(static_cast<DWORD>(key->tlsIndex));
}

int Mutex_Create(HANDLE* out) {
  HANDLE mutex = CreateMutexA(NULL, FALSE, NULL);
  if (mutex == NULL) return 0;
  *out = mutex;
  return 1;
}

void Mutex_Destroy(HANDLE mutex) { CloseHandle(mutex); }

int Mutex_Lock(HANDLE mutex) {
  DWORD result = WaitForSingleObject(mutex, INFINITE);
  // An abandoned mutex also belongs to the caller now and must be unlocked, but the data it guards
  // may have been left half changed.
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void Mutex_Unlock(HANDLE mutex) { ReleaseMutex(mutex); }
