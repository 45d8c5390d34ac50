// The QuickTime for Java copy into a runtime's extension folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "launcher/qt_java.h"
#include "tests/launcher/app/fixture_files.h"

namespace {

// The archive copy runs inside temporary folders: registry text names the source folder, a
// JreEntry gives the runtime's home, and the target and its ".tmp" neighbour are examined
// afterwards. UseRegistry has to come before the call it is meant to affect. TearDown unsets the
// registry variable so that it does not reach later tests in the process.
#define QUICKTIME_KEY "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Apple Computer, Inc.\\QuickTime]\n"
// The pieces are joined by the compiler, so dir must be a string literal; a value known only at
// run time is appended to QUICKTIME_KEY instead.
#define QUICKTIME(dir) QUICKTIME_KEY "\"QTSysDir\"=\"" dir "\"\n"

std::string Bytes(size_t n, char seed) {
  std::string s(n, '\0');
  // The step of 7 is odd, so the pattern repeats only after 256 bytes. Different seeds give
  // different contents of equal length.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7);
  return s;
}

class QtJava : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("VANTREL_REGISTRY"); }

  JreEntry Entry() {
    home_ = dir_.Path("jre");
    JreEntry e = {};
    // The entry points into the member home_, not a local string, so it stays valid after the
    // return for as long as home_ is unchanged.
    e.home = &home_[0];
    return e;
  }
  std::string Target() { return dir_.Path("jre/lib/ext/QTJava.zip"); }

  TempDir dir_;
  std::string home_;
};

TEST_F(QtJava, SourcePathStripsOneQuotePairAndAddsTheName) {
  struct Case {
    const char* value;
    const char* expected;  // "@/" for the folder; NULL: no path
  };
  // A lone opening quote is no pair and stays. No separator is added either: "@/qt" yields
  // "@/qtQTJava.zip". An empty value still gives the bare file name, while a missing one, tested
  // below, gives null.
  const Case cases[] = {
      {"\\\"@/qt/\\\"", "@/qt/QTJava.zip"},
      {"@/qt/", "@/qt/QTJava.zip"},
      {"\\\"@/qt", "\"@/qtQTJava.zip"},
      {"", "QTJava.zip"},
  };
  for (const Case& c : cases) {
    UseRegistry(dir_, QUICKTIME_KEY "\"QTSysDir\"=\"" + std::string(c.value) + "\"\n");
    StringBuffer b;
    StringBuffer_Init(&b);
    const char* path = Launcher_GetQtJavaSourcePath(&b);
    ASSERT_NE(nullptr, path) << c.value;
    EXPECT_EQ(ExpandAt(c.expected, dir_.path()), path);
    StringBuffer_Free(&b);
  }
  UseRegistry(dir_, QUICKTIME_KEY "\"Other\"=\"x\"\n");
  StringBuffer b;
  StringBuffer_Init(&b);
  EXPECT_EQ(nullptr, Launcher_GetQtJavaSourcePath(&b));
  StringBuffer_Free(&b);
}

TEST_F(QtJava, CopiesOnlyWhenMissingOrOfAnotherSize) {
  struct Case {
    const char* name;
    bool makeExt;
    const std::string* target;  // NULL: none there
    bool expectCopy;
  };
  const std::string source = Bytes(2500, 'a');
  // Equal size but other contents: if the file were copied after all, the comparison would show
  // it.
  const std::string sameSize = Bytes(2500, 'z');
  const std::string shorter = Bytes(100, 'q');
  const Case cases[] = {
      {"missing", true, NULL, true},
      {"same size", true, &sameSize, false},
      {"other size", true, &shorter, true},
      {"no ext folder", false, NULL, false},
  };
  for (const Case& c : cases) {
    // A new folder for each row keeps the previous row's target from deciding this one.
    TempDir dir;
    home_ = dir.Path("jre");
    JreEntry e = {};
    e.home = &home_[0];
    WriteFileAt(dir, "qt/QTJava.zip", source);
    UseRegistry(dir, QUICKTIME("\\\"@/qt/\\\""));
    MakeDirs(dir.Path("jre/lib"));
    if (c.makeExt) MakeDirs(dir.Path("jre/lib/ext"));
    std::string target = dir.Path("jre/lib/ext/QTJava.zip");
    if (c.target != nullptr) dir.Write("jre/lib/ext/QTJava.zip", *c.target);

    Launcher_InstallQtJava(&e);

    std::string expected = c.expectCopy ? source : (c.target != nullptr ? *c.target : "");
    EXPECT_EQ(expected, TempDir::Read(target)) << c.name;
    // A missing file and an empty one both read as "", so existence is checked separately. Without
    // an extension folder none may be created.
    EXPECT_EQ(c.makeExt, access(target.c_str(), F_OK) == 0) << c.name;
    EXPECT_NE(0, access((target + ".tmp").c_str(), F_OK)) << c.name;
  }
}

TEST_F(QtJava, UnreadableSourceLeavesTheTargetAlone) {
  // A directory of the archive's name opens but cannot be read.
  MakeDirs(dir_.Path("qt/QTJava.zip"));
  UseRegistry(dir_, QUICKTIME("@/qt/"));
  WriteFileAt(dir_, "jre/lib/ext/QTJava.zip", "old archive");
  JreEntry e = Entry();
  Launcher_InstallQtJava(&e);
  EXPECT_EQ("old archive", TempDir::Read(Target()));
  // A failed copy must leave no partial file beside the target.
  EXPECT_NE(0, access((Target() + ".tmp").c_str(), F_OK));
}

TEST_F(QtJava, NoQuickTimeNoCopy) {
  UseRegistry(dir_, "");
  MakeDirs(dir_.Path("jre/lib/ext"));
  JreEntry e = Entry();
  Launcher_InstallQtJava(&e);
  EXPECT_NE(0, access(Target().c_str(), F_OK));
  // Registered, but the archive is not there.
  UseRegistry(dir_, QUICKTIME("@/qt/"));
  Launcher_InstallQtJava(&e);
  EXPECT_NE(0, access(Target().c_str(), F_OK));
}

TEST(FileCountBytes, CountsByReading) {
  TempDir dir;
  EXPECT_EQ(2500, File_CountBytes(dir.Write("a", Bytes(2500, 'x')).c_str()));
  EXPECT_EQ(0, File_CountBytes(dir.Write("empty", "").c_str()));
  // A missing file counts as 0 just like an empty one, so a caller cannot tell them apart by the
  // count.
  EXPECT_EQ(0, File_CountBytes(dir.Path("missing").c_str()));
}

}  // namespace
