// URL encoding: the unreserved set, '+' for spaces on request, upper-case
// hex for everything else including bytes above 0x7F.
#include <gtest/gtest.h>

#include <vector>

#include "core/heap.h"
#include "script/strbuf.h"
#include "script/url_escape.h"

namespace {

// The vector holds the memory the heap hands out, so it is declared first and must outlive every
// buffer. Size is in bytes, a multiple of 8.
struct TestHeap {
    std::vector<uint64_t> block;
    EngineHeap* heap;
    explicit TestHeap(uint32_t size = 65536) : block(size / 8) { heap = Heap_Create(block.data(), size); }
};

TEST(UrlEscape, UnreservedSetIsExact) {
    for (int c = 0; c < 256; c++) {
        bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' ||
                    c == '-' || c == '.' || c == '_';
        // All 256 bytes are tried, so a character wrongly added to the set fails as surely as one
        // left out. '~' is escaped here.
        EXPECT_EQ(!keep, Url_CharNeedsEscape((uint8_t)c)) << c;
    }
}

TEST(UrlEscape, AppendsEncodedText) {
    const struct {
        const char* text;
        bool plus;
        const char* expect;
    } cases[] = {
        {"a b*~", true, "a+b*%7E"},
        {"a b*~", false, "a%20b*%7E"},
        {"\xE9", false, "%E9"},
        {"x=1&y=\x01", true, "x%3D1%26y%3D%01"},
        {"", true, ""},
    };
    TestHeap h;
    for (auto c : cases) {
        StrBuf b;
        // The leading "?" shows that encoded text is added after what is there and that the old
        // text is not encoded again.
        StrBuf_InitFrom(&b, h.heap, "?", 0);
        ASSERT_TRUE(StrBuf_AppendUrlEncoded(&b, h.heap, c.text, c.plus));
        EXPECT_EQ(std::string("?") + c.expect, b.data) << c.text;
        Heap_Delete(b.data);
    }
}

TEST(UrlEscape, EncodesItsOwnText) {
    TestHeap h;
    StrBuf b;
    StrBuf_InitFrom(&b, h.heap, "a b/c", 0);
    // The buffer grows while it is its own source. Encoding must stop at the 5 characters it began
    // with, or it would go on into its own output.
    ASSERT_TRUE(StrBuf_AppendUrlEncoded(&b, h.heap, b.data, true));
    EXPECT_STREQ("a b/ca+b%2Fc", b.data);
    Heap_Delete(b.data);
}

}  // namespace
