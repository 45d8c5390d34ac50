// The "THREAD" module: a reference-counted set-up of thread-local storage,
// thread-local keys with an optional destructor, and a mutex wrapper.
//
// A key with a destructor is usable only in a thread registered with the
// module (Thread_Register): such a thread keeps a record listing the keys
// that hold a value in it, and Thread_Unregister hands each value to its
// key's destructor. Keys without a destructor work in every thread.
#pragma once

#include <stdint.h>

#include "port/kernel/win32_kernel.h"

typedef void (*ThreadLocalDestructor)(void* value);

struct ThreadLocalKey {
  int32_t tlsIndex;
  ThreadLocalDestructor destructor;  // NULL for none
  volatile LONG refCount;            // 1, plus one for each thread listing the key
};

static_assert(sizeof(ThreadLocalKey) == 12, "ThreadLocalKey is three 32-bit words");

// The first call allocates the module's slots; running out of them ends the
// process through Module_InitFailed ("THREAD").
void Thread_Init(void);
void Thread_Release(void);
int Thread_IsInitialized(void);
void Thread_FreeTlsSlots(void);

// Registers the calling thread (1 also when it already is); 0 when the module
// is not initialised or the record cannot be made.
int Thread_Register(void);
// Hands each listed key's value to the key's destructor and forgets the
// thread's record.
void Thread_Unregister(void);

// Logs "Cannot initialize <name> module, exiting..." and aborts the process.
[[noreturn]] void Module_InitFailed(const char* moduleName);

// Keys live until the process ends.
ThreadLocalKey* ThreadLocal_Create(ThreadLocalDestructor destructor);
int ThreadLocal_IsUsable(const ThreadLocalKey* key);
int ThreadLocal_Set(ThreadLocalKey* key, void* value);
void* ThreadLocal_Get(const ThreadLocalKey* key);

// An unnamed, initially free mutex; its owner may take it again.
int Mutex_Create(HANDLE* out);
void Mutex_Destroy(HANDLE mutex);
// 1 when the caller owns the mutex, also when its previous owner ended
// while holding it. Waits without a time limit.
int Mutex_Lock(HANDLE mutex);
void Mutex_Unlock(HANDLE mutex);
