// Failures made on purpose through the HALB_FAIL rules.
#include "phone_folder.h"

namespace {

using HalbrekFailInjection = PhoneFolderTest;

// Each inner loop makes four checks against one rule string, so a rule for call 2 shows only in
// the second column.
TEST_F(HalbrekFailInjection, RulesPickFunctionsAndCalls)
{
    struct Case {
        const char* rules;
        uint32_t expected[4];   // the first four calls of HALBOpenDM
    };
    // A rule with #n outranks the general one wherever it stands: "=5" with "#2=6" gives 5, 6, 5,
    // 5. Unknown names, call number 0 and unreadable codes are skipped without an error.
    const Case cases[] = {
        {"HALBOpenDM=0x80100015", {0x80100015, 0x80100015, 0x80100015, 0x80100015}},
        {"HALBOpenDM#2=0x80100010", {0, 0x80100010, 0, 0}},
        {"HALBOpenDM#3=1; HALBOpenDM#1=2", {2, 0, 1, 0}},
        {"HALBOpenDM=5,HALBOpenDM#2=6", {5, 6, 5, 5}},
        {"HALBOpenFS=0x80200000", {0, 0, 0, 0}},
        {"HALBOpenDMX=1,OpenDM=2,HALBOpenDM#0=3,HALBOpenDM=zz,HALBOpenDM", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Loading also restarts the call count, or later cases would begin at call 5.
        FailInjection_Load(c.rules);
        for (int call = 0; call < 4; call++)
            EXPECT_EQ(FailInjection_Check(HALBFN_OPEN_DM), c.expected[call]) << c.rules << " call " << call + 1;
    }
}

TEST_F(HalbrekFailInjection, AnInjectedFailureDoesNothing)
{
    Plug("P", "3 USB Phone");
    // Only the first initialise fails, so that Connect can succeed later.
    FailInjection_Load("HALBInitialize#1=0x80100000,HALBCreateFolder=0x80500004");
    EXPECT_EQ(HALBInitialize(HALB_INTERFACE_VERSION, nullptr, nullptr), EHALB_INIT_FAILED);
    HALBHandle h;
    EXPECT_EQ(HALBOpenDM(&h), EHALB_NOT_INITIALIZED) << "the failed initialise did not count";
    Connect();
    HALBHandle fs = Open("P", 3);
    EXPECT_EQ(HALBCreateFolder(fs, W(u"made"), 0), EHALB_FOLDER_ALREADY_EXIST);
    // The error alone could come from a real attempt; the missing folder shows that the work was
    // never started.
    EXPECT_EQ(PhoneFile("P", "/made"), "<missing>");
}

} // namespace
