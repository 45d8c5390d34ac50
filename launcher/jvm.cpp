/*
 * Starts a Java virtual machine from a chosen runtime and runs a class's main method in it.
 * Jvm_Create loads the entry's library, keeps the module and its create function in the entry, and
 * returns the machine. Jvm_RunMainClass takes that machine, attaches the calling thread, builds
 * the String array and calls main through the helpers that check for exceptions.
 */
#include "launcher/jvm.h"

#include <string.h>

#include "launcher/java_util.h"
#include "launcher/util/log.h"
#include "launcher/util/memory.h"

namespace {

const char kCreateJavaVM[] = "JNI_CreateJavaVM";
const char kMainMethod[] = "main";
const char kMainSignature[] = "([Ljava/lang/String;)V";
const char kStringClass[] = "java/lang/String";

typedef jint(JNICALL* CreateJavaVMFn)(JavaVM** vm, void** env, void* args);

}  // namespace

JavaVM* Jvm_Create(JreEntry* entry, int32_t optionCount, const char* const* options) {
  if (entry == NULL || entry->jvmPath == NULL || optionCount < 0) return NULL;
  if (entry->module == NULL) {
    HMODULE module = LoadLibraryA(entry->jvmPath);
    if (module != NULL) {
      FARPROC create = GetProcAddress(module, kCreateJavaVM);
      if (create == NULL) {
        Log_Printf("ERROR: %s not found in %s\n", kCreateJavaVM, entry->jvmPath);
        FreeLibrary(module);
      } else {
        // Both fields are set together, so an entry with a module also has its create function and
        // a later call can skip loading.
        entry->module = module;
        entry->createJavaVM = create;
      }
    }
  }
  if (entry->createJavaVM == NULL) return NULL;

  JavaVMInitArgs args;
  memset(&args, 0, sizeof args);
  args.version = JNI_VERSION_1_2;
  args.nOptions = optionCount;
  args.ignoreUnrecognized = JNI_TRUE;
  JavaVMOption* array = NULL;
  if (optionCount > 0) {
    if (static_cast<size_t>(optionCount) > SIZE_MAX / sizeof(JavaVMOption)) return NULL;
    array = static_cast<JavaVMOption*>(Mem_Alloc(static_cast<size_t>(optionCount) * sizeof(JavaVMOption)));
    if (array == NULL) return NULL;
    for (int32_t i = 0; i < optionCount; ++i) {
      // The strings are borrowed, so the caller must keep them alive until the create call
      // returns.
      array[i].optionString = const_cast<char*>(options[i]);
      array[i].extraInfo = NULL;
    }
  }
  args.options = array;

  // From here on the library may hold a machine (or the remains of a failed
  // start), so it is never unloaded.
  entry->flags |= JRE_FLAG_VM_STARTED;
  JavaVM* vm = NULL;
  void* env = NULL;
  CreateJavaVMFn create = reinterpret_cast<CreateJavaVMFn>(entry->createJavaVM);
  jint rc = create(&vm, &env, &args);
  Mem_Free(array);
  if (rc < 0) return NULL;
  return vm;
}

int Jvm_RunMainClass(JavaVM* vm, const char* className, int32_t argc, char* const* argv, int destroy) {
  if (vm == NULL || argc < 0) return 0;
  JNIEnv* env = NULL;
  if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), NULL) != JNI_OK || env == NULL) return 0;

  jobjectArray array = JavaUtil_NewObjectArray(env, kStringClass, argc);
  if (array == NULL) return 0;
  for (int32_t i = 0; i < argc; ++i) {
    jstring s = JavaUtil_NewStringPlatform(env, argv[i]);
    if (s == NULL) {
      env->DeleteLocalRef(array);
      return 0;
    }
    env->SetObjectArrayElement(array, i, s);
    // Each round makes a new local reference; without this a long argument list could use up the
    // thread's local references.
    env->DeleteLocalRef(s);
  }

  StaticMethodRef main = {className, kMainMethod, kMainSignature, NULL};
  int call = JavaUtil_CallStaticVoid(env, &main, array);
  // Success means that main was really called and came back without an exception.
  int ok = call == JAVA_CALL_RETURNED && !JavaUtil_ExceptionPending();
  env->DeleteLocalRef(array);
  if (!ok) return 0;

  vm->DetachCurrentThread();
  // DestroyJavaVM waits for the remaining non-daemon threads, so a program whose main returns
  // early can finish its work.
  if (destroy) vm->DestroyJavaVM();
  return 1;
}
