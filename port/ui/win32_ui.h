// The message box, shaped like its Win32 counterpart.
//
// On Linux nothing is shown and nothing waits: when the environment variable
// VANTREL_MESSAGE_LOG names a file, one line "caption<TAB>text" is appended
// to it, so that a test reads what the user would have seen. Nothing goes to
// the console: like a real box, it is not console output. In that line a
// backslash, tab, carriage return and line feed are written as \\, \t, \r and
// \n, so that every message stays one line. The answer is the box's default
// button, as if the user had pressed Enter.
#pragma once

#include "port/kernel/win32_types.h"

#if !defined(_WIN32)

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_CANCELTRYCONTINUE = 0x6;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

#endif
