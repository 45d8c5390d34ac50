// Initialising, terminating and the library's handles.
#include "phone_folder.h"

#include <functional>
#include <vector>

namespace {

using HalbrekLifecycle = PhoneFolderTest;

// The handles are made up, and some arguments would fail for other reasons. Each call must still
// report the missing initialise, so that check has to come before all others.
TEST_F(HalbrekLifecycle, EveryCallWaitsForInitialize)
{
    uint32_t count = 0;
    uint32_t medium = 0;
    int32_t id = 3;
    HALBHandle h = 0;
    DeviceEntry entry{};
    const HALBChar* names[1] = {W(u"a")};
    struct Case {
        const char* what;
        std::function<HALBResult()> call;
    };
    const std::vector<Case> cases = {
        {"Terminate", [] { return HALBTerminate(0); }},
        {"OpenDM", [&] { return HALBOpenDM(&h); }},
        {"ReleaseDM", [] { return HALBReleaseDM(0x0D000101); }},
        {"QueryDeviceCount", [&] { return HALBQueryDeviceCount(0x0D000101, &count); }},
        {"QueryDevices", [&] { count = 1; return HALBQueryDevices(0x0D000101, &count, &entry); }},
        {"RescanDevices", [] { return HALBRescanDevices(0x0D000101, 0); }},
        {"SetDeviceNotify", [] { return HALBSetDeviceNotify(0x0D000101, 0, [](uint32_t, const char*) { return 0u; }); }},
        {"OpenFS", [&] { return HALBOpenFS("P", &medium, &h, &id); }},
        {"ReleaseFS", [] { return HALBReleaseFS(0x0F000101); }},
        {"SetCurrentFolder", [] { return HALBSetCurrentFolder(0x0F000101, W(u"/")); }},
        {"CreateFolder", [] { return HALBCreateFolder(0x0F000101, W(u"a"), 0); }},
        {"CopyFile", [] { return HALBCopyFile(0x0F000101, 0x14, W(u"a"), W(u"/tmp"), W(u"/")); }},
        {"InstallApplication", [&] { return HALBInstallApplication(0x0F000101, 1, names, 0x10, W(u"/tmp"), 0); }},
    };
    // With the phone there, OpenFS has valid arguments and can fail only for want of the
    // initialise.
    Plug("P", "3 USB Phone");
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), EHALB_NOT_INITIALIZED) << c.what;
}

TEST_F(HalbrekLifecycle, InitializeIsCountedAndChecksItsVersion)
{
    EXPECT_EQ(HALBInitialize(9, nullptr, nullptr), EHALB_UNSUPPORTED_API_VERSION);
    int reserved = 0;
    // The second argument is reserved and must be null.
    EXPECT_EQ(HALBInitialize(HALB_INTERFACE_VERSION, &reserved, nullptr), EHALB_INVALID_PARAMETER);
    HALBHandle h;
    // Neither refused call may raise the count, so the library is still closed here.
    EXPECT_EQ(HALBOpenDM(&h), EHALB_NOT_INITIALIZED);

    // Two initialises need two terminates. The handle outlives the first terminate, stops working
    // at the second, and a third is refused.
    ASSERT_EQ(HALBInitialize(HALB_INTERFACE_VERSION, nullptr, nullptr), 0u);
    ASSERT_EQ(HALBInitialize(HALB_INTERFACE_VERSION, nullptr, nullptr), 0u);
    ASSERT_EQ(HALBOpenDM(&h), 0u);
    EXPECT_EQ(HALBTerminate(0), 0u);
    uint32_t count;
    EXPECT_EQ(HALBQueryDeviceCount(h, &count), 0u) << "one initialisation is still open";
    EXPECT_EQ(HALBTerminate(0), 0u);
    EXPECT_EQ(HALBQueryDeviceCount(h, &count), EHALB_NOT_INITIALIZED);
    EXPECT_EQ(HALBTerminate(0), EHALB_NOT_INITIALIZED);
}

// A handle must stay dead after its release even when its slot is used again, otherwise an old
// copy would act on another open phone.
TEST_F(HalbrekLifecycle, HandlesDieWithTheirReleaseAndWithTerminate)
{
    Plug("P", "3 USB Phone");
    Connect();
    HALBHandle fs = Open("P", 3);
    ASSERT_EQ(HALBReleaseFS(fs), 0u);
    EXPECT_EQ(HALBReleaseFS(fs), EHALB_INVALID_HANDLE);
    HALBHandle again = Open("P", 3);
    // Both opens name the same phone and connection, so only a changed handle value can tell the
    // old one from the new.
    EXPECT_NE(again, fs) << "a reused slot gets a new handle";
    EXPECT_EQ(HALBSetCurrentFolder(fs, W(u"/")), EHALB_INVALID_HANDLE);
    EXPECT_EQ(HALBSetCurrentFolder(dm, W(u"/")), EHALB_INVALID_HANDLE) << "a device-management handle";
    EXPECT_EQ(HALBSetCurrentFolder(0, W(u"/")), EHALB_INVALID_HANDLE);

    // Terminate is called with a phone still open, so it has to end the handles that were never
    // released.
    ASSERT_EQ(HALBTerminate(0), 0u);
    Connect();
    // This handle is from before the terminate, while dm was set afresh by Connect and works on
    // the next line.
    EXPECT_EQ(HALBSetCurrentFolder(again, W(u"/")), EHALB_INVALID_HANDLE);
    EXPECT_EQ(HALBRescanDevices(dm, 0), 0u);
    // A value near a live handle must be refused, so the whole value has to match and not just a
    // part of it.
    EXPECT_EQ(HALBRescanDevices(dm + 0x100, 0), EHALB_INVALID_HANDLE);
}

TEST_F(HalbrekLifecycle, HandleTablesRunOut)
{
    Plug("P", "3 USB Phone");
    Connect();
    // Starts with the handle Connect opened, since it takes one of the four slots. Leaving it out
    // would make the count below 3.
    std::vector<HALBHandle> dms = {dm};
    HALBHandle h;
    while (HALBOpenDM(&h) == 0)
        dms.push_back(h);
    EXPECT_EQ(dms.size(), 4u);
    EXPECT_EQ(HALBOpenDM(&h), EHALB_NOT_ENOUGH_MEMORY);
    ASSERT_EQ(HALBReleaseDM(dms.back()), 0u);
    // One release makes room for exactly this open, so the table is full again, yet phones can
    // still be opened: they have a table of their own.
    EXPECT_EQ(HALBOpenDM(&h), 0u);

    std::vector<HALBHandle> fss;
    uint32_t medium = 0;
    int32_t id = 3;
    // The first open changes medium from 0 to USB. That still fits id 3, so the same variables
    // serve each round until the ninth open fails.
    while (HALBOpenFS("P", &medium, &h, &id) == 0)
        fss.push_back(h);
    EXPECT_EQ(fss.size(), 8u);
    EXPECT_EQ(HALBOpenFS("P", &medium, &h, &id), EHALB_NOT_ENOUGH_MEMORY);
}

} // namespace
