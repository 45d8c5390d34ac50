// Stand-ins for a runtime's JNI library, for the failure paths of starting a
// virtual machine. Built twice: with TEST_JVM_WITHOUT_CREATE it lacks the
// invocation entry altogether; otherwise its entry records what it was given
// and refuses to create a machine.
#include <jni.h>
#include <stdio.h>
#include <string.h>

#if defined(TEST_JVM_WITHOUT_CREATE)

extern "C" JNIEXPORT int TestJvm_Present(void) { return 1; }

#else

namespace {
char s_report[4096];
int s_calls;
}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** vm, void** env, void* args) {
  const JavaVMInitArgs* init = static_cast<const JavaVMInitArgs*>(args);
  ++s_calls;
  int n = snprintf(s_report, sizeof s_report, "calls=%d version=0x%x ignore=%d\n", s_calls,
                   static_cast<unsigned>(init->version), init->ignoreUnrecognized ? 1 : 0);
  for (jint i = 0; i < init->nOptions && n > 0 && static_cast<size_t>(n) < sizeof s_report; ++i) {
    n += snprintf(s_report + n, sizeof s_report - n, "%s\n", init->options[i].optionString);
  }
  *vm = NULL;
  *env = NULL;
  return JNI_ERR;
}

// What the last create call was given: a first line of counts, then one
// option a line.
extern "C" JNIEXPORT const char* TestJvm_Report(void) { return s_report; }

#endif
