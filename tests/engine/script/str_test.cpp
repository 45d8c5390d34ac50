// Engine C strings: formatting, parsing, comparison with its null rules and
// A-Z-only case folding, and the heap copies.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/heap.h"
#include "script/str.h"

namespace {

// The vector owns the memory and must be built before the heap that is laid out in it, so the
// member order matters. Size is in bytes and has to be a multiple of 8. Everything allocated from
// the heap is gone once this object is.
struct TestHeap {
    std::vector<uint64_t> block;
    EngineHeap* heap;
    explicit TestHeap(uint32_t size = 65536) : block(size / 8) { heap = Heap_Create(block.data(), size); }
};

struct FormatCase {
    int32_t value, radix;
    const char* expect;
};

// The radix may be 2 to 36, and outside that the result is empty. The lowest int32 is tested
// because its magnitude doesn't fit in an int32, so negating it as one would overflow.
TEST(StrFormatInt, DigitsSignAndRadixLimits) {
    const FormatCase cases[] = {
        {0, 10, "0"},
        {-255, 16, "-ff"},
        {5, 1, ""},
        {5, 37, ""},
        {(int32_t)0x80000000, 10, "-2147483648"},
        {(int32_t)0x80000000, 2, "-10000000000000000000000000000000"},
        {(int32_t)0x7FFFFFFF, 36, "zik0zj"},
        {35, 36, "z"},
        {-1, 2, "-1"},
        {123456789, 10, "123456789"},
    };
    for (const FormatCase& c : cases) {
        char buf[40];
        memset(buf, 'X', sizeof buf);
        char* s = Str_FormatInt(c.value, c.radix, buf, sizeof buf);
        EXPECT_STREQ(c.expect, s) << c.value << " radix " << c.radix;
        // Digits are written from the back of the buffer, so the result seldom starts at buf. For
        // "-ff" the terminator is at buf[39] and the text starts at 40 - 1 - 3 = 36. Callers must
        // use the returned pointer.
        EXPECT_EQ(buf + sizeof buf - 1 - strlen(c.expect), s) << "digits end at the terminator";
    }
}

TEST(StrFormatInt, NeverWritesOutsideTheBuffer) {
    // 32 binary digits and a sign need 34 bytes with the terminator.
    char buf[40];
    for (int32_t size = 1; size <= 34; size++) {
        memset(buf, 'X', sizeof buf);
        // The text starts 3 bytes in, so there are guard bytes on both sides. Even at size 34 it
        // ends at byte 37 and leaves 3 behind it.
        char* s = Str_FormatInt((int32_t)0x80000000, 2, buf + 3, size);
        for (int i = 0; i < 3; i++) EXPECT_EQ('X', buf[i]) << "wrote before the buffer, size " << size;
        for (int i = 3 + size; i < 40; i++) EXPECT_EQ('X', buf[i]) << "wrote after the buffer, size " << size;
        // The text is 33 characters long. At size 33 there would be no room for the terminator,
        // and the result is empty rather than cut short.
        if (size == 34)
            EXPECT_EQ(33u, strlen(s));
        else
            EXPECT_STREQ("", s) << "a value that does not fit gives the empty string";
    }
    // With no room even for a terminator there is no empty string to return, so the result is
    // null.
    EXPECT_EQ(nullptr, Str_FormatInt(1, 10, buf, 0));
}

TEST(StrHex, DigitsAndPairs) {
    // Only the low four bits count: 0x1F gives 15, 'F', and 0x30 gives 0.
    EXPECT_EQ('F', Str_HexDigit(0x1F));
    EXPECT_EQ('0', Str_HexDigit(0x30));
    const struct {
        int32_t c, v;
    } digits[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'f', 15}, {'g', -1}, {'G', -1}, {0, -1}, {0xC1, -1}};
    // 0xC1 is 'A' (0x41) with the top bit set. It must not pass for a digit, so the upper bits
    // can't simply be masked off.
    for (auto d : digits) EXPECT_EQ(d.v, Str_HexDigitValue(d.c)) << d.c;
    // One bad digit makes the whole pair 0, the same result as for "00", so a caller can't tell
    // the two apart. A good pair is 4 * 16 + 15 = 79.
    EXPECT_EQ(0, Str_HexPairValue("4g"));
    EXPECT_EQ(79, Str_HexPairValue("4F"));
    EXPECT_EQ(79, Str_HexPairValue("4f"));
    EXPECT_EQ(0, Str_HexPairValue("4"));  // the terminator is no digit
    EXPECT_EQ(0, Str_HexPairValue(nullptr));
}

TEST(StrCompare, BytesAreUnsignedAndNullsFollowTheirRules) {
    const char hi[] = "\xE9";
    EXPECT_GT(Str_Compare(hi, "a"), 0) << "0xE9 compares above 'a'";
    // The result is the difference of the first bytes that differ, 233 - 97 = 136. Read as a
    // signed char, 0xE9 would be -23 and sort below 'a'.
    EXPECT_EQ(0xE9 - 'a', Str_Compare(hi, "a"));
    EXPECT_EQ(0, Str_Compare("abc", "abc"));
    EXPECT_EQ(-'c', Str_Compare("ab", "abc"));
    EXPECT_EQ(0, Str_Compare(nullptr, ""));
    // Null sorts after any text here, but is equal to the empty string. In this order the result
    // is a fixed 1, while with null second it depends on the first byte.
    EXPECT_EQ(1, Str_Compare(nullptr, "x"));
    EXPECT_EQ(0, Str_Compare(nullptr, nullptr));
    EXPECT_EQ(-'x', Str_Compare("x", nullptr));
    // As a signed char 0xE9 is -23, so its negation is 23, or 0x17. The sign is therefore the
    // opposite of what "x" gives.
    EXPECT_EQ(0x17, Str_Compare(hi, nullptr)) << "negated first byte as a signed char";
    EXPECT_EQ(0, Str_Compare("", nullptr));
}

TEST(StrCompare, CaseFoldingCoversOnlyAsciiLetters) {
    EXPECT_LT(Str_CompareNoCase("abc", "ABD"), 0);
    EXPECT_EQ(0, Str_CompareNoCase("Hello_World", "hELLO_wORLD"));
    // These two differ by 0x20, just as a letter and its capital do, so a fold that only flips
    // that bit would match them.
    EXPECT_NE(0, Str_CompareNoCase("[", "{")) << "'[' is not the upper case of '{'";
    EXPECT_NE(0, Str_CompareNoCase("\xC9", "\xE9")) << "Latin-1 letters are not folded";
    // Six characters cover "EVENT@", which match. The seventh compares 'p' with 'r'.
    EXPECT_EQ(0, Str_NCompareNoCase("EVENT@press", "event@release", 6));
    EXPECT_NE(0, Str_NCompareNoCase("EVENT@press", "event@release", 7));
    EXPECT_EQ(0, Str_NCompareNoCase("ab", "AB", 6)) << "stops at the terminator";
    EXPECT_EQ(1, Str_NCompareNoCase(nullptr, "x", 6));

    EXPECT_TRUE(Str_EqualsNoCase("ABC", "abc"));
    // Unlike Str_Compare, where two nulls are equal, this function says no whenever either side is
    // null.
    EXPECT_FALSE(Str_EqualsNoCase(nullptr, nullptr));
    EXPECT_FALSE(Str_EqualsNoCase("abc", nullptr));
    EXPECT_FALSE(Str_EqualsNoCase("abc", "abcd"));
    EXPECT_FALSE(Str_EqualsNoCase("@", "`")) << "only 'a'..'z' fold";
    // The table and the arithmetic fold agree on every byte.
    for (int c = 1; c < 256; c++) {
        char a[2] = {(char)c, 0};
        char b[2] = {(char)Str_LowerCaseTable[c], 0};
        EXPECT_TRUE(Str_EqualsNoCase(a, b)) << c;
        EXPECT_EQ(0, Str_CompareNoCase(a, b)) << c;
    }
}

TEST(StrSkipPrefix, MatchesIgnoringCase) {
    const char* text = "_LEVEL12";
    // The result points into the text just past the prefix, here at "12", so a caller can go on to
    // parse the number.
    EXPECT_EQ(text + 6, Str_SkipPrefixNoCase(text, "_level"));
    EXPECT_EQ(nullptr, Str_SkipPrefixNoCase("_lev", "_level"));
    EXPECT_EQ(nullptr, Str_SkipPrefixNoCase(nullptr, "_level"));
    // An empty prefix matches at once and gives back the text itself, which is not null and so
    // still reads as a match.
    EXPECT_EQ(text, Str_SkipPrefixNoCase(text, ""));
}

TEST(StrParseAndFind, LeadingDigitsAndBytes) {
    EXPECT_EQ(123u, Str_ParseUnsigned("123abc"));
    // Neither a sign nor a leading space is skipped. Parsing stops at the first character that is
    // no digit, and with none read the result is 0.
    EXPECT_EQ(0u, Str_ParseUnsigned("-5"));
    EXPECT_EQ(0u, Str_ParseUnsigned(" 5"));
    EXPECT_EQ(0u, Str_ParseUnsigned(nullptr));
    EXPECT_EQ(4294967295u, Str_ParseUnsigned("4294967295"));
    EXPECT_EQ(0u, Str_ParseUnsigned("4294967296")) << "wraps, no overflow check";

    const char* s = "a/b\xE9";
    EXPECT_EQ(s + 1, Str_FindChar(s, '/'));
    // The byte is passed as 233 but may be stored as a negative char, so both sides have to be
    // compared as bytes.
    EXPECT_EQ(s + 3, Str_FindChar(s, 0xE9));
    // Unlike strchr, a search for zero does not find the terminator.
    EXPECT_EQ(nullptr, Str_FindChar(s, 0));
    EXPECT_EQ(nullptr, Str_FindChar(nullptr, 'a'));
}

TEST(StrCopy, InPlaceFunctions) {
    char buf[16];
    EXPECT_STREQ("", Str_Copy(buf, nullptr));
    EXPECT_STREQ("ab", Str_Copy(buf, "ab"));
    // These calls build on what the lines before left in buf: "ab" becomes "abcd", and appending
    // null leaves it alone.
    EXPECT_STREQ("abcd", Str_Cat(buf, "cd"));
    EXPECT_STREQ("abcd", Str_Cat(buf, nullptr));
    EXPECT_EQ(nullptr, Str_Copy(nullptr, "x"));
    EXPECT_EQ(nullptr, Str_Cat(nullptr, "x"));

    memset(buf, 'X', sizeof buf);
    Str_CopyPadded(buf, "ab", 5);
    // Exactly five bytes are written, two of text and three zeros. The sixth must still hold the
    // fill.
    EXPECT_EQ(0, memcmp(buf, "ab\0\0\0X", 6));
    memset(buf, 'X', sizeof buf);
    Str_CopyPadded(buf, "abcdef", 4);
    EXPECT_EQ(0, memcmp(buf, "abcdX", 5)) << "no terminator when src fills n";
    memset(buf, 'X', sizeof buf);
    Str_CopyPadded(buf, nullptr, 2);
    EXPECT_EQ(0, memcmp(buf, "\0\0X", 3));
}

TEST(StrHeapCopies, DupConcatAndOutOfMemory) {
    TestHeap h;
    char* d = Str_Dup(h.heap, "hello");
    EXPECT_STREQ("hello", d);
    char* n = Str_DupN(h.heap, "ab\0cd", 5);
    ASSERT_NE(nullptr, n);
    EXPECT_EQ(0, memcmp(n, "ab\0cd\0", 6)) << "n bytes as they are, then a terminator";
    char* c = Str_ConcatNew(h.heap, "foo", "bar");
    EXPECT_STREQ("foobar", c);
    EXPECT_EQ(nullptr, Str_ConcatNew(h.heap, "foo", nullptr));
    EXPECT_EQ(nullptr, Str_Dup(h.heap, nullptr));
    // A negative count is refused with null before it can be taken for a huge size.
    EXPECT_EQ(nullptr, Str_DupN(h.heap, "x", -1));
    EXPECT_EQ(0, Str_Length(nullptr));
    // The copies belong to the caller, who frees them one by one.
    Heap_Delete(d);
    Heap_Delete(n);
    Heap_Delete(c);

    // A heap too small for the copy gives null, not a short copy.
    TestHeap tiny(16384);
    std::string big(20000, 'x');
    EXPECT_EQ(nullptr, Str_Dup(tiny.heap, big.c_str()));
    EXPECT_EQ(nullptr, Str_ConcatNew(tiny.heap, big.c_str(), "y"));
}

TEST(EngineTickDiff, SignedAcrossTheWrap) {
    // 0xFFFFFFFB is 5 ticks before the wrap and 5 is 5 ticks after it, so the difference is 10.
    EXPECT_EQ(10, Engine_TickDiff(5, 0xFFFFFFFBu));
    EXPECT_EQ(-10, Engine_TickDiff(0xFFFFFFFBu, 5));
    // Ticks exactly half the range apart come out as the lowest int32, so the sign only tells the
    // order for smaller gaps.
    EXPECT_EQ((int32_t)0x80000000, Engine_TickDiff(0x80000000u, 0));
}

}  // namespace
