/*
 * Keeps a small record per thread of whether a checked Java call threw, and wraps the JNI calls
 * that feed it. JavaUtil_RecordException makes the record when a thread first has an exception to
 * note, so a thread without a record counts as having none pending. The record sits under one of
 * two thread-local keys: the main key frees it through a destructor, while the fallback key's
 * records go on a list guarded by the mutex. JavaUtil_CallStaticVoid shows the usual order: wipe
 * the record, make the call, then let JavaUtil_CheckException move the JNI exception state into
 * the record.
 */
#include "launcher/java_util.h"

#include <stdarg.h>
#include <string.h>

#include "launcher/util/cstr.h"
#include "launcher/util/memory.h"
#include "launcher/util/thread.h"

namespace {

// Process-wide: the module is initialised from one thread before any other
// uses it, so the count needs no lock; only the record list is shared.
struct JavaUtilModule {
  int32_t initCount;
  List records;  // records kept in the fallback key, which has no destructor
  HANDLE mutex;
  ThreadLocalKey* mainKey;
  // NULL until a thread that cannot use mainKey first needs a record.
  ThreadLocalKey* fallbackKey;
};

JavaUtilModule s_module;

JniThreadState* NewRecord() {
  JniThreadState* record = static_cast<JniThreadState*>(Mem_Alloc(sizeof(JniThreadState)));
  // Zeroed so that a new record shows no pending exception and its list node holds no stray
  // pointers.
  if (record != NULL) memset(record, 0, sizeof *record);
  return record;
}

}  // namespace

// Calls are counted and the set-up belongs to the first. If the key cannot be made, the steps
// before it are taken down in reverse order: the mutex, then the thread module.
int JavaUtil_Init(void) {
  if (s_module.initCount++ > 0) return 1;
  Thread_Init();
  List_Init(&s_module.records);
  if (!Mutex_Create(&s_module.mutex)) {
    Thread_Release();
    return 0;
  }
  s_module.mainKey = ThreadLocal_Create(JavaUtil_FreeThreadState);
  if (s_module.mainKey == NULL) {
    Mutex_Destroy(s_module.mutex);
    s_module.mutex = NULL;
    Thread_Release();
    return 0;
  }
  s_module.fallbackKey = NULL;
  return 1;
}

JniThreadState* JavaUtil_GetThreadState(void) {
  if (s_module.initCount == 0 && !JavaUtil_Init()) return NULL;
  void* record = ThreadLocal_Get(s_module.mainKey);
  // A thread's record may be under either key, so a miss on the main key is followed by a look at
  // the fallback, once that key exists.
  if (record == NULL && s_module.fallbackKey != NULL) record = ThreadLocal_Get(s_module.fallbackKey);
  return static_cast<JniThreadState*>(record);
}

JniThreadState* JavaUtil_NewThreadState(void) {
  if (ThreadLocal_IsUsable(s_module.mainKey)) {
    JniThreadState* record = NewRecord();
    if (record == NULL) return NULL;
    if (!ThreadLocal_Set(s_module.mainKey, record)) {
      // The key did not take the record, so its destructor will never see it and it has to be
      // freed here.
      JavaUtil_FreeThreadState(record);
      return NULL;
    }
    return record;
  }
  // A thread not registered with the THREAD module (every launcher thread):
  // its record is listed so that it is reachable for the process's life.
  if (s_module.fallbackKey == NULL) {
    s_module.fallbackKey = ThreadLocal_Create(NULL);
    if (s_module.fallbackKey == NULL) return NULL;
  }
  JniThreadState* record = NewRecord();
  if (record == NULL) return NULL;
  if (!ThreadLocal_Set(s_module.fallbackKey, record)) {
    JavaUtil_FreeThreadState(record);
    return NULL;
  }
  if (!Mutex_Lock(s_module.mutex)) {
    // The slot is emptied before the record is freed; otherwise the thread's next
    // JavaUtil_GetThreadState would return freed memory.
    ThreadLocal_Set(s_module.fallbackKey, NULL);
    JavaUtil_FreeThreadState(record);
    return NULL;
  }
  List_Append(&s_module.records, &record->node);
  Mutex_Unlock(s_module.mutex);
  return record;
}

void JavaUtil_FreeThreadState(void* record) { Mem_Free(record); }

void JavaUtil_ClearError(void) {
  JniThreadState* record = JavaUtil_GetThreadState();
  if (record != NULL) record->pending = 0;
}

int JavaUtil_RecordException(JNIEnv* env) {
  (void)env;  // the exception object itself is not kept
  JniThreadState* record = JavaUtil_GetThreadState();
  if (record == NULL) record = JavaUtil_NewThreadState();
  if (record == NULL) return 0;
  record->pending = 1;
  return 1;
}

int JavaUtil_CheckException(JNIEnv* env) {
  if (!env->ExceptionCheck()) {
    // The record is wiped here as well, so an exception from an earlier call is not taken for one
    // from this call.
    JavaUtil_ClearError();
    return 0;
  }
  JavaUtil_RecordException(env);
  // JNI permits very few calls while an exception is pending, so it is cleared before the caller
  // goes on using env.
  env->ExceptionClear();
  return 1;
}

int JavaUtil_ExceptionPending(void) {
  JniThreadState* record = JavaUtil_GetThreadState();
  return record != NULL && record->pending != 0;
}

jclass JavaUtil_FindClass(JNIEnv* env, const char* className) { return env->FindClass(className); }

jmethodID JavaUtil_GetStaticMethodId(JNIEnv* env, jclass cls, StaticMethodRef* ref) {
  // A found id is kept in ref, so one ref must stay with one class. A failed lookup leaves NULL
  // and is tried again next time.
  if (ref->id == NULL) ref->id = env->GetStaticMethodID(cls, ref->name, ref->signature);
  return ref->id;
}

int JavaUtil_CallStaticVoid(JNIEnv* env, StaticMethodRef* ref, ...) {
  JavaUtil_ClearError();
  if (env == NULL) return JAVA_CALL_NOT_MADE;
  jclass cls = JavaUtil_FindClass(env, ref->className);
  if (cls == NULL) return JAVA_CALL_NOT_MADE;
  jmethodID id = JavaUtil_GetStaticMethodId(env, cls, ref);
  if (id == NULL) return JAVA_CALL_NOT_MADE;
  va_list args;
  va_start(args, ref);
  env->CallStaticVoidMethodV(cls, id, args);
  va_end(args);
  // The outcome is returned as well as recorded: a thread whose record could
  // not be made must still see that the method threw.
  return JavaUtil_CheckException(env) ? JAVA_CALL_THREW : JAVA_CALL_RETURNED;
}

jobjectArray JavaUtil_NewObjectArray(JNIEnv* env, const char* elementClass, jsize length) {
  jclass cls = JavaUtil_FindClass(env, elementClass);
  JavaUtil_ClearError();
  if (cls == NULL) return NULL;
  jobjectArray array = env->NewObjectArray(length, cls, NULL);
  JavaUtil_CheckException(env);
  return array;
}

jstring JavaUtil_NewStringPlatform(JNIEnv* env, const char* text) {
  uint16_t* wide = CStr_ToUtf16(text);
  jstring s = JavaUtil_NewStringUtf16(env, wide);
  Mem_Free(wide);
  return s;
}

jstring JavaUtil_NewStringUtf16(JNIEnv* env, const uint16_t* text) {
  if (env == NULL || text == NULL) return NULL;
  char* utf8 = Utf16_ToModifiedUtf8(text);
  if (utf8 == NULL) return NULL;
  jstring s = env->NewStringUTF(utf8);
  Mem_Free(utf8);
  return s;
}

char* Utf16_ToModifiedUtf8(const uint16_t* text) {
  if (text == NULL) return NULL;
  // The first pass measures, the second writes, and both must use the same limits or the buffer
  // overflows. Size starts at 1 for the terminator. The unit 0xE9 counts 2 and becomes C3 A9;
  // 0x20AC counts 3 and becomes E2 82 AC. A zero unit ends the text, so the special two-byte form
  // of NUL never arises.
  size_t size = 1;
  for (const uint16_t* u = text; *u != 0; ++u) size += *u <= 0x7F ? 1 : *u <= 0x7FF ? 2 : 3;
  char* out = static_cast<char*>(Mem_Alloc(size));
  if (out == NULL) return NULL;
  unsigned char* p = reinterpret_cast<unsigned char*>(out);
  for (const uint16_t* u = text; *u != 0; ++u) {
    uint16_t c = *u;
    if (c <= 0x7F) {
      *p++ = static_cast<unsigned char>(c);
    } else if (c <= 0x7FF) {
      *p++ = static_cast<unsigned char>(0xC0 | (c >> 6));
      *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
      *p++ = static_cast<unsigned char>(0xE0 | (c >> 12));
      *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
  }
  *p = 0;
  return out;
}
