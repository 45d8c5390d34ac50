// The virtual machine's options: the fixed ones, the arguments moved from the
// command line, and the runtime facts the main flow decides by.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "launcher/launcher.h"

namespace {

// The launcher's option functions are called directly here, without starting a virtual machine,
// and each table row gives the input and the exact result. Strings copies a Vector's C strings
// into a list that can be compared as a whole, so it has to be called before the vector is
// destroyed. The PATH test is the one that changes process-wide state, and it writes the earlier
// value back at its end.
std::vector<std::string> Strings(const Vector* v) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < Vector_Count(v); ++i) out.push_back(static_cast<const char*>(Vector_Get(v, i)));
  return out;
}

TEST(MoveVmArguments, TakesVmArgumentsAndFlagsInOrder) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> options;
    std::vector<std::string> left;
  };
  // In the first row the options take three of five arguments: "a" and "b" move to the front, the
  // call returns 2 and the third slot holds the null. The last row shows near misses such as "-lx"
  // and "-L" staying, since flags match whole and by case.
  const Case cases[] = {
      {{"-Dfoo=1", "a", "-l", "b", "-Xss1m"},
       {"-Dfoo=1", "-Dtavik.themes.langselect=true", "-Xss1m"},
       {"a", "b"}},
      {{}, {}, {}},
      {{"--allow-empty", "-a", "x", "-a"},
       {"-Dtavik.themes.allow-empty-entries=true", "-Dtavik.themes.allow-empty-entries=true",
        "-Dtavik.themes.allow-empty-entries=true"},
       {"x"}},
      // Consumed arguments in a row: the one that moves up is looked at too.
      {{"-Da=1", "-Db=2", "--language", "-Xmx512M", "movie.swf"},
       {"-Da=1", "-Db=2", "-Dtavik.themes.langselect=true", "-Xmx512M"},
       {"movie.swf"}},
      {{"-D", "-X"}, {"-D", "-X"}, {}},
      {{"-lx", "-L", "--Language", "-", "--allow-empty=1", "-d", "-x", "a"},
       {},
       {"-lx", "-L", "--Language", "-", "--allow-empty=1", "-d", "-x", "a"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> storage = c.args;
    std::vector<char*> args;
    for (std::string& a : storage) args.push_back(&a[0]);
    args.push_back(nullptr);
    Vector options;
    ASSERT_EQ(1, Vector_Init(&options, 0, NULL, NULL));
    // With an option already present, the comparison shows that the moved ones are appended behind
    // it and leave it alone.
    Vector_Append(&options, const_cast<char*>("-Xmx256M"));
    int32_t n = Launcher_MoveVmArguments(&options, static_cast<int32_t>(c.args.size()), args.data());

    std::vector<std::string> expectedOptions = {"-Xmx256M"};
    expectedOptions.insert(expectedOptions.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(expectedOptions, Strings(&options));
    std::vector<std::string> left(args.begin(), args.begin() + n);
    EXPECT_EQ(c.left, left);
    // The shortened list must still end in a null pointer, like an argv.
    EXPECT_EQ(nullptr, args[n]);
    Vector_Destroy(&options);
  }
}

TEST(FixedOptions, ClassPathInstallDirAndLimits) {
  struct Case {
    const char* programDir;
    const char* classPath;
    const char* installDir;
  };
  // The directory comes with its final separator: the jar names are joined straight onto it, while
  // the install directory drops it.
  const Case cases[] = {
      {"/opt/Vantrel Tool/", "-Djava.class.path=/opt/Vantrel Tool/themes.jar:/opt/Vantrel Tool/m3g.jar",
       "-Dtavik.themes.install.dir=/opt/Vantrel Tool"},
      // At the root the separator is the whole directory and stays.
      {"/", "-Djava.class.path=/themes.jar:/m3g.jar", "-Dtavik.themes.install.dir=/"},
  };
  for (const Case& c : cases) {
    Vector options;
    ASSERT_EQ(1, Vector_Init(&options, 0, NULL, NULL));
    StringBuffer classPath, installDir;
    StringBuffer_Init(&classPath);
    StringBuffer_Init(&installDir);
    Launcher_AddFixedOptions(&options, &classPath, &installDir, c.programDir);
    std::vector<std::string> expected = {c.classPath, c.installDir, "-Xmx256M", "-Dsun.java2d.noddraw=true"};
    EXPECT_EQ(expected, Strings(&options));
    // The buffers are freed last, so an option whose text lies in one of them stays valid until
    // the vector is gone.
    Vector_Destroy(&options);
    StringBuffer_Free(&classPath);
    StringBuffer_Free(&installDir);
  }
}

TEST(JreEntryXml, BundledOrNewerThan13BringsItsOwnParser) {
  struct Case {
    int32_t version[4];
    uint32_t flags;
    int expected;
  };
  // The major number decides before the minor: 2.0 counts as newer than 1.3 although 0 is less
  // than 3, and 0.9 as older although 9 is more. The bundled flag wins whatever the version, even
  // 0.0.0.0.
  const Case cases[] = {
      {{1, 3, 1, 0}, 0, 0},
      {{1, 3, 1, 0}, JRE_FLAG_BUNDLED, 1},
      {{0, 0, 0, 0}, JRE_FLAG_BUNDLED, 1},
      {{1, 4, 0, 0}, 0, 1},
      {{2, 0, 0, 0}, 0, 1},
      {{17, 0, 21, 1}, JRE_FLAG_CURRENT, 1},
      {{0, 9, 0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    JreEntry e = {};
    memcpy(e.version, c.version, sizeof e.version);
    e.flags = c.flags;
    EXPECT_EQ(c.expected, JreEntry_HasBuiltinXml(&e)) << c.version[0] << "." << c.version[1] << " flags " << c.flags;
  }
}

TEST(PrependJreBinToPath, OnlyAnExistingNonEmptyPathChanges) {
  const char* saved = getenv("PATH");
  // The text is copied now because setenv and unsetenv may invalidate the pointer from getenv.
  std::string original = saved != nullptr ? saved : "";
  struct Case {
    const char* path;  // NULL: not set
    const char* expected;
  };
  // An empty PATH stays empty and an unset one stays unset; neither becomes a path holding just
  // the runtime's folder.
  const Case cases[] = {
      {"/usr/bin:/bin", "/opt/jre/bin:/usr/bin:/bin"},
      {"", ""},
      {NULL, NULL},
  };
  JreEntry e = {};
  e.home = const_cast<char*>("/opt/jre");
  for (const Case& c : cases) {
    if (c.path != nullptr) {
      setenv("PATH", c.path, 1);
    } else {
      unsetenv("PATH");
    }
    Launcher_PrependJreBinToPath(&e);
    const char* now = getenv("PATH");
    if (c.expected == nullptr) {
      EXPECT_EQ(nullptr, now);
    } else {
      EXPECT_STREQ(c.expected, now);
    }
  }
  setenv("PATH", original.c_str(), 1);
}

}  // namespace
