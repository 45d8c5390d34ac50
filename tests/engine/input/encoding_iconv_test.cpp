// The conversions against the C library's iconv (used here only, never by
// the engine): UTF-8 as iconv writes it round-trips through units, and every
// double-byte character iconv knows in the four code pages is one unit that
// is written back unchanged.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "engine/core/heap.h"
#include "engine/core/player.h"
#include "engine/input/text_convert.h"
#include "engine/input/text_ops.h"
#include "engine/render/text_bytes.h"
#include "support/fake_host.h"

namespace {

// Owns one iconv descriptor for a fixed direction. The destructor closes it only if it was opened,
// and ok() tells whether the C library has that conversion, so callers assert it before they use
// Run.
struct Iconv {
    iconv_t cd;
    Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (cd != (iconv_t)-1)
            iconv_close(cd);
    }
    bool ok() const { return cd != (iconv_t)-1; }
    // The whole input converted, or false.
    bool Run(const void* in, size_t inBytes, std::string* out)
    {
        char buffer[64];
        char* ip = (char*)in;
        char* op = buffer;
        size_t il = inBytes, ol = sizeof(buffer);
        // Four null arguments put the descriptor back in its initial state, so that input refused
        // in an earlier call cannot affect this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Input that is malformed, cut short or too long for the 64-byte buffer makes iconv return
        // -1. Out is then left unchanged.
        if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1 || il != 0)
            return false;
        out->assign(buffer, op);
        return true;
    }
};

TEST(EncodingAgainstIconv, EveryBmpCharacterRoundTripsUtf8)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    ASSERT_EQ(1, Text_SelectEncoding(p, TEXT_ENCODING_UTF8));
    Iconv toUtf8("UTF-8", "UTF-16LE");
    ASSERT_TRUE(toUtf8.ok());
    int checked = 0;
    for (uint32_t c = 1; c <= 0xFFFF; c++) {
        // CR is skipped because the conversion turns it into 10, and surrogates because alone they
        // are not characters and iconv refuses them.
        if (c == 0x0D || (c >= 0xD800 && c <= 0xDFFF))
            continue;
        // Low byte first, to match UTF-16LE: 0x20AC goes in as AC 20, becomes E2 82 AC in UTF-8,
        // and must return as the single unit 0x20AC.
        uint8_t in[2] = {(uint8_t)c, (uint8_t)(c >> 8)};
        std::string bytes;
        ASSERT_TRUE(toUtf8.Run(in, 2, &bytes)) << std::hex << c;
        int32_t n = -1;
        uint16_t* units = Text_ToUtf16(p, (const uint8_t*)bytes.data(), 0, (int32_t)bytes.size(), &n);
        ASSERT_NE(nullptr, units);
        ASSERT_EQ(1, n) << std::hex << c;
        ASSERT_EQ(c, units[0]);
        int32_t written = -1;
        uint16_t unit = (uint16_t)c;
        char* back = Text_Ucs2ToUtf8(p->hostContext, &unit, 1, &written);
        ASSERT_NE(nullptr, back);
        ASSERT_EQ(bytes, std::string(back, (size_t)written)) << std::hex << c;
        Heap_Delete(back);
        Heap_Delete(units);
        checked++;
    }
    // 65535 values less CR and 2048 surrogates is 63486, which proves that the loop skipped
    // nothing else.
    EXPECT_EQ(0xFFFF - 1 - 0x800, checked);
}

TEST(EncodingAgainstIconv, EveryDoubleByteCharacterIsOneUnitWrittenBackUnchanged)
{
    struct Case {
        const char* codePage;
        int32_t index;
    } cases[] = {{"CP932", TEXT_ENCODING_NONE}, {"CP950", TEXT_ENCODING_BIG5}, {"CP949", TEXT_ENCODING_KOREAN},
                 {"CP936", TEXT_ENCODING_GB2312}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.codePage);
        FakeHost host;
        Player* p = host.CreatePlayer();
        ASSERT_EQ(1, Text_SelectEncoding(p, k.index));
        Iconv decode("UTF-16LE", k.codePage);
        ASSERT_TRUE(decode.ok());
        std::vector<uint8_t> all;  // every such pair, converted once more in one run
        std::vector<uint16_t> allUnits;
        for (int lead = 0x80; lead <= 0xFF; lead++) {
            for (int trail = 1; trail <= 0xFF; trail++) {
                uint8_t pair[2] = {(uint8_t)lead, (uint8_t)trail};
                std::string utf16;
                if (!decode.Run(pair, 2, &utf16))
                    continue;
                // Two bytes are one UTF-16 unit. Four bytes count only if the first unit is a high
                // surrogate, whose high byte, stored second, is D8 to DB. In CP932, B1 41 decodes
                // to FF71 0041, two characters, and is left out.
                bool oneCharacter = utf16.size() == 2 ||
                                    (utf16.size() == 4 && ((uint8_t)utf16[1] & 0xFC) == 0xD8);
                if (!oneCharacter)
                    continue;
                int32_t n = -1;
                uint16_t* units = Text_ToUtf16(p, pair, 0, 2, &n);
                ASSERT_NE(nullptr, units);
                ASSERT_EQ(1, n) << std::hex << lead << " " << trail;
                // The unit is the byte pair itself, not a Unicode value: 82 A0 becomes 0x82A0.
                // What iconv decodes only decides which pairs are tested.
                ASSERT_EQ(lead << 8 | trail, units[0]);
                int32_t written = -1;
                char* back = Text_Ucs2ToDbcs(p->hostContext, units, 1, &written);
                ASSERT_NE(nullptr, back);
                ASSERT_EQ(std::string((const char*)pair, 2), std::string(back, (size_t)written));
                Heap_Delete(back);
                Heap_Delete(units);
                all.insert(all.end(), pair, pair + 2);
                allUnits.push_back((uint16_t)(lead << 8 | trail));
            }
        }
        // Without a minimum, a code page whose pairs were all skipped would pass with nothing
        // checked.
        EXPECT_GT(allUnits.size(), 7000u);
        int32_t n = -1;
        // In one long run a single misjudged lead byte would shift the pairs after it, which the
        // separate two-byte conversions above cannot show.
        uint16_t* units = Text_ToUtf16(p, all.data(), 0, (int32_t)all.size(), &n);
        ASSERT_NE(nullptr, units);
        EXPECT_EQ(allUnits, std::vector<uint16_t>(units, units + n));
        Heap_Delete(units);
    }
}

}  // namespace
