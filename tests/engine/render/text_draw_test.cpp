// Text measuring through the host's device-font slots (a fake host with a
// fixed-width font), drawing passes, fitting, the unit-to-byte conversions
// and the "gettextwidth" measure.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/core/heap.h"
#include "engine/core/host_context.h"
#include "engine/core/player_frame_buffer.h"
#include "engine/core/player.h"
#include "engine/input/text_ops.h"
#include "engine/render/display_render.h"
#include "engine/render/text_bytes.h"
#include "engine/render/text_draw.h"
#include "support/fake_host.h"

namespace {

enum { kCharWidth = 10, kSpaceWidth = 4 };

// Device slots of a fixed-width font: every byte kCharWidth wide.
struct Rig {
    FakeHost host;
    // Built from host, so host must stay declared above it: members are initialised in declaration
    // order.
    Player* p = host.CreatePlayer();
    TextDrawContext context;
    FontRef font;
    std::vector<std::string> measured;  // the bytes of every width call
    Rig()
    {
        // The width slot gets the bytes in argument 1, their count in 2 and the result pointer in
        // 3. The bytes are copied into measured, so tests can check how the text was split and
        // encoded as well as its width. Returning 1 tells the engine that the host measured; a
        // test below answers 0 instead.
        host.OnCall(0x2C, [this](FakeHost&, const FakeHostCall& c) {
            measured.emplace_back(c.Str(1), c.args[2]);
            *(int32_t*)c.Ptr(3) = (int32_t)c.args[2] * kCharWidth;
            return 1u;
        });
        // Font metrics go out through three 16-bit pointers: ascent 12, descent 3 and the space
        // width. The casts must keep that size, or the writes would run past the fields they fill.
        host.OnCall(0x28, [](FakeHost&, const FakeHostCall& c) {
            *(int16_t*)c.Ptr(1) = 12;
            *(int16_t*)c.Ptr(2) = 3;
            *(int16_t*)c.Ptr(3) = kSpaceWidth;
            return 0u;
        });
        // The handle 77 is an arbitrary mark that lets tests follow one font from its creation
        // through selection to deletion.
        host.OnCall(0x34, [](FakeHost&, const FakeHostCall& c) {
            *(uint32_t*)c.Ptr(1) = 77;
            return 1u;
        });
        TextDraw_Init(&context);
        TextDraw_SetPlayer(&context, p);
        FontRef_Init(&font);
        FontRef_Set(&font, p->hostContext->heap, "_sans", 240, FONT_REF_BOLD, 0xFF000000u);
    }
    // The font and the context are released here in the body, while the player and the host still
    // exist; the members themselves go only after the body has run.
    ~Rig()
    {
        FontRef_Destroy(&font, 0);
        TextDraw_Destroy(&context, 0);
    }
    // Begin comes first because it settles the drawing mode, and selecting the font depends on
    // that mode. Each call must be paired with a TextDraw_End, which the tests make themselves.
    void BeginWithFont()
    {
        TextDraw_Begin(&context, nullptr);
        TextDraw_SelectFont(&context, &font);
    }
    int32_t Width(const std::vector<uint16_t>& codes)
    {
        // Starting from -1 makes a measure that writes no result differ from a true width of 0.
        int32_t w = -1;
        TextDraw_MeasureChars(&context, codes.data(), (int32_t)codes.size(), &w);
        return w;
    }
};

std::vector<uint16_t> Units(const char* text)
{
    // One unit comes from each byte, with no decoding. The cast to uint8_t keeps bytes from 0x80
    // up from being sign-extended into units such as 0xFFE9.
    std::vector<uint16_t> out;
    for (const char* c = text; *c; c++)
        out.push_back((uint8_t)*c);
    return out;
}

TEST(TextDraw, NestedPassesMakeOneBeginAndOneEndAndOneFont)
{
    Rig rig;
    rig.BeginWithFont();
    // This second pass opens inside the first, raising lockCount to 2. The first end lowers it to
    // 1 without a host call, the second reaches 0 and ends the host's pass, and the third finds 0
    // and must not take it negative.
    TextDraw_Begin(&rig.context, nullptr);
    TextDraw_SelectFont(&rig.context, &rig.font);
    EXPECT_EQ(TEXT_DRAW_DEVICE, rig.context.mode);
    EXPECT_EQ(2, rig.context.lockCount);
    TextDraw_End(&rig.context);
    EXPECT_EQ(0u, rig.host.CountCalls(0x1C)) << "only the outermost end ends the host's pass";
    TextDraw_End(&rig.context);
    TextDraw_End(&rig.context);  // one end too many changes nothing
    EXPECT_EQ(1u, rig.host.CountCalls(0x14));
    EXPECT_EQ(1u, rig.host.CountCalls(0x1C));
    EXPECT_EQ(TEXT_DRAW_IDLE, rig.context.mode);
    EXPECT_EQ(0, rig.context.lockCount);

    // One font made for the reference, then selected each time.
    ASSERT_EQ(1u, rig.host.CountCalls(0x34));
    EXPECT_EQ(77u, rig.font.deviceFont);
    std::vector<FakeHostCall> selects = rig.host.CallsTo(0x3C);
    // Both passes select the font, although it was made once: the handle kept in the FontRef is
    // reused for the inner selection.
    ASSERT_EQ(2u, selects.size());
    EXPECT_EQ(77u, selects[0].args[0]);
    // Metrics from the host once: leading is one and a half spaces.
    EXPECT_EQ(1u, rig.host.CountCalls(0x28));
    EXPECT_EQ(240u, rig.host.CallsTo(0x28)[0].args[0]) << "without a field the height is the pixel size";
    EXPECT_EQ(12, rig.context.font.ascent);
    EXPECT_EQ(3, rig.context.font.descent);
    EXPECT_EQ(kSpaceWidth, rig.context.font.spaceWidth);
    // With a space width of 4 the leading is 4 * 3 / 2 = 6. The valid flag checked below goes with
    // the metrics being fetched once for two selections.
    EXPECT_EQ(kSpaceWidth * 3 / 2, rig.context.font.leading);
    EXPECT_TRUE(rig.font.flags & FONT_REF_METRICS_VALID);
}

TEST(TextDraw, TheFontDescriptionCarriesNameSizeAndStyle)
{
    Rig rig;
    HostFontDesc seen = {};
    std::string name;
    // This handler replaces the rig's own for the slot. The description and its name are copied
    // during the call, the name by its stated length, so the checks do not depend on how long the
    // engine keeps that record.
    rig.host.OnCall(0x34, [&](FakeHost&, const FakeHostCall& c) {
        seen = *(const HostFontDesc*)c.Ptr(0);
        name.assign(seen.name, seen.nameLength);
        *(uint32_t*)c.Ptr(1) = 5;
        return 1u;
    });
    // A negative height is accepted and its size used, so -300 must reach the host as 300. Bold is
    // left out of the flags to show that the style bits are carried separately.
    FontRef_Set(&rig.font, rig.p->hostContext->heap, "Mincho", -300, FONT_REF_ITALIC | FONT_REF_SHIFT_JIS, 0);
    rig.BeginWithFont();
    EXPECT_EQ("Mincho", name);
    EXPECT_EQ(300, seen.pixelSize);
    EXPECT_EQ(0, seen.bold);
    EXPECT_EQ(1, seen.italic);
    EXPECT_EQ(1, seen.shiftJis);
    TextDraw_End(&rig.context);
}

TEST(TextDraw, HugeHeightsGiveTheLargestPixelSize)
{
    // The pixel size is capped at 0x7FFF, the largest signed 16-bit value. 0x80000000 is the hard
    // case: it has no positive counterpart in 32 bits, so plain negation would not give a usable
    // height. 40000 fits 32 bits but not 16.
    for (int32_t height : {0x7FFFFFFF, (int32_t)0x80000000, 40000}) {
        Rig rig;
        FontRef_Set(&rig.font, rig.p->hostContext->heap, "_sans", height, 0, 0);
        rig.BeginWithFont();
        EXPECT_EQ(0x7FFF, rig.context.pixelSize) << height;
        TextDraw_End(&rig.context);
    }
}

TEST(TextDraw, DeviceWidthsAddUpAroundLineEnds)
{
    Rig rig;
    rig.BeginWithFont();
    // A line feed splits the text into two host calls and counts as one space width: 20 + 4 + 20 =
    // 44. The host never sees the line feed itself.
    EXPECT_EQ(2 * kCharWidth + kSpaceWidth + 2 * kCharWidth, rig.Width(Units("ab\ncd")));
    EXPECT_EQ((std::vector<std::string>{"ab", "cd"}), rig.measured);
    rig.measured.clear();
    EXPECT_EQ(3 * kCharWidth, rig.Width(Units("a\rbc")));  // a carriage return adds nothing
    EXPECT_EQ((std::vector<std::string>{"a", "bc"}), rig.measured);
    // Double-byte units go to the host as two bytes, high byte first.
    rig.measured.clear();
    // Widths follow bytes, not units, in this fake font: 0x82A0 becomes two bytes and x one, so
    // two units measure 30.
    EXPECT_EQ(3 * kCharWidth, rig.Width({0x82A0, 'x'}));
    EXPECT_EQ((std::vector<std::string>{"\x82\xA0x"}), rig.measured);
    TextDraw_End(&rig.context);
}

TEST(TextDraw, Utf8FieldsMeasureTheirUtf8Bytes)
{
    Rig rig;
    // The flag is set before the pass opens. 0xE9 takes two bytes in UTF-8 and 0x20AC three, which
    // gives 5 * 10 = 50 for two units.
    rig.context.utf8 = 1;
    rig.BeginWithFont();
    EXPECT_EQ(5 * kCharWidth, rig.Width({0xE9, 0x20AC}));
    EXPECT_EQ((std::vector<std::string>{"\xC3\xA9\xE2\x82\xAC"}), rig.measured);
    TextDraw_End(&rig.context);
}

TEST(TextDraw, FittingInDeviceMode)
{
    struct Case {
        const char* text;
        int32_t maxWidth;
        int32_t count, width;
    } cases[] = {
        {"abcdefghij", 95, 9, 90}, {"abcdefghij", 100, 10, 100}, {"abcdefghij", 9, 0, 0},
        {"abcdefghij", 0, 0, 0},   {"a", 5, 1, 10},              {"abcdefghij", 31, 3, 30},
    };
    // Limits are inclusive: 100 holds all ten characters, while 95 holds nine at a width of 90.
    // Ten characters in a limit of 9 fit none, yet the lone a is reported as fitting in 5, with
    // its real width of 10.
    for (const Case& c : cases) {
        Rig rig;
        rig.BeginWithFont();
        std::vector<uint16_t> codes = Units(c.text);
        int32_t fit = -1, width = -1;
        TextDraw_FitChars(&rig.context, codes.data(), (int32_t)codes.size(), c.maxWidth, &fit, &width);
        EXPECT_EQ(c.count, fit) << c.text << " in " << c.maxWidth;
        EXPECT_EQ(c.width, width) << c.text << " in " << c.maxWidth;
        TextDraw_End(&rig.context);
    }
}

TEST(TextDraw, AHostWhoseWidthsDoNotAddUpIsNeverAskedPastTheCodes)
{
    Rig rig;
    // The whole is wide, every part of it nothing: the fitting search keeps
    // taking parts until no unit is left.
    rig.host.OnCall(0x2C, [&](FakeHost&, const FakeHostCall& c) {
        // Only a call with all ten bytes reports 100, which exceeds the limit of 95 and forces the
        // search. Every shorter part reports 0, so the room left never shrinks and only the count
        // of remaining units can stop the loop.
        rig.measured.emplace_back(c.Str(1), c.args[2]);
        *(int32_t*)c.Ptr(3) = c.args[2] == 10 ? 100 : 0;
        return 1u;
    });
    rig.BeginWithFont();
    std::vector<uint16_t> codes = Units("abcdefghij");  // exactly ten units: a read past them trips the sanitizer
    int32_t fit = -1, width = -1;
    TextDraw_FitChars(&rig.context, codes.data(), (int32_t)codes.size(), 95, &fit, &width);
    EXPECT_EQ(10, fit);
    EXPECT_EQ(0, width);
    // The parts must tile the text: each begins where the one before ended, none is empty, and
    // together they reach offset 10. A repeated or skipped unit would break the substring
    // comparison or the final sum.
    size_t offset = 0;
    for (const std::string& s : rig.measured) {
        ASSERT_FALSE(s.empty());
        if (s.size() == 10)
            continue;  // the whole text
        EXPECT_EQ(std::string("abcdefghij").substr(offset, s.size()), s);
        offset += s.size();
    }
    EXPECT_EQ(10u, offset);
    TextDraw_End(&rig.context);
}

TEST(TextDraw, HostsThatDoNotMeasureGiveNothingUnlessTheEngineMeasuresGlyphs)
{
    Rig rig;
    // The width slot now answers 0, so ab and cd count nothing. The 4 that remains is the line
    // feed's space width, which comes from the font metrics and not from the width slot.
    rig.host.Answer(0x2C, 0);
    rig.BeginWithFont();
    EXPECT_EQ(0 + kSpaceWidth, rig.Width(Units("ab\ncd")));

    // Engine-drawn glyphs: widths from the character metrics, spaces (the
    // full-width one twice) from the font's space width.
    rig.p->hostContext->coreFlags |= TEXT_DRAW_ENGINE_GLYPHS;
    std::vector<uint32_t> asked;
    // The character code is in argument 1 and the record to fill in 2. Keeping the codes asked for
    // shows that neither space reaches the host, since their widths come from the font.
    rig.host.OnCall(0x24, [&](FakeHost&, const FakeHostCall& c) {
        asked.push_back(c.args[1]);
        if (c.args[1] == 'z')
            return 0u;  // a character the host does not describe counts nothing
        ((HostCharMetrics*)c.Ptr(2))->advance = c.args[1] == 0x82A0 ? 14 : 7;
        return 1u;
    });
    // The sum is 7 + 4 + 7 + 8 + 14 + 0 = 40, where 0x8140 is the full-width space and z is
    // refused by the handler.
    EXPECT_EQ(7 + kSpaceWidth + 7 + 2 * kSpaceWidth + 14 + 0, rig.Width({'a', ' ', 'b', 0x8140, 0x82A0, 'z'}));
    EXPECT_EQ((std::vector<uint32_t>{'a', 'b', 0x82A0, 'z'}), asked);
    TextDraw_End(&rig.context);
}

TEST(TextDraw, OutlineModeWithoutAFontMeasuresNothing)
{
    Rig rig;
    // With device fonts off the pass runs in outline mode and makes no begin, width or end call to
    // the host. No outline font is set up, so each character is 0 wide and all three fit in a
    // limit of 5.
    rig.context.deviceFontsOff = 1;
    rig.BeginWithFont();
    EXPECT_EQ(TEXT_DRAW_OUTLINES, rig.context.mode);
    EXPECT_EQ(0, rig.Width(Units("abc")));
    std::vector<uint16_t> codes = Units("abc");
    int32_t fit = -1, width = -1;
    TextDraw_FitChars(&rig.context, codes.data(), 3, 5, &fit, &width);
    EXPECT_EQ(3, fit);
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, rig.context.font.ascent);
    TextDraw_End(&rig.context);
    EXPECT_EQ(0u, rig.host.CountCalls(0x14));
    EXPECT_EQ(0u, rig.host.CountCalls(0x2C));
    EXPECT_EQ(0u, rig.host.CountCalls(0x1C));
}

// What a host run record held when the host saw it.
struct SeenRun {
    // The text is copied out because the pointer inside run still refers to the engine's buffer,
    // which need not outlive the host call.
    std::string text;
    HostTextRun run = {};
    uint32_t angle = 0;
    uint32_t slot = 0;
};

TEST(TextDraw, DeviceRunsCarryPenClipAndColour)
{
    Rig rig;
    std::vector<SeenRun> runs;
    for (uint32_t slot : {0x18u, 0x30u}) {
        // One handler body serves both slots. The slot is captured by value because the loop
        // variable changes, and runs by reference so that both collect in drawing order. Only slot
        // 0x30 has an angle argument, so it is not read for the other.
        rig.host.OnCall(slot, [&runs, slot](FakeHost&, const FakeHostCall& c) {
            SeenRun r;
            r.run = *(const HostTextRun*)c.Ptr(0);
            r.text.assign(r.run.text, r.run.length);
            r.angle = slot == 0x30 ? c.args[1] : 0;
            r.slot = slot;
            runs.push_back(r);
            return 1u;
        });
    }
    rig.BeginWithFont();
    // Rect lists both x limits before both y limits, so this is x 5 to 50 and y 2 to 30, as the
    // run's clip fields confirm.
    Rect clip = {5, 50, 2, 30};
    TextDraw_SetClip(&rig.context, &clip);
    std::vector<uint16_t> ab = Units("ab"), euro = {0x20AC, 'x'};
    // Red is the lowest byte of the colour: 0xFF302010 splits into red 0x10, green 0x20 and blue
    // 0x30.
    TextDraw_DrawChars(&rig.context, 7, 20, ab.data(), 2, 0xFF302010u, 0);
    // The angle is 16.16 fixed point, so 45 << 16 is 45 degrees and, being non-zero, picks the
    // rotating slot. The pens are held at -32768 and 32767; plain truncation to 16 bits would wrap
    // them to the opposite side.
    TextDraw_DrawChars(&rig.context, -40000, 40000, euro.data(), 2, 0xFF000000u, 45 << 16);
    TextDraw_End(&rig.context);
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ(0x18u, runs[0].slot);
    EXPECT_EQ("ab", runs[0].text);
    EXPECT_EQ(240, runs[0].run.pixelSize);
    EXPECT_EQ(7, runs[0].run.x);
    EXPECT_EQ(20, runs[0].run.y);
    EXPECT_EQ(5, runs[0].run.clipXMin);
    EXPECT_EQ(50, runs[0].run.clipXMax);
    EXPECT_EQ(2, runs[0].run.clipYMin);
    EXPECT_EQ(30, runs[0].run.clipYMax);
    EXPECT_EQ(0x10, runs[0].run.red);
    EXPECT_EQ(0x20, runs[0].run.green);
    EXPECT_EQ(0x30, runs[0].run.blue);
    // A turned run goes to the rotating slot; pens beyond 16 bits are held
    // at its ends; double-byte text keeps the high byte first.
    EXPECT_EQ(0x30u, runs[1].slot);
    EXPECT_EQ((uint32_t)(45 << 16), runs[1].angle);
    EXPECT_EQ(std::string("\x20\xAC" "x"), runs[1].text);
    EXPECT_EQ(-0x8000, runs[1].run.x);
    EXPECT_EQ(0x7FFF, runs[1].run.y);
}

// With host flag bit 1 the engine copies the host's glyph bitmaps into the
// frame buffer: one-bit glyphs in the run's colour, inside the clip, and a
// glyph whose rows are shorter than its width is skipped but advances.
TEST(TextDraw, EngineDrawnGlyphsLandInTheFrameBufferInsideTheClip)
{
    Rig rig;
    rig.p->hostContext->coreFlags |= TEXT_DRAW_ENGINE_GLYPHS;
    // Each glyph is 3 by 2 pixels, starts 2 rows above the baseline and advances the pen by 4. The
    // row size of 0 for b is too short for three one-bit columns, which makes it the glyph to
    // skip.
    rig.host.OnCall(0x24, [](FakeHost&, const FakeHostCall& c) {
        HostCharMetrics* m = (HostCharMetrics*)c.Ptr(2);
        m->format = 1;
        m->width = 3;
        m->height = 2;
        m->rowBytes = c.args[1] == 'b' ? 0 : 1;
        m->left = 0;
        m->top = 2;
        m->advance = 4;
        return 1u;
    });
    std::vector<uint32_t> askedSizes;
    rig.host.OnCall(0x20, [&](FakeHost&, const FakeHostCall& c) {
        HostGlyphBitmap* b = (HostGlyphBitmap*)c.Ptr(2);
        askedSizes.push_back(b->bufferSize);
        // 0xA0 is 10100000 in binary and the leftmost pixel is the top bit, so columns 0 and 2 are
        // set in both rows.
        memset(b->pixels, 0xA0, b->bufferSize);  // columns 0 and 2 set
        return 1u;
    });
    const int kW = 16, kH = 8;
    for (int32_t clipRight : {16, 10}) {
        std::vector<uint32_t> pixels(kW * kH, 0);
        FrameBufferDesc fb;
        FrameBuffer_Init(&fb, rig.p, pixels.data(), 32, kW, kH);
        DeviceTextBatch batch;
        batch.target = &fb;
        Rect_SetEmpty(&batch.clip);
        TextDraw_Begin(&rig.context, &batch);
        TextDraw_SelectFont(&rig.context, &rig.font);
        Rect clip = {0, clipRight, 0, 100};
        TextDraw_SetClip(&rig.context, &clip);
        std::vector<uint16_t> text = Units("aba");
        // From pen (1, 5) the rows are 3 and 4. The first a sets columns 1 and 3, b only moves the
        // pen from 5 to 9, and the second a sets 9 and 11. A clip right of 10 is exclusive and
        // drops column 11.
        TextDraw_DrawChars(&rig.context, 1, 5, text.data(), 3, 0xFF0000FFu, 0);
        TextDraw_End(&rig.context);
        std::vector<int> set;
        for (int i = 0; i < kW * kH; ++i) {
            if (pixels[i]) {
                // The run's colour has red in the low byte, while the 32-bit buffer keeps it in
                // bits 16 to 23, so 0xFF0000FF is stored as 0xFFFF0000.
                EXPECT_EQ(0xFFFF0000u, pixels[i]) << i;
                set.push_back(i);
            }
        }
        std::vector<int> want = {3 * kW + 1, 3 * kW + 3, 3 * kW + 9, 4 * kW + 1, 4 * kW + 3, 4 * kW + 9};
        if (clipRight == 16)
            want = {3 * kW + 1, 3 * kW + 3, 3 * kW + 9, 3 * kW + 11, 4 * kW + 1, 4 * kW + 3, 4 * kW + 9, 4 * kW + 11};
        EXPECT_EQ(want, set) << "clip right " << clipRight;
        FrameBuffer_Destroy(&fb, 0);
    }
    // Two rows of one byte each make a buffer of 2 bytes for every bitmap the host was asked for.
    for (uint32_t size : askedSizes)
        EXPECT_EQ(2u, size);

    // A pen left of the buffer: only the columns inside it are drawn.
    std::vector<uint32_t> pixels(kW * kH, 0);
    FrameBufferDesc fb;
    FrameBuffer_Init(&fb, rig.p, pixels.data(), 32, kW, kH);
    DeviceTextBatch batch;
    batch.target = &fb;
    Rect_SetEmpty(&batch.clip);
    TextDraw_Begin(&rig.context, &batch);
    TextDraw_SelectFont(&rig.context, &rig.font);
    // This clip reaches beyond the buffer on all sides, so only the buffer's own bounds can stop a
    // write. From pen -2 the set columns are -2 and 0, and just column 0 of rows 3 and 4 remains.
    Rect clip = {-50, 50, -50, 50};
    TextDraw_SetClip(&rig.context, &clip);
    std::vector<uint16_t> a = Units("a");
    TextDraw_DrawChars(&rig.context, -2, 5, a.data(), 1, 0xFF0000FFu, 0);
    TextDraw_End(&rig.context);
    std::vector<int> set;
    for (int i = 0; i < kW * kH; ++i) {
        if (pixels[i])
            set.push_back(i);
    }
    EXPECT_EQ(std::vector<int>({3 * kW + 0, 4 * kW + 0}), set);
    FrameBuffer_Destroy(&fb, 0);
}

TEST(TextBytes, UnitsBecomeUtf8OrDoubleByteText)
{
    FakeHost host;
    Player* p = host.CreatePlayer();
    // The units sit on the encoding borders. 0x7FF is the last to take two bytes in UTF-8 and
    // 0x800 the first to take three. In double-byte text 0xE9 stays one byte, while 0x800 becomes
    // 08 00; that embedded zero is why the string is given an explicit length.
    struct Case {
        std::vector<uint16_t> units;
        std::string utf8, dbcs;
    } cases[] = {
        {{0x20AC}, "\xE2\x82\xAC", std::string("\x20\xAC", 2)},
        {{'a', 0xE9, 0x7FF, 0x800}, "a\xC3\xA9\xDF\xBF\xE0\xA0\x80", std::string("a\xE9\x07\xFF\x08\x00", 6)},
        {{0x82A0}, "\xE8\x8A\xA0", "\x82\xA0"},
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        int32_t n = -1;
        char* u = Text_Ucs2ToUtf8(p->hostContext, c.units.data(), (int32_t)c.units.size(), &n);
        // Even with no units the result is an allocated, terminated string of length 0, not null.
        // The count leaves out the terminator, and the caller releases the buffer with
        // Heap_Delete.
        ASSERT_NE(nullptr, u);
        EXPECT_EQ(c.utf8, std::string(u, (size_t)n));
        EXPECT_EQ(0, u[n]);
        Heap_Delete(u);
        char* d = Text_Ucs2ToDbcs(p->hostContext, c.units.data(), (int32_t)c.units.size(), &n);
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(c.dbcs, std::string(d, (size_t)n));
        EXPECT_EQ(0, d[n]);
        Heap_Delete(d);
    }
}

TEST(GetTextWidth, MeasuresOneLineInADeviceFontOfItsOwn)
{
    Rig rig;
    Player* p = rig.p;
    // Empty or null text and a size of 0 measure 0, while a null font name or a negative size
    // gives -1. All five return before the host is called, as the empty call list shows.
    EXPECT_EQ(0, TextDraw_MeasureTextWidth(p, "", "_sans", 12, false, false));
    EXPECT_EQ(0, TextDraw_MeasureTextWidth(p, nullptr, "_sans", 12, false, false));
    EXPECT_EQ(0, TextDraw_MeasureTextWidth(p, "ab", "_sans", 0, false, false));
    EXPECT_EQ(-1, TextDraw_MeasureTextWidth(p, "ab", nullptr, 12, false, false));
    EXPECT_EQ(-1, TextDraw_MeasureTextWidth(p, "ab", "_sans", -12, false, false));
    EXPECT_TRUE(rig.host.calls.empty());

    EXPECT_EQ(3 * kCharWidth, TextDraw_MeasureTextWidth(p, "abc", "_sans", 12, true, false));
    std::vector<uint32_t> slots;
    for (const FakeHostCall& c : rig.host.calls)
        slots.push_back(c.slot);
    // The measure runs a whole pass of its own: begin, make the font, select it, read its metrics,
    // measure, delete it, end. Deletion comes after the last use of the handle and before the pass
    // closes.
    EXPECT_EQ((std::vector<uint32_t>{0x14, 0x34, 0x3C, 0x28, 0x2C, 0x38, 0x1C}), slots);
    EXPECT_EQ(77u, rig.host.CallsTo(0x38)[0].args[0]) << "the font made for the measure is deleted";
    EXPECT_EQ(12u, rig.host.CallsTo(0x2C)[0].args[0]);

    // A tab or line break anywhere gives -1, even at the very end as in the last text. The refusal
    // must still clean up: fonts made and deleted are equal in number, and the host's pass is
    // ended once.
    for (const char* text : {"a\tb", "a\nb", "a\rb", "ab\r\n"}) {
        rig.host.ClearCalls();
        EXPECT_EQ(-1, TextDraw_MeasureTextWidth(p, text, "_sans", 12, false, false)) << text;
        EXPECT_EQ(rig.host.CountCalls(0x34), rig.host.CountCalls(0x38)) << "every font made is deleted";
        EXPECT_EQ(1u, rig.host.CountCalls(0x1C));
    }

    // Shift_JIS by default: a double-byte character is two bytes to the host.
    rig.measured.clear();
    EXPECT_EQ(3 * kCharWidth, TextDraw_MeasureTextWidth(p, "\x82\xA0x", "_sans", 12, false, true));
    EXPECT_EQ((std::vector<std::string>{"\x82\xA0x"}), rig.measured);
}

TEST(GetTextWidth, Utf8TextReachesTheHostAsUtf8)
{
    Rig rig;
    ASSERT_EQ(1, Text_SelectEncoding(rig.p, TEXT_ENCODING_UTF8));
    EXPECT_EQ(2 * kCharWidth, TextDraw_MeasureTextWidth(rig.p, "\xC3\xA9", "_sans", 12, false, false));
    EXPECT_EQ((std::vector<std::string>{"\xC3\xA9"}), rig.measured);
    // In Latin-1 the same two bytes are two characters, 0xC3 and 0xA9, each sent as one byte. In
    // UTF-8 they are the single character 0xE9, encoded again as two. Both routes give the host
    // the same bytes and a width of 20.
    ASSERT_EQ(1, Text_SelectEncoding(rig.p, TEXT_ENCODING_LATIN1));
    rig.measured.clear();
    EXPECT_EQ(2 * kCharWidth, TextDraw_MeasureTextWidth(rig.p, "\xC3\xA9", "_sans", 12, false, false));
    EXPECT_EQ((std::vector<std::string>{"\xC3\xA9"}), rig.measured);
}

}  // namespace
