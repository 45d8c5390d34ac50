// Device notifications from the library's own thread.
#include "phone_folder.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the callbacks saw. Callbacks are plain functions, so the record is
// shared by all of them.
struct Seen {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> events;   // "<callback>:<status>:<serial>"
    bool unregisterInCallback = false;
    HALBHandle dm = 0;
    pthread_t caller;
};
Seen g_seen;

void Record(const char* who, uint32_t status, const char* serial)
{
    std::lock_guard<std::mutex> l(g_seen.lock);
    g_seen.events.push_back(std::string(who) + ":" + std::to_string(status) + ":" + serial);
    g_seen.caller = pthread_self();
    g_seen.changed.notify_all();
}

uint32_t First(uint32_t status, const char* serial)
{
    // Unregistering comes first, so that a test waiting for the event also
    // sees the unregistration done.
    if (g_seen.unregisterInCallback)
        HALBSetDeviceNotify(g_seen.dm, HALB_NOTIFY_UNREGISTER, First);
    Record("first", status, serial);
    return 0;
}

uint32_t Second(uint32_t status, const char* serial)
{
    Record("second", status, serial);
    return 0;
}

class HalbrekNotifier : public PhoneFolderTest {
protected:
    void SetUp() override
    {
        PhoneFolderTest::SetUp();
        std::lock_guard<std::mutex> l(g_seen.lock);
        g_seen.events.clear();
        g_seen.unregisterInCallback = false;
    }

    // Waits until event has been seen and returns all seen so far; the
    // bound only keeps a broken library from hanging the test.
    std::vector<std::string> WaitFor(const std::string& event)
    {
        std::unique_lock<std::mutex> l(g_seen.lock);
        g_seen.changed.wait_for(l, std::chrono::seconds(20), [&] {
            return std::find(g_seen.events.begin(), g_seen.events.end(), event) != g_seen.events.end();
        });
        return g_seen.events;
    }
};

TEST_F(HalbrekNotifier, ArrivalsAndRemovalsComeFromTheLibraryThread)
{
    Plug("Early", "1 USB Early");
    Connect();
    ASSERT_EQ(HALBSetDeviceNotify(dm, HALB_NOTIFY_REGISTER, First), 0u);
    Plug("Телефон", "2 USB Phone");
    Unplug("Early");
    // The phone present at registration gave no notice. Both changes may
    // come in one poll (removals first) or in two.
    WaitFor("first:2:Early");
    std::vector<std::string> seen = WaitFor("first:1:Телефон");
    std::sort(seen.begin(), seen.end());
    const std::vector<std::string> expected = {"first:1:Телефон", "first:2:Early"};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(pthread_equal(g_seen.caller, pthread_self()));
}

TEST_F(HalbrekNotifier, NoCallAfterUnregisterReturns)
{
    Connect();
    HALBHandle other;
    ASSERT_EQ(HALBOpenDM(&other), 0u);
    EXPECT_EQ(HALBSetDeviceNotify(dm, HALB_NOTIFY_REGISTER, nullptr), EHALB_INVALID_POINTER);
    ASSERT_EQ(HALBSetDeviceNotify(dm, HALB_NOTIFY_REGISTER, First), 0u);
    ASSERT_EQ(HALBSetDeviceNotify(other, HALB_NOTIFY_REGISTER, Second), 0u);
    EXPECT_EQ(HALBSetDeviceNotify(dm, HALB_NOTIFY_UNREGISTER, Second), EHALB_INVALID_PARAMETER);
    EXPECT_EQ(HALBSetDeviceNotify(dm, 7, First), EHALB_INVALID_PARAMETER);
    ASSERT_EQ(HALBSetDeviceNotify(dm, HALB_NOTIFY_UNREGISTER, First), 0u);
    Plug("A", "1 USB A");
    const std::vector<std::string> expected = {"second:1:A"};
    EXPECT_EQ(WaitFor("second:1:A"), expected);

    // Releasing the handle ends its callback too.
    ASSERT_EQ(HALBReleaseDM(other), 0u);
    ASSERT_EQ(HALBSetDeviceNotify(dm, HALB_NOTIFY_REGISTER, First), 0u);
    Unplug("A");
    const std::vector<std::string> later = {"second:1:A", "first:2:A"};
    EXPECT_EQ(WaitFor("first:2:A"), later);
}

TEST_F(HalbrekNotifier, ACallbackMayUnregisterAndTheLibraryTerminate)
{
    Connect();
    g_seen.dm = dm;
    g_seen.unregisterInCallback = true;
    ASSERT_EQ(HALBSetDeviceNotify(dm, HALB_NOTIFY_REGISTER, First), 0u);
    Plug("A", "1 USB A");
    EXPECT_EQ(WaitFor("first:1:A").size(), 1u);
    EXPECT_EQ(HALBSetDeviceNotify(dm, HALB_NOTIFY_UNREGISTER, First), EHALB_INVALID_PARAMETER)
        << "the callback unregistered itself";
    // A fresh registration after that starts a new thread.
    g_seen.unregisterInCallback = false;
    ASSERT_EQ(HALBSetDeviceNotify(dm, HALB_NOTIFY_REGISTER, Second), 0u);
    Unplug("A");
    EXPECT_EQ(WaitFor("second:2:A").back(), "second:2:A") << "nothing after it";
    EXPECT_EQ(HALBTerminate(0), 0u);
}

} // namespace
