// Text fields on the desktop host, by their pixels: a field bound to a
// variable shows what a script puts there in the host's device fonts, inside
// its box, with its border; a field drawn from DefineFont2 outlines shows its
// glyphs in its colour, clipped to the field, from its scroll line on.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/driver_hooks.h"
#include "core/player.h"
#include "host_test_util.h"
#include "input/edit_text.h"
#include "support/swf_builder.h"
#include "swf/display.h"

namespace {

using B = SwfBuilder;

const int kW = 240, kH = 120;
const uint32_t kWhite = 0xFFFFFFFFu;

struct FieldSpec {
    B::Rect bounds = {400, 3600, 400, 1400};
    uint16_t flags = 0;
    uint16_t fontId = 0, height = 0;
    B::Color colour = {0, 0, 0, 255};
    std::string variable = "x";
    std::string text;
};

// DefineEditText: id, bounds, flags, then what the flags announce.
void DefineField(B& movie, uint16_t id, const FieldSpec& f)
{
    B body;
    body.U16(id).PutRect(f.bounds);
    uint16_t flags = f.flags | (f.fontId ? EDIT_HAS_FONT : 0) | (f.text.empty() ? 0 : EDIT_HAS_TEXT) | EDIT_HAS_COLOUR;
    body.U16(flags);
    if (f.fontId)
        body.U16(f.fontId).U16(f.height);
    body.U8(f.colour.r).U8(f.colour.g).U8(f.colour.b).U8(f.colour.a);
    body.String(f.variable);
    if (!f.text.empty())
        body.String(f.text);
    movie.Tag(B::TagDefineEditText, body);
}

// A glyph filling its em square above the baseline.
SwfBytes SquareGlyph()
{
    B g;
    g.ShapeBits(1, 0);
    B::StyleChange sc;
    sc.moveX = 0;
    sc.moveY = -1024;
    sc.fill1 = 1;
    g.StyleChangeRecord(sc);
    g.StraightEdge(1024, 0).StraightEdge(0, 1024).StraightEdge(-1024, 0).StraightEdge(0, -1024);
    g.EndShape();
    return g.bytes();
}

B::Font2 SquareFont()
{
    B::Font2 font;
    font.id = 1;
    font.name = "Square";
    font.ascent = 1024;
    for (uint16_t code : {'h', 'i'})
        font.glyphs.push_back({code, 1024, SquareGlyph()});
    return font;
}

struct Ink {
    int count = 0, minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};

class TextFieldPixels : public testing::Test {
 protected:
    void TearDown() override { PlayerHost_Delete(host_); }

    void Show(B& movie, int steps = 2)
    {
        bytes_ = movie.Finish();
        host_ = PlayerHost_New(kW, kH);
        ASSERT_NE(host_, nullptr);
        ASSERT_TRUE(PlayerHost_SetSwfBuffer(host_, bytes_.data(), (uint32_t)bytes_.size()));
        for (int i = 0; i < steps; ++i)
            PlayerHost_Step(host_);
    }
    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> px((size_t)kW * kH);
        EXPECT_TRUE(PlayerHost_CopyPixels(host_, px.data(), (uint32_t)px.size()));
        return px;
    }
    static Ink InkOf(const std::vector<uint32_t>& px, int y0 = 0, int y1 = kH)
    {
        Ink ink;
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < kW; ++x) {
                if (px[(size_t)y * kW + x] == kWhite)
                    continue;
                ink.count++;
                ink.minX = std::min(ink.minX, x), ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y), ink.maxY = std::max(ink.maxY, y);
            }
        }
        return ink;
    }
    EditText* Field()
    {
        DisplayNode* top = host_->player->root.sprite.node;
        for (DisplayNode* n = top ? top->firstChild : nullptr; n; n = n->nextSibling) {
            if (n->editText)
                return n->editText;
        }
        return nullptr;
    }

    PlayerHost* host_ = nullptr;
    SwfBytes bytes_;
};

B FieldMovie(const FieldSpec& spec, bool withFont, const SwfActions* actions)
{
    B m = B::Movie(4, {0, kW * 20, 0, kH * 20}, 12 << 8, 1);
    if (withFont)
        m.DefineFont2(SquareFont());
    DefineField(m, 2, spec);
    B::Place place;
    place.depth = 1;
    place.id = 2;
    m.PlaceObject2(place);
    if (actions)
        m.DoAction(*actions);
    m.ShowFrame().End();
    return m;
}

// The field's text area is its bounds less 2 pixels a side: (22, 22) to
// (178, 68) here.
TEST_F(TextFieldPixels, BoundFieldShowsWhatTheScriptSetInDeviceFonts)
{
    FieldSpec spec;
    SwfActions set;
    set.Push({"x", "hi"}).Op(SwfActions::ActSetVariable);
    B movie = FieldMovie(spec, false, &set);
    Show(movie);
    EditText* field = Field();
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->textLength, 2);
    Ink ink = InkOf(Pixels());
    ASSERT_GT(ink.count, 0) << "the field shows nothing";
    EXPECT_GE(ink.minX, 22);
    EXPECT_LT(ink.maxX, 178);
    EXPECT_GE(ink.minY, 22);
    EXPECT_LT(ink.maxY, 68);
    // Two letters of an 18-pixel face, from the left margin.
    EXPECT_LT(ink.minX, 30);
    EXPECT_GT(ink.maxX - ink.minX, 5);

    // A longer text reaches further right.
    SwfActions setLong;
    setLong.Push({"x", "hihihi"}).Op(SwfActions::ActSetVariable);
    PlayerHost_Delete(host_);
    host_ = nullptr;
    B movie2 = FieldMovie(spec, false, &setLong);
    Show(movie2);
    Ink wide = InkOf(Pixels());
    EXPECT_GT(wide.maxX, ink.maxX + 10);
}

// Device text is drawn in paint order: a shape above the field covers its
// text, a shape below it is covered; under a mask the field is not drawn.
TEST_F(TextFieldPixels, DeviceTextKeepsPaintOrder)
{
    const uint32_t kRed = 0xFFFF0000u;
    const struct {
        const char* what;
        uint16_t fieldDepth, shapeDepth, clipDepth;
    } cases[] = {
        {"shape above", 1, 2, 0},
        {"shape below", 2, 1, 0},
        {"field under a mask", 2, 1, 3},
    };
    for (const auto& c : cases) {
        FieldSpec spec;
        spec.text = "HHHHHHHHHHHHHHHH";
        B m = B::Movie(4, {0, kW * 20, 0, kH * 20}, 12 << 8, 1);
        m.DefineRectShape(3, {0, 2000, 0, 2400}, {255, 0, 0, 255});  // x 0..100 px
        DefineField(m, 2, spec);
        B::Place field;
        field.depth = c.fieldDepth;
        field.id = 2;
        B::Place shape;
        shape.depth = c.shapeDepth;
        shape.id = 3;
        if (c.clipDepth)
            shape.clipDepth = c.clipDepth;
        m.PlaceObject2(field).PlaceObject2(shape).ShowFrame().End();
        PlayerHost_Delete(host_);
        host_ = nullptr;
        Show(m);
        std::vector<uint32_t> px = Pixels();
        int inkUnderShape = 0, inkBeside = 0;
        for (int y = 22; y < 68; ++y) {
            for (int x = 22; x < 178; ++x) {
                uint32_t p = px[(size_t)y * kW + x];
                if (x < 98 && p != kRed && p != kWhite)
                    inkUnderShape++;
                if (x >= 102 && p != kWhite)
                    inkBeside++;
            }
        }
        if (c.clipDepth) {
            EXPECT_EQ(0, inkUnderShape + inkBeside) << c.what;
            continue;
        }
        EXPECT_GT(inkBeside, 0) << c.what;
        if (c.fieldDepth < c.shapeDepth)
            EXPECT_EQ(0, inkUnderShape) << c.what;
        else
            EXPECT_GT(inkUnderShape, 0) << c.what;
    }
}

TEST_F(TextFieldPixels, BorderIsAWhiteBoxWithABlackOutline)
{
    FieldSpec spec;
    spec.flags = EDIT_BORDER;
    B m = B::Movie(4, {0, kW * 20, 0, kH * 20}, 12 << 8, 1);
    m.SetBackgroundColor({0, 0, 255, 255});
    DefineField(m, 2, spec);
    B::Place place;
    place.depth = 1;
    place.id = 2;
    m.PlaceObject2(place).ShowFrame().End();
    Show(m);
    std::vector<uint32_t> px = Pixels();
    auto at = [&](int x, int y) { return px[(size_t)y * kW + x]; };
    EXPECT_EQ(at(5, 5), 0xFF0000FFu);     // the stage's blue outside
    EXPECT_EQ(at(100, 45), kWhite);       // the box inside
    EXPECT_EQ(at(200, 45), 0xFF0000FFu);
    // The outline: dark pixels on the box's left and top edges.
    auto dark = [&](uint32_t p) { return ((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80; };
    bool left = false, topEdge = false;
    for (int x = 18; x <= 21; ++x)
        left = left || dark(at(x, 45));
    for (int y = 18; y <= 21; ++y)
        topEdge = topEdge || dark(at(100, y));
    EXPECT_TRUE(left);
    EXPECT_TRUE(topEdge);
}

TEST_F(TextFieldPixels, OutlineFieldDrawsItsGlyphsInItsColour)
{
    FieldSpec spec;
    spec.flags = EDIT_USE_OUTLINES;
    spec.fontId = 1;
    spec.height = 400;  // 20 pixels
    spec.colour = {255, 0, 0, 255};
    spec.text = "hi";
    B movie = FieldMovie(spec, true, nullptr);
    Show(movie);
    std::vector<uint32_t> px = Pixels();
    Ink ink = InkOf(px);
    ASSERT_GT(ink.count, 0) << "the outline field shows nothing";
    // Two squares of 20 pixels from the text area's corner.
    EXPECT_NEAR(ink.minX, 22, 1);
    EXPECT_NEAR(ink.maxX, 61, 1);
    EXPECT_NEAR(ink.minY, 22, 1);
    EXPECT_NEAR(ink.maxY, 41, 1);
    EXPECT_EQ(px[(size_t)30 * kW + 30], 0xFFFF0000u);
    EXPECT_EQ(px[(size_t)30 * kW + 55], 0xFFFF0000u);
}

TEST_F(TextFieldPixels, OutlineGlyphsAreClippedToTheField)
{
    FieldSpec spec;
    spec.flags = EDIT_USE_OUTLINES;
    spec.fontId = 1;
    spec.height = 2000;  // 100 pixels: taller than the field
    spec.text = "hi";
    B movie = FieldMovie(spec, true, nullptr);
    Show(movie);
    Ink ink = InkOf(Pixels());
    ASSERT_GT(ink.count, 0);
    EXPECT_GE(ink.minX, 21);
    EXPECT_LE(ink.maxX, 178);
    EXPECT_GE(ink.minY, 21);
    EXPECT_LE(ink.maxY, 68);
}

// A field reaching past the stage's left edge: glyph origins left of the
// stage are snapped to whole pixels like any other (a fuzz finding: the
// snap shifted negative values), those wholly outside are not built.
TEST_F(TextFieldPixels, OutlineGlyphsLeftOfTheStage)
{
    FieldSpec spec;
    spec.bounds = {-2000, 3600, 400, 1400};
    spec.flags = EDIT_USE_OUTLINES;
    spec.fontId = 1;
    spec.height = 400;
    spec.text = "hihihihihi";
    B movie = FieldMovie(spec, true, nullptr);
    Show(movie);
    Ink ink = InkOf(Pixels());
    ASSERT_GT(ink.count, 0);
    // Ten 20-pixel squares from x = -98: the last ends at 101.
    EXPECT_EQ(0, ink.minX);
    EXPECT_NEAR(101, ink.maxX, 1);
    EXPECT_NEAR(22, ink.minY, 1);
}

TEST_F(TextFieldPixels, ScrolledFieldShowsItsLaterLinesAtTheTop)
{
    FieldSpec spec;
    spec.bounds = {400, 3600, 400, 1000};  // room for one 20-pixel line
    spec.flags = EDIT_USE_OUTLINES | EDIT_MULTILINE;
    spec.fontId = 1;
    spec.height = 400;
    spec.text = "h\nii";
    B movie = FieldMovie(spec, true, nullptr);
    Show(movie);
    EditText* field = Field();
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->lineCount, 2);
    Ink first = InkOf(Pixels(), 22, 40);
    EXPECT_NEAR(first.maxX - first.minX, 19, 1);  // "h"

    Player* p = host_->player;
    p->driverHooks->textFieldSetScroll(p, field, 1);
    PlayerHost_Step(host_);
    Ink second = InkOf(Pixels(), 22, 40);
    EXPECT_NEAR(second.maxX - second.minX, 39, 1);  // "ii"
}

}  // namespace
