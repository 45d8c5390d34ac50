// The desktop applications registered for file types, as commands and as
// the options handed to the application.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "launcher/file_types.h"
#include "tests/launcher/app/fixture_files.h"

namespace {

#define CLASS_COMMAND(cls, verb, value) CLASSES_KEY cls "\\shell\\" verb "\\command]\n@=\"" value "\"\n"
#define EXTENSION(ext, cls) CLASSES_KEY ext "]\n@=\"" cls "\"\n"

class FileTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied before setenv runs, because getenv's pointer may not outlive that call.
    // hadRoot_ tells an unset variable from one set to an empty string, so TearDown can restore
    // either state.
    const char* root = getenv("SystemRoot");
    if (root != nullptr) savedRoot_ = root;
    hadRoot_ = root != nullptr;
    setenv("SystemRoot", "/win", 1);
    StringBuffer_Init(&lookup_);
  }
  void TearDown() override {
    StringBuffer_Free(&lookup_);
    // UseRegistry sets this for the whole process, so without the reset a later test would still
    // be pointed at this test's registry.
    unsetenv("VANTREL_REGISTRY");
    if (hadRoot_) {
      setenv("SystemRoot", savedRoot_.c_str(), 1);
    } else {
      unsetenv("SystemRoot");
    }
  }

  TempDir dir_;
  StringBuffer lookup_;
  std::string savedRoot_;
  bool hadRoot_ = false;
};

// A trailing argument is cut first, so viewer -n "%1" leaves viewer -n, while a bare %1 stays.
// Quotes come off only when one pair encloses all that remains: "/win/a.exe" %SystemRoot%/b keeps
// them. Only the first %SystemRoot% is expanded, and only in that exact case. An empty pair of
// quotes gives an empty string, but a blank value gives NULL.
TEST_F(FileTypes, CommandLosesItsArgumentAndQuotes) {
  struct Case {
    const char* command;  // registry text of the default value (escaped for the .reg file)
    const char* verb;
    const char* expected;  // NULL: no command
  };
  const Case cases[] = {
      {"\\\"/opt/Paint Shop/psp\\\" \\\"%1\\\"", "edit", "/opt/Paint Shop/psp"},
      {"notepad %1", "open", "notepad"},
      {"  /usr/bin/viewer  ", "open", "/usr/bin/viewer"},
      {"%1", "open", "%1"},
      {"viewer -n \\\"%1\\\"", "open", "viewer -n"},
      {"%SystemRoot%/system32/mspaint.exe \\\"%1\\\"", "edit", "/win/system32/mspaint.exe"},
      {"\\\"%SystemRoot%/a.exe\\\" %SystemRoot%/b", "edit", "\"/win/a.exe\" %SystemRoot%/b"},
      {"%systemroot%/x.exe", "open", "%systemroot%/x.exe"},
      {"\\\"\\\"", "open", ""},
      {"   ", "open", NULL},
      {"", "edit", NULL},
  };
  for (const Case& c : cases) {
    // "Edit" is not "edit": any other verb reads the open command.
    std::string reg = std::string(EXTENSION(".t", "tfile")) + CLASSES_KEY "tfile\\shell\\" +
                      (strcmp(c.verb, "edit") == 0 ? "edit" : "open") + "\\command]\n@=\"" + c.command + "\"\n";
    UseRegistry(dir_, reg);
    const char* found = Launcher_FindFileTypeApp(".t", &lookup_, strcmp(c.verb, "edit") == 0 ? "edit" : "Edit");
    if (c.expected == nullptr) {
      EXPECT_EQ(nullptr, found) << c.command;
    } else {
      ASSERT_NE(nullptr, found) << c.command;
      EXPECT_STREQ(c.expected, found) << c.command;
    }
  }
}

// Each NULL has its own cause: no extension key, a class without a key, a class without the asked
// verb, and an extension key with a named value but no default. The final lookup succeeds, which
// shows that the registry text was really read.
TEST_F(FileTypes, MissingKeysGiveNoCommand) {
  UseRegistry(dir_, EXTENSION(".a", "nosuchclass") EXTENSION(".b", "bfile") CLASS_COMMAND("bfile", "open", "b.exe")
                        CLASSES_KEY ".c]\n\"Other\"=\"cfile\"\n" CLASS_COMMAND("cfile", "open", "c.exe"));
  EXPECT_EQ(nullptr, Launcher_FindFileTypeApp(".none", &lookup_, "open"));
  EXPECT_EQ(nullptr, Launcher_FindFileTypeApp(".a", &lookup_, "open"));
  EXPECT_EQ(nullptr, Launcher_FindFileTypeApp(".b", &lookup_, "edit"));
  EXPECT_EQ(nullptr, Launcher_FindFileTypeApp(".c", &lookup_, "open"));
  EXPECT_STREQ("b.exe", Launcher_FindFileTypeApp(".b", &lookup_, "open"));
}

// The .jpg row prefers edit over open, and .png falls back to open because its edit command is
// empty. The .pdf and .gif entries yield no option.
TEST_F(FileTypes, OptionsFollowTheTableOrderWithTheirQuoting) {
  UseRegistry(dir_,
              // Listed out of table order on purpose.
              EXTENSION(".mp4", "mp4file") CLASS_COMMAND("mp4file", "open", "player %1")
              EXTENSION(".txt", "txtfile") CLASS_COMMAND("txtfile", "open", "notepad %1")
              EXTENSION(".jpg", "jpegfile") CLASS_COMMAND("jpegfile", "edit", "\\\"/opt/psp\\\" \\\"%1\\\"")
              CLASS_COMMAND("jpegfile", "open", "viewer %1")
              EXTENSION(".png", "pngfile") CLASS_COMMAND("pngfile", "edit", "") CLASS_COMMAND("pngfile", "open", "viewer %1")
              EXTENSION(".pdf", "pdffile") CLASS_COMMAND("pdffile", "edit", "editor %1")
              EXTENSION(".gif", "giffile"));
  Vector options;
  ASSERT_EQ(1, Vector_Init(&options, 0, NULL, NULL));
  // One buffer for each table row, kept until the options have been read and the vector is
  // destroyed.
  StringBuffer buffers[FILE_TYPE_COUNT];
  for (StringBuffer& b : buffers) StringBuffer_Init(&b);
  Launcher_AddFileTypeOptions(&options, buffers, &lookup_);

  std::vector<std::string> got;
  for (int32_t i = 0; i < Vector_Count(&options); ++i) got.push_back(static_cast<const char*>(Vector_Get(&options, i)));
  const std::vector<std::string> expected = {
      "-Dtavik.themes.app.txt=notepad",
      "-Dtavik.themes.app.jpg=\"/opt/psp\"",
      "-Dtavik.themes.app.png=\"viewer\"",
      "-Dtavik.themes.app.mp4=\"player\"",
  };
  EXPECT_EQ(expected, got);
  Vector_Destroy(&options);
  for (StringBuffer& b : buffers) StringBuffer_Free(&b);
}

TEST(FileTypeTable, NineteenExtensionsWithTheirVerbsAndQuoting) {
  const FileTypeApp* table = FileType_GetTable();
  for (int32_t i = 0; i < FILE_TYPE_COUNT; ++i) {
    // Skips the dot, so .txt is checked against -Dtavik.themes.app.txt=%s.
    std::string ext = table[i].extension + 1;
    bool quoted = i >= 2;
    EXPECT_EQ("-Dtavik.themes.app." + ext + (quoted ? "=\"%s\"" : "=%s"), table[i].optionFormat);
    // Rows 0 to 2 have open alone, and later rows try edit and then open. Moving a row across
    // index 2 or 3 changes what is expected of it.
    bool editFirst = i >= 3;
    EXPECT_STREQ(editFirst ? "edit" : "open", table[i].verbs[0]) << ext;
    EXPECT_EQ(editFirst ? std::string("open") : std::string(), table[i].verbs[1] ? table[i].verbs[1] : "") << ext;
  }
  EXPECT_STREQ(".txt", table[0].extension);
  EXPECT_STREQ(".mp4", table[FILE_TYPE_COUNT - 1].extension);
}

}  // namespace
