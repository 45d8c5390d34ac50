// Subtree bounds: a table of small trees built from plain nodes, and a
// nesting far deeper than any walk stack would hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/bounds.h"
#include "engine/swf/character.h"
#include "engine/swf/display.h"

namespace {

// Nodes link to each other by raw pointers into these vectors, so both have their full size of
// eight from the start and are not resized. A node must be added after its parent, because Add
// resets the whole slot, links included.
struct Tree {
    std::vector<CharacterRecord> characters = std::vector<CharacterRecord>(8);
    std::vector<DisplayNode> nodes = std::vector<DisplayNode>(8);

    // Node i under parent (-1: none), with character bounds (empty when
    // xmin is RECT_EMPTY) and a matrix.
    DisplayNode* Add(int i, int parent, Rect bounds, Matrix m, uint8_t type = CHAR_SHAPE)
    {
        CharacterRecord& ch = characters[i];
        ch = CharacterRecord();
        ch.type = type;
        ch.bounds = bounds;
        // Done for every type, so a morph case has to set its end bounds after Add returns.
        Rect_SetEmpty(&ch.typeData.morph.endBounds);
        DisplayNode& n = nodes[i];
        n = DisplayNode();
        n.character = &ch;
        n.matrix = m;
        if (parent >= 0) {
            DisplayNode& p = nodes[parent];
            n.parent = &p;
            // Walks the address of the link rather than the node, so a first child and a later
            // sibling are appended by the same code and keep the order of the calls.
            DisplayNode** link = &p.firstChild;
            while (*link)
                link = &(*link)->nextSibling;
            *link = &n;
        }
        return &n;
    }
};

Matrix Identity() { return {0x10000, 0, 0, 0x10000, 0, 0}; }
Matrix Translate(int32_t x, int32_t y) { return {0x10000, 0, 0, 0x10000, x, y}; }
Matrix Scale(int32_t sx, int32_t sy) { return {sx, 0, 0, sy, 0, 0}; }
// Maps x to -y and y to x; 0x10000 is 1.0 in these 16.16 factors.
Matrix Rotate90() { return {0, 0x10000, -0x10000, 0, 0, 0}; }
const Rect kNone = {RECT_EMPTY, RECT_EMPTY, RECT_EMPTY, RECT_EMPTY};

// Prints both x limits, then both y limits, not corner by corner.
std::string Show(const Rect& r)
{
    if (Rect_IsEmpty(&r))
        return "empty";
    return std::to_string(r.xmin) + "," + std::to_string(r.xmax) + "," + std::to_string(r.ymin) + "," +
           std::to_string(r.ymax);
}

TEST(TreeBounds, UnionOfTransformedCharacterBounds)
{
    struct Case {
        const char* name;
        void (*build)(Tree& t);
        const char* expected;
    };
    const Case cases[] = {
        {"a shape", [](Tree& t) { t.Add(0, -1, {0, 100, 0, 50}, Identity()); }, "0,100,0,50"},
        {"the node's own matrix counts",
         [](Tree& t) { t.Add(0, -1, {0, 100, 0, 50}, Translate(10, 20)); }, "10,110,20,70"},
        {"a clip adds its children",
         [](Tree& t) {
             // The doubled x scale takes child 1 from 100..200 to 200..400 and child 2 from -10..0
             // to -20..0; y is unscaled.
             t.Add(0, -1, kNone, Scale(0x20000, 0x10000), CHAR_SPRITE);
             t.Add(1, 0, {0, 100, 0, 50}, Translate(100, 0));
             t.Add(2, 0, {-10, 0, -10, 0}, Identity());
         },
         "-20,400,-10,50"},
        {"grandchildren take every matrix above them",
         [](Tree& t) {
             // Innermost first: y 0..50 moves to 10..60, the rotation turns that into x -60..-10
             // and the old x into y 0..100, then 1000 is added to x.
             t.Add(0, -1, kNone, Translate(1000, 0), CHAR_SPRITE);
             t.Add(1, 0, kNone, Rotate90(), CHAR_SPRITE);
             t.Add(2, 1, {0, 100, 0, 50}, Translate(0, 10));
         },
         "940,990,0,100"},
        {"nothing to measure", [](Tree& t) { t.Add(0, -1, kNone, Identity(), CHAR_SPRITE); }, "empty"},
        {"a morph shape at its ratio",
         [](Tree& t) {
             DisplayNode* n = t.Add(0, -1, {0, 100, 0, 100}, Identity(), CHAR_MORPH_SHAPE);
             t.characters[0].typeData.morph.endBounds = {0, 300, 0, 100};
             // Halfway between the shapes: xmax = 100 + (300 - 100) / 2 = 200.
             n->ratio = 0x8000;
         },
         "0,200,0,100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        c.build(tree);
        Rect r;
        Render_TreeBounds(&tree.nodes[0], &r);
        EXPECT_EQ(c.expected, Show(r));
    }
    Rect r;
    // A null root gives an empty rectangle.
    Render_TreeBounds(nullptr, &r);
    EXPECT_TRUE(Rect_IsEmpty(&r));
}

TEST(TreeBounds, SubtreeBoundsApplyTheGivenMatrixLast)
{
    Tree tree;
    tree.Add(0, -1, kNone, Scale(0x20000, 0x20000), CHAR_SPRITE);
    tree.Add(1, 0, {0, 10, 0, 10}, Translate(5, 0));
    // The node's own scale comes before this shift: x 0..10 becomes 5..15, then 10..30, then
    // 1010..1030. Shifting first would double the 1000 as well.
    Matrix shift = Translate(1000, 2000);
    Rect r;
    Render_SubtreeBounds(&tree.nodes[0], &shift, &r);
    EXPECT_EQ("1010,1030,2000,2020", Show(r));
}

// No stack: a chain of 5,000 nested clips is measured like any other.
TEST(TreeBounds, DeepNestingNeedsNoStack)
{
    std::vector<CharacterRecord> characters(5000);
    std::vector<DisplayNode> nodes(5000);
    for (size_t i = 0; i < nodes.size(); ++i) {
        characters[i].type = CHAR_SPRITE;
        Rect_SetEmpty(&characters[i].bounds);
        nodes[i].character = &characters[i];
        nodes[i].matrix = Translate(1, 0);
        if (i > 0) {
            // The parent link is the way back up for a walk that keeps no stack.
            nodes[i].parent = &nodes[i - 1];
            nodes[i - 1].firstChild = &nodes[i];
        }
    }
    // Only the deepest node has bounds, and each of the 5,000 matrices adds 1 to x, so one skipped
    // level would show in the result.
    characters.back().type = CHAR_SHAPE;
    characters.back().bounds = {0, 10, 0, 10};
    Rect r;
    Render_TreeBounds(&nodes[0], &r);
    EXPECT_EQ("5000,5010,0,10", Show(r));
}

}  // namespace
