/*
 * Copies an archive from a directory named in the registry into a runtime's extension folder.
 * Launcher_InstallQtJava drives the work: it builds both paths, compares the sizes by reading the
 * files, and calls CopyReplacing only when the target is missing or differs in size. The path
 * functions return pointers into the caller's buffer, so a result lasts only until that buffer is
 * changed or freed.
 */
#include "launcher/qt_java.h"

#include <stdio.h>
#include <string.h>

#include "launcher/platform_names.h"
#include "launcher/util/path.h"
#include "launcher/util/registry.h"
#include "launcher/util/stream.h"

namespace {

const char kQtJavaFile[] = "QTJava.zip";
const char kTempSuffix[] = ".tmp";
const char* const kQuickTimeKeys[] = {"SOFTWARE", "Apple Computer, Inc.", "QuickTime"};
const char kQtSysDir[] = "QTSysDir";
constexpr int32_t kPathSize = 260;
constexpr int32_t kChunk = 1024;

// The copy goes to a name of its own and replaces the target only once it is
// whole, so a failed read or a full disk never leaves a short archive where
// the runtime would load it.
void CopyReplacing(const char* source, const char* target, int32_t sourceBytes) {
  char array[kPathSize];
  StringBuffer temp;
  StringBuffer_InitFixed(&temp, array, sizeof array);
  // The temporary file lies in the target's own directory, so the rename stays within one file
  // system and need not copy.
  if (!StringBuffer_Set(&temp, target) || !StringBuffer_Append(&temp, kTempSuffix)) {
    StringBuffer_Free(&temp);
    return;
  }
  const char* tempPath = StringBuffer_CStr(&temp);
  Stream* in = Stream_Open(source, "rb", NULL);
  Stream* out = in != NULL ? Stream_Open(tempPath, "wb", NULL) : NULL;
  if (out != NULL) {
    int32_t copied = Stream_Copy(in, out);
    // Closed before the size check, so that buffered bytes have reached the file and the rename
    // does not meet an open handle.
    Stream_Destroy(out);
    // The count from the copy alone would not show bytes lost on the way to disk, so the written
    // file is read back as well.
    bool whole = copied == sourceBytes && File_CountBytes(tempPath) == sourceBytes;
    // A runtime whose C library cannot rename over an existing file (Windows)
    // gets the old archive removed first.
    if (!whole || (rename(tempPath, target) != 0 && (remove(target) != 0 || rename(tempPath, target) != 0))) {
      // Reached after a short copy or a failed rename; either way no temporary file should stay
      // behind.
      remove(tempPath);
    }
  }
  Stream_Destroy(in);
  StringBuffer_Free(&temp);
}

}  // namespace

const char* Launcher_GetQuickTimeSysDir(StringBuffer* buffer) {
  StringBuffer_Clear(buffer);
  HKEY keys[3] = {NULL, NULL, NULL};
  HKEY parent = HKEY_LOCAL_MACHINE;
  const char* result = NULL;
  int opened = 0;
  // Each key is opened below the one before. On a break, opened equals the number of valid keys:
  // if the third fails it is 2, and the loop below closes keys 1 and 0.
  for (; opened < 3; ++opened) {
    keys[opened] = Reg_OpenKey(parent, kQuickTimeKeys[opened], KEY_READ);
    if (keys[opened] == NULL) break;
    parent = keys[opened];
  }
  // The value is read into buffer, so the result stays usable after the keys are closed.
  if (opened == 3) result = Reg_QueryString(keys[2], kQtSysDir, buffer);
  while (opened-- > 0) Reg_CloseKey(keys[opened]);
  return result;
}

const char* Launcher_GetQtJavaSourcePath(StringBuffer* buffer) {
  char array[kPathSize];
  StringBuffer dir;
  StringBuffer_InitFixed(&dir, array, sizeof array);
  const char* result = NULL;
  if (Launcher_GetQuickTimeSysDir(&dir) != NULL && StringBuffer_Set(buffer, StringBuffer_CStr(&dir))) {
    int32_t len = StringBuffer_Length(buffer);
    // Quotes are removed only as a pair: "C:\QT\" stored with quotes around it becomes
    // C:\QT\QTJava.zip.
    if (len > 0 && StringBuffer_CharAt(buffer, 0) == '"' && StringBuffer_CharAt(buffer, len - 1) == '"') {
      StringBuffer_Truncate(buffer, len - 1);
      StringBuffer_Erase(buffer, 0, 1);
    }
    // The directory is stored with its trailing separator.
    if (StringBuffer_Append(buffer, kQtJavaFile)) result = StringBuffer_CStr(buffer);
  }
  StringBuffer_Free(&dir);
  return result;
}

const char* Launcher_GetQtJavaTargetPath(StringBuffer* buffer, const JreEntry* entry) {
  const PlatformNames* names = Platform_Names();
  char sep = names->dirSeparator;
  // For the home C:\jre on Windows this gives C:\jre\lib\ext\QTJava.zip. The home must not be
  // NULL, which Launcher_InstallQtJava checks beforehand.
  if (!StringBuffer_Format(buffer, "%s%c%s%c%s%c%s", JreEntry_GetHome(entry), sep, names->libDir, sep,
                           names->extDir, sep, kQtJavaFile)) {
    return NULL;
  }
  return StringBuffer_CStr(buffer);
}

int32_t File_CountBytes(const char* path) {
  Stream* s = Stream_Open(path, "rb", NULL);
  if (s == NULL) return 0;
  char chunk[kChunk];
  int32_t total = 0;
  for (;;) {
    int32_t n = Stream_Read(s, chunk, sizeof chunk);
    // A read error ends the count just as the end of the file does, so the bytes counted so far
    // are returned.
    if (n <= 0) break;
    total += n;
  }
  Stream_Destroy(s);
  return total;
}

void Launcher_InstallQtJava(const JreEntry* entry) {
  if (entry == NULL || JreEntry_GetHome(entry) == NULL) return;
  char sourceArray[kPathSize], targetArray[kPathSize];
  StringBuffer source, target;
  StringBuffer_InitFixed(&source, sourceArray, sizeof sourceArray);
  StringBuffer_InitFixed(&target, targetArray, sizeof targetArray);
  if (Launcher_GetQtJavaSourcePath(&source) != NULL && File_Exists(StringBuffer_CStr(&source)) &&
      Launcher_GetQtJavaTargetPath(&target, entry) != NULL) {
    int32_t sourceBytes = File_CountBytes(StringBuffer_CStr(&source));
    // Equal size counts as installed; contents are not compared. The existence test matters for an
    // empty source, because a missing target also counts as 0 bytes.
    bool installed = File_Exists(StringBuffer_CStr(&target)) && File_CountBytes(StringBuffer_CStr(&target)) == sourceBytes;
    if (!installed) CopyReplacing(StringBuffer_CStr(&source), StringBuffer_CStr(&target), sourceBytes);
  }
  StringBuffer_Free(&source);
  StringBuffer_Free(&target);
}
