// The log's lines on standard error, and the fatal exit of a module.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "launcher/util/log.h"
#include "launcher/util/thread.h"
#include "tests/port/temp_dir.h"

namespace {

TEST(Log, WritesLinesToStandardError) {
  ::testing::internal::CaptureStderr();
  int n = Log_Printf("ERROR: %s\n", "File /opt/tool/themes.jar not found. The application will exit.");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ("ERROR: File /opt/tool/themes.jar not found. The application will exit.\n", err);
  EXPECT_EQ(static_cast<int>(err.size()), n);
  EXPECT_EQ(1, Log_HasStderr());
}

// The answer about standard error is kept for the process, so these run in a
// fresh copy of the test program.
class LogDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Run by the test below in a copy of this program started without standard
// error: the first file it opens gets descriptor 2.
TEST(LogWithoutStderr, ChildPart) {
  const char* file = getenv("VANTREL_LOG_CHILD_FILE");
  if (file == nullptr) GTEST_SKIP() << "runs only as the child of WritesNothingWithoutStandardError";
  int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int wrote = Log_Printf("ERROR: %s\n", "lost");
  _exit(fd != STDERR_FILENO ? 2 : wrote != 0 ? 3 : Log_HasStderr() != 0 ? 4 : 0);
}

TEST(LogWithoutStderr, WritesNothingWithoutStandardError) {
  TempDir dir;
  std::string file = dir.Path("opened-first");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(STDERR_FILENO);
    setenv("VANTREL_LOG_CHILD_FILE", file.c_str(), 1);
    execl("/proc/self/exe", "launcher_util_tests", "--gtest_filter=LogWithoutStderr.ChildPart",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ("", TempDir::Read(file));
}

TEST_F(LogDeathTest, ModuleInitFailedLogsAndAborts) {
  EXPECT_DEATH(Module_InitFailed("THREAD"), "^Cannot initialize THREAD module, exiting\\.\\.\\.\n$");
}

TEST_F(LogDeathTest, ThreadInitWithoutSlotsEndsTheProcess) {
  EXPECT_DEATH(
      {
        while (TlsAlloc() != TLS_OUT_OF_INDEXES) {
        }
        Thread_Init();
      },
      "Cannot initialize THREAD module, exiting\\.\\.\\.");
}

}  // namespace
