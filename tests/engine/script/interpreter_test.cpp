// The interpreter end to end: lists built as DoAction bytecode, run by
// stepping the player, results read back as variables.
#include "interpreter_kit.h"

#include "engine/core/player_error.h"
#include "engine/script/action_ctx.h"
#include "engine/script/interpreter.h"
#include "engine/script/value.h"

namespace {

// Every code with a row pops and pushes what its row says: three sentinel
// zeros below the code, the stack's count and top afterwards.
TEST(Interpreter, OperandTableDrivesPopsAndPushes)
{
    // Starts at 1 because code 0 ends a list.
    for (int code = 1; code < 256; ++code) {
        uint16_t row = Action_OperandTable[code];
        SwfActions list;
        list.Push({0, 0, 0});
        // Codes below 0x80 are a single byte, while the others carry a length and a body. Each of
        // those listed gets the smallest body it can run with; the rest are passed over. For 0x9D
        // the two zero bytes are a distance of 0, so taken or not the branch goes on at the next
        // action.
        if (code < 0x80)
            list.Op((uint8_t)code);
        else if (code == 0x8D || code == 0x9F)
            list.Record((uint8_t)code, SwfBytes{0});
        else if (code == 0x9D)
            list.Record((uint8_t)code, SwfBytes{0, 0});
        else if (code == 0x94 || code == 0x9E || code == 0x96)
            list.Record((uint8_t)code, SwfBytes{});
        else
            continue;
        InterpKit kit;
        ASSERT_TRUE(kit.Load(OneFrame(list)));
        kit.Step();
        // The low three nibbles describe one operand each, and the highest nonzero one decides the
        // count. A row ending in 0x011 pops two values, and so does one ending in 0x010.
        int pops = 0;
        for (int i = 0; i < 3; ++i)
            if ((row >> (4 * i)) & 0xF)
                pops = i + 1;
        if (code == 0x2D)
            pops = 1;  // a count of 0 pops nothing further
        uint32_t kind = (row >> 12) & 7;
        // An empty Push record leaves nothing on the stack, whatever its row says about a result.
        int pushes = (kind && code != 0x96) ? 1 : 0;
        // An action with two operands and one result leaves 3 - 2 + 1 = 2 values. One that pops
        // too much eats into the sentinels and shows here.
        ASSERT_EQ(3 - pops + pushes, kit.p->valueCount) << "code 0x" << std::hex << code;
        if (pushes) {
            const ScriptValue& top = kit.p->valueStack[kit.p->valueCount - 1];
            if (kind == 1) {
                EXPECT_EQ(SCRIPT_BOOLEAN, top.type) << std::hex << code;
            } else if (kind == 2 && code != 0x0D) {
                // Divide, 0x0D, is excepted: it gets 0 / 0 here, and in a version 4 movie a
                // division by zero leaves the text "#ERROR#".
                EXPECT_EQ(SCRIPT_NUMBER, top.type) << std::hex << code;
            }
        }
        EXPECT_FALSE(kit.p->dead) << std::hex << code;
    }
}

// Arithmetic, comparisons, Not, Increment and Decrement on numbers already
// on the stack (worked in place) give what the same operands as text
// (converted first) give, saturation and infinities included; whole
// products around 2^31 either way.
TEST(Interpreter, NumbersOnTheStackGiveWhatTheirTextGives)
{
    const uint8_t ops[] = {A::ActAdd, A::ActSubtract, A::ActMultiply, A::ActEquals, A::ActLess};
    // 46341 * 46341 is 2147488281, just above 2^31 = 2147483648, while 46340 squared stays below
    // it. -65536 * 32768 is exactly -2^31, and 65536 * -32767 falls just short of it. 2e9 + 2e9
    // and the 1e30 pairs leave the range altogether.
    const double pairs[][2] = {{3, 4},          {4, 3},          {-2.5, 2.5},     {0, 0},
                               {2e9, 2e9},      {-2e9, 2e9},     {1e30, 1},       {46341, 46341},
                               {-65536, 32768}, {65536, -32767}, {-46340, -46340}, {-1e30, 0},
                               {-1e30, 1},      {-1, -1e30},     {-7, 3}};
    for (uint8_t op : ops) {
        for (const auto& pair : pairs) {
            std::string results[2];
            for (int asText = 0; asText < 2; ++asText) {
                InterpKit kit;
                A list;
                if (asText) {
                    char a[32], b[32];
                    // Rounded to float first, because a pushed number is stored as one. Nine
                    // significant digits are enough to tell any two floats apart, so the text
                    // stands for the same value.
                    snprintf(a, sizeof a, "%.9g", (double)(float)pair[0]);
                    snprintf(b, sizeof b, "%.9g", (double)(float)pair[1]);
                    // Four results come out of each pair: r from the operator on both, up from a,
                    // down from b, and n from Not of a.
                    list.Push({"r", std::string(a), std::string(b)}).Op(op).Op(A::ActSetVariable);
                    list.Push({"up", std::string(a)}).Op(A::ActIncrement).Op(A::ActSetVariable);
                    list.Push({"down", std::string(b)}).Op(A::ActDecrement).Op(A::ActSetVariable);
                    // "n" and its operand are left on the stack for the Not and SetVariable that
                    // both branches share below.
                    list.Push({"n", std::string(a)});
                } else {
                    list.Push({"r", pair[0], pair[1]}).Op(op).Op(A::ActSetVariable);
                    list.Push({"up", pair[0]}).Op(A::ActIncrement).Op(A::ActSetVariable);
                    list.Push({"down", pair[1]}).Op(A::ActDecrement).Op(A::ActSetVariable);
                    list.Push({"n", pair[0]});
                }
                list.Op(A::ActNot).Op(A::ActSetVariable);
                ASSERT_TRUE(kit.Load(OneFrame(list)));
                kit.Step();
                results[asText] = kit.Var("r") + " " + kit.Var("up") + " " + kit.Var("down") + " " + kit.Var("n");
                EXPECT_EQ(0, kit.p->valueCount);
            }
            // Two missing variables would compare equal, so the results must be shown to exist
            // before they are compared.
            EXPECT_EQ(std::string::npos, results[0].find("(none)"));
            EXPECT_EQ(results[1], results[0]) << "op 0x" << std::hex << (int)op << " " << pair[0] << " " << pair[1];
        }
    }
}

// Results are read back outside a script, where booleans print as words.
struct ActionCase {
    const char* name;
    SwfActions list;  // leaves the value of "r" on top of "r"
    const char* expected;
    // The movie's version; division by zero, for one, depends on it.
    uint8_t version;
};

TEST(Interpreter, ActionsTable)
{
    // Some rows fix edge behaviour. Extract counts characters from 1, treats a start of 0 like 1,
    // and with length -1 takes the rest. ToInteger rounds down, so -2.7 gives -3. 3e9 is beyond
    // 2^31 and becomes Infinity. A Push item of the unknown type 2 adds nothing, so "x" stays on
    // top. Code 0x47 takes its two operands and leaves 0.
    const ActionCase cases[] = {
        {"subtract", A().Push({"r", 5, 3}).Op(A::ActSubtract), "2", 4},
        {"string add", A().Push({"r", "a", "b"}).Op(A::ActStringAdd), "ab", 4},
        {"divide by 0 swf4", A().Push({"r", 1, 0}).Op(A::ActDivide), "#ERROR#", 4},
        {"extract", A().Push({"r", "hello", 2, 3}).Op(A::ActStringExtract), "ell", 4},
        {"extract from 0", A().Push({"r", "hello", 0, 2}).Op(A::ActStringExtract), "he", 4},
        {"extract rest", A().Push({"r", "hello", 2, -1}).Op(A::ActStringExtract), "ello", 4},
        {"to integer", A().Push({"r", 2.7}).Op(A::ActToInteger), "2", 4},
        {"to integer floors", A().Push({"r", -2.7}).Op(A::ActToInteger), "-3", 4},
        {"push 0.5", A().Push({"r", 0.5}), "0.5", 4},
        {"push 3e9", A().Push({"r", 3.0e9}), "Infinity", 4},
        {"push type 2", A().Push({"r"}).Record(A::ActPush, SwfBytes{0, 'x', 0, 2}), "x", 4},
        {"equals", A().Push({"r", 2, 2}).Op(A::ActEquals), "true", 4},
        {"less", A().Push({"r", 1, 2}).Op(A::ActLess), "true", 4},
        {"string less", A().Push({"r", "a", "b"}).Op(A::ActStringLess), "true", 4},
        {"string equals", A().Push({"r", "a", "A"}).Op(A::ActStringEquals), "false", 4},
        {"not", A().Push({"r", 0}).Op(A::ActNot), "true", 4},
        {"length", A().Push({"r", "abc"}).Op(A::ActStringLength), "3", 4},
        {"char", A().Push({"r", "A"}).Op(A::ActCharToAscii), "65", 4},
        {"ascii", A().Push({"r", 66}).Op(A::ActAsciiToChar), "B", 4},
        {"increment", A().Push({"r", 1}).Op(A::ActIncrement), "2", 4},
        {"decrement", A().Push({"r", 1}).Op(A::ActDecrement), "0", 4},
        {"get variable", A().Push({"v", 7}).Op(A::ActSetVariable).Push({"r", "v"}).Op(A::ActGetVariable), "7", 4},
        {"missing property target", A().Push({"r", "nowhere", 0}).Op(A::ActGetProperty), "", 4},
        {"fscommand2 count 0", A().Push({"r", 0}).Op(A::ActFsCommand2), "", 4},
        {"no handler", A().Push({"r", 1, 2}).Op(0x47), "0", 4},
    };
    for (const ActionCase& c : cases) {
        InterpKit kit;
        SwfActions list = c.list;
        // Takes the result and the "r" beneath it. An action that popped one value too many or too
        // few would store under another name or leave a remainder for the stack check.
        list.Op(A::ActSetVariable);
        ASSERT_TRUE(kit.Load(OneFrame(list, c.version)));
        kit.Step();
        EXPECT_EQ(c.expected, kit.Var("r")) << c.name;
        EXPECT_EQ(0, kit.p->valueCount) << c.name;
    }
}

// The table above covers the empty result of the same list; this covers the error that comes with
// it.
TEST(Interpreter, GetPropertyWithoutTargetRaisesError5)
{
    InterpKit kit;
    ASSERT_TRUE(kit.Load(OneFrame(A().Push({"r", "nowhere", 0}).Op(A::ActGetProperty).Op(A::ActSetVariable))));
    kit.Step();
    EXPECT_EQ(1u, kit.ErrorCount(PLAYER_ERR_SCRIPT_PROCESSING));
}

TEST(Interpreter, GetTimeAcrossTickCount2To31)
{
    InterpKit kit;
    ASSERT_TRUE(kit.Load(OneFrame(A().Push({"r"}).Op(A::ActGetTime).Op(A::ActSetVariable))));
    // The base's whole part is 0x7FFFFFF0 and the clock stands at 0x80000010, which is negative as
    // a signed 32-bit number. The wrapped difference is still 0x20 = 32; a difference of
    // saturating numbers would not be.
    Num_SetBits(&kit.p->timerBase, (uint64_t)0x7FFFFFF0u << 32);
    FakeClock_SetMs(0x80000010u);
    kit.Step();
    EXPECT_EQ("32", kit.Var("r"));
}

}  // namespace
