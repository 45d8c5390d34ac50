// Drawing edit-text fields with a fake host's fixed-width device font: the
// host's runs, where they start, what they hold and how they are clipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/player.h"
#include "engine/input/edit_text.h"
#include "engine/player_api.h"
#include "engine/render/display_render.h"
#include "engine/swf/display.h"
#include "engine/swf/movie.h"
#include "support/fake_host.h"
#include "support/swf_builder.h"

namespace {

using B = SwfBuilder;

enum { kCharWidth = 10, kSpaceWidth = 4, kAscent = 12, kDescent = 3, kLine = kAscent + kDescent };

struct HostRun {
    std::string text;
    int x, y;
    int clipXMin, clipXMax, clipYMin, clipYMax;
};

// A 100-pixel movie shown at 100 pixels with one field over all of it but
// 100 twips a side: its text area starts at (7, 7).
struct DrawRig {
    FakeHost host;
    Player* p = nullptr;
    SwfBytes bytes;
    std::vector<HostRun> runs;
    explicit DrawRig(uint16_t flags, const char* text)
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
        host.OnCall(0x18, [this](FakeHost&, const FakeHostCall& c) {
            const HostTextRun* r = (const HostTextRun*)c.Ptr(0);
            runs.push_back({std::string(r->text, r->length), r->x, r->y, r->clipXMin, r->clipXMax, r->clipYMin,
                            r->clipYMax});
            return 1u;
        });
        p = host.CreatePlayer();
        B m = B::Movie(4, {0, 2000, 0, 2000}, 0x0C00, 1);
        B field;
        field.U16(4).PutRect({100, 1900, 100, 1900});
        field.U16(flags | EDIT_HAS_TEXT).String("x").String(text);
        m.Tag(B::TagDefineEditText, field);
        B::Place place;
        place.depth = 1;
        place.id = 4;
        m.PlaceObject2(place).ShowFrame().End();
        bytes = m.Finish();
        EXPECT_EQ(1, Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1));
        PlayerRect display = {0, 100, 0, 100};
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
    std::vector<HostRun> Draw(const Rect& clip)
    {
        runs.clear();
        DeviceTextBatch batch;
        batch.target = nullptr;
        batch.clip = clip;
        EditText_Draw(Field(), &batch);
        return runs;
    }
};

const Rect kAll = {0, 100, 0, 100};

TEST(EditTextDraw, LinesGoToTheHostInRunsBetweenTabs)
{
    DrawRig rig(EDIT_MULTILINE, "ab\tcd\nef");
    ASSERT_NE(nullptr, rig.Field());
    ASSERT_EQ(7, rig.Field()->originX);
    std::vector<HostRun> runs = rig.Draw(kAll);
    ASSERT_EQ(3u, runs.size());
    EXPECT_EQ("ab", runs[0].text);
    EXPECT_EQ(7, runs[0].x);
    EXPECT_EQ(7 + kAscent, runs[0].y);
    // The tab moves the pen to the next stop (every four spaces).
    EXPECT_EQ("cd", runs[1].text);
    EXPECT_EQ(7 + 8 * kSpaceWidth, runs[1].x);  // "ab" ends at 20, the stop is at 32
    EXPECT_EQ("ef", runs[2].text);
    EXPECT_EQ(7, runs[2].x);
    EXPECT_EQ(7 + kLine + kAscent, runs[2].y);
    // Runs are clipped to the text area within the batch's clip.
    EXPECT_EQ(7, runs[0].clipXMin);
    EXPECT_EQ(93, runs[0].clipXMax);
    EXPECT_EQ(7, runs[0].clipYMin);
    EXPECT_EQ(93, runs[0].clipYMax);
    Rect part = {0, 50, 20, 60};
    runs = rig.Draw(part);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(50, runs[0].clipXMax);
    EXPECT_EQ(20, runs[0].clipYMin);
    // A batch clip beside the field draws nothing.
    Rect beside = {95, 100, 0, 100};
    EXPECT_TRUE(rig.Draw(beside).empty());
}

TEST(EditTextDraw, LinesOutsideTheClipAreSkippedAndScrollingStartsLater)
{
    DrawRig rig(EDIT_MULTILINE, "l0\nl1\nl2\nl3");
    // The clip starts below the first line's bottom: it is not drawn.
    Rect lower = {0, 100, 7 + kLine + 1, 100};
    std::vector<HostRun> runs = rig.Draw(lower);
    ASSERT_EQ(3u, runs.size());
    EXPECT_EQ("l1", runs[0].text);
    EXPECT_EQ(7 + kLine + kAscent, runs[0].y);
    // Scrolled by two lines, the third line stands at the top.
    rig.Field()->scrollLine = 2;
    runs = rig.Draw(kAll);
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ("l2", runs[0].text);
    EXPECT_EQ(7 + kAscent, runs[0].y);
}

TEST(EditTextDraw, PasswordFieldsDrawStarsTabsIncluded)
{
    DrawRig rig(EDIT_PASSWORD, "ab\tc");
    std::vector<HostRun> runs = rig.Draw(kAll);
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ("****", runs[0].text);
}

}  // namespace
