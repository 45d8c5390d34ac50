// The THREAD module: set-up counting, thread-local keys, mutexes.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "launcher/util/thread.h"

namespace {

// Covers a module that must be initialised before its thread-local keys work, and mutexes that
// outlive their owner threads. Initialisation is counted, so set-up and release calls must pair
// up, and the fixture does this for the later tests. A key without a destructor works in any
// thread, while one with a destructor needs the thread to register first, so that unregistering
// can hand over the values left behind.
TEST(Thread, InitIsCountedAndTheLastReleaseFreesTheSlots) {
  ASSERT_EQ(0, Thread_IsInitialized());
  EXPECT_EQ(nullptr, ThreadLocal_Create(nullptr));
  Thread_Init();
  Thread_Init();
  Thread_Release();
  EXPECT_EQ(1, Thread_IsInitialized());
  EXPECT_EQ(1, Thread_Register());  // the thread slot is still there
  Thread_Unregister();
  Thread_Release();
  EXPECT_EQ(0, Thread_IsInitialized());
  EXPECT_EQ(0, Thread_Register());
  // The count must not drop below zero, or the single Thread_Init that follows would not bring the
  // module back.
  Thread_Release();  // one too many changes nothing
  Thread_Init();
  EXPECT_EQ(1, Thread_IsInitialized());
  Thread_Release();
  EXPECT_EQ(0, Thread_IsInitialized());
}

class ThreadModule : public ::testing::Test {
 protected:
  void SetUp() override { Thread_Init(); }
  void TearDown() override { Thread_Release(); }
};

TEST_F(ThreadModule, KeysWithoutDestructorWorkInEveryThread) {
  ThreadLocalKey* key = ThreadLocal_Create(nullptr);
  ASSERT_NE(nullptr, key);
  EXPECT_EQ(1, ThreadLocal_IsUsable(key));
  int mine = 0;
  ASSERT_EQ(1, ThreadLocal_Set(key, &mine));
  // Starts as a non-null value, so finding null later proves that the other thread did the read
  // and saw no value of its own.
  void* seen = &mine;
  int stored = 0;
  std::thread([&] {
    seen = ThreadLocal_Get(key);
    int theirs = 0;
    stored = ThreadLocal_Set(key, &theirs);
  }).join();
  EXPECT_EQ(nullptr, seen);
  EXPECT_EQ(1, stored);
  EXPECT_EQ(&mine, ThreadLocal_Get(key));
  EXPECT_EQ(nullptr, ThreadLocal_Get(nullptr));
  EXPECT_EQ(0, ThreadLocal_Set(nullptr, &mine));
}

std::vector<void*> g_destroyed;
void Destroy(void* value) { g_destroyed.push_back(value); }

TEST_F(ThreadModule, KeysWithDestructorNeedARegisteredThread) {
  ThreadLocalKey* a = ThreadLocal_Create(Destroy);
  ThreadLocalKey* b = ThreadLocal_Create(Destroy);
  ASSERT_TRUE(a != nullptr && b != nullptr);
  int forA = 0, laterForA = 0, forB = 0;
  g_destroyed.clear();
  // -1 is neither answer, so a thread that never ran could not pass for a refusal.
  int usable = -1, set = -1;
  std::thread([&] {
    usable = ThreadLocal_IsUsable(a);
    set = ThreadLocal_Set(a, &forA);
  }).join();
  EXPECT_EQ(0, usable);
  EXPECT_EQ(0, set);

  std::thread([&] {
    ASSERT_EQ(1, Thread_Register());
    EXPECT_EQ(1, ThreadLocal_IsUsable(a));
    // b is set before a, so the order of the destructor calls can be told apart from the order of
    // setting.
    EXPECT_EQ(1, ThreadLocal_Set(b, &forB));
    EXPECT_EQ(1, ThreadLocal_Set(a, &forA));
    EXPECT_EQ(1, ThreadLocal_Set(a, &laterForA));  // already listed: not twice
    // The count is 1 for the key itself plus 1 for the thread that holds a value. Setting a second
    // value in the same thread does not raise it, and unregistering brings it back to 1.
    EXPECT_EQ(2, a->refCount);
    EXPECT_EQ(2, b->refCount);
    Thread_Unregister();
    EXPECT_EQ(nullptr, ThreadLocal_Get(a));
    EXPECT_EQ(0, ThreadLocal_IsUsable(a));
  }).join();
  // Each key's last value went to the destructor once, in key address order.
  std::vector<void*> expected =
      a < b ? std::vector<void*>{&laterForA, &forB} : std::vector<void*>{&forB, &laterForA};
  EXPECT_EQ(expected, g_destroyed);
  EXPECT_EQ(1, a->refCount);
  EXPECT_EQ(1, b->refCount);
}

TEST_F(ThreadModule, MutexSerialisesAndSurvivesADeadOwner) {
  HANDLE m = nullptr;
  ASSERT_EQ(1, Mutex_Create(&m));
  int counter = 0;
  auto work = [&] {
    for (int i = 0; i < 10000; ++i) {
      ASSERT_EQ(1, Mutex_Lock(m));
      int v = counter;
      // Yielding between the read and the write makes lost updates likely if the lock does not
      // exclude the other thread. With it, 2 x 10000 steps give 20000.
      std::this_thread::yield();
      counter = v + 1;
      Mutex_Unlock(m);
    }
  };
  std::thread t1(work), t2(work);
  t1.join();
  t2.join();
  EXPECT_EQ(20000, counter);

  // This thread ends without unlocking. The next lock must still succeed instead of waiting
  // forever.
  std::thread([&] { Mutex_Lock(m); }).join();
  EXPECT_EQ(1, Mutex_Lock(m));
  Mutex_Unlock(m);
  Mutex_Destroy(m);

  // Memory that was never set up as a mutex must be refused, not waited on.
  int notAMutex[8] = {};
  EXPECT_EQ(0, Mutex_Lock(notAMutex));
}

}  // namespace
