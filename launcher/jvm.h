// Hosting the Java virtual machine inside the launcher's process through the
// JNI invocation interface of the chosen runtime's library.
#pragma once

#include <jni.h>
#include <stdint.h>

#include "launcher/jre_list.h"

// Loads the entry's library (once; it stays loaded) and creates the virtual
// machine with the options in order; NULL when either fails.
JavaVM* Jvm_Create(JreEntry* entry, int32_t optionCount, const char* const* options);
// Calls the class's static main(String[]) with the arguments on this thread;
// 1 when it returned without an exception. Then, and only then, the thread is
// detached and, with destroy set, the machine destroyed, which waits for the
// application's non-daemon threads.
int Jvm_RunMainClass(JavaVM* vm, const char* className, int32_t argc, char* const* argv, int destroy);
