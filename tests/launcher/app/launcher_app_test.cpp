// The launcher as the user starts it: each test lays out a folder with a copy
// of the program, a test application jar and a runtime (the 32-bit JDK, or a
// stand-in library), runs the program in a child process and reads what the
// application reported, what the user was shown and the exit status.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/launcher/app/fixture_files.h"

// Each test builds on one fixture: SetUp fills the program's folder, the test adds a runtime and
// perhaps registry text, and Run forks and executes the launcher. The child leaves its results in
// files under the fixture's temporary folder: the application's report, the message log and the
// captured standard error. Setup therefore has to come before Run, and Report, Value and Messages
// are meaningful only after it. The failure cases are rows of a table whose setup functions work
// on the same fixture.
extern char** environ;

namespace {

const char kCaption[] = "Tavik Orvex Vantrel";
constexpr int kExitFailed = 1;

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string err;
};

// An empty source counts as a failure, because a missing file also reads as empty. The assertions
// leave only this function, so the caller carries on after a failed copy. An existing target is
// overwritten, which NoMainClass relies on.
void CopyFile(const std::string& from, const std::string& to, mode_t mode) {
  std::string bytes = TempDir::Read(from);
  ASSERT_FALSE(bytes.empty()) << from;
  FILE* f = fopen(to.c_str(), "wb");
  ASSERT_NE(nullptr, f) << to;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  chmod(to.c_str(), mode);
}

// The message box writes escapes for the characters that would break its line.
std::string Escaped(const std::string& text) {
  // A message holding CR LF becomes the four characters \r\n, so it stays on one line of the log.
  // Doubling the backslash keeps a literal "\n" in a text distinct from an escaped line feed.
  std::string out;
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

// A final newline adds no empty entry: "a\nb\n" gives two lines and "" gives none, while a blank
// line in the middle is kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class LauncherApp : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program finds its folder with links resolved.
    char* root = realpath(dir_.path().c_str(), nullptr);
    ASSERT_NE(nullptr, root);
    // The tests compare this path with text the program prints, so it must be the resolved one;
    // behind a symbolic link the two spellings would differ.
    app_ = std::string(root) + "/app";
    free(root);
    MakeDirs(app_);
    // The child runs in this separate empty folder, so a lookup relative to the working directory
    // would not find the jars or the runtime.
    MakeDirs(dir_.Path("cwd"));
    CopyFile(LAUNCHER_PROGRAM, app_ + "/launcher", 0755);
    CopyFile(TEST_THEMES_JAR, app_ + "/themes.jar", 0644);
    CopyFile(M3G_JAR, app_ + "/m3g.jar", 0644);
  }

 public:
  // The link must not exist yet and its parent folder must, or symlink fails and the test with it.
  void LinkJdk(const std::string& where) { ASSERT_EQ(0, symlink(TEST_JDK, where.c_str())) << where; }

  // A runtime home whose library is one of the stand-ins.
  void FakeHome(const std::string& home, const char* library) {
    MakeDirs(home + "/lib/client");
    CopyFile(library, home + "/lib/client/libjvm.so", 0644);
  }

  // Here "@/" becomes the temporary folder, the parent of the program's folder, whereas in the
  // expected messages of the failure table it becomes the program's folder itself. Run passes the
  // file on only when this has been called.
  void Registry(const std::string& text) {
    registry_ = dir_.Write("registry.reg", "Windows Registry Editor Version 5.00\n" + ExpandAt(text, dir_.path()));
  }

  // Starts the launcher with the given arguments and a filtered copy of this process's
  // environment, waits for it and returns its exit status and standard error. With keepPath false
  // the child has no PATH at all.
  RunResult Run(const std::vector<std::string>& args, bool keepPath = true) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      // These are prefixes, so "LANG" drops LANGUAGE too. Settings inherited from the machine
      // running the tests would otherwise add options or change paths in the child; PATH is
      // compared as a whole name.
      static const char* const kDropped[] = {"VANTREL_", "THEMEAPP_", "LC_", "LANG", "JAVA_TOOL_OPTIONS",
                                             "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS", "CLASSPATH", "SystemRoot"};
      bool drop = !keepPath && name == "PATH";
      for (const char* prefix : kDropped) drop = drop || name.compare(0, strlen(prefix), prefix) == 0;
      if (!drop) env.push_back(entry);
    }
    // The virtual machine takes the process's locale from the environment.
    env.push_back("LC_ALL=C.UTF-8");
    env.push_back("VANTREL_MESSAGE_LOG=" + dir_.Path("messages.log"));
    env.push_back("THEMEAPP_REPORT=" + dir_.Path("report.txt"));
    if (!registry_.empty()) env.push_back("VANTREL_REGISTRY=" + registry_);
    for (const std::string& e : extraEnv_) env.push_back(e);

    std::string program = app_ + "/launcher";
    // The pointers refer to the strings' own buffers, so program, argStorage and env must not
    // change until execve. The loops take references for the same reason: a pointer into a loop
    // copy would dangle.
    std::vector<char*> argv = {&program[0]};
    std::vector<std::string> argStorage = args;
    for (std::string& a : argStorage) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    // The paths are built before the fork, which leaves the child little more than system calls
    // between fork and execve.
    std::string errFile = dir_.Path("stderr.txt");
    std::string outFile = dir_.Path("stdout.txt");
    std::string cwd = dir_.Path("cwd");

    RunResult result;
    pid_t pid = fork();
    if (pid == 0) {
      int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // The child leaves through _exit, so it neither returns into the test framework nor flushes
      // output buffers copied from the parent. The codes 126 (preparation failed) and 127 (execve
      // failed) differ from 0 and kExitFailed, so neither passes for a launcher result.
      if (out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
      dup2(out, 1);
      dup2(err, 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (pid < 0) {
      ADD_FAILURE() << "fork failed";
      return result;
    }
    // A hung launcher is killed rather than left to the test's timeout.
    int status = 0;
    // The count is in milliseconds of sleep, 20 a round, so the kill comes once about 60 seconds
    // have passed.
    for (int waited = 0;; waited += 20) {
      pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (waited > 60000) {
        kill(pid, SIGKILL);
        // This wait blocks until the killed child is reaped. A child ended by a signal has no exit
        // status, so the result keeps -1.
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the launcher did not end";
        break;
      }
      usleep(20000);
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.err = TempDir::Read(errFile);
    return result;
  }

  // The application's report: "key=value" lines in their order.
  std::vector<std::pair<std::string, std::string>> Report() {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& line : Lines(TempDir::Read(dir_.Path("report.txt")))) {
      // Only the first '=' splits, so "vmarg=-Dfoo=1" gives the key "vmarg" and the value
      // "-Dfoo=1". A line without one becomes a key with an empty value.
      size_t eq = line.find('=');
      entries.emplace_back(line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1));
    }
    return entries;
  }
  // A key may repeat, as "arg" and "vmarg" do; the values come back in the order of the report.
  std::vector<std::string> Values(const std::string& key) {
    std::vector<std::string> values;
    for (const auto& entry : Report()) {
      if (entry.first == key) values.push_back(entry.second);
    }
    return values;
  }
  std::string Value(const std::string& key) {
    std::vector<std::string> values = Values(key);
    // Anything but exactly one value gives a text such as "<0 values>", so a failed comparison
    // shows whether the key was absent or repeated.
    return values.size() == 1 ? values[0] : "<" + std::to_string(values.size()) + " values>";
  }
  std::vector<std::string> Messages() { return Lines(TempDir::Read(dir_.Path("messages.log"))); }

  TempDir dir_;
  std::string app_;
  std::string registry_;
  std::vector<std::string> extraEnv_;  // "NAME=value" entries for the program
};

// The search resumes one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The first bytes of a 64-bit x86 library: what a 64-bit runtime's libjvm.so
// looks like to a 32-bit program's loader.
std::string Elf64Header() {
  std::string h(64, '\0');
  const char ident[] = {0x7F, 'E', 'L', 'F', 2 /* 64-bit */, 1 /* little-endian */, 1};
  // The bytes carry no terminator, so the length is given explicitly. Whatever is not set here
  // stays zero: there is a header to identify, but nothing to load.
  h.replace(0, sizeof ident, ident, sizeof ident);
  h[16] = 3;     // shared object
  h[18] = 0x3E;  // x86-64
  h[20] = 1;
  return h;
}

TEST_F(LauncherApp, ArgumentsAndOptionsReachTheApplication) {
  LinkJdk(app_ + "/jre");
  // The text type has an "open" command, the JPEG type only an "edit" one. The expected options
  // show that "%1" is cut off and that a quoted program path keeps its quotes.
  Registry(CLASSES_KEY ".txt]\n@=\"txtfile\"\n" CLASSES_KEY "txtfile\\shell\\open\\command]\n@=\"notepad %1\"\n"
           CLASSES_KEY ".jpg]\n@=\"jpegfile\"\n" CLASSES_KEY "jpegfile\\shell\\edit\\command]\n"
           "@=\"\\\"/opt/Photo Tool/edit\\\" \\\"%1\\\"\"\n");
  const char* path = getenv("PATH");
  // "-Dfoo=1", "-l" and "-Xss1m" go to the virtual machine, which leaves "a", "b" and the last
  // argument, whose two- and four-byte UTF-8 sequences must arrive unchanged.
  RunResult r = Run({"-Dfoo=1", "a", "-l", "b", "-Xss1m", "\xC3\xA9\xF0\x9F\x98\x80"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(std::vector<std::string>{}, Messages());

  EXPECT_EQ((std::vector<std::string>{"a", "b", "\xC3\xA9\xF0\x9F\x98\x80"}), Values("arg"));
  // The order counts: fixed options, then those from the registry, then those from the command
  // line. The class path is not in this list and is checked through its property below.
  const std::vector<std::string> vmArgs = {
      "-Dtavik.themes.install.dir=" + app_,
      "-Xmx256M",
      "-Dsun.java2d.noddraw=true",
      "-Dtavik.themes.app.txt=notepad",
      "-Dtavik.themes.app.jpg=\"/opt/Photo Tool/edit\"",
      "-Dfoo=1",
      "-Dtavik.themes.langselect=true",
      "-Xss1m",
  };
  EXPECT_EQ(vmArgs, Values("vmarg"));
  EXPECT_EQ(app_ + "/themes.jar:" + app_ + "/m3g.jar", Value("prop.java.class.path"));
  EXPECT_EQ(app_, Value("prop.tavik.themes.install.dir"));
  EXPECT_EQ("1", Value("prop.foo"));
  EXPECT_EQ("true", Value("prop.tavik.themes.langselect"));
  EXPECT_EQ("\"/opt/Photo Tool/edit\"", Value("prop.tavik.themes.app.jpg"));
  // An option that was not given leaves its property unset rather than "false".
  EXPECT_EQ(std::vector<std::string>{}, Values("prop.tavik.themes.allow-empty-entries"));
  EXPECT_EQ(app_ + "/jre/bin:" + (path != nullptr ? path : ""), Value("PATH"));
}

TEST_F(LauncherApp, RegisteredRuntimeRunsWithNoArgumentsAndNoPath) {
  Registry(JRE_KEY "]\n\"CurrentVersion\"=\"17\"\n" JRE_KEY "\\17.0.21.1]\n\"JavaHome\"=\"" TEST_JDK "\"\n"
           "\"RuntimeLib\"=\"" TEST_JDK "/lib/server/libjvm.so\"\n");
  RunResult r = Run({"--allow-empty"}, false);
  ASSERT_EQ(0, r.status) << r.err;
  // The single argument was turned into a property, so the application receives none.
  EXPECT_EQ("0", Value("argc"));
  EXPECT_EQ("true", Value("prop.tavik.themes.allow-empty-entries"));
  EXPECT_EQ("(unset)", Value("PATH"));
}

TEST_F(LauncherApp, NonDaemonThreadKeepsTheLauncherAlive) {
  // One level up, found from the program's folder, not the working one.
  LinkJdk(dir_.Path("jre"));
  RunResult r = Run({"-Dthemeapp.mode=thread"});
  ASSERT_EQ(0, r.status) << r.err;
  std::vector<std::pair<std::string, std::string>> report = Report();
  // The check must stop the test here: with fewer than two entries the index below would wrap
  // around.
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ("main-returned", report[report.size() - 2].first);
  EXPECT_EQ("thread-finished", report.back().first);
}

TEST_F(LauncherApp, QuickTimeArchiveIsCopiedIntoTheRuntime) {
  // A Java 9 or later runtime refuses to start with an extension folder, so
  // the runtime here is a stand-in that declines to create a machine.
  FakeHome(app_ + "/jre", TEST_JVM_REFUSING);
  MakeDirs(app_ + "/jre/lib/ext");
  // The 3000 bytes differ in size from the five of "stale", and a difference in size is what makes
  // the copy replace an existing archive.
  std::string archive(3000, 'Q');
  WriteFileAt(dir_, "qt/QTJava.zip", archive);
  WriteFileAt(dir_, "app/jre/lib/ext/QTJava.zip", "stale");
  Registry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Apple Computer, Inc.\\QuickTime]\n\"QTSysDir\"=\"\\\"@/qt/\\\"\"\n");
  RunResult r = Run({});
  EXPECT_EQ(kExitFailed, r.status);
  EXPECT_EQ(std::vector<std::string>{std::string(kCaption) + "\tCannot start JVM 1.3.0"}, Messages());
  // The start fails, yet the archive is in place, so the copy does not depend on a machine having
  // been created.
  EXPECT_EQ(archive, TempDir::Read(app_ + "/jre/lib/ext/QTJava.zip"));
}

struct FailureCase {
  const char* name;
  // A lambda without captures converts to this plain function pointer. It is no member of the
  // fixture, so what it uses there has to be public.
  void (*setup)(LauncherApp& t);
  const char* arg;      // one argument for the program, or NULL
  const char* message;  // "@/" stands for the program's folder
  const char* errLine;  // a further line expected on standard error, or NULL
};

// The names become test names, so they must be unique and made of letters and digits. MainThrows
// is also compared by name in the test body.
const FailureCase kFailures[] = {
    {"NoRuntime", [](LauncherApp&) {}, NULL,
     "This application needs JRE 1.3.0 or better.\r\nWe could not locate any JVM on your computer.", NULL},
    {"OnlyTooOldRuntime",
     [](LauncherApp& t) {
       t.FakeHome(t.dir_.Path("old"), TEST_JVM_REFUSING);
       // Version 1.2.2 is below the required 1.3.0. The runtime is found but rejected, hence
       // "locate it" where NoRuntime says "locate any JVM".
       t.Registry(JRE_KEY "\\1.2.2]\n\"JavaHome\"=\"@/old\"\n\"RuntimeLib\"=\"@/old/lib/client/libjvm.so\"\n");
     },
     NULL, "This application needs JRE 1.3.0 or better.\r\nWe could not locate it on your computer.", NULL},
    {"NoThemesJar",
     [](LauncherApp& t) {
       t.LinkJdk(t.app_ + "/jre");
       unlink((t.app_ + "/themes.jar").c_str());
     },
     NULL, "File @/themes.jar not found. The application will exit.", NULL},
    {"OldRuntimeWithoutCrimson",
     [](LauncherApp& t) {
       t.FakeHome(t.dir_.Path("rt13"), TEST_JVM_REFUSING);
       t.Registry(JRE_KEY "\\1.3.1]\n\"JavaHome\"=\"@/rt13\"\n\"RuntimeLib\"=\"@/rt13/lib/client/libjvm.so\"\n");
       // With jaxp.jar present the message names crimson.jar; in the next case, with neither file,
       // it names jaxp.jar. That fixes the order of the two checks.
       t.dir_.Write("app/jaxp.jar", "jar");
     },
     NULL,
     "File @/crimson.jar is not found. This file is only required if you have JRE 1.3.\r\nThe application will exit.",
     NULL},
    {"OldRuntimeWithoutEither",
     [](LauncherApp& t) {
       t.FakeHome(t.dir_.Path("rt13"), TEST_JVM_REFUSING);
       t.Registry(JRE_KEY "\\1.3.1]\n\"JavaHome\"=\"@/rt13\"\n\"RuntimeLib\"=\"@/rt13/lib/client/libjvm.so\"\n");
     },
     NULL,
     "File @/jaxp.jar is not found. This file is only required if you have JRE 1.3.\r\nThe application will exit.",
     NULL},
    {"LibraryWithoutCreateEntry", [](LauncherApp& t) { t.FakeHome(t.app_ + "/jre", TEST_JVM_WITHOUT_CREATE); }, NULL,
     "Cannot start JVM 1.3.0", "ERROR: JNI_CreateJavaVM not found in @/jre/lib/client/libjvm.so"},
    {"CreateRefused", [](LauncherApp& t) { t.FakeHome(t.app_ + "/jre", TEST_JVM_REFUSING); }, NULL,
     "Cannot start JVM 1.3.0", NULL},
    {"SixtyFourBitRuntime",
     [](LauncherApp& t) {
       MakeDirs(t.app_ + "/jre/lib/server");
       t.dir_.Write("app/jre/lib/server/libjvm.so", Elf64Header());
     },
     NULL, "Cannot start JVM 1.3.0", NULL},
    {"SixtyFourBitRuntimeTraced",
     [](LauncherApp& t) {
       MakeDirs(t.app_ + "/jre/lib/server");
       t.dir_.Write("app/jre/lib/server/libjvm.so", Elf64Header());
       // The loader's own reason is expected on standard error with this variable set; the message
       // box text is the same as without it.
       t.extraEnv_.push_back("VANTREL_LOADER_TRACE=1");
     },
     NULL, "Cannot start JVM 1.3.0", "LoadLibrary @/jre/lib/server/libjvm.so: @/jre/lib/server/libjvm.so: wrong ELF class: ELFCLASS64"},
    {"MainThrows", [](LauncherApp& t) { t.LinkJdk(t.app_ + "/jre"); }, "-Dthemeapp.mode=throw",
     "Failed to start Tavik Orvex Vantrel", NULL},
    {"NoMainClass",
     [](LauncherApp& t) {
       t.LinkJdk(t.app_ + "/jre");
       // The replacement is a real jar, so the check for a missing file passes and the failure
       // comes only when the main class is looked up.
       CopyFile(M3G_JAR, t.app_ + "/themes.jar", 0644);
     },
     NULL, "Failed to start Tavik Orvex Vantrel", NULL},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase; without it a failing row would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class LauncherFailure : public LauncherApp, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LauncherFailure, ShowsItsMessageAndFails) {
  const FailureCase& c = GetParam();
  c.setup(*this);
  std::vector<std::string> args;
  if (c.arg != nullptr) args.push_back(c.arg);
  RunResult r = Run(args);
  EXPECT_EQ(kExitFailed, r.status) << r.err;
  std::string message = ExpandAt(c.message, app_);
  // Comparing the whole list also proves that no second box was shown. The log holds the escaped
  // text, whereas standard error below is searched for the message with its real line breaks.
  EXPECT_EQ(std::vector<std::string>{std::string(kCaption) + "\t" + Escaped(message)}, Messages());
  // Once on the console: the box itself is not console output.
  EXPECT_EQ(1u, Count(r.err, message)) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("ERROR: " + message + "\n")) << r.err;
  if (c.errLine != nullptr) {
    EXPECT_NE(std::string::npos, r.err.find(ExpandAt(c.errLine, app_) + "\n")) << r.err;
  }
  // The application's exception is cleared, never printed.
  EXPECT_EQ(std::string::npos, r.err.find("themeapp-thrown")) << r.err;
  if (strcmp(c.name, "MainThrows") == 0) {
    // The mode option went to the virtual machine, so main saw no arguments.
    EXPECT_EQ("0", Value("argc"));  // main did run
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
