// The message box stand-in: never blocks; the box's caption and text go to
// the message log only. A box is not console output: the program that shows
// one writes its own console line, so the console shows each message once.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "port/ui/win32_ui.h"

namespace {

// The buttons of each box type, left to right.
const int kButtons[][3] = {
    {IDOK, 0, 0},                        // MB_OK
    {IDOK, IDCANCEL, 0},                 // MB_OKCANCEL
    {IDABORT, IDRETRY, IDIGNORE},        // MB_ABORTRETRYIGNORE
    {IDYES, IDNO, IDCANCEL},             // MB_YESNOCANCEL
    {IDYES, IDNO, 0},                    // MB_YESNO
    {IDRETRY, IDCANCEL, 0},              // MB_RETRYCANCEL
    {IDCANCEL, IDTRYAGAIN, IDCONTINUE},  // MB_CANCELTRYCONTINUE
};

int DefaultButton(UINT type) {
  UINT kind = type & 0xF;
  if (kind >= sizeof kButtons / sizeof kButtons[0]) kind = 0;
  UINT which = (type >> 8) & 0xF;
  if (which > 2 || kButtons[kind][which] == 0) which = 0;
  return kButtons[kind][which];
}

void WriteAll(int fd, const char* bytes, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, bytes, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    len -= static_cast<size_t>(n);
  }
}

// Appends text with the line-breaking characters escaped.
size_t AppendEscaped(char* out, const char* text) {
  size_t n = 0;
  for (; *text != '\0'; ++text) {
    char c = *text;
    const char* esc = c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : c == '\n' ? "\\n" : NULL;
    if (esc != NULL) {
      out[n++] = esc[0];
      out[n++] = esc[1];
    } else {
      out[n++] = c;
    }
  }
  return n;
}

void AppendToLog(const char* path, const char* caption, const char* text) {
  size_t cap = 2 * (strlen(caption) + strlen(text)) + 3;
  char* line = static_cast<char*>(malloc(cap));
  if (line == NULL) return;
  size_t n = AppendEscaped(line, caption);
  line[n++] = '\t';
  n += AppendEscaped(line + n, text);
  line[n++] = '\n';
  // One write of the whole line onto O_APPEND keeps lines from processes
  // that share the log whole.
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    WriteAll(fd, line, n);
    close(fd);
  }
  free(line);
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  (void)owner;
  if (text == NULL) text = "";
  if (caption == NULL) caption = "Error";  // the system's caption when none is given
  const char* log = getenv("VANTREL_MESSAGE_LOG");
  if (log != NULL && log[0] != '\0') AppendToLog(log, caption, text);
  return DefaultButton(type);
}
