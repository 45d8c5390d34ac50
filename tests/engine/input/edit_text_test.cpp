// Edit-text fields: layout with a fixed-width fake host font, content
// replacement, and fields on the stage bound to variables with the host's
// text input.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/core/driver_hooks.h"
#include "engine/core/event_queue.h"
#include "engine/core/heap.h"
#include "engine/core/player.h"
#include "engine/input/edit_text.h"
#include "engine/input/edit_text_content.h"
#include "engine/player_api.h"
#include "engine/script/var_access.h"
#include "engine/swf/display.h"
#include "engine/swf/movie.h"
#include "engine/swf/stage.h"
#include "engine/swf/stage_view.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

using B = SwfBuilder;

enum { kCharWidth = 10, kSpaceWidth = 4, kAscent = 12, kDescent = 3 };

// A host font where every byte is kCharWidth wide.
void InstallFixedFont(FakeHost& host)
{
    host.OnCall(0x2C, [](FakeHost&, const FakeHostCall& c) {
        *(int32_t*)c.Ptr(3) = (int32_t)c.args[2] * kCharWidth;
        return 1u;
    });
    host.OnCall(0x28, [](FakeHost&, const FakeHostCall& c) {
        *(int16_t*)c.Ptr(1) = kAscent;
        *(int16_t*)c.Ptr(2) = kDescent;
        *(int16_t*)c.Ptr(3) = kSpaceWidth;
        return 0u;
    });
    host.OnCall(0x34, [](FakeHost&, const FakeHostCall& c) {
        *(uint32_t*)c.Ptr(1) = 5;
        return 1u;
    });
}

struct FieldRig {
    FakeHost host;
    Player* p = nullptr;
    EditText field;
    FieldRig()
    {
        InstallFixedFont(host);
        p = host.CreatePlayer();
        EditText_Init(&field, nullptr, p);
    }
    ~FieldRig() { EditText_Destroy(&field, 0); }
    void Size(int32_t width, int32_t height)
    {
        Rect r = {0, width, 0, height};
        EditText_SetLayoutRect(&field, &r, width, height);
    }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < field.lineCount; i++) {
            std::string s;
            for (int32_t k = 0; k < field.lines[i]->length; k++)
                s += (char)field.lines[i]->text[k];
            out.push_back(s);
        }
        return out;
    }
};

using Lines = std::vector<std::string>;

TEST(EditTextLayout, WrapsCutsAndBreaksLines)
{
    struct Case {
        const char* text;
        int32_t width;
        int32_t indent;
        uint32_t flags;
        Lines lines;
    } cases[] = {
        // Room for two words but not the space after them: the space stays.
        {"aaaa bbbb cccc", 95, 0, EDIT_WORD_WRAP, {"aaaa bbbb ", "cccc"}},
        {"abcdefghijklmno", 55, 0, EDIT_WORD_WRAP, {"abcde", "fghij", "klmno"}},
        // Narrower than one unit: still one unit a line.
        {"abc", 5, 0, EDIT_WORD_WRAP, {"a", "b", "c"}},
        // Only a paragraph's first line is indented.
        {"aaaa bbbb cccc", 100, 20, EDIT_WORD_WRAP, {"aaaa ", "bbbb cccc"}},
        // After a line end a new paragraph starts, indented again.
        {"aa\nbbbb cccc", 100, 70, EDIT_WORD_WRAP, {"aa\n", "bbb", "b cccc"}},
        // CR LF is one line end; a final line end leaves an empty last line.
        {"ab\r\ncd\r\n", 100, 0, EDIT_WORD_WRAP, {"ab\n", "cd\n", ""}},
        {"ab\r\ncd", 100, 0, 0, {"ab\n", "cd"}},
        {"aaaa bbbb cccc", 50, 0, 0, {"aaaa bbbb cccc"}},
    };
    for (const Case& c : cases) {
        FieldRig rig;
        rig.field.flags = c.flags;
        rig.field.layout.indent = c.indent;
        rig.Size(c.width, 200);
        EditText_SetText(&rig.field, c.text);
        EXPECT_EQ(c.lines, rig.Lines()) << c.text << " in " << c.width;
    }
}

TEST(EditTextLayout, AlignmentTabsAndColumns)
{
    FieldRig rig;
    rig.Size(100, 60);
    EditText_SetText(&rig.field, "ab");
    int32_t end = -1;
    EXPECT_EQ(0, EditText_MeasureLine(&rig.field, 0, 0, &end, false));
    EXPECT_EQ(2 * kCharWidth, end);
    rig.field.layout.align = EDIT_ALIGN_RIGHT;
    EXPECT_EQ(100 - 1 - 2 * kCharWidth, EditText_MeasureLine(&rig.field, 0, 0, &end, false));
    EXPECT_EQ(99, end);
    rig.field.layout.align = EDIT_ALIGN_CENTRE;
    EXPECT_EQ((100 - 2 * kCharWidth) >> 1, EditText_MeasureLine(&rig.field, 0, 0, nullptr, false));
    EXPECT_EQ(0, EditText_MeasureLine(&rig.field, 0, 0, nullptr, true));
    // A line wider than the area is not shifted left.
    EditText_SetText(&rig.field, "abcdefghijkl");
    EXPECT_EQ(0, EditText_MeasureLine(&rig.field, 0, 0, nullptr, false));

    rig.field.layout.align = EDIT_ALIGN_LEFT;
    EditText_SetText(&rig.field, "a\tb");
    ASSERT_EQ(1, rig.field.hasTabs);
    // Tab stops every 4 space widths.
    EXPECT_EQ(kCharWidth, EditText_MeasureLine(&rig.field, 0, 1, nullptr, false));
    EXPECT_EQ(4 * kSpaceWidth, EditText_MeasureLine(&rig.field, 0, 2, &end, false));
    EXPECT_EQ(4 * kSpaceWidth + kCharWidth, end);
}

TEST(EditTextLayout, IndexAndLineColumnRoundTrip)
{
    FieldRig rig;
    rig.field.flags = EDIT_WORD_WRAP;
    rig.Size(55, 200);
    EditText_SetText(&rig.field, "abcdefg\nhi\n");
    ASSERT_EQ((Lines{"abcde", "fg\n", "hi\n", ""}), rig.Lines());
    for (int32_t index = 0; index <= rig.field.textLength; index++) {
        int32_t line = -1, column = -1;
        EditText_IndexToLineColumn(&rig.field, index, &line, &column);
        EXPECT_EQ(index, EditText_LineColumnToIndex(&rig.field, line, column)) << index;
    }
    int32_t line = -1, column = -1;
    EditText_IndexToLineColumn(&rig.field, 100, &line, &column);
    EXPECT_EQ(3, line);
    EXPECT_EQ(0, column);
    EXPECT_EQ(0, EditText_LineColumnToIndex(&rig.field, -1, 3));
    EXPECT_EQ(7, EditText_LineColumnToIndex(&rig.field, 1, 9));  // the line end is not a column
}

TEST(EditTextLayout, ScrollRangeAndVisibleLines)
{
    FieldRig rig;
    rig.Size(100, kAscent + kDescent + 2 * (kAscent + kDescent));  // three lines
    EditText_SetText(&rig.field, "1\n2\n3\n4\n5\n");
    ASSERT_EQ(6, rig.field.lineCount);
    EXPECT_EQ(3, EditText_VisibleLineCount(&rig.field));
    EXPECT_EQ(3, EditText_MaxScroll(&rig.field));
    rig.field.flags |= EDIT_READ_ONLY;  // the empty last line does not scroll
    EXPECT_EQ(2, EditText_MaxScroll(&rig.field));

    // A line height of 0 or less never fills the field.
    FieldRig flat;
    flat.field.layout.leading = -40;
    flat.Size(100, 30);
    EditText_SetText(&flat.field, "1\n2\n3");
    EXPECT_EQ(3, EditText_VisibleLineCount(&flat.field));
    EXPECT_EQ(0, EditText_MaxScroll(&flat.field));
}

TEST(EditTextContent, SameTextKeepsLinesAndCyclesLeaveTheHeap)
{
    FieldRig rig;
    rig.field.flags = EDIT_WORD_WRAP;
    rig.Size(55, 200);
    EditText_SetText(&rig.field, "abcdefgh");
    EditLine* first = rig.field.lines[0];
    uint16_t* text = rig.field.text;
    rig.field.selStart = 2;
    rig.field.caret = 3;
    EditText_SetText(&rig.field, "abcdefgh");
    EXPECT_EQ(first, rig.field.lines[0]);
    EXPECT_EQ(text, rig.field.text);
    EXPECT_EQ(3, rig.field.caret);

    EditText_SetText(&rig.field, "x");
    uint32_t before = Heap_GetBytesLeft(rig.p->hostContext->heap);
    for (int i = 0; i < 1000; i++) {
        EditText_SetText(&rig.field, i % 2 ? "x" : "a longer text\nwith lines");
    }
    EXPECT_EQ(before, Heap_GetBytesLeft(rig.p->hostContext->heap));
}

TEST(EditTextContent, HostInputKeepsTheMaximumLength)
{
    FieldRig rig;
    rig.field.maxLength = 5;
    rig.Size(100, 60);
    EditText_SetText(&rig.field, "abc");
    EditText_TakeInput(&rig.field, (const uint8_t*)"123456", 6);
    char* text = EditText_GetText(&rig.field);
    EXPECT_STREQ("12345", text);
    Heap_Delete(text);
    // A text set by the engine is not limited.
    EditText_SetText(&rig.field, "1234567");
    EXPECT_EQ(7, rig.field.textLength);
}

// A movie whose root shows an edit text bound to x (maximum length 7,
// initial text "start") and labels its second frame "x_changed".
struct StageRig {
    FakeHost host;
    Player* p = nullptr;
    SwfBytes bytes;
    StageRig()
    {
        InstallFixedFont(host);
        p = host.CreatePlayer();
        B m = B::Movie(4, {0, 2000, 0, 2000}, 0x0C00, 2);
        B field;
        field.U16(4).PutRect({0, 2000, 0, 400});
        field.U16(EDIT_HAS_MAX_LENGTH | EDIT_HAS_TEXT).U16(7).String("x").String("start");
        m.Tag(B::TagDefineEditText, field);
        B::Place place;
        place.depth = 1;
        place.id = 4;
        m.PlaceObject2(place).ShowFrame();
        m.FrameLabel("x_changed");
        m.DoAction(SwfActions().Push({"ok"}).Push({"1"}).Op(SwfActions::ActSetVariable)).ShowFrame().End();
        bytes = m.Finish();
        EXPECT_EQ(1, Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1));
        PlayerRect display = {0, 50, 0, 50};
        Player_SetDisplayRect(p, &display);
        Movie_StartAfterLoad(&p->root);
        Player_Step(p, 1);
    }
    EditText* Field()
    {
        DisplayNode* top = p->root.sprite.node;
        for (DisplayNode* n = top ? top->firstChild : nullptr; n; n = n->nextSibling) {
            if (n->editText)
                return n->editText;
        }
        return nullptr;
    }
    std::string Var(const char* path)
    {
        char* v = Var_GetString(p, nullptr, path);
        std::string s = v ? v : "<none>";
        if (v)
            Heap_Delete(v);
        return s;
    }
};

TEST(EditTextBinding, FieldTakesItsVariableAndAnswersTheHost)
{
    StageRig rig;
    EditText* field = rig.Field();
    ASSERT_NE(nullptr, field);
    EXPECT_STREQ("_level0/:x", field->variableName);
    // Device text is laid out in device pixels: the bounds less 40 twips a
    // side, through the stage's device matrix.
    Matrix device;
    Stage_GetDeviceMatrix(&rig.p->stage, &device);
    EXPECT_EQ((int32_t)(((int64_t)device.a * 1920 + 0x8000) >> 16), field->width);
    EXPECT_EQ((int32_t)(((int64_t)device.d * 320 + 0x8000) >> 16), field->height);
    // The initial text goes to the variable.
    EXPECT_EQ("start", rig.Var("_level0:x"));

    // A script change reaches the field at the next sync.
    Var_SetString(rig.p, nullptr, "_level0:x", "hi", true);
    rig.p->driverHooks->syncTextFields(rig.p);
    char* text = EditText_GetText(field);
    EXPECT_STREQ("hi", text);
    Heap_Delete(text);

    // The input request carries the text, the maximum and the mode.
    rig.host.ClearCalls();
    field->flags |= EDIT_PASSWORD;
    EditText_RequestInput(field);
    std::vector<FakeHostCall> asks = rig.host.CallsTo(0x70);
    ASSERT_EQ(1u, asks.size());
    EXPECT_EQ("hi", std::string(asks[0].Str(0), asks[0].args[1]));
    EXPECT_EQ(7u, asks[0].args[2]);
    EXPECT_EQ(1u, asks[0].args[3]);
    EXPECT_EQ(field, rig.p->inputField);

    uint32_t queued = ActionQueue_Count(&rig.p->stage.actionQueue);
    Player_SetInputText(rig.p, (const uint8_t*)"bye", 3);
    EXPECT_EQ("bye", rig.Var("_level0:x"));
    EXPECT_EQ(queued + 1, ActionQueue_Count(&rig.p->stage.actionQueue));
    // The same text again changes nothing and queues nothing.
    Player_SetInputText(rig.p, (const uint8_t*)"bye", 3);
    EXPECT_EQ(queued + 1, ActionQueue_Count(&rig.p->stage.actionQueue));
}

TEST(EditTextBinding, TextArrivingDuringAGuardedCallWaitsForTheNextDrain)
{
    StageRig rig;
    EditText* field = rig.Field();
    ASSERT_NE(nullptr, field);
    EditText_RequestInput(field);
    rig.p->callDepth++;
    Player_SetInputText(rig.p, (const uint8_t*)"later", 5);
    EXPECT_EQ("start", rig.Var("_level0:x"));
    rig.p->callDepth--;
    Player_DrainEvents(rig.p, false);
    EXPECT_EQ("later", rig.Var("_level0:x"));
}

}  // namespace
