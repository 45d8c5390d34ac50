// Reading and writing variables by path, the scroll pseudo-variables, and
// the variables a player publishes, end to end through Player_Load and
// Player_Step: "$version", the capability variables, and a variables load.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/conversions.h"
#include "engine/script/identity.h"
#include "engine/script/str.h"
#include "engine/script/var_access.h"
#include "tests/engine/script/script_test_kit.h"

namespace {

std::string Read(ScriptKit& kit, Sprite* clip, const char* path)
{
    ScriptValue v;
    ScriptValue_Init(&v);
    if (!Var_Get(kit.p, clip, path, &v, nullptr))
        return "(absent)";
    std::string text = OwnedText(ScriptValue_ToString(kit.p, &v));
    ScriptValue_Reset(&v);
    return text;
}

TEST(VarAccess, PathsReachOtherClipsVariables)
{
    ScriptKit kit;
    ASSERT_TRUE(kit.Load(NamedClipsMovie()));
    Sprite* a = kit.Child(nullptr, "a");
    Sprite* b = kit.Child(a, "b");
    Var_SetString(kit.p, nullptr, "/a/b:score", "7", false);
    EXPECT_EQ("7", Read(kit, b, "score"));
    EXPECT_EQ("7", Read(kit, nullptr, "a.b.score"));
    EXPECT_EQ("7", Read(kit, a, "b:SCORE"));
    EXPECT_EQ("7", Read(kit, b, "_level0/a/b:score"));
    Var_SetString(kit.p, b, "../x", "up", false);  // no separator: a name
    EXPECT_EQ("up", Read(kit, b, "../x"));
    Var_SetString(kit.p, b, "_parent.y", "parent", false);
    EXPECT_EQ("parent", Read(kit, a, "y"));
    Var_SetString(kit.p, b, ":z", "own", false);   // an empty target: the start clip
    EXPECT_EQ("own", Read(kit, b, "z"));
    Var_SetString(kit.p, nullptr, "/nowhere:v", "lost", false);
    EXPECT_EQ("(absent)", Read(kit, nullptr, "/nowhere:v"));
    EXPECT_EQ("(absent)", Read(kit, nullptr, "missing"));

    // A read copies the value with its full path; a failed one leaves out.
    ScriptValue v;
    ScriptValue_Init(&v);
    ASSERT_TRUE(Var_Get(kit.p, a, "b:score", &v, nullptr));
    EXPECT_STREQ("_level0/a/b:score", v.path);
    EXPECT_FALSE(Var_Get(kit.p, a, "nothing", &v, nullptr));
    EXPECT_STREQ("_level0/a/b:score", v.path);
    ScriptValue_Reset(&v);
}

// In SWF4 mode a '.' that is no ".scroll" leaves the whole text a name:
// written and read as one variable of the start clip, in any case, and
// found by the clip's own lookup.
TEST(VarAccess, DottedNamesInSwf4ModeAreOneVariable)
{
    ScriptKit kit;
    ASSERT_TRUE(kit.Load(NamedClipsMovie()));
    Sprite* a = kit.Child(nullptr, "a");
    kit.swf4 = true;
    Var_SetString(kit.p, a, "b.c", "dotted", false);
    EXPECT_EQ("dotted", Read(kit, a, "b.c"));
    EXPECT_EQ("dotted", Read(kit, a, "B.C"));
    EXPECT_NE(nullptr, ScriptObject_FindVariable(&a->variables, "b.C"));
    Var_SetString(kit.p, a, "/a:d.e", "behind a target", false);
    EXPECT_EQ("behind a target", Read(kit, a, "d.e"));
    kit.swf4 = false;
    EXPECT_EQ("(absent)", Read(kit, a, "b.c"));
}

// The name after a target, or a name holding a '/', is looked up as the
// clip's own lookup finds it, in any case.
TEST(VarAccess, NamesBehindTargetsAreTheClipsOwn)
{
    ScriptKit kit;
    ASSERT_TRUE(kit.Load(NamedClipsMovie()));
    Sprite* a = kit.Child(nullptr, "a");
    Sprite* b = kit.Child(a, "b");
    struct Case {
        Sprite* start;
        const char* path;
        Sprite* owner;
        const char* name;  // as the owner's own lookup finds it
    };
    const Case cases[] = {
        {nullptr, "/a/b:Score", b, "score"}, {nullptr, "a/b:x1", b, "X1"},  {b, "../:Up", a, "up"},
        {nullptr, "q/r", kit.Root(), "Q/R"}, {a, "/a/b/", a, "/A/B/"},       {nullptr, "a.b.Deep", b, "deep"},
        {b, "_parent.w", a, "W"},            {nullptr, "/a:b:c", b, "C"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string text = std::to_string(++n);
        Var_SetString(kit.p, c.start, c.path, text.c_str(), false);
        VarEntry* entry = ScriptObject_FindVariable(&c.owner->variables, c.name);
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(text, Read(kit, c.start, c.path));
        EXPECT_EQ(text, Read(kit, c.owner, c.name));
    }
    Var_SyncTextFields(kit.p);
}

// A field stand-in: the binding head, then its scroll state.
struct FakeField {
    BoundFieldHead head;
    int32_t scroll;
    int32_t maxScroll;
};

TEST(VarAccess, ScrollReadsAndWritesTheBoundField)
{
    ScriptKit kit;
    ASSERT_TRUE(kit.Load(NamedClipsMovie()));
    kit.hooks.textFieldScroll = [](Player*, EditText* f, bool max) {
        FakeField* field = (FakeField*)f;
        return max ? field->maxScroll : field->scroll;
    };
    kit.hooks.textFieldSetScroll = [](Player*, EditText* f, int32_t line) { ((FakeField*)f)->scroll = line; };
    // An edit-text node under a, bound to "_level0/a:field".
    Sprite* a = kit.Child(nullptr, "a");
    CharacterRecord editText = {};
    editText.type = CHAR_EDIT_TEXT;
    Rect_SetEmpty(&editText.bounds);
    DisplayNode node = {};
    node.character = &editText;
    node.parent = a->node;
    node.object = a;
    char variable[] = "_level0/a:field";
    FakeField field = {{&node, kit.p, 0, 0, variable, nullptr}, 2, 5};
    node.editText = (EditText*)&field;
    node.nextSibling = a->node->firstChild;
    a->node->firstChild = &node;

    EXPECT_EQ("3", Read(kit, a, "field.scroll"));
    EXPECT_EQ("6", Read(kit, nullptr, "/a:field.maxscroll"));
    kit.swf4 = true;
    EXPECT_EQ("3", Read(kit, nullptr, "a/field.scroll"));
    kit.swf4 = false;
    ScriptValue v;
    ScriptValue_Init(&v);
    ScriptValue_SetInt(&v, 0);
    Var_Set(kit.p, a, "field.scroll", &v, false);
    EXPECT_EQ(0, field.scroll);
    ScriptValue_SetInt(&v, 99);
    Var_Set(kit.p, a, "field.scroll", &v, false);
    EXPECT_EQ(5, field.scroll);
    Var_Set(kit.p, a, "field.maxscroll", &v, false);  // only read: a variable instead
    EXPECT_EQ(5, field.maxScroll);
    EXPECT_EQ("(absent)", Read(kit, a, "other.scroll"));
    ScriptValue_Reset(&v);
    a->node->firstChild = node.nextSibling;
}

TEST(PlayerVariables, VersionAndCapabilitiesThroughLoadAndStep)
{
    ScriptKit kit;
    ScriptObject* root = &kit.Root()->variables;
    EXPECT_EQ(PLAYER_VERSION_STRING, Read(kit, nullptr, "$version")) << "set at construction";
    kit.host.Answer(0x98, 0x1 | 0x8);  // e-mail and loading data
    Player_SetSoundCap(kit.p, PLAYER_SOUND_CAP_STREAM, true);
    Player_SetSoundCap(kit.p, PLAYER_SOUND_CAP_MIDI, true);
    Player_SetSoundCap(kit.p, PLAYER_SOUND_CAP_MFI, true);
    ASSERT_TRUE(kit.Load(NamedClipsMovie()));
    EXPECT_EQ(1u, kit.host.CountCalls(0x98));
    const char* expected[][2] = {
        {"$version", PLAYER_VERSION_STRING}, {"_capMFI", "1"}, {"_capMIDI", "1"}, {"_capSMAF", "0"},
        {"_capCMIDI", "0"}, {"_capCompoundSound", "1"}, {"_capMP3", "0"}, {"_capStreamSound", "1"},
        {"_capEmail", "1"}, {"_capMMS", "0"}, {"_capSMS", "0"}, {"_capLoadData", "1"}, {"_cap4WayKeyAS", "0"},
    };
    VarEntry* e = root->first;
    for (auto& pair : expected) {
        SCOPED_TRACE(pair[0]);
        ASSERT_NE(nullptr, e);
        EXPECT_STREQ(pair[0], e->name) << "set in this order";
        EXPECT_EQ(pair[1], Read(kit, nullptr, pair[0]));
        EXPECT_EQ(pair[0][0] == '_', (e->flags & VAR_HIDDEN) != 0);
        e = e->next;
    }
    // The first steps synced and emptied the registry.
    EXPECT_EQ(0, kit.p->variableRegistry.count);
    // A new level has "$version" too.
    MovieInstance* level = Player_GetOrCreateLevel(kit.p, 3, false);
    ASSERT_NE(nullptr, level);
    VarEntry* version = ScriptObject_FindVariable(&level->sprite.variables, "$version");
    ASSERT_NE(nullptr, version);
    EXPECT_EQ(PLAYER_VERSION_STRING, ScriptKit::Text(version->value));
    EXPECT_STREQ("_level3:$version", version->value.path);
}

TEST(PlayerVariables, ANewRootLosesItsVariablesAndGetsTheIdentityAgain)
{
    ScriptKit kit;
    ASSERT_TRUE(kit.Load(NamedClipsMovie()));
    ScriptObject_SetVariableString(&kit.Root()->variables, "score", "9", false);
    MovieInstance* root = Player_GetOrCreateLevel(kit.p, 0, false);
    ASSERT_EQ(&kit.p->root, root);
    EXPECT_EQ("(absent)", Read(kit, nullptr, "score"));
    EXPECT_EQ(PLAYER_VERSION_STRING, Read(kit, nullptr, "$version"));
    EXPECT_EQ("1", Read(kit, nullptr, "_capCompoundSound"));
}

TEST(PlayerVariables, AVariablesLoadSetsItsTargetsVariables)
{
    ScriptKit kit;
    ASSERT_TRUE(kit.Load(NamedClipsMovie()));
    struct Case {
        int32_t type;
        const char* path;  // string targets
        int32_t level;     // number targets
        const char* clip;  // where the variables land, as a path from the root
    };
    const Case cases[] = {
        {SCRIPT_STRING, "/a/b", 0, "/a/b"},
        {SCRIPT_STRING, "_level4", 0, "_level4"},   // no clip: a level name
        {SCRIPT_NUMBER, nullptr, 6, "_level6"},
        {SCRIPT_STRING, "/nothing", 0, nullptr},   // neither: the load ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "level");
        ScriptValue target;
        ScriptValue_Init(&target);
        if (c.type == SCRIPT_STRING)
            ScriptValue_SetString(&target, kit.Heap(), (char*)c.path, true);
        else
            ScriptValue_SetInt(&target, c.level);
        MovieInstance* loader = Player_NewVariablesLoader(kit.p, &target);
        ScriptValue_Reset(&target);
        ASSERT_NE(nullptr, loader);
        uint8_t part1[] = "greeting=hello+world&n";
        uint8_t part2[] = "=42";
        ASSERT_TRUE(Movie_ReceiveData(loader, part1, (int32_t)sizeof(part1) - 1, false, true));
        ASSERT_TRUE(Movie_ReceiveData(loader, part2, (int32_t)sizeof(part2) - 1, false, true));
        Movie_FinishLoad(loader, true);  // the loader goes with it
        Player_Step(kit.p, 1);
        if (!c.clip) {
            EXPECT_EQ("(absent)", Read(kit, nullptr, "/nothing:greeting"));
            continue;
        }
        std::string at = std::string(c.clip) + ":";
        EXPECT_EQ("hello world", Read(kit, nullptr, (at + "greeting").c_str()));
        EXPECT_EQ("42", Read(kit, nullptr, (at + "n").c_str()));
    }
    EXPECT_NE(nullptr, Player_FindLevel(&kit.p->root, 6));
    EXPECT_TRUE(kit.host.Errors().empty());
}

}  // namespace
