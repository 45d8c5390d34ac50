/*
 * Builds a throwaway tree under /tmp that stands in for attached phones: one folder per serial,
 * holding a connections file and a storage folder. SetUp points HALBREK_DEVICES at it before
 * Connect and Open call the library, and TearDown winds the library down before the tree is
 * deleted. Phones come and go by rename, so a reader of the devices folder finds a serial complete
 * or absent.
 */
#include "phone_folder.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// A nonzero return stops nftw, so one failed remove leaves the rest of the tree in place.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream f(path, std::ios::binary);
    f << content;
}

} // namespace

void PhoneFolderTest::SetUp()
{
    FailInjection_Load(nullptr);
    // mkdtemp overwrites the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/halbrek-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    devices = root + "/devices";
    pc = root + "/pc";
    ASSERT_EQ(mkdir(devices.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(pc.c_str(), 0755), 0);
    setenv("HALBREK_DEVICES", devices.c_str(), 1);
}

void PhoneFolderTest::TearDown()
{
    FailInjection_Load(nullptr);
    while (HALBTerminate(0) == 0) {
    }
    unsetenv("HALBREK_DEVICES");
    // FTW_DEPTH visits a folder after its contents, since remove only deletes empty folders;
    // FTW_PHYS does not follow symbolic links out of the tree.
    nftw(root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void PhoneFolderTest::Plug(const std::string& serial, const std::string& lines)
{
    std::string staging = devices + "/." + serial + ".new";
    ASSERT_EQ(mkdir(staging.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((staging + "/storage").c_str(), 0755), 0);
    WriteFile(staging + "/connections", lines + "\n");
    ASSERT_EQ(rename(staging.c_str(), (devices + "/" + serial).c_str()), 0);
}

void PhoneFolderTest::Unplug(const std::string& serial)
{
    std::string gone = devices + "/." + serial + ".gone";
    ASSERT_EQ(rename((devices + "/" + serial).c_str(), gone.c_str()), 0);
    nftw(gone.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string PhoneFolderTest::PcFile(const std::string& name, const std::string& content)
{
    WriteFile(pc + "/" + name, content);
    return pc + "/" + name;
}

std::string PhoneFolderTest::PhonePath(const std::string& serial, const std::string& path)
{
    return devices + "/" + serial + "/storage" + path;
}

std::string PhoneFolderTest::PhoneFile(const std::string& serial, const std::string& path)
{
    std::string full = PhonePath(serial, path);
    struct stat st;
    if (stat(full.c_str(), &st) != 0)
        return "<missing>";
    if (S_ISDIR(st.st_mode))
        return "<folder>";
    std::ifstream f(full, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void PhoneFolderTest::Connect()
{
    ASSERT_EQ(HALBInitialize(HALB_INTERFACE_VERSION, nullptr, nullptr), 0u);
    ASSERT_EQ(HALBOpenDM(&dm), 0u);
}

HALBHandle PhoneFolderTest::Open(const char* serial, int32_t id)
{
    uint32_t medium = 0;
    HALBHandle fs = 0;
    // ASSERT macros need a void function, so a failure is recorded here and the test carries on
    // with the returned handle.
    EXPECT_EQ(HALBOpenFS(serial, &medium, &fs, &id), 0u) << serial << " " << id;
    return fs;
}
