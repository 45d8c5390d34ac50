// The registry stand-in read from a regedit export file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "port/registry/win32_registry.h"
#include "tests/port/temp_dir.h"

namespace {

// Windows line endings, as regedit writes them.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Expects bare "\n" in the input; text that already has "\r\n" would end up with a doubled
    // "\r".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Gives a test its own registry file and removes the variable that names it afterwards. The
// variable is process-wide, so one left behind would point later tests at a deleted file.
class RegistryFile : public ::testing::Test {
 protected:
  // Writes the file before naming it in the variable. A test may call this repeatedly: a new name
  // switches files, the same name replaces the contents.
  void Use(const std::string& bytes, const char* name = "registry.reg") {
    setenv("VANTREL_REGISTRY", dir_.Write(name, bytes).c_str(), 1);
  }
  void TearDown() override { unsetenv("VANTREL_REGISTRY"); }

  // The value's bytes, or "<rc N>" when the open or the query failed.
  static std::string Query(HKEY root, const char* path, const char* name, DWORD* type = nullptr) {
    HKEY key;
    LONG rc = RegOpenKeyExA(root, path, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) return "<rc " + std::to_string(rc) + ">";
    DWORD size = 0;
    DWORD t = 0;
    // Asks for the size first, with no buffer, then fetches that many bytes. An empty value still
    // passes a non-null pointer the second time, because &data[0] is valid for an empty string.
    rc = RegQueryValueExA(key, name, nullptr, &t, nullptr, &size);
    std::string data(size, '\0');
    if (rc == ERROR_SUCCESS)
      rc = RegQueryValueExA(key, name, nullptr, &t, reinterpret_cast<BYTE*>(&data[0]), &size);
    // Closed before rc is looked at, so a failed query does not leave the key open.
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return "<rc " + std::to_string(rc) + ">";
    if (type != nullptr) *type = t;
    return data.substr(0, size);
  }

  TempDir dir_;
};

const char kJre[] = "SOFTWARE\\JavaSoft\\Java Runtime Environment";
const char kJre142[] = "SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.4.2_06";

// One export holding good and malformed lines together. The malformed ones stand before
// "AfterBad", which shows that a bad line costs only itself. The text has bare "\n" endings: one
// test converts them to Windows endings and others use them as they are, so both have to be read.
const char kEveryForm[] =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Runtime Environment]\n"
    "\"CurrentVersion\"=\"1.4\"\n"
    "\n"
    "; a comment line\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.4.2_06]\n"
    "\"JavaHome\"=\"C:\\\\Program Files\\\\Java\\\\j2re1.4.2_06\"\n"
    "\"Quoted\"=\"say \\\"hi\\\"\"\n"
    "@=\"default\"\n"
    "\"Count\"=dword:0000002a\n"
    "\"Short\"=dword:1\n"
    "\"Blob\"=hex:01,02,ab,\\\n"
    "  cd,ef\n"
    "\"Path\"=hex(2):25,00,41,00,e9,00,00,00\n"
    "\"Raw\"=hex(1):41,00,42,00\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
    "\"Big\"=hex(b):01,00,00,00,00,00,00,80\n"
    "\"Empty\"=hex:\n"
    "\"Twice\"=\"first\"\n"
    "\"twice\"=\"second\"\n"
    "\"Unterminated\"=\"oops\n"
    "\"BadHex\"=hex:0g,01\n"
    "\"TooWide\"=dword:123456789\n"
    "\"NoEquals\" \"x\"\n"
    "\"AfterBad\"=\"still read\"\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Elsewhere]\n"
    "\"Stray\"=\"not here\"\n"
    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone]\n"
    "\"Stray\"=\"not here either\"\n"
    "\n"
    "[HKEY_CLASSES_ROOT\\.txt]\n"
    "@=\"txtfile\"\n";

TEST_F(RegistryFile, ReadsEveryValueForm) {
  Use(Crlf(kEveryForm));
  struct Case {
    const char* path;
    const char* name;
    DWORD type;
    std::string bytes;
  };
  // Byte counts are given explicitly because the data contains NULs. "Path" is UTF-16: 25 00, 41
  // 00, e9 00 and 00 00 become "%", "A", the two bytes c3 a9 and a NUL, 5 in all. "Raw" has no NUL
  // in the file and gains none, so it stays at 2. "Twice" and "twice" are one value, since names
  // ignore case, and the later line wins.
  const Case cases[] = {
      {kJre, "CurrentVersion", REG_SZ, std::string("1.4\0", 4)},
      {kJre142, "JavaHome", REG_SZ, std::string("C:\\Program Files\\Java\\j2re1.4.2_06\0", 35)},
      {kJre142, "quoted", REG_SZ, std::string("say \"hi\"\0", 9)},
      {kJre142, "", REG_SZ, std::string("default\0", 8)},
      {kJre142, nullptr, REG_SZ, std::string("default\0", 8)},
      {kJre142, "COUNT", REG_DWORD, std::string("\x2a\0\0\0", 4)},
      {kJre142, "Short", REG_DWORD, std::string("\x01\0\0\0", 4)},
      {kJre142, "Blob", REG_BINARY, std::string("\x01\x02\xab\xcd\xef", 5)},
      // UTF-16 string data comes back as the A calls give it: UTF-8.
      {kJre142, "Path", REG_EXPAND_SZ, std::string("%A\xc3\xa9\0", 5)},
      {kJre142, "Raw", REG_SZ, std::string("AB", 2)},
      {kJre142, "Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
      {kJre142, "Big", REG_QWORD, std::string("\x01\0\0\0\0\0\0\x80", 8)},
      {kJre142, "Empty", REG_BINARY, std::string()},
      {kJre142, "Twice", REG_SZ, std::string("second\0", 7)},
      {kJre142, "AfterBad", REG_SZ, std::string("still read\0", 11)},
      {kJre142, "Unterminated", 0, "<rc 2>"},
      {kJre142, "BadHex", 0, "<rc 2>"},
      {kJre142, "TooWide", 0, "<rc 2>"},
      {kJre142, "NoEquals", 0, "<rc 2>"},
      {kJre142, "Stray", 0, "<rc 2>"},
      {"SOFTWARE\\Gone", "Stray", 0, "<rc 2>"},
      // HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
      {"SOFTWARE\\Classes\\.txt", "", REG_SZ, std::string("txtfile\0", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    DWORD type = 0;
    EXPECT_EQ(c.bytes, Query(HKEY_LOCAL_MACHINE, c.path, c.name, &type));
    // Type 0 marks the rows where the lookup must fail, so there is no type to compare. The "<rc
    // 2>" they expect is ERROR_FILE_NOT_FOUND.
    if (c.type != 0) {
      EXPECT_EQ(c.type, type);
    }
  }
  // The same key as the last row, reached through its other root and in other case.
  EXPECT_EQ(std::string("txtfile\0", 8), Query(HKEY_CLASSES_ROOT, ".TXT", ""));
}

TEST_F(RegistryFile, ReadsOtherEncodingsOfTheFile) {
  // REGEDIT4 files hold string bytes as they are.
  Use("REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"P\"=hex(2):41,42,00\n", "four.reg");
  // Under this header hex(2) data is single bytes, so 41,42,00 is "AB" and a NUL. Under the
  // version 5.00 header the same type is read as UTF-16.
  EXPECT_EQ(std::string("AB\0", 3), Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\A", "P"));

  // regedit's own output: UTF-16LE with a byte-order mark.
  std::string text = Crlf("Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\B]\n\"N\"=\"caf\xe9\"\n");
  std::string wide = "\xff\xfe";
  // Adding a zero byte to each character gives valid UTF-16LE because all the characters lie below
  // 0x100. The byte e9 becomes e9 00, which comes back as the UTF-8 pair c3 a9, so the value is 6
  // bytes with its NUL.
  for (char c : text) {
    wide += c;
    wide += '\0';
  }
  Use(wide, "wide.reg");
  EXPECT_EQ(std::string("caf\xc3\xa9\0", 6), Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\B", "N"));
}

TEST_F(RegistryFile, AnswersSizeQueriesAndShortBuffersAsWin32Does) {
  Use(kEveryForm);
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kJre142, 0, KEY_READ, &key));

  DWORD type = 0, size = 0;
  // With no buffer the call succeeds and reports the size, including the NUL: 7 characters of
  // "default" plus 1.
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "", nullptr, &type, nullptr, &size));
  EXPECT_EQ(8u, size);
  EXPECT_EQ(REG_SZ, type);

  char buf[16] = "xxxxxxxxxxxxxxx";
  // One byte short of the 8 needed. The call still reports size and type but writes nothing into
  // the buffer, not even a part.
  size = 7;
  type = 0;
  EXPECT_EQ(ERROR_MORE_DATA,
            RegQueryValueExA(key, "", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size));
  EXPECT_EQ(8u, size);
  EXPECT_EQ(REG_SZ, type);
  EXPECT_STREQ("xxxxxxxxxxxxxxx", buf);

  // An exact fit is enough.
  size = 8;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size));
  EXPECT_STREQ("default", buf);

  // A buffer without a size is refused, since the call could not know how much it may write.
  EXPECT_EQ(ERROR_INVALID_PARAMETER,
            RegQueryValueExA(key, "", nullptr, &type, reinterpret_cast<BYTE*>(buf), nullptr));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  // The address of a local array was never opened as a key and must be recognised as such.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueExA(reinterpret_cast<HKEY>(buf), "", nullptr, &type, nullptr, &size));
}

TEST_F(RegistryFile, OpensKeysByPathIgnoringCase) {
  Use(kEveryForm);
  struct Case {
    HKEY root;
    const char* path;
    REGSAM access;
    LONG rc;
  };
  // One trailing backslash is accepted, but a leading or doubled one makes a bad path. An empty or
  // null path opens the root itself. Write access is denied even on a key that exists, and a root
  // that is not served gives an invalid handle rather than a missing key.
  const Case cases[] = {
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft", KEY_READ, ERROR_SUCCESS},
      {HKEY_LOCAL_MACHINE, "software\\JAVASOFT\\java runtime environment\\1.4.2_06", KEY_READ, ERROR_SUCCESS},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft\\", KEY_READ, ERROR_SUCCESS},
      {HKEY_LOCAL_MACHINE, "", KEY_READ, ERROR_SUCCESS},
      {HKEY_LOCAL_MACHINE, nullptr, KEY_READ, ERROR_SUCCESS},
      {HKEY_CLASSES_ROOT, ".txt", KEY_READ | KEY_WOW64_32KEY, ERROR_SUCCESS},
      {HKEY_LOCAL_MACHINE, "\\SOFTWARE", KEY_READ, ERROR_BAD_PATHNAME},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\\\JavaSoft", KEY_READ, ERROR_BAD_PATHNAME},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", KEY_READ, ERROR_FILE_NOT_FOUND},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft", KEY_WRITE, ERROR_ACCESS_DENIED},
      {reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)), "Software", KEY_READ, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
    // A non-null start value shows that a failed open sets the key to null.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(c.rc, RegOpenKeyExA(c.root, c.path, 0, c.access, &key));
    if (c.rc == ERROR_SUCCESS) {
      EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    } else {
      EXPECT_EQ(nullptr, key);
    }
  }

  // A path opened relative to an open key.
  HKEY javaSoft, jre;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft", 0, KEY_READ, &javaSoft));
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(javaSoft, "Java Runtime Environment", 0, KEY_READ, &jre));
  // The parent is closed before the child is used, so an open key must not depend on the one it
  // was opened from.
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(javaSoft));
  EXPECT_EQ(std::string("1.4\0", 4), [&] {
    char v[8] = {};
    // Goes in as the capacity, 8, and comes back as the bytes stored, 4 for "1.4" and its NUL.
    DWORD size = sizeof v;
    RegQueryValueExA(jre, "CurrentVersion", nullptr, nullptr, reinterpret_cast<BYTE*>(v), &size);
    return std::string(v, size);
  }());
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(jre));
}

TEST_F(RegistryFile, EnumeratesSubkeysInNameOrder) {
  // Sized around the 32-byte buffer used below: 31 characters and a NUL just fit, 32 do not.
  std::string name31(31, 'n'), name32(32, 'o');
  Use("Windows Registry Editor Version 5.00\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\E\\beta]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\E\\Alpha]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\E\\ALPHA\\child]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\E\\" + name31 + "]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\E\\" + name32 + "]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\E\\Gamma]\n");
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\E", 0, KEY_READ, &key));
  // Order ignores case; plain byte order would put "Gamma" before "beta". "Alpha" and "ALPHA" are
  // one key that keeps the spelling seen first, so five subkeys remain.
  const std::string expected[] = {"Alpha", "beta", "Gamma", name31, name32};
  for (DWORD i = 0; i < 5; ++i) {
    char name[64];
    DWORD size = sizeof name;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(expected[i], name);
    EXPECT_EQ(expected[i].size(), size);
  }
  char name[32];
  DWORD size = sizeof name;
  EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyExA(key, 3, name, &size, nullptr, nullptr, nullptr, nullptr));
  // The call uses size for both capacity and result, so it has to be set again before the next
  // call.
  size = sizeof name;
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExA(key, 4, name, &size, nullptr, nullptr, nullptr, nullptr));
  size = sizeof name;
  // Indexes 0 to 4 are in use, so 5 is the first one past the end.
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExA(key, 5, name, &size, nullptr, nullptr, nullptr, nullptr));
  RegCloseKey(key);
}

TEST_F(RegistryFile, NoFileIsAnEmptyRegistry) {
  // Covers both ways of having no file: first the variable is unset, then it names a file that
  // does not exist.
  for (int named = 0; named < 2; ++named) {
    if (named) {
      setenv("VANTREL_REGISTRY", dir_.Path("missing.reg").c_str(), 1);
    } else {
      unsetenv("VANTREL_REGISTRY");
    }
    HKEY key;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kJre, 0, KEY_READ, &key));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CLASSES_ROOT, ".txt", 0, KEY_READ, &key));
    // The root itself opens even when nothing was loaded; it just has no subkeys.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, "", 0, KEY_READ, &key));
    char name[8];
    DWORD size = sizeof name;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
  }
}

TEST_F(RegistryFile, KeepsWindowsLimitsOnDeepAndLongNames) {
  // Depth counts from HKEY_LOCAL_MACHINE: SOFTWARE plus 511 levels is 512.
  std::string deep = "SOFTWARE", deeper = "SOFTWARE";
  // Gives 512 levels, the deepest path accepted. The next loop gives 513, which is refused.
  for (int i = 0; i < 511; ++i) deep += "\\d";
  for (int i = 0; i < 512; ++i) deeper += "\\e";
  // 255 characters is the longest key name accepted; 256 is refused.
  std::string name255(255, 'L'), name256(256, 'M');
  std::string huge = "SOFTWARE\\H";
  // An extreme depth of over 100000 levels, which must neither stop the reading nor leave a key
  // behind.
  for (int i = 0; i < 100000; ++i) huge += "\\x";
  Use("Windows Registry Editor Version 5.00\n"
      "[HKEY_LOCAL_MACHINE\\" + deep + "]\n\"V\"=\"deep\"\n"
      "[HKEY_LOCAL_MACHINE\\" + deeper + "]\n\"V\"=\"deeper\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + name255 + "]\n\"V\"=\"long\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + name256 + "]\n\"V\"=\"longer\"\n"
      "[HKEY_LOCAL_MACHINE\\" + huge + "]\n\"V\"=\"huge\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\After]\n\"V\"=\"after\"\n");
  // Also shows that the value below a refused section is dropped with it: if "deeper" went to the
  // section before, it would replace "deep" here.
  EXPECT_EQ(std::string("deep\0", 5), Query(HKEY_LOCAL_MACHINE, deep.c_str(), "V"));
  // A path that is too deep is refused as a whole, not cut at the limit, so not even its upper
  // keys appear.
  EXPECT_EQ("<rc 2>", Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\e", "V"));
  EXPECT_EQ(std::string("long\0", 5), Query(HKEY_LOCAL_MACHINE, ("SOFTWARE\\" + name255).c_str(), "V"));
  EXPECT_EQ("<rc 2>", Query(HKEY_LOCAL_MACHINE, ("SOFTWARE\\" + name256).c_str(), "V"));
  EXPECT_EQ("<rc 2>", Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\H", "V"));
  // Sections after the refused ones are still read.
  EXPECT_EQ(std::string("after\0", 6), Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\After", "V"));
}

TEST_F(RegistryFile, ReadsTheFileAgainWhenItChanges) {
  // These files have no header line and are read all the same.
  Use("[HKEY_LOCAL_MACHINE\\SOFTWARE\\R]\n\"V\"=\"one\"\n", "first.reg");
  HKEY old;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\R", 0, KEY_READ, &old));

  Use("[HKEY_LOCAL_MACHINE\\SOFTWARE\\R]\n\"V\"=\"two\"\n", "second.reg");
  EXPECT_EQ(std::string("two\0", 4), Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\R", "V"));
  // Same path as before, so the change has to be noticed in the file itself. The new text is
  // longer, so the file size differs even if both writes get the same timestamp.
  Use("[HKEY_LOCAL_MACHINE\\SOFTWARE\\R]\n\"V\"=\"three!\"\n", "second.reg");
  EXPECT_EQ(std::string("three!\0", 7), Query(HKEY_LOCAL_MACHINE, "SOFTWARE\\R", "V"));

  // A key opened before still reads what it was opened on.
  char v[8] = {};
  DWORD size = sizeof v;
  // The key was opened on the first file and keeps that data alive through two later loads.
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(old, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(v), &size));
  EXPECT_STREQ("one", v);
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(old));
}

}  // namespace
