// Hosting the virtual machine: the runtime library's create entry, the call
// of main over a recording JNI stand-in, and the string conversion for it.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdarg.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "launcher/java_util.h"
#include "launcher/jvm.h"
#include "launcher/util/memory.h"

namespace {

// Checks the text conversion for JNI, the running of a main class and the loading of a runtime
// library. The main class runs against hand-filled JNI tables whose functions log each step into
// the FakeJava that g_fake points to. InstallFake has to run before the launcher is given g_vm,
// and the log is read only after the launcher's thread has been joined. Library loading uses small
// real libraries instead, named by build-time macros.
TEST(ModifiedUtf8, EachUnitOnItsOwn) {
  struct Case {
    std::vector<uint16_t> units;
    const char* bytes;
  };
  // The values sit on both sides of each length limit: 0x7F takes one byte, 0x80 two, 0x7FF still
  // two and 0x800 three. For 0xE9 the top bits give 0xC0 + 3 = 0xC3 and the low six bits 0x80 +
  // 0x29 = 0xA9.
  const Case cases[] = {
      {{}, ""},
      {{'A', 'z'}, "Az"},
      {{0x7F, 0x80}, "\x7F\xC2\x80"},
      {{0xE9}, "\xC3\xA9"},
      {{0x7FF, 0x800}, "\xDF\xBF\xE0\xA0\x80"},
      {{0xFFFF}, "\xEF\xBF\xBF"},
      // A surrogate pair is two three-byte sequences, not one four-byte one.
      {{0xD83D, 0xDE00}, "\xED\xA0\xBD\xED\xB8\x80"},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> text = c.units;
    // The converter takes no length, so the text must end in a zero unit.
    text.push_back(0);
    char* out = Utf16_ToModifiedUtf8(text.data());
    ASSERT_NE(nullptr, out);
    EXPECT_STREQ(c.bytes, out);
    Mem_Free(out);
  }
  EXPECT_EQ(nullptr, Utf16_ToModifiedUtf8(NULL));
}

// A JNI stand-in that records the calls made on it.
struct FakeJava {
  // Applies to the main class only; java/lang/String is found regardless.
  bool classFound = true;
  bool throws = false;
  bool failRecord = false;  // the thread's exception record cannot be allocated
  bool pending = false;
  std::vector<std::string> calls;
  std::vector<std::string> strings;
};

// JNI functions have no parameter for test state, so they reach the current recording through this
// global. Only one recording can be active at a time.
FakeJava* g_fake;
JNINativeInterface_ g_envTable;
JNIEnv g_env;
JNIInvokeInterface_ g_vmTable;
JavaVM g_vm;
// The handles are made-up numbers that may be compared but never dereferenced.
jobjectArray const kArray = reinterpret_cast<jobjectArray>(0x1000);

void* FailMalloc(void*, size_t) { return NULL; }
void* FailRealloc(void*, void*, size_t) { return NULL; }
// Only new memory is refused. Freeing still works, so blocks obtained before the switch can be
// released.
Allocator g_failing = {FailMalloc, FailRealloc, Alloc_DefaultFree, NULL, NULL};

jint JNICALL FakeAttach(JavaVM*, void** env, void*) {
  g_fake->calls.push_back("Attach");
  *env = &g_env;
  return JNI_OK;
}
jint JNICALL FakeDetach(JavaVM*) {
  g_fake->calls.push_back("Detach");
  return JNI_OK;
}
jint JNICALL FakeDestroy(JavaVM*) {
  g_fake->calls.push_back("Destroy");
  return JNI_OK;
}
// Finding String even when classFound is false lets the argument array be built, so the failure
// comes from the main class alone.
jclass JNICALL FakeFindClass(JNIEnv*, const char* name) {
  g_fake->calls.push_back(std::string("FindClass ") + name);
  bool found = strcmp(name, "java/lang/String") == 0 || g_fake->classFound;
  return found ? reinterpret_cast<jclass>(0x2000) : NULL;
}
jmethodID JNICALL FakeGetStaticMethodID(JNIEnv*, jclass, const char* name, const char* signature) {
  g_fake->calls.push_back(std::string("GetStaticMethodID ") + name + " " + signature);
  return reinterpret_cast<jmethodID>(0x3000);
}
// Stands in for main itself. The allocator is switched only here, after the arguments have been
// converted, so the refusal hits what the launcher allocates once main has returned.
void JNICALL FakeCallStaticVoidMethodV(JNIEnv*, jclass, jmethodID, va_list args) {
  jobjectArray array = va_arg(args, jobjectArray);
  g_fake->calls.push_back(array == kArray ? "CallStaticVoidMethodV args" : "CallStaticVoidMethodV ?");
  g_fake->pending = g_fake->throws;
  if (g_fake->failRecord) Alloc_SetCurrent(&g_failing);
}
jboolean JNICALL FakeExceptionCheck(JNIEnv*) { return g_fake->pending ? JNI_TRUE : JNI_FALSE; }
// Also ends the allocation failures begun in the call of main, so they cover just the stretch up
// to the clearing.
void JNICALL FakeExceptionClear(JNIEnv*) {
  g_fake->calls.push_back("ExceptionClear");
  g_fake->pending = false;
  Alloc_SetCurrent(NULL);
}
jobjectArray JNICALL FakeNewObjectArray(JNIEnv*, jsize length, jclass, jobject) {
  g_fake->calls.push_back("NewObjectArray " + std::to_string(length));
  return kArray;
}
jstring JNICALL FakeNewStringUTF(JNIEnv*, const char* utf) {
  g_fake->strings.push_back(utf);
  // The size is read after the push, so the handles are 0x4001, 0x4002 and so on, distinct and
  // never null.
  return reinterpret_cast<jstring>(0x4000 + g_fake->strings.size());
}
void JNICALL FakeSetObjectArrayElement(JNIEnv*, jobjectArray, jsize index, jobject) {
  g_fake->calls.push_back("SetObjectArrayElement " + std::to_string(index));
}
void JNICALL FakeDeleteLocalRef(JNIEnv*, jobject) {}

// Entries not set here stay null, so a launcher change that uses another JNI function needs a fake
// for it. The tables keep only a pointer to the recording, which must outlive the run.
void InstallFake(FakeJava* fake) {
  g_fake = fake;
  memset(&g_envTable, 0, sizeof g_envTable);
  g_envTable.FindClass = FakeFindClass;
  g_envTable.GetStaticMethodID = FakeGetStaticMethodID;
  g_envTable.CallStaticVoidMethodV = FakeCallStaticVoidMethodV;
  g_envTable.ExceptionCheck = FakeExceptionCheck;
  g_envTable.ExceptionClear = FakeExceptionClear;
  g_envTable.NewObjectArray = FakeNewObjectArray;
  g_envTable.NewStringUTF = FakeNewStringUTF;
  g_envTable.SetObjectArrayElement = FakeSetObjectArrayElement;
  g_envTable.DeleteLocalRef = FakeDeleteLocalRef;
  g_env.functions = &g_envTable;
  memset(&g_vmTable, 0, sizeof g_vmTable);
  g_vmTable.AttachCurrentThread = FakeAttach;
  g_vmTable.DetachCurrentThread = FakeDetach;
  g_vmTable.DestroyJavaVM = FakeDestroy;
  g_vm.functions = &g_vmTable;
}

TEST(RunMainClass, SucceedsOnlyWhenMainReturnsCleanly) {
  struct Case {
    const char* name;
    bool classFound;
    bool throws;
    bool failRecord;
    int expected;
  };
  const Case cases[] = {
      {"returns", true, false, false, 1},
      {"throws", true, true, false, 0},
      // With no record to note the exception in, the call itself tells.
      {"throws, no record", true, true, true, 0},
      {"no class", false, false, false, 0},
  };
  const char* saved = setlocale(LC_ALL, NULL);
  // Copied because a later setlocale call may overwrite the returned string.
  std::string savedLocale = saved != nullptr ? saved : "C";
  // The argument bytes below are UTF-8 and need a matching locale to be decoded.
  ASSERT_NE(nullptr, setlocale(LC_ALL, "C.UTF-8"));
  for (const Case& c : cases) {
    FakeJava fake;
    fake.classFound = c.classFound;
    fake.throws = c.throws;
    fake.failRecord = c.failRecord;
    InstallFake(&fake);
    // The third argument is U+1F600. It becomes the units D83D DE00, and each unit is written as
    // three bytes, which gives the six bytes expected below.
    char a[] = "a", e[] = "\xC3\xA9", smile[] = "\xF0\x9F\x98\x80";
    char* argv[] = {a, e, smile, NULL};
    // No row expects -1, so a result that was never assigned fails the check.
    int result = -1;
    // A thread of its own starts without an exception record.
    std::thread run([&] { result = Jvm_RunMainClass(&g_vm, "com/x/Main", 3, argv, 1); });
    run.join();
    EXPECT_EQ(c.expected, result) << c.name;

    // The argument array is complete before the main class is looked up, so even the row without a
    // class logs all seven steps.
    std::vector<std::string> expected = {
        "Attach", "FindClass java/lang/String", "NewObjectArray 3", "SetObjectArrayElement 0",
        "SetObjectArrayElement 1", "SetObjectArrayElement 2", "FindClass com/x/Main"};
    if (c.classFound) {
      expected.push_back("GetStaticMethodID main ([Ljava/lang/String;)V");
      expected.push_back("CallStaticVoidMethodV args");
      // The exception is cleared, never described.
      if (c.throws) expected.push_back("ExceptionClear");
    }
    // Only a clean return lets the machine go (and waits for its threads).
    if (c.expected == 1) {
      expected.push_back("Detach");
      expected.push_back("Destroy");
    }
    EXPECT_EQ(expected, fake.calls) << c.name;
    const std::vector<std::string> strings = {"a", "\xC3\xA9", "\xED\xA0\xBD\xED\xB8\x80"};
    EXPECT_EQ(strings, fake.strings) << c.name;
  }
  setlocale(LC_ALL, savedLocale.c_str());
  Alloc_SetCurrent(NULL);
}

// A library that loads but lacks the entry must leave both the module and the function pointer
// null, so the entry holds no half-finished state. The same is asked of a file that does not
// exist.
TEST(JvmCreate, LibraryWithoutCreateEntryIsNotKept) {
  JreEntry e = {};
  e.jvmPath = const_cast<char*>(TEST_JVM_WITHOUT_CREATE);
  EXPECT_EQ(nullptr, Jvm_Create(&e, 0, NULL));
  EXPECT_EQ(nullptr, e.module);
  EXPECT_EQ(nullptr, e.createJavaVM);

  std::string missing = std::string(TEST_JVM_WITHOUT_CREATE) + ".missing";
  e.jvmPath = &missing[0];
  EXPECT_EQ(nullptr, Jvm_Create(&e, 0, NULL));
  EXPECT_EQ(nullptr, e.module);
}

// The test library refuses to create a machine, so NULL is expected although loading worked and
// the module stays in the entry. Its report shows the options exactly as they arrived, with order
// and inner quotes intact.
TEST(JvmCreate, OptionsGoInOrderAndTheLibraryLoadsOnce) {
  JreEntry e = {};
  e.jvmPath = const_cast<char*>(TEST_JVM_REFUSING);
  const char* options[] = {"-Djava.class.path=/a/themes.jar:/a/m3g.jar", "-Xmx256M", "-Dtavik.themes.app.jpg=\"/p q\""};
  EXPECT_EQ(nullptr, Jvm_Create(&e, 3, options));
  ASSERT_NE(nullptr, e.module);
  HMODULE first = e.module;
  typedef const char* (*ReportFn)(void);
  ReportFn report = reinterpret_cast<ReportFn>(GetProcAddress(e.module, "TestJvm_Report"));
  ASSERT_NE(nullptr, report);
  EXPECT_STREQ(
      "calls=1 version=0x10002 ignore=1\n"
      "-Djava.class.path=/a/themes.jar:/a/m3g.jar\n-Xmx256M\n-Dtavik.themes.app.jpg=\"/p q\"\n",
      report());

  // The second call passes no options. The count of 2 in the same module shows that the library
  // kept its state and was not loaded afresh, and the earlier options are gone from the report.
  EXPECT_EQ(nullptr, Jvm_Create(&e, 0, NULL));
  EXPECT_EQ(first, e.module);
  EXPECT_STREQ("calls=2 version=0x10002 ignore=1\n", report());
  // A library whose create entry ran stays loaded.
  EXPECT_NE(0u, e.flags & JRE_FLAG_VM_STARTED);
}

}  // namespace
