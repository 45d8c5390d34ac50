// fscommand2 through the FSCommand2 action over the fake host: the answer
// is stored in "r", text answers in the variable an argument names.
#include "interpreter_kit.h"

#include "engine/core/player_error.h"
#include "engine/script/fscommand2.h"

#include <strings.h>

namespace {

// fscommand2(name, args...) with its result stored in r.
SwfBytes Fs2Movie(const std::string& name, const std::vector<std::string>& args)
{
    // The stack is built from the bottom up. "r" goes first so that it lies under the answer when
    // ActSetVariable runs, then the arguments from last to first, the name, and a count that
    // includes the name. For escape with "a -" and "v" the pushes are r, v, "a -", escape, 3.
    A list;
    list.Push({"r"});
    // The test reads i before the decrement, so the unsigned index runs from size - 1 down to 0
    // and an empty list skips the loop.
    for (size_t i = args.size(); i-- > 0;)
        list.Push({args[i]});
    list.Push({name, (int)args.size() + 1}).Op(A::ActFsCommand2).Op(A::ActSetVariable);
    return OneFrame(list);
}

std::string RunFs2(InterpKit& kit, const std::string& name, const std::vector<std::string>& args)
{
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_TRUE(kit.Load(Fs2Movie(name, args)));
    kit.Step();
    return kit.Var("r");
}

TEST(FsCommand2, NamesAreSortedAndFoundIgnoringCase)
{
    for (int i = 0; i < FSCMD2_COUNT; ++i) {
        EXPECT_EQ(i, FsCmd_FindCommand2(FsCmd_Command2Names[i]));
        std::string upper = FsCmd_Command2Names[i];
        for (char& c : upper)
            c = (char)toupper((unsigned char)c);
        EXPECT_EQ(i, FsCmd_FindCommand2(upper.c_str()));
        if (i > 0) {
            // Strictly less, so two names that differ only in case fail as well.
            EXPECT_LT(strcasecmp(FsCmd_Command2Names[i - 1], FsCmd_Command2Names[i]), 0);
        }
    }
    EXPECT_EQ(-1, FsCmd_FindCommand2("nosuch"));
}

// One run: coreFlags configures the kit, expected is the text left in r, and errors5 is how many
// script processing errors the host must have been told of.
struct Fs2Case {
    const char* name;
    std::vector<std::string> args;
    uint32_t coreFlags;
    const char* expected;
    size_t errors5;
};

TEST(FsCommand2, CommandsTable)
{
    // An answer of -1 does not always come with an error: setquality with "best" reports none,
    // while an unknown name reports one. Some rows repeat a command with other flags:
    // getkeypressduration works once 0x10 is set, and setpersistentdata fails with 0x10 but works
    // with 0x30. For setfocusrectcolor, the non-numeric "x" is refused while 300 and -4 are
    // accepted.
    const Fs2Case cases[] = {
        {"GETDEVICE", {"v"}, 0, "0", 0},
        {"getdevice", {}, 0, "0", 0},
        {"unknown", {}, 0, "-1", 1},
        {"getkeypressduration", {}, 0, "-1", 1},
        {"getkeypressduration", {}, 0x10, "0", 0},
        {"setpersistentdata", {"a=1"}, 0x10, "-1", 1},
        {"setpersistentdata", {"a=1"}, 0x30, "1", 0},
        {"getpersistentdata", {}, 0x30, "-1", 1},
        {"escape", {"a -", "v"}, 0, "1", 0},
        {"escape", {"a"}, 0, "0", 0},
        {"unescape", {"%41%42", "v"}, 0, "1", 0},
        {"set", {"x"}, 0x10, "-1", 1},
        {"setquality", {"medium"}, 0, "0", 0},
        {"setquality", {"best"}, 0, "-1", 0},
        {"setsoftkeys", {"a"}, 0, "-1", 0},
        {"setfocusrectcolor", {"1", "x", "3"}, 0x10, "-1", 1},
        {"setfocusrectcolor", {"300", "0", "-4"}, 0x10, "1", 0},
        {"setinputtexttype", {"v", "Numeric"}, 0, "0", 0},
        {"gettextwidth", {"abc", "Arial"}, 0x10, "-1", 1},
        {"gettextwidth", {"abc", "Arial", "x"}, 0x10, "-1", 1},
    };
    for (const Fs2Case& c : cases) {
        // A new kit for each row keeps errors and variables from carrying over into the next.
        InterpKit kit(c.coreFlags);
        kit.host.AnswerText(0x94, "Phone", 1);
        EXPECT_EQ(c.expected, RunFs2(kit, c.name, c.args)) << c.name;
        EXPECT_EQ(c.errors5, kit.ErrorCount(PLAYER_ERR_SCRIPT_PROCESSING)) << c.name;
    }
}

TEST(FsCommand2, TextAnswersGoToTheirVariable)
{
    {
        InterpKit kit;
        kit.host.AnswerText(0x94, "Phone", 1);
        EXPECT_EQ("0", RunFs2(kit, "getDevice", {"v"}));
        EXPECT_EQ("Phone", kit.Var("v"));
    }
    {
        InterpKit kit;
        EXPECT_EQ("1", RunFs2(kit, "escape", {"a -", "v"}));
        EXPECT_EQ("a%20%2D", kit.Var("v"));
    }
    {
        InterpKit kit;
        // The unfinished %4 at the end yields nothing, so only AB is stored.
        EXPECT_EQ("1", RunFs2(kit, "unescape", {"%41%42%4", "v"}));
        EXPECT_EQ("AB", kit.Var("v"));
    }
    {
        // 300 characters escape to 900; the result holds 127.
        InterpKit kit;
        EXPECT_EQ("1", RunFs2(kit, "escape", {std::string(300, ' '), "v"}));
        std::string v = kit.Var("v");
        // 127 is 42 whole escapes of three characters plus one more, so the cut falls inside the
        // 43rd escape.
        EXPECT_EQ(127u, v.size());
        EXPECT_EQ("%20%20", v.substr(0, 6));
    }
    {
        InterpKit kit;
        kit.host.AnswerText(0xC4, "Net", 1);
        EXPECT_EQ("2", RunFs2(kit, "getnetworkname", {"v"}));
        EXPECT_EQ("Net", kit.Var("v"));
    }
    {
        InterpKit kit;
        // The host's answer travels as an unsigned 32-bit word and must be read back as signed to
        // print -60.
        kit.host.Answer(0xE0, (uint32_t)-60);
        EXPECT_EQ("0", RunFs2(kit, "gettimezoneoffset", {"v"}));
        EXPECT_EQ("-60", kit.Var("v"));
    }
}

TEST(FsCommand2, EmptySlotsAnswerMinusOneWithoutError)
{
    InterpKit kit(0, HOST_TABLE_SIZE_BASE, [](HostTable* t) {
        t->getBatteryLevel = nullptr;
        t->getDevice = nullptr;
        t->getMaxAvailablePlayerMemory = nullptr;
    });
    EXPECT_EQ("-1", RunFs2(kit, "getbatterylevel", {}));
    // The other two commands get kits of their own, each with only the slot under test emptied.
    InterpKit kit2(0, HOST_TABLE_SIZE_BASE, [](HostTable* t) { t->getDevice = nullptr; });
    EXPECT_EQ("-1", RunFs2(kit2, "getdevice", {"v"}));
    // With no host function to ask, the named variable is not even created.
    EXPECT_EQ("(none)", kit2.Var("v"));
    InterpKit kit3(0, HOST_TABLE_SIZE_BASE, [](HostTable* t) { t->getMaxAvailablePlayerMemory = nullptr; });
    EXPECT_EQ("-1", RunFs2(kit3, "getfreeplayermemory", {}));
    EXPECT_TRUE(kit.host.Errors().empty());
    EXPECT_TRUE(kit2.host.Errors().empty());
    EXPECT_TRUE(kit3.host.Errors().empty());
}

TEST(FsCommand2, NumericAnswersAreSigned16Bit)
{
    InterpKit kit;
    // 0xFFFE is 65534 unsigned; read as a signed 16-bit number it is 65534 - 65536 = -2.
    kit.host.Answer(0x8C, 0xFFFE);
    EXPECT_EQ("-2", RunFs2(kit, "getbatterylevel", {}));
}

TEST(FsCommand2, VibrateIsLimitedAndAskedOncePerRun)
{
    InterpKit kit;
    kit.host.Answer(0xF8, 1);
    A list;
    // The count 3 covers the name and two arguments, 6000 and then 100. Both calls sit in one
    // frame's action list, so they belong to the same run.
    list.Push({"r", "100", "6000", "startvibrate", 3}).Op(A::ActFsCommand2).Op(A::ActSetVariable);
    list.Push({"r2", "100", "6000", "startvibrate", 3}).Op(A::ActFsCommand2).Op(A::ActSetVariable);
    ASSERT_TRUE(kit.Load(OneFrame(list)));
    kit.Step();
    EXPECT_EQ("0", kit.Var("r"));
    // The second call answers 1 without reaching the host, which is why only one host call is
    // found below.
    EXPECT_EQ("1", kit.Var("r2"));
    auto calls = kit.host.CallsTo(0xF8);
    ASSERT_EQ(1u, calls.size());
    // The first argument is cut from 6000 to 5000, the second passes unchanged, and the host's
    // third argument is 0.
    EXPECT_EQ(5000u, calls[0].args[0]);
    EXPECT_EQ(100u, calls[0].args[1]);
    EXPECT_EQ(0u, calls[0].args[2]);
}

TEST(FsCommand2, MemoryAnswers)
{
    {
        InterpKit kit;
        kit.host.Answer(0xB0, 0xCFFFFFFF);
        EXPECT_EQ("-1", RunFs2(kit, "getfreeplayermemory", {}));
        InterpKit kit2;
        kit2.host.Answer(0xB0, 0xCFFFFFFF);
        EXPECT_EQ("-1", RunFs2(kit2, "gettotalplayermemory", {}));
    }
    {
        InterpKit kit;
        kit.host.Answer(0xB0, 1 << 20);
        std::string kb = RunFs2(kit, "getfreeplayermemory", {});
        // 1 << 20 bytes is 1024 kilobytes, the unit of the answer. Only a lower bound is checked,
        // so a larger total also passes.
        EXPECT_GE(std::stoi(kb), 1024);
        InterpKit kit2;
        kit2.host.Answer(0xB0, 0x7FFFFFFF);
        // 0x7FFFFFFF bytes is 2097151 whole kilobytes, so a total that wrapped to a negative
        // number would fail here.
        EXPECT_GT(std::stoi(RunFs2(kit2, "gettotalplayermemory", {})), 2000000);
    }
}

TEST(FsCommand2, ArgumentCountIsClampedToTheStack)
{
    InterpKit kit;
    // The count claims 50 entries but only the name lies beneath it. The command must still reach
    // the host once and leave the player alive.
    ASSERT_TRUE(kit.Load(OneFrame(A().Push({"getdevice", 50}).Op(A::ActFsCommand2).Op(A::ActPop))));
    kit.Step();
    EXPECT_EQ(1u, kit.host.CountCalls(0x94));
    EXPECT_FALSE(kit.p->dead);
}

TEST(FsCommand2, ParseNumberSaturates)
{
    // The point counts as a digit 0, so the value builds up as 1, 10, 105.
    EXPECT_EQ(105, FsCmd_ParseNumber("1.5"));
    EXPECT_EQ(-12, FsCmd_ParseNumber("-12"));
    EXPECT_EQ(0x7FFFFFFF, FsCmd_ParseNumber("99999999999999999999"));
}

}  // namespace
