/*
 * Looks up in the Windows registry which program handles each file extension in a fixed table and
 * turns every command found into a -D option for the virtual machine. For each row the verbs are
 * tried in order, the registered command is stripped of its file argument and outer quotes, and a
 * system root variable is expanded. One lookup buffer is reused for every query, so a result must
 * be formatted into its row's own buffer before the next search starts.
 */
#include "launcher/file_types.h"

#include <string.h>

#include "launcher/util/registry.h"
#include "port/kernel/win32_kernel.h"

namespace {

// Every command but the first two goes to the application in double quotes.
const FileTypeApp kFileTypes[FILE_TYPE_COUNT] = {
    {".txt", {"open", NULL}, "-Dtavik.themes.app.txt=%s"},
    {".pdf", {"open", NULL}, "-Dtavik.themes.app.pdf=%s"},
    {".html", {"open", NULL}, "-Dtavik.themes.app.html=\"%s\""},
    {".jpg", {"edit", "open"}, "-Dtavik.themes.app.jpg=\"%s\""},
    {".jpeg", {"edit", "open"}, "-Dtavik.themes.app.jpeg=\"%s\""},
    {".png", {"edit", "open"}, "-Dtavik.themes.app.png=\"%s\""},
    {".gif", {"edit", "open"}, "-Dtavik.themes.app.gif=\"%s\""},
    {".bmp", {"edit", "open"}, "-Dtavik.themes.app.bmp=\"%s\""},
    {".wbmp", {"edit", "open"}, "-Dtavik.themes.app.wbmp=\"%s\""},
    {".zip", {"edit", "open"}, "-Dtavik.themes.app.zip=\"%s\""},
    {".m3g", {"edit", "open"}, "-Dtavik.themes.app.m3g=\"%s\""},
    {".mid", {"edit", "open"}, "-Dtavik.themes.app.mid=\"%s\""},
    {".midi", {"edit", "open"}, "-Dtavik.themes.app.midi=\"%s\""},
    {".amr", {"edit", "open"}, "-Dtavik.themes.app.amr=\"%s\""},
    {".awb", {"edit", "open"}, "-Dtavik.themes.app.awb=\"%s\""},
    {".mp3", {"edit", "open"}, "-Dtavik.themes.app.mp3=\"%s\""},
    {".aac", {"edit", "open"}, "-Dtavik.themes.app.aac=\"%s\""},
    {".xmf", {"edit", "open"}, "-Dtavik.themes.app.xmf=\"%s\""},
    {".mp4", {"edit", "open"}, "-Dtavik.themes.app.mp4=\"%s\""},
};

const char kEditCommand[] = "shell\\edit\\command";
const char kOpenCommand[] = "shell\\open\\command";
const char kSystemRoot[] = "%SystemRoot%";
const char kQuotedArgument[] = " \"%1\"";
const char kArgument[] = "%1";

// The application's own program is wanted, without the file argument that
// the desktop would append.
void CleanCommand(StringBuffer* b) {
  // Trimming comes first so that trailing blanks cannot hide the argument from the suffix tests.
  // The text C:\app\edit.exe "%1" loses its last five characters, the blank included, and becomes
  // C:\app\edit.exe.
  StringBuffer_Trim(b);
  int32_t len = StringBuffer_Length(b);
  if (StringBuffer_EndsWith(b, kQuotedArgument)) {
    StringBuffer_Truncate(b, len - static_cast<int32_t>(sizeof kQuotedArgument - 1));
    StringBuffer_Trim(b);
  } else if (StringBuffer_EndsWith(b, kArgument)) {
    // The argument and the blank before it; "%1" alone stays as it is.
    StringBuffer_Truncate(b, len - 3);
    StringBuffer_Trim(b);
  }
}

// Replaces the first match only, and strstr matches case exactly. With Windows in C:\Windows,
// %SystemRoot%\notepad.exe becomes C:\Windows\notepad.exe. The position is kept as an offset
// because editing the buffer may invalidate the text pointer.
void ExpandSystemRoot(StringBuffer* b) {
  const char* text = StringBuffer_CStr(b);
  const char* at = strstr(text, kSystemRoot);
  if (at == NULL) return;
  int32_t pos = static_cast<int32_t>(at - text);
  char windows[261];
  memset(windows, 0, sizeof windows);
  GetWindowsDirectoryA(windows, sizeof windows);
  windows[sizeof windows - 1] = '\0';
  StringBuffer_Erase(b, pos, pos + static_cast<int32_t>(sizeof kSystemRoot - 1));
  StringBuffer_Insert(b, windows, pos);
}

}  // namespace

const FileTypeApp* FileType_GetTable(void) { return kFileTypes; }

// Works in two hops: the extension's key names a class, and the class's key holds the command
// under the verb's subkey. The class name lies in lookup, so it must be used to open classKey
// before the second query overwrites it.
const char* Launcher_FindFileTypeApp(const char* extension, StringBuffer* lookup, const char* verb) {
  HKEY extKey = Reg_OpenKey(HKEY_CLASSES_ROOT, extension, KEY_READ);
  if (extKey == NULL) return NULL;
  const char* className = Reg_QueryString(extKey, "", lookup);
  Reg_CloseKey(extKey);
  if (className == NULL) return NULL;

  HKEY classKey = Reg_OpenKey(HKEY_CLASSES_ROOT, className, KEY_READ);
  if (classKey == NULL) return NULL;
  const char* subkey = verb != NULL && strcmp(verb, "edit") == 0 ? kEditCommand : kOpenCommand;
  HKEY commandKey = Reg_OpenKey(classKey, subkey, KEY_READ);
  if (commandKey == NULL) {
    Reg_CloseKey(classKey);
    return NULL;
  }
  const char* result = NULL;
  if (Reg_QueryString(commandKey, "", lookup) != NULL) {
    CleanCommand(lookup);
    int32_t len = StringBuffer_Length(lookup);
    if (len > 0) {
      // Runs after the argument is gone, so "C:\My App\a.exe" "%1" has already become "C:\My
      // App\a.exe" and now loses its outer quotes. The closing quote goes first, while len still
      // gives its position.
      if (StringBuffer_CharAt(lookup, 0) == '"' && StringBuffer_CharAt(lookup, len - 1) == '"') {
        StringBuffer_Truncate(lookup, len - 1);
        StringBuffer_Erase(lookup, 0, 1);
      }
      ExpandSystemRoot(lookup);
      result = StringBuffer_CStr(lookup);
    }
  }
  Reg_CloseKey(commandKey);
  Reg_CloseKey(classKey);
  return result;
}

void Launcher_AddFileTypeOptions(Vector* options, StringBuffer* optionBuffers, StringBuffer* lookup) {
  for (int32_t i = 0; i < FILE_TYPE_COUNT; ++i) {
    const FileTypeApp* row = &kFileTypes[i];
    const char* command = NULL;
    for (const char* verb : row->verbs) {
      // The .txt row has only "open" and stops here on its second entry; the .jpg row tries "edit"
      // and falls back to "open".
      if (verb == NULL) break;
      command = Launcher_FindFileTypeApp(row->extension, lookup, verb);
      if (command != NULL) break;
    }
    if (command == NULL) continue;
    // Buffers are indexed by row, not by options found, so a row without a command leaves its
    // buffer untouched and adds nothing to the list.
    if (StringBuffer_Format(&optionBuffers[i], row->optionFormat, command)) {
      Vector_Append(options, const_cast<char*>(StringBuffer_CStr(&optionBuffers[i])));
    }
  }
}
