// Buttons: a state change moves the node's children between the states'
// records, condition actions are queued per transition and key code, and
// transition sounds start from the DefineButtonSound entries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/player.h"
#include "engine/core/player_error.h"
#include "engine/script/arena.h"
#include "engine/sound/mixer.h"
#include "engine/sound/sound.h"
#include "engine/input/button.h"
#include "engine/swf/dictionary.h"
#include "engine/swf/display.h"
#include "engine/swf/movie.h"
#include "engine/swf/placement.h"
#include "engine/swf/sprite.h"
#include "engine/swf/stage.h"
#include "engine/swf/stage_actions.h"
#include "support/fake_host.h"
#include "support/sound_sink.h"
#include "support/swf_builder.h"

namespace {

using B = SwfBuilder;

const uint8_t kMono22 = 0x0A;  // raw 22050 Hz 16-bit mono

SwfBytes Pcm(int frames)
{
    return SwfBytes((size_t)frames * 2, 0x10);
}

// One BUTTONRECORD; DefineButton2 records carry a CXFORMWITHALPHA.
void Record(B& b, uint8_t flags, uint16_t id, uint16_t depth, bool two)
{
    b.U8(flags).U16(id).U16(depth).PutMatrix(B::Matrix());
    if (two)
        b.PutCxform(B::Cxform(), true);
}

// Records up, up+over, over, down, and up-only and over-only at depth 5.
B StateRecords(bool two)
{
    B r;
    Record(r, 0x01, 1, 1, two);
    Record(r, 0x03, 2, 2, two);
    Record(r, 0x02, 3, 3, two);
    Record(r, 0x04, 4, 4, two);
    Record(r, 0x01, 1, 5, two);
    Record(r, 0x02, 3, 5, two);
    r.U8(0);
    return r;
}

// An action list that pushes one letter: the letter is its fifth byte.
SwfBytes Letter(const char* s)
{
    return SwfActions().Push({s}).bytes();
}

struct Cond {
    uint16_t word;
    const char* letter;
};

// DefineButton2 body: id, flags, ActionOffset, records, condition actions
// (the last record's size is 0).
B Button2(uint16_t id, const std::vector<Cond>& conds)
{
    B records = StateRecords(true);
    B body;
    body.U16(id).U8(0).U16(conds.empty() ? 0 : 2 + (uint32_t)records.bytes().size()).Raw(records.bytes());
    for (size_t i = 0; i < conds.size(); ++i) {
        SwfBytes a = Letter(conds[i].letter);
        body.U16(i + 1 == conds.size() ? 0 : 4 + (uint32_t)a.size()).U16(conds[i].word).Raw(a);
    }
    return body;
}

const std::vector<Cond> kConds = {
    {0x0001, "a"},              // focus gained
    {0x0008 | 53 << 9, "b"},    // release, and on(keyPress "5")
    {0x0009, "c"},              // focus gained and release
    {0x0004 | 13 << 9, "d"},    // press, and Enter: the last record
};

struct Rig {
    FakeHost host;
    Player* p = nullptr;
    std::unique_ptr<SoundSink> sink;
    SwfBytes bytes;
    // Button 20 placed at depth 10 in frame 0; extra tags come before it.
    explicit Rig(const B& buttonTag, const B& extra = B())
    {
        p = host.CreatePlayer();
        sink.reset(new SoundSink(host));
        EXPECT_TRUE(sink->Configure(4, 2, 2, 16384, 4));
        B m = B::Movie(4, {0, 2000, 0, 2000}, 0x0C00, 1);
        for (uint16_t id = 1; id <= 4; ++id)
            m.DefineRectShape(id, {0, 100 * id, 0, 100}, {255, 0, 0});
        m.Raw(buttonTag.bytes()).Raw(extra.bytes());
        B::Place at;
        at.depth = 10;
        at.id = 20;
        m.PlaceObject2(at).ShowFrame().End();
        bytes = m.Finish();
        EXPECT_EQ(1, Player_Load(p, bytes.data(), (uint32_t)bytes.size(), 0, 1));
        Movie_StartAfterLoad(&p->root);
    }
    ~Rig() { host.DestroyPlayer(); }
    Stage* S() { return &p->stage; }
    DisplayNode* Button() { return Stage_FindDepth(p->root.sprite.node, 10, nullptr); }
    // "depth:id" of the button's children, depths relative to the button.
    std::string Children()
    {
        std::string out;
        for (const DisplayNode* c = Button()->firstChild; c; c = c->nextSibling)
            out += (out.empty() ? "" : " ") + std::to_string(c->depth - 10) + ":" + std::to_string(c->character->id);
        return out;
    }
    // The letters of the queued lists, in order; the queue is emptied.
    std::string Queued()
    {
        ActionQueue* q = &S()->actionQueue;
        std::string out;
        for (; q->head != q->tail; q->head++)
            out += (char)q->actions[q->head & q->mask][4];
        return out;
    }
    int Sounds()
    {
        int n = 0;
        for (SoundInstance* s = Mixer_OfPlayer(p)->instances; s; s = s->next) n++;
        return n;
    }
};

B Tag(uint16_t code, const B& body)
{
    return B().Tag(code, body);
}

}  // namespace

TEST(Button, StatesRemoveBeforePlacingAndKeepSharedChildren)
{
    Rig rig(Tag(B::TagDefineButton2, Button2(20, kConds)));
    DisplayNode* b = rig.Button();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->buttonState, BUTTON_UP);
    EXPECT_EQ(rig.Children(), "1:1 2:2 5:1");
    DisplayNode* shared = b->firstChild->nextSibling;

    Button_SetStateFromCurrent(rig.S(), b, BUTTON_OVER);
    EXPECT_EQ(b->buttonState, BUTTON_OVER);
    // Depth 5 lost its up-only child before the over-only one came.
    EXPECT_EQ(rig.Children(), "2:2 3:3 5:3");
    EXPECT_EQ(b->firstChild, shared);

    Button_SetStateFromCurrent(rig.S(), b, BUTTON_DOWN);
    EXPECT_EQ(rig.Children(), "4:4");
    Button_SetStateFromCurrent(rig.S(), b, BUTTON_OVER);
    Button_SetStateFromCurrent(rig.S(), b, BUTTON_UP);
    EXPECT_EQ(rig.Children(), "1:1 2:2 5:1");
    EXPECT_TRUE(rig.host.Errors().empty());
    EXPECT_EQ(rig.p->placementArena.used, 0);
}

TEST(Button, FullPlacementArenaRaisesStackLimitAndChangesNothing)
{
    Rig rig(Tag(B::TagDefineButton2, Button2(20, kConds)));
    DisplayNode* b = rig.Button();
    ASSERT_NE(b, nullptr);
    Arena* arena = &rig.p->placementArena;
    int32_t used = arena->used;
    arena->used = arena->capacity - PLACEMENT_RECORD_SIZE + 1;
    Button_SetStateFromCurrent(rig.S(), b, BUTTON_OVER);
    EXPECT_EQ(b->buttonState, BUTTON_UP);
    EXPECT_EQ(rig.Children(), "1:1 2:2 5:1");
    arena->used = used;
    std::vector<int32_t> errors = rig.host.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], PLAYER_ERR_STACK_LIMIT);
}

TEST(Button, ConditionActionsQueuedInOrderPerTransitionAndKey)
{
    Rig two(Tag(B::TagDefineButton2, Button2(20, kConds)));
    B one;
    one.U16(20).Raw(StateRecords(false).bytes()).Raw(Letter("e"));
    Rig first(Tag(B::TagDefineButton, one));
    struct Case {
        int transition;
        const char* two;
        const char* one;
    };
    const Case cases[] = {{0, "ac", ""}, {1, "", ""}, {2, "d", ""}, {3, "bc", "e"}, {4, "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transition);
        Button_QueueActions(two.S(), two.Button(), c.transition);
        EXPECT_EQ(two.Queued(), c.two);
        Button_QueueActions(first.S(), first.Button(), c.transition);
        EXPECT_EQ(first.Queued(), c.one);
    }
    // The target is the timeline holding the button.
    Button_QueueActions(two.S(), two.Button(), 0);
    EXPECT_EQ(two.S()->actionQueue.targets[two.S()->actionQueue.head & two.S()->actionQueue.mask],
              &two.p->root.sprite);
    two.Queued();

    const uint8_t* five = Button_FindKeyPressActions(two.S(), two.Button(), 53);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five[4], 'b');
    const uint8_t* enter = Button_FindKeyPressActions(two.S(), two.Button(), 13);
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter[4], 'd');
    EXPECT_EQ(Button_FindKeyPressActions(two.S(), two.Button(), 7), nullptr);
    EXPECT_EQ(Button_FindKeyPressActions(first.S(), first.Button(), 53), nullptr);
    EXPECT_TRUE(two.host.Errors().empty());
    EXPECT_TRUE(first.host.Errors().empty());
}

TEST(Button, ActionDataPastTheTagIsCorrupt)
{
    struct Case {
        const char* what;
        uint16_t offset;  // ActionOffset; 0: a record size runs out
    };
    for (const Case& c : {Case{"offset past the tag", 500}, Case{"size past the tag", 0}}) {
        SCOPED_TRACE(c.what);
        B records = StateRecords(true);
        B body;
        uint16_t offset = c.offset ? c.offset : (uint16_t)(2 + records.bytes().size());
        body.U16(20).U8(0).U16(offset).Raw(records.bytes());
        // One record claiming to be followed by another beyond the tag.
        body.U16(200).U16(0x0001).Raw(Letter("a"));
        Rig rig(Tag(B::TagDefineButton2, body));
        ASSERT_NE(rig.Button(), nullptr);
        Button_QueueActions(rig.S(), rig.Button(), 2);
        EXPECT_EQ(rig.Queued(), "");
        std::vector<int32_t> errors = rig.host.Errors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), PLAYER_ERR_CORRUPT_SWF);
    }
}

TEST(Button, RecordsPastTheTagAreCorrupt)
{
    // A record cut after its depth: the MATRIX would come from the next tag.
    B body;
    body.U16(20).U8(0).U16(0).U8(0x01).U16(1).U16(1);
    Rig rig(Tag(B::TagDefineButton2, body));
    std::vector<int32_t> errors = rig.host.Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), PLAYER_ERR_CORRUPT_SWF);
}

TEST(Button, TransitionSoundsComeFromTheirEntries)
{
    B sound;
    sound.U16(20);
    sound.U16(0);  // entry 0: over-up to idle, no SOUNDINFO
    B::SoundInfo twice;
    twice.loops = 2;
    sound.U16(9).PutSoundInfo(twice);  // entry 1: idle to over-up
    sound.U16(0);                      // entry 2
    B::SoundInfo thrice;
    thrice.loops = 3;
    sound.U16(9).PutSoundInfo(thrice);  // entry 3: over-down to over-up
    B extra;
    extra.DefineSound(9, kMono22, 100000, Pcm(100000)).Tag(B::TagDefineButtonSound, sound);
    Rig rig(Tag(B::TagDefineButton2, Button2(20, kConds)), extra);
    Player_Step(rig.p, 1);  // the mixer opens with the first step
    DisplayNode* b = rig.Button();
    ASSERT_NE(b, nullptr);
    Button_PlayTransitionSound(rig.S(), b, 0);
    Button_PlayTransitionSound(rig.S(), b, 1);
    Button_PlayTransitionSound(rig.S(), b, 4);
    EXPECT_EQ(rig.Sounds(), 0);
    Button_PlayTransitionSound(rig.S(), b, 2);
    ASSERT_EQ(rig.Sounds(), 1);
    EXPECT_EQ(Mixer_OfPlayer(rig.p)->instances->loopCount, 2);
    Button_PlayTransitionSound(rig.S(), b, 8);
    ASSERT_EQ(rig.Sounds(), 2);
    bool three = false;
    for (SoundInstance* s = Mixer_OfPlayer(rig.p)->instances; s; s = s->next) three |= s->loopCount == 3;
    EXPECT_TRUE(three);
    EXPECT_TRUE(rig.host.Errors().empty());
}

TEST(Button, SoundEntriesPastTheTagAreCorrupt)
{
    // Entry 3 lies beyond the DefineButtonSound tag.
    B sound;
    sound.U16(20).U16(0).U16(0).U16(0);
    B extra;
    extra.DefineSound(9, kMono22, 100000, Pcm(100000)).Tag(B::TagDefineButtonSound, sound);
    Rig rig(Tag(B::TagDefineButton2, Button2(20, kConds)), extra);
    size_t before = rig.host.Errors().size();
    Button_PlayTransitionSound(rig.S(), rig.Button(), 8);
    EXPECT_EQ(rig.Sounds(), 0);
    std::vector<int32_t> errors = rig.host.Errors();
    ASSERT_EQ(errors.size(), before + 1);
    EXPECT_EQ(errors.back(), PLAYER_ERR_CORRUPT_SWF);
}

TEST(Button, DefineButtonTakesItsColourTransformsFromDefineButtonCxform)
{
    B one;
    one.U16(20).Raw(StateRecords(false).bytes()).Raw(Letter("e"));
    // One CXFORM per record, in record order: record 1 (depth 2) adds red.
    B cx;
    cx.U16(20);
    for (int i = 0; i < 6; ++i) {
        B::Cxform c;
        c.addR = i == 1 ? 40 : 0;
        cx.PutCxform(c, false);
    }
    Rig rig(Tag(B::TagDefineButton, one), Tag(B::TagDefineButtonCxform, cx));
    ASSERT_NE(rig.Button(), nullptr);
    EXPECT_EQ(rig.Children(), "1:1 2:2 5:1");
    const DisplayNode* first = rig.Button()->firstChild;
    EXPECT_EQ(first->cxform.pairs[1].add, 0);
    EXPECT_EQ(first->nextSibling->cxform.pairs[1].add, 40);
    EXPECT_TRUE(rig.host.Errors().empty());

    // Fewer transforms than records: the reader leaves its tag.
    B shortCx;
    shortCx.U16(20).PutCxform(B::Cxform(), false);
    Rig cut(Tag(B::TagDefineButton, one), Tag(B::TagDefineButtonCxform, shortCx));
    std::vector<int32_t> errors = cut.host.Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), PLAYER_ERR_CORRUPT_SWF);
}

TEST(Button, AButtonShowingItselfStopsAtTheArena)
{
    // Each nested placement holds a record from the placement arena.
    B records;
    Record(records, 0x01, 20, 1, true);
    records.U8(0);
    B body;
    body.U16(20).U8(0).U16(0).Raw(records.bytes());
    Rig rig(Tag(B::TagDefineButton2, body));
    std::vector<int32_t> errors = rig.host.Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), PLAYER_ERR_STACK_LIMIT);
    EXPECT_EQ(rig.p->placementArena.used, 0);
}
