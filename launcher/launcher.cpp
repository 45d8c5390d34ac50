/*
 * Starts a Java application inside this process: Launcher_Main picks a runtime, checks the jars
 * beside the program, gathers the machine's options, creates the machine and runs the main class.
 * A missing runtime or jar, or a failed start, ends in a message box and a failed exit status. The
 * option list holds bare pointers, so the text behind them must stay unchanged until Jvm_Create
 * returns. The extension archive and PATH are prepared before that call, because a running machine
 * would notice them too late.
 */
#include "launcher/launcher.h"

#include <stdarg.h>
#include <string.h>

#include "launcher/file_types.h"
#include "launcher/jvm.h"
#include "launcher/platform_names.h"
#include "launcher/qt_java.h"
#include "launcher/util/cstr.h"
#include "launcher/util/log.h"
#include "launcher/util/path.h"
#include "port/kernel/win32_kernel.h"
#include "port/ui/win32_ui.h"

namespace {

const char kProductName[] = "Tavik Orvex Vantrel";
// JNI spells a class name with slashes instead of dots.
const char kMainClass[] = "com/tavik/themes/app/ThemeApp";
const char kRequiredJar[] = "themes.jar";
// Goes on the class path without an existence check here; a Java machine skips class path entries
// that do not exist.
const char kM3gJar[] = "m3g.jar";
// Only a registered runtime older than 1.4 lacks an XML parser of its own.
const char* const kOldRuntimeJars[] = {"jaxp.jar", "crimson.jar"};

// Every message prints this version; nothing changes it.
const int32_t kRequiredVersion[4] = {1, 3, 0, 0};

// ShowVersionError passes exactly three int32_t values, so each text given to it must hold three
// %d and no other conversion.
const char kNoJvmMessage[] =
    "This application needs JRE %d.%d.%d or better.\r\nWe could not locate any JVM on your computer.";
const char kNoSuitableJvmMessage[] =
    "This application needs JRE %d.%d.%d or better.\r\nWe could not locate it on your computer.";
const char kJarMissingMessage[] = "File %s not found. The application will exit.";
const char kOldRuntimeJarMissingMessage[] =
    "File %s is not found. This file is only required if you have JRE 1.3.\r\nThe application will exit.";
const char kCannotStartJvmMessage[] = "Cannot start JVM %d.%d.%d";
const char kFailedToStartMessage[] = "Failed to start %s";

// An application flag and the machine option that replaces it. The flag takes no value and must
// match the whole argument.
struct FlagArgument {
  const char* shortForm;
  const char* longForm;
  const char* option;
};

const FlagArgument kFlagArguments[] = {
    {"-l", "--language", "-Dtavik.themes.langselect=true"},
    {"-a", "--allow-empty", "-Dtavik.themes.allow-empty-entries=true"},
};

constexpr int32_t kPathSize = 260;

// On Linux altDirSeparator is 0, so without the test for NUL a terminating character would count
// as a separator.
bool IsSeparator(char c) {
  const PlatformNames* names = Platform_Names();
  return c != '\0' && (c == names->dirSeparator || c == names->altDirSeparator);
}

// 1 when every jar an old runtime needs lies beside the program; else the
// first missing one has been reported.
int CheckOldRuntimeJars(const char* programDir) {
  char array[kPathSize];
  StringBuffer path;
  StringBuffer_InitFixed(&path, array, sizeof array);
  int ok = 1;
  for (const char* jar : kOldRuntimeJars) {
    // Nothing is put between the two parts, so programDir must already end in its separator.
    StringBuffer_Format(&path, "%s%s", programDir, jar);
    if (!File_Exists(StringBuffer_CStr(&path))) {
      Launcher_ShowErrorf(kOldRuntimeJarMissingMessage, StringBuffer_CStr(&path));
      ok = 0;
      // Stops at the first missing jar, so the user sees one message even when both are absent.
      break;
    }
  }
  StringBuffer_Free(&path);
  return ok;
}

void ShowVersionError(const char* format) {
  Launcher_ShowErrorf(format, kRequiredVersion[0], kRequiredVersion[1], kRequiredVersion[2]);
}

}  // namespace

void Launcher_ShowError(const char* text) {
  if (text == NULL) text = "";
  // Logged first, because MessageBoxA blocks until the user closes the box.
  Log_Printf("ERROR: %s\n", text);
  MessageBoxA(NULL, text, kProductName, MB_ICONINFORMATION);
}

void Launcher_ShowErrorf(const char* format, ...) {
  char array[256];
  StringBuffer message;
  StringBuffer_InitFixed(&message, array, sizeof array);
  va_list args;
  va_start(args, format);
  StringBuffer_FormatV(&message, format, args);
  va_end(args);
  // The finished text is passed on as data, so a percent sign in an inserted path is not read as a
  // conversion.
  Launcher_ShowError(StringBuffer_CStr(&message));
  StringBuffer_Free(&message);
}

int JreEntry_HasBuiltinXml(const JreEntry* e) {
  if (e == NULL) return 0;
  if (JreEntry_IsBundled(e)) return 1;
  // Minor numbers count only under major 1: 1.3 gives 0, 1.4 gives 1, and 5.0 gives 1 although its
  // minor number is below 4.
  return e->version[0] > 1 || (e->version[0] == 1 && e->version[1] >= 4);
}

void Launcher_PrependJreBinToPath(const JreEntry* e) {
  const char* home = JreEntry_GetHome(e);
  if (home == NULL) return;
  DWORD size = GetEnvironmentVariableA("PATH", NULL, 0);
  // With no buffer the call returns the size needed including the NUL, or 0 when PATH is not set.
  // The upper bound keeps the cast and the sum with the prefix length within int32_t.
  if (size == 0 || size > INT32_MAX / 2) return;
  const PlatformNames* names = Platform_Names();
  StringBuffer path;
  StringBuffer_Init(&path);
  if (StringBuffer_Format(&path, "%s%c%s%c", home, names->dirSeparator, names->binDir, names->listSeparator) &&
      StringBuffer_Reserve(&path, StringBuffer_Length(&path) + static_cast<int32_t>(size))) {
    int32_t prefix = StringBuffer_Length(&path);
    // Reads the old value directly behind the prefix. Success returns the length without the NUL,
    // so "C:\Windows" gives size 11 and n 10; a value that has outgrown the space returns at least
    // size.
    DWORD n = GetEnvironmentVariableA("PATH", path.str + prefix, size);
    // An empty PATH stays as it is; one that grew meanwhile is left alone.
    if (n > 0 && n < size) {
      // The system call wrote past the buffer's recorded length, so the length is set by hand.
      path.len = prefix + static_cast<int32_t>(n);
      SetEnvironmentVariableA("PATH", StringBuffer_CStr(&path));
    }
  }
  StringBuffer_Free(&path);
}

void Launcher_AddFixedOptions(Vector* options, StringBuffer* classPath, StringBuffer* installDir,
                              const char* programDir) {
  const PlatformNames* names = Platform_Names();
  // With programDir "C:\app\" on Windows this gives
  // "-Djava.class.path=C:\app\themes.jar;C:\app\m3g.jar".
  StringBuffer_Format(classPath, "-Djava.class.path=%s%s%c%s%s", programDir, kRequiredJar, names->listSeparator,
                      programDir, kM3gJar);
  Vector_Append(options, const_cast<char*>(StringBuffer_CStr(classPath)));

  // The directory without its trailing separator; the root of a file system
  // without drive letters keeps it, as the separator is all there is.
  StringBuffer_Format(installDir, "-Dtavik.themes.install.dir=%s", programDir);
  size_t dirLen = strlen(programDir);
  // "C:\app\" becomes "C:\app", while "/" has length 1 and stays. The length test also keeps an
  // empty directory from being indexed at -1.
  if (dirLen > 1 && IsSeparator(programDir[dirLen - 1])) {
    StringBuffer_Truncate(installDir, StringBuffer_Length(installDir) - 1);
  }
  // Appended only after the cut, since the list keeps the pointer and later edits to the buffer
  // could invalidate it.
  Vector_Append(options, const_cast<char*>(StringBuffer_CStr(installDir)));

  Vector_Append(options, const_cast<char*>("-Xmx256M"));
  Vector_Append(options, const_cast<char*>("-Dsun.java2d.noddraw=true"));
}

// Compacts args in place. {"-l", "a", "-Xmx512M"} with count 3 becomes {"a", NULL, NULL} and
// returns 1, while the list gains the language option and then "-Xmx512M". Only pointers move, so
// the strings must outlive the list's use.
int32_t Launcher_MoveVmArguments(Vector* options, int32_t count, char** args) {
  int32_t i = 0;
  int32_t n = count;
  while (i < n) {
    const char* arg = args[i];
    const char* option = NULL;
    if (CStr_StartsWith(arg, "-D") || CStr_StartsWith(arg, "-X")) {
      option = arg;
    } else {
      for (const FlagArgument& flag : kFlagArguments) {
        if (strcmp(arg, flag.longForm) == 0 || strcmp(arg, flag.shortForm) == 0) {
          option = flag.option;
          break;
        }
      }
    }
    // An argument that cannot be appended stays in args and reaches the application instead of
    // being lost.
    if (option == NULL || !Vector_Append(options, const_cast<char*>(option))) {
      ++i;
      continue;
    }
    // The next argument moves into this place and is looked at next.
    memmove(&args[i], &args[i + 1], static_cast<size_t>(n - i - 1) * sizeof args[0]);
    --n;
    // Keeps the shortened array terminated by NULL, as argv is.
    args[n] = NULL;
  }
  return n;
}

int Launcher_Main(int argc, char** argv) {
  JreList* list = JreList_Find();
  if (list == NULL) {
    ShowVersionError(kNoJvmMessage);
    return LAUNCHER_EXIT_FAILED;
  }
  // The list is freed only on the way out, after the last use of the entry selected from it.
  JreEntry* jre = JreList_Select(list, kRequiredVersion, 0);
  if (jre == NULL) {
    ShowVersionError(kNoSuitableJvmMessage);
    JreList_Free(list);
    return LAUNCHER_EXIT_FAILED;
  }

  char dirArray[kPathSize], jarArray[kPathSize];
  StringBuffer programDir, jarPath;
  StringBuffer_InitFixed(&programDir, dirArray, sizeof dirArray);
  StringBuffer_InitFixed(&jarPath, jarArray, sizeof jarArray);
  Module_GetProgramDirectory(&programDir);
  // Points into programDir, which therefore stays unmodified and is freed only after the machine
  // has been created.
  const char* dir = StringBuffer_CStr(&programDir);
  StringBuffer_Format(&jarPath, "%s%s", dir, kRequiredJar);
  int ready = 1;
  if (!File_Exists(StringBuffer_CStr(&jarPath))) {
    Launcher_ShowErrorf(kJarMissingMessage, StringBuffer_CStr(&jarPath));
    ready = 0;
  } else if (!JreEntry_HasBuiltinXml(jre)) {
    ready = CheckOldRuntimeJars(dir);
  }
  StringBuffer_Free(&jarPath);
  if (!ready) {
    StringBuffer_Free(&programDir);
    JreList_Free(list);
    return LAUNCHER_EXIT_FAILED;
  }

  // The list points into these buffers, the command line and literals; the
  // machine copies its options, so the buffers go once it has been created.
  Vector options;
  Vector_Init(&options, 0, Ptr_Equals, Ptr_Nop);
  StringBuffer classPath, installDir, lookup;
  StringBuffer fileTypeOptions[FILE_TYPE_COUNT];
  StringBuffer_Init(&classPath);
  StringBuffer_Init(&installDir);
  StringBuffer_Init(&lookup);
  for (StringBuffer& b : fileTypeOptions) StringBuffer_Init(&b);

  // Must precede Jvm_Create, so that the runtime finds the archive when it looks through its
  // extension folder.
  Launcher_InstallQtJava(jre);
  Launcher_AddFixedOptions(&options, &classPath, &installDir, dir);
  Launcher_AddFileTypeOptions(&options, fileTypeOptions, &lookup);
  // Skips the program name. With argc 0 there is none to skip, and the count passed below is 0.
  char** args = argc > 0 ? argv + 1 : argv;
  // Runs after the fixed options were added, so the user's own "-D" and "-X" options come behind
  // them in the list.
  int32_t argCount = Launcher_MoveVmArguments(&options, argc > 0 ? argc - 1 : 0, args);
  Launcher_PrependJreBinToPath(jre);

  JavaVM* vm = Jvm_Create(jre, Vector_Count(&options), reinterpret_cast<const char* const*>(options.items));

  // Released before the result is tested, so success and failure share one cleanup.
  StringBuffer_Free(&classPath);
  StringBuffer_Free(&installDir);
  StringBuffer_Free(&lookup);
  for (StringBuffer& b : fileTypeOptions) StringBuffer_Free(&b);
  Vector_Destroy(&options);
  StringBuffer_Free(&programDir);

  if (vm == NULL) {
    ShowVersionError(kCannotStartJvmMessage);
    JreList_Free(list);
    return LAUNCHER_EXIT_FAILED;
  }
  // Returns once main has returned and the machine's own threads have ended.
  if (!Jvm_RunMainClass(vm, kMainClass, argCount, args, 1)) {
    Launcher_ShowErrorf(kFailedToStartMessage, kProductName);
    JreList_Free(list);
    return LAUNCHER_EXIT_FAILED;
  }
  JreList_Free(list);
  return LAUNCHER_EXIT_OK;
}
