// Text target: the input's first byte picks the encoding index (0 to 9, 10
// and -1 for the Shift_JIS rules) and the field's kind; the second its
// flags; the rest, up to a zero byte, is an edit-text field's initial text.
// The field is laid out and drawn with the desktop host's device fonts or
// with the outlines of an embedded DefineFont2, then bound text is changed
// by a script and scrolled, so that setting, wrapping and drawing all run.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzz_player.h"
#include "support/swf_builder.h"

namespace {

using B = SwfBuilder;

enum {
    kHasFont = 0x0001, kHasColour = 0x0004, kReadOnly = 0x0008, kPassword = 0x0010, kMultiline = 0x0020,
    kWordWrap = 0x0040, kHasText = 0x0080, kUseOutlines = 0x0100, kBorder = 0x0800, kHasLayout = 0x2000
};

// A glyph: a triangle with one curve, in the em square above the baseline.
SwfBytes Glyph(int32_t width)
{
    B g;
    g.ShapeBits(1, 0);
    B::StyleChange sc;
    sc.moveX = 0;
    sc.moveY = 0;
    sc.fill1 = 1;
    g.StyleChangeRecord(sc);
    g.StraightEdge(width, 0).CurvedEdge(-width / 4, -400, -width / 4, -300).StraightEdge(-width / 2, 700);
    g.EndShape();
    return g.bytes();
}

// Codes a text may hold in any encoding: ASCII, Latin-1, double-byte pairs
// and BMP characters, in ascending order.
B::Font2 Font(bool wide)
{
    B::Font2 font;
    font.id = 1;
    font.name = "Fuzz";
    font.flags = (uint8_t)(0x80 | (wide ? 0x0C : 0));
    font.ascent = 900;
    font.descent = 200;
    font.leading = 40;
    const uint16_t narrow[] = {9, 10, 13, 32, '*', '0', 'A', 'a', 'z', 0xA4, 0xE9, 0xFF};
    const uint16_t more[] = {0x3042, 0x8140, 0x82A0, 0xA4A4, 0xB0A1, 0xFF21};
    for (uint16_t c : narrow)
        font.glyphs.push_back({c, (int16_t)(300 + c % 700), Glyph(300 + c % 600)});
    if (wide) {
        for (uint16_t c : more)
            font.glyphs.push_back({c, 1024, Glyph(900)});
    }
    return font;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    uint8_t pick = data[0], flagsByte = data[1];
    size_t textLength = 0;
    while (2 + textLength < size && data[2 + textLength] != 0)
        ++textLength;
    std::string text((const char*)data + 2, textLength);

    bool outlines = (pick & 0x10) != 0;
    uint16_t flags = kHasColour | kHasLayout | (outlines ? kUseOutlines | kHasFont : 0);
    if (!text.empty())
        flags |= kHasText;
    if (flagsByte & 0x01) flags |= kWordWrap;
    if (flagsByte & 0x02) flags |= kMultiline;
    if (flagsByte & 0x04) flags |= kPassword;
    if (flagsByte & 0x08) flags |= kBorder;
    if (flagsByte & 0x10) flags |= kReadOnly;
    if (!outlines && (flagsByte & 0x20)) flags |= kHasFont;  // a device font named by the DefineFont2

    B m = B::Movie(4, {0, 4800, 0, 6400}, 12 << 8, 3);
    m.DefineFont2(Font((pick & 0x20) != 0));
    B field;
    // Narrow or wide, short or tall: wrapping and scrolling both matter.
    int32_t right = (flagsByte & 0x40) ? 1400 : 4400, bottom = (flagsByte & 0x80) ? 900 : 5200;
    field.U16(2).PutRect({200, right, 300, bottom});
    field.U16(flags);
    if (flags & kHasFont)
        field.U16(1).U16((uint16_t)(120 + (pick & 0xC0) * 2));
    field.U8(20).U8(40).U8(200).U8((pick & 0x40) ? 128 : 255);
    field.U8(pick & 3).U16(40).U16(20).U16((uint16_t)((pick & 4) ? 100 : 0)).U16((uint16_t)((pick & 8) ? -30 : 20));
    field.String("t");
    if (!text.empty())
        field.String(text);
    m.Tag(B::TagDefineEditText, field);
    B::Place place;
    place.depth = 1;
    place.id = 2;
    if (pick & 0x80)
        place.matrix = B::Matrix{0xE000, 0x3000, -0x3000, 0xE000, 300, -100};  // turned and scaled
    m.PlaceObject2(place).ShowFrame();
    // The script doubles the text and scrolls the field down a line.
    m.DoAction(SwfActions().Push({"t", "t"}).Op(SwfActions::ActGetVariable).Push({"t"})
                   .Op(SwfActions::ActGetVariable).Op(SwfActions::ActStringAdd).Op(SwfActions::ActSetVariable)
                   .Push({"t:scroll", 2}).Op(SwfActions::ActSetVariable));
    m.ShowFrame().ShowFrame().End();
    SwfBytes swf = m.Finish();

    static const int32_t kEncodings[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1};
    FuzzRunOptions options;
    options.steps = 3;
    options.setEncoding = true;
    options.encoding = kEncodings[(pick & 0x0F) % 12];
    // Keys between steps for multiline fields: the focus moves to the field
    // and Enter asks the host for its text.
    options.controls = (uint8_t)(((flagsByte & 0x20) ? 8 : 0) | ((flagsByte & 0x02) ? 16 : 0));
    FuzzRun_Movie(swf.data(), swf.size(), options);
    return 0;
}
