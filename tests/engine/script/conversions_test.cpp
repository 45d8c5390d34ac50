// Number text both ways, integer parsing, the value conversions of every
// type in both modes, and character counting with lead bytes.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/input/text_ops.h"
#include "engine/script/conversions.h"
#include "engine/script/str.h"
#include "engine/script/text_chars.h"
#include "tests/engine/script/script_test_kit.h"

namespace {

// Checks the conversions between text, 64-bit fixed-point numbers and script values, then
// character counting over multi-byte text. Numbers are compared as raw bits with 32 fraction bits,
// so rounding and saturation are pinned exactly. The tables run each text or value through a
// lenient and a strict conversion, or through SWF4 and later rules, which the kit's swf4 flag
// switches.
const uint64_t kPosInf = NUM_POS_INFINITY_BITS;
const uint64_t kNegInf = NUM_NEG_INFINITY_BITS;

// Scales by 2^32, so Bits(1.5) is 0x180000000. The cast goes through int64_t because converting a
// negative double straight to an unsigned type is undefined; Bits(-0.5) is 0xFFFFFFFF80000000.
uint64_t Bits(double v) { return (uint64_t)(int64_t)(v * 4294967296.0); }

TEST(NumFromString, ParsesBothModes)
{
    struct Case {
        const char* text;
        bool lenientOk;
        uint64_t lenient;
        bool strictOk;
        uint64_t strict;
    };
    // 0.1 is given as raw bits because 0.1 * 2^32 is 429496729.6: the parser rounds it up to
    // 0x1999999A, while Bits would truncate it to 0x19999999. Where an ok field is false, the
    // number beside it is not used.
    const Case cases[] = {
        {"12abc", true, Bits(12), false, 0},
        {"  -3.25e1", true, Bits(-32.5), true, Bits(-32.5)},
        {"+5", true, Bits(5), true, Bits(5)},
        {"0.5", true, Bits(0.5), true, Bits(0.5)},
        {"0.1", true, 0x1999999A, true, 0x1999999A},
        {".", false, 0, false, 0},
        {"e5", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"1e", true, Bits(1), false, 0},
        {"00000000001", true, kPosInf, true, kPosInf},  // eleven digits saturate
        {"1234567890", true, Bits(1234567890), true, Bits(1234567890)},
        {"9999999999", true, kPosInf, true, kPosInf},
        {"-9999999999", true, kNegInf, true, kNegInf},
        {"1e4294967296", true, kPosInf, true, kPosInf},  // the exponent does not wrap to 0
        {"1e-4294967296", true, 0, true, 0},
        {"2.5e-1", true, Bits(0.25), true, Bits(0.25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Num n;
        // 77 marks an untouched output. It is set again before the strict parse so that the
        // lenient result cannot pass for a strict one.
        Num_SetBits(&n, 77);
        EXPECT_EQ(c.lenientOk, Num_FromString(c.text, &n, false));
        EXPECT_EQ(c.lenientOk ? c.lenient : 77, Num_Bits(&n));
        Num_SetBits(&n, 77);
        EXPECT_EQ(c.strictOk, Num_FromString(c.text, &n, true));
        EXPECT_EQ(c.strictOk ? c.strict : 77, Num_Bits(&n)) << "a failure leaves out alone";
    }
}

TEST(NumToString, PrintsEightDecimalsRounded)
{
    struct Case {
        uint64_t bits;
        const char* text;
    };
    // Rounding happens at the eighth decimal and trailing zeros are dropped. The bits value 4 is
    // about 0.00000000093, which rounds to 0, and in the last row the round-up carries into the
    // integer part.
    const Case cases[] = {
        {0x55555555, "0.33333333"},          // 1/3
        {0xAAAAAAAB, "0.66666667"},          // 2/3
        {Bits(-2), "-2"},
        {4, "0"},                            // 1e-9
        {Bits(1.5), "1.5"},
        {0x1999999A, "0.1"},
        {Bits(-0.5), "-0.5"},
        {0, "0"},
        {Bits(1234567890), "1234567890"},
        {kPosInf, "Infinity"},
        {kNegInf, "-Infinity"},
        {0x7FFFFFFFFFFFFFFEull, "2147483648"},  // the largest finite value rounds up
    };
    ScriptKit kit;
    for (const Case& c : cases) {
        Num n;
        Num_SetBits(&n, c.bits);
        EXPECT_EQ(c.text, OwnedText(Num_ToString(kit.Heap(), &n))) << std::hex << c.bits;
    }
}

TEST(NumParseInt, SaturatesAndHonoursStrictness)
{
    struct Case {
        const char* text;
        bool strict;
        bool ok;
        int32_t value;
    };
    // An out-of-range number is still a success with the value clamped to the nearest int32_t
    // limit; only text without digits, or trailing text in strict mode, is a failure.
    const Case cases[] = {
        {"2147483647", true, true, 2147483647},
        {"2147483648", true, true, 0x7FFFFFFF},
        {"-2147483648", true, true, (int32_t)0x80000000},
        {"-2147483649", true, true, (int32_t)0x80000000},
        {"99999999999", true, true, 0x7FFFFFFF},
        {" 42", true, true, 42},
        {"12abc", false, true, 12},
        {"12abc", true, false, 0},
        {"abc", false, false, 0},
        {"", false, false, 0},
        {"-", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.strict ? " strict" : " lenient"));
        // -99 is no expected result in the table, so finding it afterwards proves that a failed
        // parse wrote nothing.
        int32_t v = -99;
        EXPECT_EQ(c.ok, Num_ParseInt(c.text, &v, 10, c.strict));
        EXPECT_EQ(c.ok ? c.value : -99, v);
    }
    int32_t v;
    // "1" parses in other radixes, so these two refusals come from the radix and not from the
    // text.
    EXPECT_FALSE(Num_ParseInt("1", &v, 1, false));
    EXPECT_FALSE(Num_ParseInt("1", &v, 37, false));
    EXPECT_TRUE(Num_ParseInt("ff", &v, 16, true));
    EXPECT_EQ(255, v);
    // Nine hex digits need 36 bits, which is past the int32_t range.
    EXPECT_TRUE(Num_ParseInt("fffffffff", &v, 16, true));
    EXPECT_EQ(0x7FFFFFFF, v) << "saturation holds in any radix";
}

TEST(ValueConversions, EveryTypeInBothModes)
{
    ScriptKit kit;
    ScriptObject context;
    ScriptObject_Init(&context, kit.p->hostContext);
    struct Case {
        const char* name;
        uint64_t swf4Number, number;
        bool swf4Bool, boolean;
        const char* swf4Text;
        const char* text;
    };
    // Negative infinity is the later-mode number for text that is not a number, and for an object.
    // In each mode the boolean is true exactly when the number is nonzero, with one exception: an
    // object in SWF4 mode is 0 as a number but still true.
    const Case cases[] = {
        {"number 2.5", Bits(2.5), Bits(2.5), true, true, "2.5", "2.5"},
        {"true", Bits(1), Bits(1), true, true, "1", "true"},
        {"false", 0, 0, false, false, "0", "false"},
        {"'abc'", 0, kNegInf, false, true, "abc", "abc"},
        {"'0'", 0, 0, false, false, "0", "0"},
        {"'12abc'", Bits(12), kNegInf, true, true, "12abc", "12abc"},
        {"null", 0, 0, false, false, "null", "null"},
        {"undefined", 0, 0, false, false, "", ""},
        {"object", 0, kNegInf, true, true, "", ""},
    };
    for (int i = 0; i < (int)(sizeof(cases) / sizeof(cases[0])); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ScriptValue v;
        ScriptValue_Init(&v);
        // The case numbers follow the order of the rows above, so adding or moving a row means
        // renumbering here. Row 7 keeps the value as ScriptValue_Init left it, which is undefined.
        switch (i) {
        case 0: { Num n; Num_SetBits(&n, Bits(2.5)); ScriptValue_SetNumber(&v, &n); break; }
        case 1: ScriptValue_SetBool(&v, 1); break;
        case 2: ScriptValue_SetBool(&v, 0); break;
        case 3: ScriptValue_SetString(&v, kit.Heap(), (char*)"abc", true); break;
        case 4: ScriptValue_SetString(&v, kit.Heap(), (char*)"0", true); break;
        case 5: ScriptValue_SetString(&v, kit.Heap(), (char*)"12abc", true); break;
        case 6: v.type = SCRIPT_NULL; break;
        case 7: break;
        default: ScriptValue_SetObject(&v, &context); break;
        }
        // One value goes through both modes, so a conversion that changed it in the SWF4 pass
        // would show up in the later one.
        for (bool swf4 : {true, false}) {
            SCOPED_TRACE(swf4 ? "SWF4" : "later");
            kit.swf4 = swf4;
            Num n;
            ScriptValue_ToNumber(kit.p, &n, &v, false);
            EXPECT_EQ(swf4 ? c.swf4Number : c.number, Num_Bits(&n));
            EXPECT_EQ(swf4 ? c.swf4Bool : c.boolean, ScriptValue_ToBool(kit.p, &v));
            EXPECT_EQ(swf4 ? c.swf4Text : c.text, OwnedText(ScriptValue_ToString(kit.p, &v)));
            // The integer conversion must agree with the lenient number, so this check has to come
            // before the strict conversion overwrites n.
            EXPECT_EQ(Num_IntPart(&n), ScriptValue_ToInt(kit.p, &v));
            // Strict conversion takes no text that is not a number.
            ScriptValue_ToNumber(kit.p, &n, &v, true);
            // The later-mode number is expected in both passes: under strict conversion '12abc'
            // gives negative infinity in SWF4 mode too, not 12.
            EXPECT_EQ(c.number, Num_Bits(&n));
        }
        // The last row's value refers to context, so it is reset here before context is destroyed
        // after the loop.
        ScriptValue_Reset(&v);
    }
    ScriptObject_Destroy(&context, 0);
}

// Without an encoding chosen the Shift_JIS rules are in force: 0x82 and
// 0x83 lead a pair.
TEST(TextChars, LeadBytesPairWithTheirTrailByte)
{
    ScriptKit kit;
    // The literal is split before "b" because a hex escape swallows every hex digit after it, and
    // b is one. The six bytes form four characters: a, the pair 82 A0, b, and the pair 83 40.
    const char text[] = "a\x82\xA0" "b\x83\x40";
    EXPECT_EQ(4, Text_CountChars(kit.p, text, true));
    // sizeof text would be 7 with the terminator; without pairing, each of the other six bytes
    // counts.
    EXPECT_EQ(7 - 1, Text_CountChars(kit.p, text, false));
    EXPECT_EQ("\x82\xA0" "b", OwnedText(Text_Substring(kit.p, kit.Heap(), text, 1, 2, true)));
    // A length of -1 takes everything up to the end, and a start past the end, as in the next
    // check, gives empty text.
    EXPECT_EQ("\x83\x40", OwnedText(Text_Substring(kit.p, kit.Heap(), text, 3, -1, true)));
    EXPECT_EQ("", OwnedText(Text_Substring(kit.p, kit.Heap(), text, 9, 2, true)));
    // Offsets count bytes here, so the range may start inside a pair: index 2 is the trail byte
    // A0.
    EXPECT_EQ("\xA0" "b", OwnedText(Text_Substring(kit.p, kit.Heap(), text, 2, 2, false)));
    // Three characters span 1 + 2 + 1 = 4 bytes.
    EXPECT_EQ(text + 4, Text_SkipChars(kit.p, text, 3));
    // A lead byte right before the terminator counts once and stops there:
    // the heap copy is exactly sized, so the sanitizer sees any step past it.
    char* tail = Str_Dup(kit.Heap(), "a\x81");
    EXPECT_EQ(2, Text_CountChars(kit.p, tail, true));
    EXPECT_EQ(tail + 2, Text_SkipChars(kit.p, tail, 5));
    EXPECT_EQ("\x81", OwnedText(Text_Substring(kit.p, kit.Heap(), tail, 1, 5, true)));
    Heap_Delete(tail);

    // With a single-byte encoding every byte is a character.
    ScriptKit plain;
    ASSERT_EQ(1, Text_SelectEncoding(plain.p, TEXT_ENCODING_LATIN1));
    EXPECT_EQ(6, Text_CountChars(plain.p, text, true));
}

}  // namespace
