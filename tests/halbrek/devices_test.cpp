// The device list: phones as folders and their connection records.
#include "phone_folder.h"

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using HalbrekDevices = PhoneFolderTest;

// Copies the zero-terminated UTF-16 name. Call it before HALBReleaseDevices, which clears the
// entry's connection pointer.
std::u16string Name(const ConnectionEntry& c)
{
    return std::u16string(reinterpret_cast<const char16_t*>(c.pstrDeviceName));
}

// Only visible folders count as phones: the hidden folder and the plain file are left out, while a
// folder without connections stays in. B is plugged before A, yet the entries come sorted by
// serial.
TEST_F(HalbrekDevices, RecordsFollowTheFoldersAndTheirConnections)
{
    Plug("B", "5 USB Phone B");
    // Four of the six lines become connections. The one without a number and the one with an
    // unknown medium are dropped without ending the read. The carriage return and the doubled
    // space stay out of the names, a missing name reads as empty, and the last line needs no line
    // end.
    Plug("A", "3 USB Čajník 😀\r\n7 BLUETOOTH  Phone A BT\nbad line\n8 FAX Nope\n-2 IRDA\n4 RS232 Serial");
    Plug(".hidden", "9 USB Hidden");
    ASSERT_EQ(mkdir((devices + "/NoConnections").c_str(), 0755), 0);
    std::ofstream(devices + "/not-a-phone") << "3 USB File";
    Connect();

    uint32_t count = 0;
    ASSERT_EQ(HALBQueryDeviceCount(dm, &count), 0u);
    ASSERT_EQ(count, 3u);
    std::vector<DeviceEntry> entries(count);
    ASSERT_EQ(HALBQueryDevices(dm, &count, entries.data()), 0u);
    ASSERT_EQ(count, 3u);

    EXPECT_STREQ(entries[0].pstrSerialNumber, "A");
    ASSERT_EQ(entries[0].dwConnectionCount, 4u);
    const ConnectionEntry* a = entries[0].pConnections;
    EXPECT_EQ(a[0].iDeviceID, 3);
    EXPECT_EQ(a[0].dwMedium, HALB_MEDIUM_USB);
    EXPECT_EQ(Name(a[0]), u"Čajník 😀");
    EXPECT_EQ(a[1].iDeviceID, 7);
    EXPECT_EQ(a[1].dwMedium, HALB_MEDIUM_BLUETOOTH);
    EXPECT_EQ(Name(a[1]), u"Phone A BT");
    EXPECT_EQ(a[2].iDeviceID, -2);
    EXPECT_EQ(a[2].dwMedium, HALB_MEDIUM_IRDA);
    EXPECT_EQ(Name(a[2]), u"");
    EXPECT_EQ(a[3].dwMedium, HALB_MEDIUM_RS232);

    EXPECT_STREQ(entries[1].pstrSerialNumber, "B");
    ASSERT_EQ(entries[1].dwConnectionCount, 1u);
    EXPECT_EQ(Name(entries[1].pConnections[0]), u"Phone B");
    EXPECT_STREQ(entries[2].pstrSerialNumber, "NoConnections");
    EXPECT_EQ(entries[2].dwConnectionCount, 0u);

    // Release takes the array the query filled and nulls its pointers, so the names must be
    // checked before this.
    ASSERT_EQ(HALBReleaseDevices(count, entries.data()), 0u);
    EXPECT_EQ(entries[0].pstrSerialNumber, nullptr);
    EXPECT_EQ(entries[0].pConnections, nullptr);
}

TEST_F(HalbrekDevices, AQueryFillsNoMoreThanItHasRoomFor)
{
    Plug("A", "1 USB A");
    Plug("B", "2 USB B");
    Plug("C", "3 USB C");
    Connect();
    // count goes in as the room in the array and comes back as the number filled. With three
    // phones and room for 2, the zeroed third entry must stay untouched.
    uint32_t count = 2;
    DeviceEntry entries[3] = {};
    ASSERT_EQ(HALBQueryDevices(dm, &count, entries), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(entries[2].pstrSerialNumber, nullptr);
    HALBReleaseDevices(count, entries);

    // No rescan is called: the query itself sees that B is gone, and C moves up to index 1.
    Unplug("B");
    count = 3;
    ASSERT_EQ(HALBQueryDevices(dm, &count, entries), 0u);
    EXPECT_EQ(count, 2u) << "a phone went between count and query";
    EXPECT_STREQ(entries[1].pstrSerialNumber, "C");
    HALBReleaseDevices(count, entries);
}

TEST_F(HalbrekDevices, NoDevicesFolderMeansNoPhones)
{
    Plug("A", "1 USB A");
    Connect();
    // Starts at a value no query here would give, so the 0 proves that the call wrote it.
    uint32_t count = 9;
    // Removed after connecting, with A still plugged: the count drops to 0, so the variable is
    // read at the query and not kept from the start.
    unsetenv("HALBREK_DEVICES");
    EXPECT_EQ(HALBQueryDeviceCount(dm, &count), 0u);
    EXPECT_EQ(count, 0u);
    setenv("HALBREK_DEVICES", (root + "/absent").c_str(), 1);
    EXPECT_EQ(HALBRescanDevices(dm, 0), 0u);
    EXPECT_EQ(HALBQueryDeviceCount(dm, &count), 0u);
    EXPECT_EQ(count, 0u);
}

TEST_F(HalbrekDevices, OpenFsFindsTheConnection)
{
    Plug("P", "3 USB Phone\n7 BLUETOOTH Phone BT");
    Connect();
    struct Case {
        const char* serial;
        uint32_t medium;
        int32_t id;
        HALBResult expected;
        uint32_t mediumAfter;
    };
    // Medium 0 accepts whichever medium the id has and is then overwritten with it: id 7 gives
    // Bluetooth. On failure the medium stays as passed. The last two serials would reach real
    // folders if used as paths, and must count as unknown phones.
    const Case cases[] = {
        {"P", HALB_MEDIUM_USB, 3, 0, HALB_MEDIUM_USB},
        {"P", 0, 7, 0, HALB_MEDIUM_BLUETOOTH},
        {"P", HALB_MEDIUM_USB, 7, EHALB_NO_CONNECTION_VIA_MEDIA, HALB_MEDIUM_USB},
        {"P", 0, 4, EHALB_NO_CONNECTION_VIA_MEDIA, 0},
        {"Q", 0, 3, EHALB_DEVICE_NOT_FOUND, 0},
        {"../devices/P", 0, 3, EHALB_DEVICE_NOT_FOUND, 0},
        {".", 0, 3, EHALB_DEVICE_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        uint32_t medium = c.medium;
        int32_t id = c.id;
        // Zeroed for each case, so that a failed open can be seen to leave no handle.
        HALBHandle fs = 0;
        EXPECT_EQ(HALBOpenFS(c.serial, &medium, &fs, &id), c.expected) << c.serial << " " << c.id;
        EXPECT_EQ(medium, c.mediumAfter) << c.serial << " " << c.id;
        EXPECT_EQ(fs != 0, c.expected == 0);
        if (fs != 0)
            HALBReleaseFS(fs);
    }
    uint32_t medium = 0;
    int32_t id = 3;
    HALBHandle fs;
    EXPECT_EQ(HALBOpenFS(nullptr, &medium, &fs, &id), EHALB_INVALID_POINTER);
    EXPECT_EQ(HALBOpenFS("P", &medium, nullptr, &id), EHALB_INVALID_POINTER);
}

} // namespace
