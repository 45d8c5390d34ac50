// The file-name position and the file tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "launcher/util/path.h"
#include "tests/port/temp_dir.h"

namespace {

// Checks a lookup of the file-name part and three file tests against tables of paths. The lookup
// works on the text alone, while the file tests run on real entries in a temporary directory.
TEST(Path, FileNamePartFollowsTheLastSeparator) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\a/b\\c.exe", "c.exe"}, {"C:x.exe", "x.exe"},   {"x.exe", "x.exe"},
      {"/opt/tool/launcher", "launcher"}, {"C:\\Apps\\Tool\\", ""}, {"dir/", ""},
      {"C:", ""},                {"", ""},                 {":x", ":x"},
  };
  for (const Case& c : cases) {
    const char* part = Path_FileNamePart(c.path);
    EXPECT_STREQ(c.name, part) << c.path;
    // The result must point into the given path and not at a copy. For "C:\a/b\c.exe" that is 12 -
    // 5 = 7 characters in.
    EXPECT_EQ(c.path + strlen(c.path) - strlen(c.name), part) << c.path;
  }
  EXPECT_EQ(nullptr, Path_FileNamePart(nullptr));
}

// A directory exists without being a file, with or without a trailing slash. Missing, empty and
// null paths answer 0 to all three questions.
TEST(Path, FileTestsTellFilesFromDirectories) {
  TempDir dir;
  std::string file = dir.Write("themes.jar", "PK");
  std::string sub = dir.Path("jre");
  mkdir(sub.c_str(), 0755);
  struct Case {
    std::string path;
    int exists, isFile, isDirectory;
  };
  const Case cases[] = {
      {file, 1, 1, 0},
      {sub, 1, 0, 1},
      {sub + "/", 1, 0, 1},
      {dir.Path("missing.jar"), 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.exists, File_Exists(c.path.c_str())) << c.path;
    EXPECT_EQ(c.isFile, File_IsFile(c.path.c_str())) << c.path;
    EXPECT_EQ(c.isDirectory, File_IsDirectory(c.path.c_str())) << c.path;
  }
  EXPECT_EQ(0, File_Exists(nullptr));
  EXPECT_EQ(0, File_IsFile(nullptr));
  EXPECT_EQ(0, File_IsDirectory(nullptr));
}

}  // namespace
