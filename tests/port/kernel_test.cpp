// The kernel stand-ins: thread-local storage, mutexes, paths, modules,
// environment and standard handles.
#include <gtest/gtest.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "port/kernel/win32_kernel.h"
#include "tests/port/temp_dir.h"

namespace {

TEST(KernelTls, SlotsAreNullInEveryThreadUntilSet) {
  DWORD slot = TlsAlloc();
  ASSERT_NE(TLS_OUT_OF_INDEXES, slot);
  int mine = 1;
  ASSERT_TRUE(TlsSetValue(slot, &mine));
  // Starts non-null, so the null checked below can only have been written by the thread.
  void* seen = &mine;
  std::thread([&] { seen = TlsGetValue(slot); }).join();
  EXPECT_EQ(nullptr, seen);
  EXPECT_EQ(&mine, TlsGetValue(slot));
  // A slot that holds null and a failed read both return null, so a successful read has to leave
  // ERROR_SUCCESS for a caller to tell them apart.
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  EXPECT_TRUE(TlsFree(slot));

  EXPECT_FALSE(TlsSetValue(0xFFFFu, &mine));
  EXPECT_EQ(nullptr, TlsGetValue(0xFFFFu));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST(KernelMutex, IsOwnedRecursivelyAndSurvivesADeadOwner) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, INFINITE));
  // The owner's second wait returns at once instead of deadlocking. Two waits need two releases,
  // which is why the third ReleaseMutex below fails with ERROR_NOT_OWNER.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, INFINITE));

  DWORD other = 0;
  BOOL released = TRUE;
  std::thread([&] {
    // A timeout of 0 only polls. With INFINITE this thread would wait for an owner that is itself
    // waiting in join.
    other = WaitForSingleObject(m, 0);
    released = ReleaseMutex(m);
  }).join();
  EXPECT_EQ(WAIT_TIMEOUT, other);
  EXPECT_FALSE(released);

  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(ERROR_NOT_OWNER, GetLastError());

  // An owner that ends while holding it hands it over as abandoned.
  std::thread([&] { WaitForSingleObject(m, INFINITE); }).join();
  // Abandonment is reported once and still grants ownership, so this wait needs its own release.
  // The wait after it is back to WAIT_OBJECT_0.
  EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(m, INFINITE));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, INFINITE));
  EXPECT_TRUE(ReleaseMutex(m));

  EXPECT_TRUE(CloseHandle(m));
  // An address that no create call returned: both calls must refuse it rather than treat the array
  // as a mutex.
  int notAHandle[8] = {};
  EXPECT_FALSE(CloseHandle(notAHandle));
  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(notAHandle, 0));
  // Named mutexes are not supported, and asking for one gives null instead of an unnamed mutex.
  EXPECT_EQ(nullptr, CreateMutexA(nullptr, FALSE, "Global\\named"));
}

TEST(KernelMutex, SerialisesThreads) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_NE(nullptr, m);
  long counter = 0;
  // The yield between read and write invites lost updates: without the mutex both threads could
  // read 5 and both write 6. Only full exclusion makes 2 * 20000 increments add up to 40000.
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      WaitForSingleObject(m, INFINITE);
      long v = counter;
      sched_yield();
      counter = v + 1;
      ReleaseMutex(m);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(40000, counter);
  CloseHandle(m);
}

class KernelPaths : public ::testing::Test {
 protected:
  // The expected paths are built from getcwd after the chdir, not from dir_.path(), because the
  // two differ when the temporary folder is reached through a symbolic link.
  void SetUp() override {
    ASSERT_NE(nullptr, getcwd(oldCwd_, sizeof oldCwd_));
    ASSERT_EQ(0, chdir(dir_.path().c_str()));
    char real[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(real, sizeof real));
    cwd_ = real;
  }
  // Runs before dir_ is destroyed, so the process has left the folder by the time it is removed.
  void TearDown() override { EXPECT_EQ(0, chdir(oldCwd_)); }

  TempDir dir_;
  std::string cwd_;
  char oldCwd_[PATH_MAX];
};

TEST_F(KernelPaths, FullPathsFoldDotsAgainstTheCurrentDirectory) {
  // An empty file part stands for none (a path ending in a separator).
  struct Case {
    const char* path;
    std::string full;
    std::string filePart;
  };
  // Cuts the last component: "/tmp/x" gives "/tmp".
  std::string parent = cwd_.substr(0, cwd_.rfind('/'));
  // In "/x//y/../../../z" the doubled slash counts once, two ".." remove y and x, and the third
  // stays at the root, leaving "/z". None of these files has to exist, as the folding works on the
  // text.
  const Case cases[] = {
      {"a/./b/../c.txt", cwd_ + "/a/c.txt", "c.txt"},
      {"jre", cwd_ + "/jre", "jre"},
      {"../jre", parent + "/jre", "jre"},
      {".", cwd_, cwd_.substr(cwd_.rfind('/') + 1)},
      {"/x//y/../../../z", "/z", "z"},
      {"/usr/lib/", "/usr/lib/", ""},
      {"/", "/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char buf[PATH_MAX];
    // A non-null start value shows that the call itself stores null when there is no file part.
    char* part = reinterpret_cast<char*>(1);
    DWORD n = GetFullPathNameA(c.path, sizeof buf, buf, &part);
    EXPECT_EQ(c.full, buf);
    EXPECT_EQ(c.full.size(), n);
    if (c.filePart.empty()) {
      EXPECT_EQ(nullptr, part);
    } else {
      // The file part must point into buf, not at a copy: it starts its own length before the end
      // of the path.
      EXPECT_EQ(buf + n - c.filePart.size(), part);
    }
  }

  // Too small: the size needed with its NUL, buffer untouched.
  char small[4] = "old";
  // "/jre" adds 4 characters to the current directory and the NUL adds 1, hence 5.
  EXPECT_EQ(cwd_.size() + 5, GetFullPathNameA("jre", sizeof small, small, nullptr));
  EXPECT_STREQ("old", small);
  EXPECT_EQ(0u, GetFullPathNameA("", sizeof small, small, nullptr));
  EXPECT_EQ(ERROR_INVALID_NAME, GetLastError());
}

TEST_F(KernelPaths, FileAttributesTellFilesFromDirectories) {
  dir_.Write("plain", "x");
  dir_.Write("locked", "x");
  // Mode 0444 has no write bit for anyone, which is reported as read-only.
  chmod(dir_.Path("locked").c_str(), 0444);
  mkdir(dir_.Path("sub").c_str(), 0755);
  EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, GetFileAttributesA("plain"));
  EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributesA(dir_.Path("locked").c_str()));
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesA("sub"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("missing"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  // "plain" is a file, so nothing can lie below it. That is a bad path, unlike a missing last
  // component, which is ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("plain/below"));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
}

TEST(KernelModules, NamesTheProgramAndLoadedLibraries) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  // readlink writes no NUL, so one byte of the buffer was held back for it.
  exe[n] = '\0';
  char buf[PATH_MAX];
  EXPECT_EQ(static_cast<DWORD>(n), GetModuleFileNameA(nullptr, buf, sizeof buf));
  EXPECT_STREQ(exe, buf);

  // A name that does not fit is cut, with its NUL, and the size returned.
  char small[8];
  EXPECT_EQ(8u, GetModuleFileNameA(nullptr, small, sizeof small));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  // The NUL takes one of the 8 bytes, leaving 7 characters. The check needs a program path of at
  // least 8 characters, or nothing would be cut.
  EXPECT_EQ(std::string(exe, 7), small);

  // Needs the 32-bit x86 zlib at exactly this path, and a test program built for the same
  // architecture.
  const char* zlib = "/usr/lib/i386-linux-gnu/libz.so.1";
  HMODULE lib = LoadLibraryA(zlib);
  ASSERT_NE(nullptr, lib);
  EXPECT_EQ(strlen(zlib), GetModuleFileNameA(lib, buf, sizeof buf));
  EXPECT_STREQ(zlib, buf);
  EXPECT_NE(nullptr, GetProcAddress(lib, "zlibVersion"));
  EXPECT_EQ(nullptr, GetProcAddress(lib, "JNI_CreateJavaVM"));
  EXPECT_EQ(ERROR_PROC_NOT_FOUND, GetLastError());
  EXPECT_TRUE(FreeLibrary(lib));

  EXPECT_EQ(nullptr, LoadLibraryA("/nonexistent/libjvm.so"));
  EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());
}

// The first bytes of a 64-bit x86 library: enough for the loader to refuse it.
std::string Elf64Header() {
  // 64 bytes is the size of a whole ELF64 header; fields not set below stay zero.
  std::string h(64, '\0');
  const char ident[] = {0x7F, 'E', 'L', 'F', 2 /* 64-bit */, 1 /* little-endian */, 1};
  h.replace(0, sizeof ident, ident, sizeof ident);
  // Offsets 16, 18 and 20 are the type, machine and version fields. They are little-endian, so
  // setting the low byte is enough.
  h[16] = 3;     // shared object
  h[18] = 0x3E;  // x86-64
  h[20] = 1;
  return h;
}

TEST(KernelModules, LoaderTraceTellsWhyALibraryDidNotLoad) {
  TempDir dir;
  std::string lib = dir.Write("libjvm.so", Elf64Header());
  // Cleared first, since a value inherited from the caller's environment would break the quiet
  // half of the test.
  unsetenv("VANTREL_LOADER_TRACE");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, LoadLibraryA(lib.c_str()));
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());  // quiet unless asked

  setenv("VANTREL_LOADER_TRACE", "1", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, LoadLibraryA(lib.c_str()));
  EXPECT_EQ(nullptr, LoadLibraryA("/nonexistent/libjvm.so"));
  std::string err = ::testing::internal::GetCapturedStderr();
  unsetenv("VANTREL_LOADER_TRACE");
  // Writing the trace must not disturb the error code of the failed load.
  EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());
  EXPECT_NE(std::string::npos, err.find("LoadLibrary " + lib + ": ")) << err;
  EXPECT_NE(std::string::npos, err.find("ELFCLASS64")) << err;
  EXPECT_NE(std::string::npos, err.find("LoadLibrary /nonexistent/libjvm.so: ")) << err;
}

TEST(KernelEnvironment, AnswersSizesAsWin32Does) {
  setenv("VANTREL_TEST_VAR", "value", 1);
  setenv("VANTREL_TEST_EMPTY", "", 1);
  unsetenv("VANTREL_TEST_MISSING");
  char buf[16] = "untouched";
  // "value" needs 6 bytes with its NUL. A missing or too small buffer gets that 6, while a
  // successful copy returns 5, without the NUL.
  EXPECT_EQ(6u, GetEnvironmentVariableA("VANTREL_TEST_VAR", nullptr, 0));
  EXPECT_EQ(6u, GetEnvironmentVariableA("VANTREL_TEST_VAR", buf, 5));
  EXPECT_STREQ("untouched", buf);
  EXPECT_EQ(5u, GetEnvironmentVariableA("VANTREL_TEST_VAR", buf, 6));
  EXPECT_STREQ("value", buf);
  EXPECT_EQ(1u, GetEnvironmentVariableA("VANTREL_TEST_EMPTY", nullptr, 0));
  // An empty value also copies 0 characters, so only the last error separates it from a missing
  // variable.
  EXPECT_EQ(0u, GetEnvironmentVariableA("VANTREL_TEST_EMPTY", buf, sizeof buf));
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  EXPECT_EQ(0u, GetEnvironmentVariableA("VANTREL_TEST_MISSING", buf, sizeof buf));
  EXPECT_EQ(ERROR_ENVVAR_NOT_FOUND, GetLastError());

  EXPECT_TRUE(SetEnvironmentVariableA("VANTREL_TEST_VAR", "new"));
  EXPECT_STREQ("new", getenv("VANTREL_TEST_VAR"));
  // A null value deletes the variable rather than emptying it.
  EXPECT_TRUE(SetEnvironmentVariableA("VANTREL_TEST_VAR", nullptr));
  EXPECT_EQ(nullptr, getenv("VANTREL_TEST_VAR"));
  EXPECT_FALSE(SetEnvironmentVariableA("A=B", "x"));
  unsetenv("VANTREL_TEST_EMPTY");
}

TEST(KernelEnvironment, WindowsDirectoryComesFromSystemRoot) {
  char buf[64];
  setenv("SystemRoot", "/opt/win", 1);
  EXPECT_EQ(8u, GetWindowsDirectoryA(buf, sizeof buf));
  EXPECT_STREQ("/opt/win", buf);
  EXPECT_EQ(17u, GetSystemDirectoryA(buf, sizeof buf));
  EXPECT_STREQ("/opt/win/system32", buf);
  // The path has 17 characters, so 17 bytes leave no room for the NUL and the answer is the 18
  // needed.
  EXPECT_EQ(18u, GetSystemDirectoryA(buf, 17));
  unsetenv("SystemRoot");
  EXPECT_EQ(1u, GetWindowsDirectoryA(buf, sizeof buf));
  EXPECT_STREQ("/", buf);
  // With "/" as the Windows directory the separator is not doubled: "/system32" is 9 characters.
  EXPECT_EQ(9u, GetSystemDirectoryA(buf, sizeof buf));
  EXPECT_STREQ("/system32", buf);
}

TEST(KernelStdHandles, AClosedDescriptorHasNoHandle) {
  EXPECT_NE(INVALID_HANDLE_VALUE, GetStdHandle(STD_ERROR_HANDLE));
  EXPECT_NE(nullptr, GetStdHandle(STD_ERROR_HANDLE));
  EXPECT_EQ(INVALID_HANDLE_VALUE, GetStdHandle(12345));
  // Closing stderr happens in a child, so the test process keeps its own descriptor.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(STDERR_FILENO);
    // _exit skips the exit handlers and buffered output copied from the parent; the exit status
    // carries the result back.
    _exit(GetStdHandle(STD_ERROR_HANDLE) == INVALID_HANDLE_VALUE &&
                  GetStdHandle(STD_OUTPUT_HANDLE) != INVALID_HANDLE_VALUE
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
