// Target paths over one fixture movie: resolution in both modes, the clip,
// variable and absolute path builders, frame references, and the depth
// limit of clip paths.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/player_error.h"
#include "engine/script/paths.h"
#include "engine/script/str.h"
#include "engine/swf/dictionary.h"
#include "engine/swf/placement.h"
#include "tests/engine/script/script_test_kit.h"

namespace {

// Checks target paths in both directions, text to clip and clip to text, on a player that shows
// the same movie in level 0 and level 2. SetUp fills clips, a map from short keys to sprites; the
// tests write their table rows with those keys and turn results back into keys through NameOf.
// kit.swf4 keeps its value between rows, so tests that depend on the mode set it before each call.
// Nodes placed from local character records are taken off the stage before the test returns. The
// depth test at the end builds its own player instead of using the fixture.
struct PathFixture : ::testing::Test {
    ScriptKit kit;
    std::map<std::string, Sprite*> clips;

    void SetUp() override
    {
        ASSERT_TRUE(kit.Load(NamedClipsMovie()));
        Sprite* root = kit.Root();
        clips["root"] = root;
        clips["a"] = kit.Child(root, "a");
        clips["a/b"] = kit.Child(clips["a"], "b");
        clips["a.b"] = kit.Child(root, "a.b");
        clips["plain"] = kit.Child(root, "plain");
        clips["long"] = kit.Child(root, LongName().c_str());
        // Runs before the "null" entry joins the map, so a null sprite here means that a clip was
        // not found in the movie.
        for (auto& c : clips)
            ASSERT_NE(nullptr, c.second) << c.first;
        // A clip without a name.
        DisplayNode* plain = clips["plain"]->node;
        // The lookup of "plain" by name has to come before this, as the name is gone afterwards.
        // The node owns its name, so the text is freed and the pointer cleared instead of being
        // left dangling.
        Heap_Delete(plain->name);
        plain->name = nullptr;

        // Level 2 shows the same movie; level 5 exists without a node.
        MovieInstance* level2 = Player_GetOrCreateLevel(kit.p, 2, false);
        ASSERT_NE(nullptr, level2);
        SwfBytes swf = NamedClipsMovie();
        ASSERT_TRUE(Movie_ReceiveData(level2, swf.data(), (int32_t)swf.size(), false, true));
        // Frame 0 has to run before the child lookups below, which expect its clips to be on the
        // stage.
        ASSERT_EQ(SPRITE_RUN_REACHED, Sprite_GotoFrame(&level2->sprite, 0, false));
        clips["l2"] = &level2->sprite;
        clips["l2a"] = kit.Child(&level2->sprite, "a");
        clips["l2a/b"] = kit.Child(clips["l2a"], "b");
        ASSERT_NE(nullptr, clips["l2a/b"]);
        MovieInstance* level5 = Player_GetOrCreateLevel(kit.p, 5, false);
        ASSERT_NE(nullptr, level5);
        ASSERT_EQ(nullptr, level5->sprite.node);
        // Without a node this sprite is never the result of a path, but it can still be a starting
        // point and its level can still be named in built paths.
        clips["nonode"] = &level5->sprite;
        // The one null entry: it makes NameOf(nullptr) answer "null", and a row that expects no
        // clip names it.
        clips["null"] = nullptr;
    }

    // Returns the first key, in map order, whose sprite matches. Reading clips with an unknown key
    // inserts that key with a null sprite, and one sorting before "null" would then become the
    // answer for nullptr, so rows must keep to the keys from SetUp.
    std::string NameOf(Sprite* s)
    {
        for (auto& c : clips)
            if (c.second == s)
                return c.first;
        return "(other)";
    }
};

TEST_F(PathFixture, TargetPathsResolve)
{
    struct Case {
        const char* path;
        const char* from;
        bool swf4;
        const char* expected;
    };
    // Has to outlive the table, since its last row keeps a pointer into this string.
    const std::string longName = LongName();
    // From "a", "_parent.a.b" goes up to the root, down to a and then to b, giving "a/b". From the
    // root, "a.b" is two segments outside SWF4 mode but a single clip name in it, so the same text
    // reaches two different clips.
    const Case cases[] = {
        {"/", "a", false, "root"},
        {"/", "l2a/b", false, "l2"},
        {"", "a", false, "null"},
        {"_level0", "a", false, "root"},
        {"_LEVEL0/", "a", false, "root"},
        {"_level", "a", false, "root"},
        {"_level0x", "a", false, "root"},       // the first segment is tested leniently
        {"_level2", "root", false, "l2"},
        {"_velvex2/a/b", "root", false, "l2a/b"},
        {"_level3", "root", false, "null"},     // no such level
        {"_level5", "root", false, "null"},     // a level without a node
        {"_level-2", "root", false, "null"},    // no level: looked up as a child name
        {"a/b", "root", false, "a/b"},
        {"A/B", "root", false, "a/b"},
        {"a.b", "root", false, "a/b"},
        {"a.b", "root", true, "a.b"},
        {"/a.b", "a", false, "a.b"},            // dot syntax is off after '/'
        {"_parent.a.b", "a", false, "a/b"},
        {"_parent", "a", true, "null"},         // an ordinary name in SWF4 mode
        {"..", "a/b", false, "a"},
        {"..", "a/b", true, "a"},
        {"../..", "a/b", false, "root"},
        {"../a.b", "a", true, "a.b"},
        {"a/b/..", "root", false, "a"},
        {"..", "root", false, "null"},          // the stage root has no object
        {"a:b", "root", false, "a/b"},
        {":a", "root", false, "a"},             // a leading ':' is skipped
        {"a//b", "root", false, "a/b"},         // an empty segment names nothing
        {"/x", "nonode", false, "null"},        // starts at the stage root
        {"_level0/a", "nonode", false, "a"},
        {longName.c_str(), "root", false, "null"},  // 127 + 73 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path).substr(0, 40) + " from " + c.from + (c.swf4 ? " (SWF4)" : ""));
        kit.swf4 = c.swf4;
        EXPECT_EQ(c.expected, NameOf(Path_ResolveFromClip(kit.p, clips[c.from], c.path)));
        // The same path is resolved a second time starting from a variable scope, and has to end
        // at the variables of the clip found above. The start is dereferenced, so no row may use
        // "null" as its from.
        ScriptObject* scope = Path_ResolveScope(kit.p, &clips[c.from]->variables, c.path, 0);
        Sprite* expected = clips[c.expected];
        // A missing clip has to give a null scope; the address of a member of a null sprite must
        // not be formed, hence the test.
        EXPECT_EQ(expected ? &expected->variables : nullptr, scope);
    }
    // The last row left the mode off, so it is set again here.
    kit.swf4 = true;
    EXPECT_EQ(nullptr, Path_ResolveClip(kit.p, nullptr, "a:b")) << "':' is a name character in SWF4 mode";
    // A path that names nothing is an ordinary null result and reports no error to the host.
    EXPECT_TRUE(kit.host.Errors().empty());
}

// Counterpart of the last row above, where the same text finds nothing because no clip bears
// either of the two cut segments as its name.
TEST_F(PathFixture, LongNamesAreCutInto127CharacterSegments)
{
    // A clip named with the first 127 characters holding one named with the
    // other 73 is what the 200-character path names.
    DisplayNode* holder = clips["long"]->node;
    Heap_Delete(holder->name);
    // The new name comes from the player's heap because the node owns it, like the one just freed.
    holder->name = Str_Dup(kit.Heap(), LongName().substr(0, 127).c_str());
    CharacterRecord* empty = Dict_FindCharacter(&kit.p->root, 2);
    PlacementRecord place;
    Placement_Init(&place);
    place.flags = PLACE_CHARACTER | PLACE_NAME;
    place.character = empty;
    place.depth = 1;
    // Kept in a variable of its own because place.name only points into it, and it has to live
    // until the clip is placed.
    std::string rest = LongName().substr(127);
    place.name = rest.c_str();
    DisplayNode* inner = Stage_PlaceObject(&kit.p->stage, holder, &place);
    ASSERT_NE(nullptr, inner);
    // No separator occurs between the two names: the cut after 127 characters alone makes the path
    // descend from holder to inner.
    EXPECT_EQ(inner->object, Path_ResolveClip(kit.p, nullptr, LongName().c_str()));
}

// Slash paths of plain names find the first target child so named, as any
// path does: siblings that differ late or only in case, names holding or
// starting with '_', a shape of the same name in front of the clip.
TEST_F(PathFixture, SlashPathsOfPlainNamesFindTheFirstTargetChild)
{
    CharacterRecord* empty = Dict_FindCharacter(&kit.p->root, 2);
    // A local record, so the node placed from it must leave the stage before this test returns.
    CharacterRecord shape = {};
    shape.type = CHAR_SHAPE;
    shape.movie = &kit.p->root;
    Rect_SetEmpty(&shape.bounds);
    struct Placed {
        DisplayNode* parent;
        CharacterRecord* character;
        uint16_t depth;
        const char* name;
    };
    // Within a, the shape "c" at depth 2 comes before the clip "C" at depth 3, so a search that
    // stops at the first matching name without checking for a target would end at the shape. "ab"
    // and "a_b" share their first letter with the fixture's "a", which tests that whole names are
    // compared.
    const Placed placed[] = {
        {kit.Root()->node, empty, 10, "ab"},  {kit.Root()->node, empty, 11, "a_b"},
        {kit.Root()->node, empty, 12, "_x"},  {clips["a"]->node, &shape, 2, "c"},
        {clips["a"]->node, empty, 3, "C"},    {clips["a"]->node, empty, 4, "bc"},
    };
    std::map<std::string, DisplayNode*> nodes;
    for (const Placed& p : placed) {
        PlacementRecord place;
        Placement_Init(&place);
        place.flags = PLACE_CHARACTER | PLACE_NAME;
        place.character = p.character;
        place.depth = p.depth;
        place.name = p.name;
        nodes[p.name] = Stage_PlaceObject(&kit.p->stage, p.parent, &place);
        ASSERT_NE(nullptr, nodes[p.name]) << p.name;
    }
    struct Case {
        const char* path;
        const char* from;
        const char* expected;  // a placed name, or a fixture clip
    };
    // "/a/c" passes over the shape and ends at "C", since case is ignored. "/abc" must not match
    // "ab", nor "/a/bb" match "b" or "bc", as a shared beginning is not enough. "/a/x/b" fails at
    // x and does not go on to find b in a.
    const Case cases[] = {
        {"/ab", "a", "ab"},     {"/AB", "a", "ab"},     {"/a_b", "a", "a_b"},  {"a_b", "root", "a_b"},
        {"/_x", "a", "_x"},     {"_x", "root", "_x"},   {"/a/c", "root", "C"}, {"c", "a", "C"},
        {"/a/BC", "root", "bc"}, {"/a/b/", "root", "a/b"}, {"/a//b", "root", "a/b"}, {"a/b/..", "root", "a"},
        {"/abc", "root", "null"}, {"/a/bb", "root", "null"}, {"/a/b/x", "root", "null"}, {"/a/x/b", "root", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " from " + c.from);
        Sprite* got = Path_ResolveFromClip(kit.p, clips[c.from], c.path);
        // Placed names are tried first and fixture keys second. The nodes map is case-sensitive,
        // so "c" and "C" stay separate entries although paths treat them alike.
        auto placedNode = nodes.find(c.expected);
        if (placedNode != nodes.end())
            EXPECT_EQ(placedNode->second->object, got);
        else
            EXPECT_EQ(c.expected, NameOf(got));
    }
    // The player outlives this body but shape does not, so the nodes are removed while the record
    // still exists.
    for (const Placed& p : placed)
        Stage_RemoveDepth(&kit.p->stage, p.parent, p.depth);
}

// A button is no clip of its own: a path to it names its parent's scope.
TEST_F(PathFixture, APathToAButtonNamesItsParent)
{
    // Local like the shape above, so the button is removed again at the end of the test.
    CharacterRecord button = {};
    button.type = CHAR_BUTTON;
    button.movie = &kit.p->root;
    Rect_SetEmpty(&button.bounds);
    PlacementRecord place;
    Placement_Init(&place);
    place.flags = PLACE_CHARACTER | PLACE_NAME;
    place.character = &button;
    place.depth = 9;
    place.name = "btn";
    ASSERT_NE(nullptr, Stage_PlaceObject(&kit.p->stage, clips["a"]->node, &place));
    // The path matches btn inside a, and the result is a itself, not null.
    EXPECT_EQ("a", NameOf(Path_ResolveClip(kit.p, nullptr, "/a/btn")));
    // The same rule through a dot path and a scope: the result is the variables of a, although the
    // search starts at the root.
    EXPECT_EQ(&clips["a"]->variables, Path_ResolveScope(kit.p, &kit.Root()->variables, "a.btn", 0));
    Stage_RemoveDepth(&kit.p->stage, clips["a"]->node, 9);
}

TEST_F(PathFixture, LevelNamesParseStrictlyOrLeniently)
{
    struct Case {
        const char* text;
        int32_t strict;
        int32_t lenient;
    };
    // Strict parsing accepts one closing '/' or '.', and digits after the '.', but refuses other
    // text after the number; lenient parsing stops at the first character that is no digit, so
    // "_level1/x" gives 1. Without digits the number is 0. A negative number comes back as parsed,
    // and it is path resolution that finds no such level.
    const Case cases[] = {
        {"_level0", 0, 0},        {"_LEVEL12", 12, 12},     {"_velvex3", 3, 3},
        {"_level1/", 1, 1},       {"_level1.5", 1, 1},      {"_level12.", 12, 12},
        {"_level-2", -2, -2},     {"_level", 0, 0},         {"_level0x", PATH_NO_LEVEL, 0},
        {"_level1/x", PATH_NO_LEVEL, 1}, {"_level1..", PATH_NO_LEVEL, 1}, {"level1", PATH_NO_LEVEL, PATH_NO_LEVEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.strict, Path_ParseLevelNumber(c.text, false));
        EXPECT_EQ(c.lenient, Path_ParseLevelNumber(c.text, true));
    }
}

TEST_F(PathFixture, ClipPathsAreBuiltAndCached)
{
    struct Case {
        const char* clip;
        char separator;
        const char* expected;
    };
    // Slash paths leave out level 0, so its root is just "/", while other levels are named, as in
    // "_level2/a/b". Dot paths name the level in each case. A clip without a name appears as "?".
    const Case cases[] = {
        {"root", '/', "/"},           {"root", '.', "_level0"},
        {"a", '/', "/a"},             {"a/b", '/', "/a/b"},
        {"a/b", '.', "_level0.a.b"},  {"a.b", '/', "/a.b"},
        {"plain", '/', "/?"},         {"l2", '/', "_level2"},
        {"l2a/b", '/', "_level2/a/b"}, {"l2a/b", '.', "_level2.a.b"},
        {"nonode", '/', "_level5"},   {"nonode", '.', "_level5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " " + c.separator);
        EXPECT_EQ(c.expected, OwnedText(Path_GetClipPath(kit.p, clips[c.clip], c.separator)));
        // The second request is answered from the node's cache.
        EXPECT_EQ(c.expected, OwnedText(Path_GetClipPath(kit.p, clips[c.clip], c.separator)));
    }
    EXPECT_STREQ("/a/b", clips["a/b"]->node->cachedSlashPath);
    EXPECT_EQ(nullptr, Path_GetClipPath(kit.p, nullptr, '/'));
    // A rename clears the cached paths of the subtree.
    Path_ClearCachedPaths(clips["a"]->node);
    // Clearing starts at a, yet b has to lose its text too, because "/a/b" contains the name of
    // its parent.
    EXPECT_EQ(nullptr, clips["a/b"]->node->cachedSlashPath);
}

TEST_F(PathFixture, VariableAndAbsolutePathsAreBuilt)
{
    struct Case {
        const char* clip;
        const char* path;
        bool swf4;
        const char* variable;  // Path_BuildVariablePath
        const char* absolute;  // Path_BuildAbsolute
    };
    // The two builders differ only for a plain variable on the root of level 0, where the variable
    // path has a '/' before the ':'. From "a/b", "../../z:x" climbs past a to the root and then
    // appends z. A clip need not exist to be named: the movie has no q, yet "_level2/q:x" is
    // built.
    const Case cases[] = {
        {"root", "x", false, "_level0/:x", "_level0:x"},
        {"a", "x", false, "_level0/a:x", "_level0/a:x"},
        {"l2a", "x", false, "_level2/a:x", "_level2/a:x"},
        {"a", "b:x", false, "_level0/a/b:x", "_level0/a/b:x"},
        {"root", "a.b:x", false, "_level0/a/b:x", "_level0/a/b:x"},
        {"root", "a.b:x", true, "_level0/a.b:x", "_level0/a.b:x"},
        {"a", "b/c:x", false, "_level0/a/b/c:x", "_level0/a/b/c:x"},
        {"a", "_level2/q:x", false, "_level2/q:x", "_level2/q:x"},
        {"a/b", "../../z:x", false, "_level0/z:x", "_level0/z:x"},
        {"a/b", "/m:x", false, "_level0/m:x", "_level0/m:x"},
        {"a/b", "_parent/w:x", false, "_level0/a/w:x", "_level0/a/w:x"},
        {"a", ":x", false, "_level0/a:x", "_level0/a:x"},
        {"nonode", "x", false, "_level5:x", "_level5:x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " " + c.path + (c.swf4 ? " (SWF4)" : ""));
        kit.swf4 = c.swf4;
        EXPECT_EQ(c.variable, OwnedText(Path_BuildVariablePath(kit.p, clips[c.clip], c.path)));
        EXPECT_EQ(c.absolute, OwnedText(Path_BuildAbsolute(kit.p, clips[c.clip], c.path)));
    }
    // Each build has to give back the scratch memory it took, so nothing remains after all the
    // rows.
    EXPECT_EQ(0, kit.p->scratchArena.used);
}

TEST_F(PathFixture, VariableSeparatorsFollowTheMode)
{
    struct Case {
        const char* path;
        bool swf4;
        int at;  // -1: none
    };
    // Outside SWF4 mode the last ':' or '.' separates, so "a.b.x" splits at 3 and not at 1. In
    // SWF4 mode a '.' is part of a name unless "scroll" or "maxscroll" follows it in any case;
    // that '.' then wins over an earlier ':', giving 3 for "a:f.scroll".
    const Case cases[] = {
        {"x", false, -1},          {"/a/b:x", false, 4},   {"a.b.x", false, 3},
        {"a:b.x", false, 3},       {"a.b:x", true, 3},     {"a.b.x", true, -1},
        {"f.SCROLL", true, 1},     {"f.maxscroll", true, 1}, {"a:f.scroll", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        kit.swf4 = c.swf4;
        const char* at = Path_FindVariableSeparator(kit.p, c.path);
        EXPECT_EQ(c.at, at ? (int)(at - c.path) : -1);
    }
}

TEST_F(PathFixture, FrameReferencesNameAClipAndAFrame)
{
    struct Case {
        const char* text;
        const char* clip;   // the expected clip, "null" for none
        int32_t frame;
    };
    // Frames are written from 1 and returned from 0, so "1" gives 0. Subtracting 1 from
    // -2147483648 in 32 bits would wrap to 2147483647 and pass for a frame far ahead, so that row
    // has to give null.
    const Case cases[] = {
        {"1", "root", 0},
        {"a:1", "a", 0},
        {"/a/b:1", "a/b", 0},
        {"0", "null", 0},             // frame -1
        {"a:-2147483648", "null", 0}, // minus 1 stays negative
        {"a:nolabel", "null", 0},
        {"q:1", "null", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Sprite* clip = nullptr;
        // A start value that no row expects, so a successful call that fails to write the frame is
        // noticed.
        int32_t frame = -7;
        Sprite* got = Path_ResolveFrame(kit.p, c.text, &clip, &frame);
        EXPECT_EQ(c.clip, NameOf(got));
        // The frame is compared only when a clip was found; the 0 in the "null" rows is a filler.
        if (got) {
            EXPECT_EQ(c.frame, frame);
        }
    }
}

// Clips nested deeper than a path can name: built straight on the stage,
// since the renderer's walk would stop such a movie long before.
TEST(ClipPathDepth, MoreThan256ClipsIsError2)
{
    ScriptKit kit;
    ASSERT_TRUE(kit.Load(NamedClipsMovie()));
    CharacterRecord* empty = Dict_FindCharacter(&kit.p->root, 2);
    ASSERT_NE(nullptr, empty);
    // One record serves all the clips: each is placed in a different parent, so depth 1 and the
    // name "d" never collide.
    PlacementRecord place;
    Placement_Init(&place);
    place.flags = PLACE_CHARACTER | PLACE_NAME;
    place.character = empty;
    place.depth = 1;
    place.name = "d";
    DisplayNode* node = kit.p->root.sprite.node;
    std::string expected;
    // After the loop node is the 256th clip and expected holds "/d" 256 times, 512 characters.
    for (int i = 0; i < 256; ++i) {
        node = Stage_PlaceObject(&kit.p->stage, node, &place);
        ASSERT_NE(nullptr, node);
        expected += "/d";
    }
    // 256 clips is the deepest chain that still has a path, so the limit itself is included.
    EXPECT_EQ(expected, OwnedText(Path_GetClipPath(kit.p, (Sprite*)node->object, '/')));
    // 255 clips and the name fill the 256 segments of an absolute path.
    EXPECT_EQ("_level0" + expected.substr(2) + ":x",
              OwnedText(Path_BuildAbsolute(kit.p, (Sprite*)node->parent->object, "x")));
    // Confirms that the error expected below comes from the 257th clip and not from the calls so
    // far.
    EXPECT_TRUE(kit.host.Errors().empty());

    DisplayNode* deeper = Stage_PlaceObject(&kit.p->stage, node, &place);
    ASSERT_NE(nullptr, deeper);
    EXPECT_EQ(nullptr, Path_GetClipPath(kit.p, (Sprite*)deeper->object, '/'));
    // Comparing the whole list shows that the failure is reported exactly once.
    EXPECT_EQ(std::vector<int32_t>{PLAYER_ERR_STACK_LIMIT}, kit.host.Errors());
    // The failing call has to release its scratch memory as well.
    EXPECT_EQ(0, kit.p->scratchArena.used);
}

}  // namespace
