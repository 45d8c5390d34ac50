// Helpers of the host tests: a PlayerHost made and released around a test,
// environment settings restored afterwards, and a capture of the trace.
#ifndef VANTREL_TESTS_HOST_HOST_TEST_UTIL_H
#define VANTREL_TESTS_HOST_HOST_TEST_UTIL_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/player_host.h"

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
    tzset();
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
    tzset();
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// Turns the host's trace on into a fresh file and reads it back.
class TraceCapture {
 public:
  TraceCapture()
      : path_(testing::TempDir() + "host_trace_" + std::to_string(getpid()) + ".log"),
        env_("LUMARIND_TRACE", (remove(path_.c_str()), path_.c_str())) {}
  ~TraceCapture() { remove(path_.c_str()); }
  std::string Text() const {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string path_;
  ScopedEnv env_;
};

// A PlayerHost as nativeInit makes it.
class HostFixture : public testing::Test {
 protected:
  void SetUp() override {
    host = PlayerHost_New(kWidth, kHeight);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->player, nullptr);
    player = host->player;
  }
  void TearDown() override { PlayerHost_Delete(host); }

  static constexpr int kWidth = 64;
  static constexpr int kHeight = 32;
  PlayerHost* host = nullptr;
  Player* player = nullptr;
};

#endif
