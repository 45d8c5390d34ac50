// Folders, copies and installs inside a phone's storage.
#include "phone_folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// Each test starts with phone P plugged in, /a and /a/b in its storage, and fs open on it. The
// folders are made directly on disk, so the tests do not depend on HALBCreateFolder for their
// starting point.
class HalbrekStorage : public PhoneFolderTest {
protected:
    void SetUp() override
    {
        PhoneFolderTest::SetUp();
        // The 3 that begins the connections line is the id that Open asks for below.
        Plug("P", "3 USB Phone");
        ASSERT_EQ(mkdir(PhonePath("P", "/a").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(PhonePath("P", "/a/b").c_str(), 0755), 0);
        Connect();
        fs = Open("P", 3);
    }

    // Names in a phone folder, hidden ones included.
    std::vector<std::string> List(const std::string& path)
    {
        std::vector<std::string> names;
        DIR* d = opendir(PhonePath("P", path).c_str());
        // A folder that cannot be opened lists as empty, so a caller's size check fails instead of
        // the test crashing.
        if (d == nullptr)
            return names;
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
        return names;
    }

    HALBHandle fs = 0;
};

TEST_F(HalbrekStorage, SetCurrentFolderResolvesInsideTheStorage)
{
    std::u16string longPath(300, u'x');
    // 0xD800 is the first half of a surrogate pair with no second half, so this is not valid
    // UTF-16.
    const char16_t lone[] = {u'a', 0xD800, 0};
    struct Case {
        const char16_t* from;   // made current first
        const char16_t* path;
        HALBResult expected;
    };
    // Climbing is allowed up to the storage root and no further: from /a/b, "../.." ends exactly
    // at the root and succeeds, while from /a, "../../.." would pass it and is refused as an
    // invalid name. A well-formed path that leads nowhere, or to a file, is reported as not found
    // instead.
    const Case cases[] = {
        {u"/", u"a", 0},
        {u"/", u"\\a\\b", 0},
        {u"/a/b", u"../..", 0},
        {u"/a", u"./b/../b", 0},
        {u"/a", u"../../..", EHALB_FOLDER_NAME_INVALID},
        {u"/", u"..", EHALB_FOLDER_NAME_INVALID},
        {u"/", u"/missing", EHALB_CURRENT_FOLDER_NOT_FOUND},
        {u"/", u"file.txt", EHALB_CURRENT_FOLDER_NOT_FOUND},
        {u"/", u"a:b", EHALB_FOLDER_NAME_INVALID},
        {u"/", longPath.c_str(), EHALB_FOLDER_PATH_TOO_LONG},
        {u"/", lone, EHALB_FOLDER_NAME_INVALID},
    };
    PcFile("x", "x");
    // The x just written lies in the pc folder, while the source given here is the bare relative
    // name, so there is no file to copy.
    ASSERT_EQ(HALBCopyFile(fs, 0x14, W(u"file.txt"), W(u"x"), W(u"/")), EHALB_FILE_NOT_FOUND);
    std::string pcFile = PcFile("file.txt", "text");
    // Widening byte by byte is enough because the temporary path is plain ASCII.
    std::u16string pcWide(pcFile.begin(), pcFile.end());
    // Puts a real file in the storage root, so that the "file.txt" case below shows a file being
    // rejected as a folder and not just a missing name.
    ASSERT_EQ(HALBCopyFile(fs, 0x14, W(u"file.txt"), W(pcWide.c_str()), W(u"/")), 0u);
    for (const Case& c : cases) {
        // Each case sets its own starting folder, because a successful case before it has moved
        // the current one.
        ASSERT_EQ(HALBSetCurrentFolder(fs, W(c.from)), 0u);
        EXPECT_EQ(HALBSetCurrentFolder(fs, W(c.path)), c.expected);
    }
    // A failed change leaves the current folder where it was.
    ASSERT_EQ(HALBSetCurrentFolder(fs, W(u"/a")), 0u);
    ASSERT_EQ(HALBSetCurrentFolder(fs, W(u"missing")), EHALB_CURRENT_FOLDER_NOT_FOUND);
    // A relative create reveals the current folder: it must land in /a, where the last successful
    // change left it.
    ASSERT_EQ(HALBCreateFolder(fs, W(u"here"), 0), 0u);
    EXPECT_EQ(PhoneFile("P", "/a/here"), "<folder>");
    EXPECT_EQ(HALBSetCurrentFolder(fs, nullptr), EHALB_INVALID_PARAMETER);
}

TEST_F(HalbrekStorage, CreateFolderMakesOneFolderInTheCurrentOne)
{
    struct Case {
        const char16_t* name;
        uint32_t reserved;
        HALBResult expected;
    };
    // The cases run in order against the same folder: the first "new" is created and the second
    // collides with it, while "b" is already there from SetUp. A name with either kind of slash is
    // refused, so one call cannot make a nested path.
    const Case cases[] = {
        {u"new", 0, 0},
        {u"new", 0, EHALB_FOLDER_ALREADY_EXIST},
        {u"b", 0, EHALB_FOLDER_ALREADY_EXIST},
        {u"Тема", 0, 0},
        {u"x/y", 0, EHALB_FOLDER_NAME_INVALID},
        {u"x\\y", 0, EHALB_FOLDER_NAME_INVALID},
        {u"..", 0, EHALB_FOLDER_NAME_INVALID},
        {u"", 0, EHALB_FOLDER_NAME_INVALID},
        {u"a*", 0, EHALB_FOLDER_NAME_INVALID},
        {u"ok", 1, EHALB_INVALID_PARAMETER},
    };
    ASSERT_EQ(HALBSetCurrentFolder(fs, W(u"a")), 0u);
    for (const Case& c : cases)
        EXPECT_EQ(HALBCreateFolder(fs, W(c.name), c.reserved), c.expected);
    EXPECT_EQ(PhoneFile("P", "/a/new"), "<folder>");
    EXPECT_EQ(PhoneFile("P", "/a/Тема"), "<folder>");
    EXPECT_EQ(PhoneFile("P", "/x"), "<missing>");

    ASSERT_EQ(HALBSetCurrentFolder(fs, W(u"b")), 0u);
    // Removes the current folder behind the library's back. The next create must notice that it is
    // gone, although the earlier HALBSetCurrentFolder succeeded.
    ASSERT_EQ(rmdir(PhonePath("P", "/a/b").c_str()), 0);
    EXPECT_EQ(HALBCreateFolder(fs, W(u"c"), 0), EHALB_CURRENT_FOLDER_NOT_FOUND);
}

TEST_F(HalbrekStorage, CopyFileWritesWholeFilesIntoTheTargetFolder)
{
    std::string file = PcFile("t.thm", "theme");
    std::u16string pcFolder(pc.begin(), pc.end());
    std::u16string pcPath(file.begin(), file.end());
    struct Case {
        uint32_t options;
        const char16_t* name;
        const char16_t* from;     // the PC folder or file
        const char16_t* target;
        HALBResult expected;
    };
    // Order matters: the first row creates t.thm, the second collides with it and the third,
    // without the 0x10 bit, replaces it. The source may be a folder, in which the name is looked
    // up, or a file, which is then stored under the given name. The last two rows show that 0x10
    // without 0x04 is refused, and so is the extra 0x01 bit.
    const Case cases[] = {
        {0x14, u"t.thm", pcFolder.c_str(), u"/a", 0},
        {0x14, u"t.thm", pcFolder.c_str(), u"/a", EHALB_FILE_ALREADY_EXIST},
        {0x04, u"t.thm", pcFolder.c_str(), u"/a", 0},
        {0x14, u"copy.thm", pcPath.c_str(), u"b", 0},
        {0x14, u"cur.thm", pcPath.c_str(), u"", 0},
        {0x14, u"gone.thm", pcFolder.c_str(), u"/a", EHALB_FILE_NOT_FOUND},
        {0x14, u"t.thm", u"/no/such/folder", u"/a", EHALB_FILE_NOT_FOUND},
        {0x14, u"t.thm", pcFolder.c_str(), u"/missing", EHALB_FOLDER_NOT_FOUND},
        {0x14, u"t.thm", pcFolder.c_str(), u"../../..", EHALB_FOLDER_NOT_FOUND},
        {0x14, u"..", pcFolder.c_str(), u"/a", EHALB_FILE_NAME_INVALID},
        {0x14, u"x/t.thm", pcFolder.c_str(), u"/a", EHALB_FILE_NAME_INVALID},
        {0x10, u"t.thm", pcFolder.c_str(), u"/a", EHALB_INVALID_PARAMETER},
        {0x15, u"t.thm", pcFolder.c_str(), u"/a", EHALB_INVALID_PARAMETER},
    };
    // Relative targets start from here, so "b" means /a/b and the empty target means /a itself.
    ASSERT_EQ(HALBSetCurrentFolder(fs, W(u"a")), 0u);
    for (const Case& c : cases) {
        EXPECT_EQ(HALBCopyFile(fs, c.options, W(c.name), W(c.from), W(c.target)), c.expected)
            << std::string(c.target, c.target + std::char_traits<char16_t>::length(c.target));
    }
    EXPECT_EQ(PhoneFile("P", "/a/t.thm"), "theme");
    EXPECT_EQ(PhoneFile("P", "/a/b/copy.thm"), "theme");
    EXPECT_EQ(PhoneFile("P", "/a/cur.thm"), "theme");
    EXPECT_EQ(List("/a").size(), 3u) << "b, t.thm and cur.thm, no leftover temporary file";
    EXPECT_EQ(List("/a/b").size(), 1u);

    // Without NO_OVERWRITE a copy replaces the phone's file.
    PcFile("t.thm", "newer");
    EXPECT_EQ(HALBCopyFile(fs, 0x14, W(u"t.thm"), W(pcFolder.c_str()), W(u"/a")), EHALB_FILE_ALREADY_EXIST);
    // The refused copy must leave the old content untouched, which the differing "newer" text
    // makes visible.
    EXPECT_EQ(PhoneFile("P", "/a/t.thm"), "theme");
    EXPECT_EQ(HALBCopyFile(fs, 0x04, W(u"t.thm"), W(pcFolder.c_str()), W(u"/a")), 0u);
    EXPECT_EQ(PhoneFile("P", "/a/t.thm"), "newer");
    // A folder of that name is never replaced.
    EXPECT_EQ(HALBCopyFile(fs, 0x04, W(u"b"), W(pcPath.c_str()), W(u"/a")), EHALB_FILE_ALREADY_EXIST);
}

TEST_F(HalbrekStorage, InstallPutsTheFilesIntoTheApplications)
{
    PcFile("app.jar", "JAR");
    PcFile("app.jad", "JAD");
    std::u16string pcFolder(pc.begin(), pc.end());
    // The type argument goes with the shape of the array: type 1 is given one file, type 2 the
    // descriptor followed by the jar.
    const HALBChar* jar[] = {W(u"app.jar")};
    const HALBChar* both[] = {W(u"app.jad"), W(u"app.jar")};
    const HALBChar* missingFirst[] = {nullptr, W(u"app.jar")};
    const HALBChar* absent[] = {W(u"other.jad"), W(u"app.jar")};
    const HALBChar* bad[] = {W(u"../app.jar")};
    const HALBChar* p = W(pcFolder.c_str());

    // With 0x10 alone an installed file is not replaced; adding 0x10000 below permits it.
    EXPECT_EQ(HALBInstallApplication(fs, 1, jar, 0x10, p, 0), 0u);
    EXPECT_EQ(PhoneFile("P", "/apps/app.jar"), "JAR");
    EXPECT_EQ(HALBInstallApplication(fs, 1, jar, 0x10, p, 0), EHALB_FILE_ALREADY_EXIST);
    // Refused as a whole: the descriptor is not installed either.
    EXPECT_EQ(HALBInstallApplication(fs, 2, both, 0x10, p, 0), EHALB_FILE_ALREADY_EXIST);
    EXPECT_EQ(PhoneFile("P", "/apps/app.jad"), "<missing>");
    // New content tells a replaced jar from one that was merely left in place.
    PcFile("app.jar", "JAR2");
    EXPECT_EQ(HALBInstallApplication(fs, 2, both, 0x10010, p, 0), 0u);
    EXPECT_EQ(PhoneFile("P", "/apps/app.jad"), "JAD");
    EXPECT_EQ(PhoneFile("P", "/apps/app.jar"), "JAR2");

    struct Case {
        uint32_t type;
        const HALBChar* const* files;
        uint32_t options;
        const HALBChar* path;
        HALBResult expected;
    };
    // app.jar and app.jad are installed by now, so most rows pass 0x10010 to keep an existing file
    // from being the reason for the refusal. A missing PC folder gives EHALB_FOLDER_NOT_FOUND
    // here, whereas HALBCopyFile reports EHALB_FILE_NOT_FOUND for it.
    const Case cases[] = {
        {3, jar, 0x10010, p, EHALB_INVALID_PARAMETER},
        {2, missingFirst, 0x10010, p, EHALB_INVALID_PARAMETER},
        {2, absent, 0x10010, p, EHALB_FILE_NOT_FOUND},
        {1, bad, 0x10010, p, EHALB_FILE_NAME_INVALID},
        {1, jar, 0x10010, W(u"/no/such/folder"), EHALB_FOLDER_NOT_FOUND},
        {1, jar, 0x10000, p, EHALB_INVALID_PARAMETER},
        {1, jar, 0x10010, nullptr, EHALB_INVALID_PARAMETER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HALBInstallApplication(fs, c.type, c.files, c.options, c.path, 0), c.expected) << c.type;
}

TEST_F(HalbrekStorage, ARemovedPhoneLosesItsConnection)
{
    Unplug("P");
    std::u16string pcFolder(pc.begin(), pc.end());
    const HALBChar* jar[] = {W(u"app.jar")};
    EXPECT_EQ(HALBSetCurrentFolder(fs, W(u"/")), EHALB_CONNECTION_LOST);
    EXPECT_EQ(HALBCreateFolder(fs, W(u"x"), 0), EHALB_CONNECTION_LOST);
    // No source file was written for this copy or the install below, so the lost connection has to
    // be reported ahead of the missing file.
    EXPECT_EQ(HALBCopyFile(fs, 0x14, W(u"x"), W(pcFolder.c_str()), W(u"/")), EHALB_CONNECTION_LOST);
    EXPECT_EQ(HALBInstallApplication(fs, 1, jar, 0x10, W(pcFolder.c_str()), 0), EHALB_CONNECTION_LOST);
    // The handle can still be released after its phone has gone.
    EXPECT_EQ(HALBReleaseFS(fs), 0u);
}

} // namespace
