// A temporary devices folder with simulated phones, set as HALBREK_DEVICES
// for one test, and the library returned to its unloaded state afterwards.
#ifndef TESTS_HALBREK_PHONE_FOLDER_H
#define TESTS_HALBREK_PHONE_FOLDER_H

#include <gtest/gtest.h>

#include <string>

#include "halbrek/fail_injection.h"
#include "halbrek/halbrek.h"

inline const HALBChar* W(const char16_t* text)
{
    return reinterpret_cast<const HALBChar*>(text);
}

class PhoneFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a phone whole (built under a hidden name, then renamed) with one
    // connections line per entry of lines, separated by '\n'.
    void Plug(const std::string& serial, const std::string& lines);
    void Unplug(const std::string& serial);
    // Writes a file under the devices folder's sibling "pc" folder.
    std::string PcFile(const std::string& name, const std::string& content);
    // The content of a file on a phone ("<missing>" when absent,
    // "<folder>" for a folder).
    std::string PhoneFile(const std::string& serial, const std::string& path);
    std::string PhonePath(const std::string& serial, const std::string& path);

    // Initialises the library with a device-management handle.
    void Connect();
    // Opens a file-system connection through the connection id.
    HALBHandle Open(const char* serial, int32_t id);

    std::string root;
    std::string devices;
    std::string pc;
    HALBHandle dm = 0;
};

#endif
