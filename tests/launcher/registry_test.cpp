// Registry reads through the launcher's helpers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "launcher/util/registry.h"
#include "port/kernel/win32_kernel.h"
#include "tests/port/temp_dir.h"

namespace {

// Feeds a registry export with awkward values to the launcher's registry helpers. The test writes
// this text to a temporary file, names the file in an environment variable, opens two keys and
// queries them through a table of names. Each query goes into a string buffer that already holds
// text, so both the returned pointer and what is left in the buffer are checked.
const char kFile[] =
    "Windows Registry Editor Version 5.00\n"
    "[HKEY_CLASSES_ROOT\\jpegfile\\shell\\edit\\command]\n"
    "@=hex(2):22,00,25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,00,\\\n"
    "  5c,00,70,00,2e,00,65,00,78,00,65,00,22,00,00,00\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Apple Computer, Inc.\\QuickTime]\n"
    "\"QTSysDir\"=\"C:\\\\WINDOWS\\\\system32\\\\\"\n"
    "\"Version\"=dword:07000000\n"
    "\"Blob\"=hex:41,42\n"
    "\"NoNul\"=hex(1):41,00,42,00,43,00\n"
    "\"LongNoNul\"=hex(1):30,00,31,00,32,00,33,00,34,00,35,00,36,00,37,00,38,00,39,00\n"
    "\"Inner\"=hex(1):41,00,00,00,42,00\n"
    "\"Empty\"=\"\"\n";

TEST(Reg, QueryStringReadsStringValuesOnly) {
  TempDir dir;
  // The variable must be set before the first key is opened. setenv copies its arguments, so the
  // temporary string may go away after this line.
  setenv("VANTREL_REGISTRY", dir.Write("r.reg", kFile).c_str(), 1);
  HKEY qt = Reg_OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Apple Computer, Inc.\\QuickTime", KEY_READ);
  ASSERT_NE(nullptr, qt);
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  HKEY edit = Reg_OpenKey(HKEY_CLASSES_ROOT, "jpegfile\\shell\\edit\\command", KEY_READ);
  ASSERT_NE(nullptr, edit);

  struct Case {
    HKEY key;
    const char* name;
    const char* text;  // NULL: no string value
  };
  // Value names match without regard to case, and a null name means the same as "", the key's
  // default value. An empty string value gives "" while a missing value gives null, so callers can
  // tell them apart.
  const Case cases[] = {
      {qt, "QTSysDir", "C:\\WINDOWS\\system32\\"},
      {qt, "qtsysdir", "C:\\WINDOWS\\system32\\"},
      // Unterminated string data gets its NUL from the buffer, not the value.
      {qt, "NoNul", "ABC"},
      {qt, "LongNoNul", "0123456789"},
      {qt, "Inner", "A"},
      {qt, "Empty", ""},
      {qt, "Version", nullptr},
      {qt, "Blob", nullptr},
      {qt, "Missing", nullptr},
      {qt, "", nullptr},
      // The default value, unexpanded.
      {edit, "", "\"%SystemRoot%\\p.exe\""},
      {edit, nullptr, "\"%SystemRoot%\\p.exe\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    // A small fixed array, so that most values move the buffer to the heap.
    char array[4];
    StringBuffer b;
    StringBuffer_InitFixed(&b, array, sizeof array);
    // Old text makes a failed query visible: the buffer must end up empty, not still holding
    // "old".
    StringBuffer_Set(&b, "old");
    const char* text = Reg_QueryString(c.key, c.name, &b);
    if (c.text == nullptr) {
      EXPECT_EQ(nullptr, text);
    } else {
      ASSERT_NE(nullptr, text);
      EXPECT_STREQ(c.text, text);
      // The length must agree with the text. For "Inner" both stop at the first NUL, giving 1.
      EXPECT_EQ(static_cast<int32_t>(strlen(c.text)), b.len);
    }
    EXPECT_STREQ(c.text != nullptr ? c.text : "", StringBuffer_CStr(&b));
    StringBuffer_Free(&b);
  }
  EXPECT_EQ(1, Reg_CloseKey(qt));
  EXPECT_EQ(1, Reg_CloseKey(edit));
  // Closing a null key counts as success, so a caller need not test the key first.
  EXPECT_EQ(1, Reg_CloseKey(nullptr));

  EXPECT_EQ(nullptr, Reg_OpenKey(HKEY_CLASSES_ROOT, ".jpg", KEY_READ));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  // The environment belongs to the whole process, so the setting must not reach later tests.
  unsetenv("VANTREL_REGISTRY");
}

}  // namespace
