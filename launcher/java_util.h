// JNI helpers of the launcher: a per-thread record of whether the last call
// made through them left a Java exception, cached static method ids, string
// conversion from the platform's multibyte text through UTF-16 to the
// modified UTF-8 that NewStringUTF takes, and calls that check for
// exceptions. Exceptions are cleared, never printed.
#pragma once

#include <jni.h>
#include <stdint.h>

#include "launcher/util/list.h"

// A static void method to call; the id is looked up once and kept.
struct StaticMethodRef {
  const char* className;  // slash form, as FindClass takes it
  const char* name;
  const char* signature;
  jmethodID id;
};

struct JniThreadState {
  int32_t pending;  // 1 after a Java exception was recorded and not yet cleared
  ListNode node;    // links a record kept in the fallback key into the module's list
};

int JavaUtil_Init(void);
JniThreadState* JavaUtil_GetThreadState(void);
JniThreadState* JavaUtil_NewThreadState(void);
void JavaUtil_FreeThreadState(void* record);

void JavaUtil_ClearError(void);
// 1 when the calling thread's record now shows the exception.
int JavaUtil_RecordException(JNIEnv* env);
// 1 when an exception was pending (it is recorded and cleared), else 0.
int JavaUtil_CheckException(JNIEnv* env);
int JavaUtil_ExceptionPending(void);

jclass JavaUtil_FindClass(JNIEnv* env, const char* className);
jmethodID JavaUtil_GetStaticMethodId(JNIEnv* env, jclass cls, StaticMethodRef* ref);

enum JavaCallResult {
  JAVA_CALL_NOT_MADE = 0,  // no env, class or method
  JAVA_CALL_RETURNED = 1,  // returned with no exception
  JAVA_CALL_THREW = 2,     // ended with an exception, which has been cleared
};
// Calls the static void method with the arguments that follow the ref.
int JavaUtil_CallStaticVoid(JNIEnv* env, StaticMethodRef* ref, ...);

jobjectArray JavaUtil_NewObjectArray(JNIEnv* env, const char* elementClass, jsize length);
jstring JavaUtil_NewStringPlatform(JNIEnv* env, const char* text);
jstring JavaUtil_NewStringUtf16(JNIEnv* env, const uint16_t* text);
// Each UTF-16 unit on its own (surrogates take three bytes each); a Mem_Alloc
// string, NULL for NULL or when out of memory.
char* Utf16_ToModifiedUtf8(const uint16_t* text);
