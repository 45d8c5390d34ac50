// Keys on a field being edited, and the editing refresh that scrolls it.
#include "focus_kit.h"

#include "engine/input/edit_text.h"
#include "engine/input/edit_text_content.h"
#include "engine/input/edit_text_keys.h"

using namespace focuskit;

namespace {

// A host font of 12 + 3 pixel lines.
void InstallLineFont(FakeHost& host)
{
    host.OnCall(0x2C, [](FakeHost&, const FakeHostCall& c) {
        *(int32_t*)c.Ptr(3) = (int32_t)c.args[2] * 10;
        return 1u;
    });
    host.OnCall(0x28, [](FakeHost&, const FakeHostCall& c) {
        *(int16_t*)c.Ptr(1) = 12;
        *(int16_t*)c.Ptr(2) = 3;
        *(int16_t*)c.Ptr(3) = 4;
        return 0u;
    });
}

// A multiline field two lines high holding five lines.
struct FieldRig : Rig {
    EditText* field = nullptr;
    explicit FieldRig(uint16_t flags = 0)
    {
        InstallLineFont(host);
        B m = B::Movie(4, {0, 4000, 0, 2000}, 0x0C00, 1);
        B body;
        body.U16(50).PutRect({0, 2000, 0, 700});
        body.U16(EDIT_HAS_TEXT | EDIT_MULTILINE | flags).String("v").String("a\rb\rc\rd\re");
        m.Tag(B::TagDefineEditText, body);
        B::Place at;
        at.depth = 1;
        at.id = 50;
        m.PlaceObject2(at).DoAction(A().Op(A::ActStop)).ShowFrame().End();
        EXPECT_TRUE(Load(m.Finish(), 200, 100));
        field = At(1) ? At(1)->editText : nullptr;
    }
};

}  // namespace

TEST(EditTextKeys, EnterAsksForTextUnlessReadOnly)
{
    for (uint16_t flags : {(uint16_t)0, (uint16_t)EDIT_READ_ONLY}) {
        FieldRig rig(flags);
        ASSERT_NE(nullptr, rig.field);
        rig.host.ClearCalls();
        KeyRecord key = {};
        key.code = '5';
        EditText_HandleKey(rig.field, &key);
        EXPECT_EQ(0u, rig.host.CountCalls(0x70));
        key.code = KEY_ENTER;
        EditText_HandleKey(rig.field, &key);
        EXPECT_EQ(flags ? 0u : 1u, rig.host.CountCalls(0x70));
    }
}

TEST(EditTextKeys, AutoScrollMovesOneLineAtMostEveryTenthOfASecond)
{
    FieldRig rig;
    ASSERT_NE(nullptr, rig.field);
    EditText* f = rig.field;
    ASSERT_EQ(5, f->lineCount);
    ASSERT_EQ(3, EditText_MaxScroll(f));
    struct Case {
        uint32_t advanceMs;
        int32_t caret;   // -1: the end of the text
        int32_t scroll;
        int32_t expected;
    } cases[] = {
        {100, 0, 0, 1},   // down only: the caret is before the end
        {50, 0, 1, 1},    // too soon
        {60, 0, 1, 2},
        {100, -1, 2, 1},  // up only: the caret is not at 0
        {100, 4, 1, 1},   // up, then down again
        {100, 0, 3, 3},   // at the last scroll line already
    };
    f->lastAutoScrollTick = (int32_t)FakeClock_Ms();
    for (const Case& c : cases) {
        FakeClock_AdvanceMs(c.advanceMs);
        f->caret = c.caret < 0 ? f->textLength : c.caret;
        f->scrollLine = c.scroll;
        EditText_AutoScroll(f);
        EXPECT_EQ(c.expected, f->scrollLine) << c.advanceMs << " " << c.caret << " " << c.scroll;
    }
}
