// Runtime discovery: version names, merging of entries that name the same
// library, the order of the list and the selection.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "launcher/jre_list.h"
#include "tests/launcher/app/fixture_files.h"

namespace {

// Checks how runtimes are found, first through the small helpers for versions, paths, entries and
// module names, then through whole lists. For a list, a table row supplies registry text, folders
// to fill with stub libraries and directory candidates. The test lays these out on disk, builds
// the list and compares a printed form of it with the row. Files and registry have to be in place
// before the build, because the build looks for both. The selection is then checked on the same
// list, which is freed last.
TEST(JreVersion, ParseTakesUpToFourRunsOfDigits) {
  struct Case {
    const char* text;
    int32_t version[4];
    int32_t parts;
    int usable;
  };
  // Text before the first digit is skipped, and parsing stops after four parts, so 1.5.0.1.7 loses
  // its 7. Parts that were not read are 0. A version is usable from two parts on: 1.3 is, 1 is
  // not.
  const Case cases[] = {
      {"1.4.2_06", {1, 4, 2, 6}, 4, 1},
      {"1.3", {1, 3, 0, 0}, 2, 1},
      {"17.0.21.1", {17, 0, 21, 1}, 4, 1},
      {"1.5.0.1.7", {1, 5, 0, 1}, 4, 1},
      {"jre-1.6 beta", {1, 6, 0, 0}, 2, 1},
      {"1", {1, 0, 0, 0}, 1, 0},
      {"Plug-in", {0, 0, 0, 0}, 0, 0},
      // A run that overflows ends the parse.
      {"1.99999999999.3", {1, 0, 0, 0}, 1, 0},
      {"1.6.99999999999", {1, 6, 0, 0}, 2, 1},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that the parser writes all four parts and the count, even for text
    // without a digit.
    int32_t v[4] = {-1, -1, -1, -1};
    int32_t parts = -1;
    EXPECT_EQ(c.usable, JreVersion_Parse(c.text, v, &parts)) << c.text;
    EXPECT_EQ(c.parts, parts) << c.text;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.version[i], v[i]) << c.text << " part " << i;
  }
}

TEST(JreVersion, CompareDecidesAtFirstDifference) {
  struct Case {
    int32_t a[4];
    int32_t b[4];
    int expected;
  };
  const Case cases[] = {
      {{1, 4, 2, 6}, {1, 4, 2, 6}, 0},
      {{1, 4, 0, 0}, {1, 3, 9, 9}, 1},
      {{1, 3, 0, 0}, {17, 0, 21, 1}, -1},
      {{1, 3, 0, 1}, {1, 3, 0, 0}, 1},
      {{0, 0, 0, 0}, {1, 3, 0, 0}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, JreVersion_Compare(c.a, c.b));
    // Swapping the arguments has to flip the sign exactly, so the results are -1, 0 and 1 and not
    // just any negative or positive number.
    EXPECT_EQ(-c.expected, JreVersion_Compare(c.b, c.a));
  }
}

// Two leading slashes of either kind mark a network path, which is refused like an empty one,
// while a single one makes the path rooted. A letter and colon are enough for a drive path, as in
// c:jre.
TEST(PathClassify, SortsCandidatesByForm) {
  struct Case {
    const char* path;
    int expected;
  };
  const Case cases[] = {
      {NULL, PATH_CLASS_NONE},          {"", PATH_CLASS_NONE},
      {"\\\\server\\jre", PATH_CLASS_NONE}, {"//server/jre", PATH_CLASS_NONE},
      {"jre", PATH_CLASS_RELATIVE},     {"..\\jre", PATH_CLASS_RELATIVE},
      {"../jre", PATH_CLASS_RELATIVE},  {".", PATH_CLASS_RELATIVE},
      {"C:\\jre", PATH_CLASS_DRIVE},    {"c:jre", PATH_CLASS_DRIVE},
      {"\\jre", PATH_CLASS_ROOTED},     {"/opt/jre", PATH_CLASS_ROOTED},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Path_Classify(c.path)) << (c.path ? c.path : "NULL");
}

TEST(JreEntry, EqualsComparesLibraryPathsIgnoringCase) {
  // Only the library path is filled in, so the comparison cannot lean on the version, home or key
  // name. The casts are there because the field is not const; the literals must not be written to.
  JreEntry a = {}, b = {}, c = {};
  a.jvmPath = const_cast<char*>("/opt/JRE/lib/client/libjvm.so");
  b.jvmPath = const_cast<char*>("/opt/jre/LIB/client/libjvm.so");
  c.jvmPath = const_cast<char*>("/opt/jre/lib/server/libjvm.so");
  EXPECT_EQ(1, JreEntry_Equals(&a, &b));
  EXPECT_EQ(0, JreEntry_Equals(&a, &c));
  EXPECT_EQ(0, JreEntry_Equals(&b, &c));
}

TEST(ModuleFileName, GrowsFromASmallBufferToTheWholeName) {
  char expected[PATH_MAX];
  // readlink adds no terminator, so one byte is held back for the zero written below.
  ssize_t n = readlink("/proc/self/exe", expected, sizeof expected - 1);
  ASSERT_GT(n, 0);
  expected[n] = '\0';
  // Eight bytes are too few for a usual program path, so the buffer has to leave this array and
  // grow.
  char small[8];
  StringBuffer b;
  StringBuffer_InitFixed(&b, small, sizeof small);
  ASSERT_NE(nullptr, Module_GetFileName(NULL, &b));
  EXPECT_STREQ(expected, StringBuffer_CStr(&b));
  EXPECT_EQ(static_cast<int32_t>(n), StringBuffer_Length(&b));
  StringBuffer_Free(&b);

  StringBuffer dir;
  StringBuffer_Init(&dir);
  ASSERT_NE(nullptr, Module_GetProgramDirectory(&dir));
  std::string whole = expected;
  // The directory keeps its trailing slash, hence the + 1.
  EXPECT_EQ(whole.substr(0, whole.rfind('/') + 1), StringBuffer_CStr(&dir));
  StringBuffer_Free(&dir);
}

// One row of the list test. The name also becomes part of the test's name, so it may hold only
// letters and digits and must be unique.
struct BuildCase {
  const char* name;
  const char* registry;    // "@/" stands for the test's folder
  const char* homes;       // ","-separated folders given a client library; "=server" a server one
  const char* candidates;  // ","-separated directory candidates
  const char* expected;    // the list, ";"-separated: key, version, parts, flags, home, library
  int selected;            // index of the selection for 1.3 or later, -1 for none
};

// JRE_KEY opens the bracket that this macro closes, and both arguments must be string literals to
// be joined. The library is fixed to the client one, so a row that needs another path writes its
// key out in full.
#define RUNTIME(name, home) \
  JRE_KEY "\\" name "]\n\"JavaHome\"=\"@/" home "\"\n\"RuntimeLib\"=\"@/" home "/lib/client/libjvm.so\"\n"

// In the expected text, f is a sum in hex: 2 for the key that CurrentVersion names, 1 for a server
// library, 4 for a directory candidate. A server library under the current key therefore gives f3.
// Entries with the same library merge and keep the fuller name, so 1.4 and 1.4.2_06 become one
// 1.4.2_06 that still carries f2. In the long name row, enumeration stops at the overlong key, so
// 1.6.0 after it is not listed.
const BuildCase kBuildCases[] = {
    {"CurrentAndFullerNameMerge",
     JRE_KEY "]\n\"CurrentVersion\"=\"1.4\"\n" RUNTIME("1.4", "rt") RUNTIME("1.4.2_06", "rt"), "rt", "",
     "1.4.2_06 1.4.2.6 p4 f2 rt lib/client/libjvm.so", 0},
    {"RuntimeKeyBeatsDevelopmentKit",
     RUNTIME("1.6.0", "jdk/jre") JDK_KEY "\\1.6.0_10]\n\"JavaHome\"=\"@/jdk\"\n", "jdk/jre", "",
     "1.6.0_10 1.6.0.10 p4 f0 jdk/jre lib/client/libjvm.so", 0},
    {"DevelopmentKitUsesItsRuntimeAndServerLibrary",
     JDK_KEY "]\n\"CurrentVersion\"=\"1.5.0\"\n" JDK_KEY "\\1.5.0]\n\"JavaHome\"=\"@/jdk5\"\n", "jdk5/jre=server", "",
     "1.5.0 1.5.0.0 p3 f3 jdk5/jre lib/server/libjvm.so", 0},
    {"BundledTakesTheRegistryDescription", RUNTIME("1.5.0", "app/jre"), "app/jre", "@/app/jre",
     "1.5.0 1.5.0.0 p3 f4 app/jre lib/client/libjvm.so", 0},
    {"BundledWithoutVersionComesFirst", RUNTIME("1.6.0", "rt6"), "rt6,jre", "@/jre/",
     "UNKNOWN 0.0.0.0 p0 f4 jre lib/client/libjvm.so;1.6.0 1.6.0.0 p3 f0 rt6 lib/client/libjvm.so", 0},
    {"TwoBundledKeepTheirOrder", "", "app/jre,jre", "@/app/jre,//server/jre,@/jre",
     "UNKNOWN 0.0.0.0 p0 f4 app/jre lib/client/libjvm.so;UNKNOWN 0.0.0.0 p0 f4 jre lib/client/libjvm.so", 0},
    {"NewestRegisteredFirst", RUNTIME("1.3.1", "rt13") RUNTIME("1.5.0", "rt15"), "rt13,rt15", "",
     "1.5.0 1.5.0.0 p3 f0 rt15 lib/client/libjvm.so;1.3.1 1.3.1.0 p3 f0 rt13 lib/client/libjvm.so", 0},
    {"TooOldIsListedButNotSelected", RUNTIME("1.2.2", "rt12"), "rt12", "",
     "1.2.2 1.2.2.0 p3 f0 rt12 lib/client/libjvm.so", -1},
    {"UnusableKeysAddNothing",
     RUNTIME("Plug-in", "rt") RUNTIME("1", "rt") RUNTIME("1.7.0", "missing")
         JRE_KEY "\\1.8.0]\n\"JavaHome\"=\"@/rt\"\n\"RuntimeLib\"=\"@/rt/lib/none.so\"\n" RUNTIME("1.4.0", "rt"),
     "rt", "", "1.4.0 1.4.0.0 p3 f0 rt lib/client/libjvm.so", 0},
    {"LongSubkeyNameEndsTheEnumeration",
     RUNTIME("1.4.0", "rt14") RUNTIME("1.4.9-a-name-longer-than-31-characters", "rt14b") RUNTIME("1.6.0", "rt16"),
     "rt14,rt14b,rt16", "", "1.4.0 1.4.0.0 p3 f0 rt14 lib/client/libjvm.so", 0},
    {"NothingFound", RUNTIME("1.6.0", "missing"), "", "@/jre,@/empty", "", -1},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BuildCase. Failures then print the row's name instead of its raw bytes.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class JreListBuild : public ::testing::TestWithParam<BuildCase> {
 protected:
  void TearDown() override { unsetenv("VANTREL_REGISTRY"); }

  // Empty text gives no parts at all, so a row without homes or candidates skips its loop. A
  // separator at the end adds no empty part.
  std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(sep, start);
      if (end == std::string::npos) end = text.size();
      parts.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return parts;
  }

  // Removes the temporary folder, whose name the table cannot know. A path outside it is returned
  // whole and so shows up in a failed comparison.
  std::string Relative(const char* path) {
    std::string p = path;
    return p.compare(0, dir_.path().size() + 1, dir_.path() + "/") == 0 ? p.substr(dir_.path().size() + 1) : p;
  }

  TempDir dir_;
};

TEST_P(JreListBuild, ListsMergesSortsAndSelects) {
  const BuildCase& c = GetParam();
  for (const std::string& home : Split(c.homes, ',')) {
    // The entry jdk5/jre=server creates jdk5/jre/lib/server/libjvm.so. Without an equals sign eq
    // is npos, so substr keeps the whole name and the kind is client.
    size_t eq = home.find('=');
    std::string kind = eq == std::string::npos ? "client" : home.substr(eq + 1);
    WriteFileAt(dir_, home.substr(0, eq) + "/lib/" + kind + "/libjvm.so", "ELF");
  }
  // Gives the last row a candidate that exists but holds no library, next to one that does not
  // exist.
  MakeDirs(dir_.Path("empty"));
  UseRegistry(dir_, c.registry);
  std::vector<std::string> candidates;
  for (const std::string& candidate : Split(c.candidates, ',')) candidates.push_back(ExpandAt(candidate, dir_.path()));
  // The pointers are taken in a second pass, because a growing vector may move its strings and
  // leave earlier pointers dangling.
  std::vector<const char*> pointers;
  for (const std::string& candidate : candidates) pointers.push_back(candidate.c_str());

  JreList* list = JreList_Build(pointers.data(), static_cast<int32_t>(pointers.size()));
  std::string described;
  for (int32_t i = 0; i < JreList_Count(list); ++i) {
    const JreEntry* e = JreList_Get(list, i);
    char line[512];
    std::string home = Relative(e->home);
    std::string library = Relative(e->jvmPath);
    // The library is printed relative to its home when it lies below it, otherwise in its longer
    // form, so a mismatched pair is visible.
    snprintf(line, sizeof line, "%s%s %d.%d.%d.%d p%d f%x %s %s", i > 0 ? ";" : "", e->keyName, e->version[0],
             e->version[1], e->version[2], e->version[3], e->partCount, e->flags, home.c_str(),
             library.compare(0, home.size() + 1, home + "/") == 0 ? library.substr(home.size() + 1).c_str()
                                                                  : library.c_str());
    described += line;
  }
  EXPECT_EQ(c.expected, described);
  // Finding nothing gives NULL and not an empty list. In that row the count above and the select
  // and free calls below therefore all receive NULL.
  EXPECT_EQ(c.expected[0] == '\0', list == NULL);

  const int32_t required[4] = {1, 3, 0, 0};
  const JreEntry* chosen = JreList_Select(list, required, 0);
  EXPECT_EQ(c.selected < 0 ? NULL : JreList_Get(list, c.selected), chosen);
  JreList_Free(list);
}

INSTANTIATE_TEST_SUITE_P(Cases, JreListBuild, ::testing::ValuesIn(kBuildCases),
                         [](const ::testing::TestParamInfo<BuildCase>& info) { return std::string(info.param.name); });

// The list is sorted newest first, so 1.5.0 is entry 0 and 1.4.2 is entry 1. An exact request for
// 1.4.3 finds nothing, while the same request as a minimum takes 1.5.0.
TEST(JreListSelect, ExactMatchesOnlyTheSameVersion) {
  TempDir dir;
  WriteFileAt(dir, "a/lib/client/libjvm.so", "ELF");
  WriteFileAt(dir, "b/lib/client/libjvm.so", "ELF");
  UseRegistry(dir, RUNTIME("1.5.0", "a") RUNTIME("1.4.2", "b"));
  JreList* list = JreList_Build(NULL, 0);
  ASSERT_EQ(2, JreList_Count(list));
  const int32_t v142[4] = {1, 4, 2, 0};
  const int32_t v143[4] = {1, 4, 3, 0};
  EXPECT_EQ(JreList_Get(list, 1), JreList_Select(list, v142, 1));
  EXPECT_EQ(nullptr, JreList_Select(list, v143, 1));
  EXPECT_EQ(JreList_Get(list, 0), JreList_Select(list, v143, 0));
  JreList_Free(list);
  unsetenv("VANTREL_REGISTRY");
}

}  // namespace
