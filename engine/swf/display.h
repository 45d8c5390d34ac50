// The display list: a tree of DisplayNode records under the stage's root
// node. Children are kept in ascending depth; the levels and the root movie
// are the root's children at their level numbers. Timelines change the tree
// through PlacementRecords (place, modify, remove); a backward goto rebuilds
// a node's children and then merges them with the old ones, so that children
// that did not change keep their identity and their state.
#ifndef LUMARIND_SWF_DISPLAY_H
#define LUMARIND_SWF_DISPLAY_H

#include <stdint.h>

#include "render/cxform.h"
#include "swf/geom.h"

struct CharacterRecord;
struct EditText;
struct PlacementRecord;
struct Stage;

enum DisplayNodeFlags {
    NODE_SCRIPT_TRANSFORMED = 0x1,  // the timeline no longer changes its matrix
    NODE_BOUNDS_VALID = 0x2,        // deviceBounds holds the drawn bounds
    NODE_DIRTY = 0x4,               // must be drawn again
    NODE_VISIBLE = 0x8,
    // During a rebuild only: an old child that stands in the rebuilt list for
    // the identical node the replay placed (see display.cpp).
    NODE_ADOPTED = 0x10
};

enum {
    DISPLAY_NODE_SIZE = 124,
    DISPLAY_TIMELINE_DEPTH_MAX = 0x3FFF  // depths above (and below 0) belong to scripts
};

struct DisplayNode {
    Stage* stage;             // while free: the pool's free-list link
    DisplayNode* parent;
    DisplayNode* nextSibling;  // ascending depth
    DisplayNode* firstChild;
    char* name;               // owned, or null
    CharacterRecord* character;
    void* object;             // the sprite or movie of a sprite / movie node, else the parent's
    Matrix matrix;
    Cxform cxform;
    Rect deviceBounds;        // sub-pixel device units
    int32_t depth;
    uint16_t ratio;
    uint16_t clipDepth;       // 0: not a clip layer
    uint32_t flags;           // DisplayNodeFlags
    uint8_t buttonState;
    uint8_t pending;
    uint8_t tabMark;
    uint8_t pad;
    char* cachedSlashPath;
    char* cachedDotPath;
    void* cachedEdges;
    void* cachedFills;
    EditText* editText;
};
static_assert(sizeof(DisplayNode) == DISPLAY_NODE_SIZE, "a display node is 124 bytes");

// Marks the node for drawing and tells the stage a redraw is wanted.
void Display_MarkDirty(DisplayNode* node);

// A new node at the placement's depth under parent (in front of a node
// already at that depth), with its sprite, movie, button state or edit text
// made; null when memory runs out. A placement without a character is
// corrupt data (error 3).
DisplayNode* Stage_PlaceObject(Stage* stage, DisplayNode* parent, const PlacementRecord* placement);
// Changes the child at exactly the placement's depth; null (and no change)
// when there is none or a script has transformed it.
DisplayNode* Stage_ModifyObject(Stage* stage, DisplayNode* parent, const PlacementRecord* placement);
// Unlinks *link's node, frees its subtree and its object data, and returns it
// to the node pool.
void Stage_RemoveNode(Stage* stage, DisplayNode** link);
// Removes the first child at exactly depth, if any.
void Stage_RemoveDepth(Stage* stage, DisplayNode* parent, int32_t depth);
// The first child at exactly depth, or null; with link, also where a node of
// that depth goes (before the first child whose depth is at least depth).
DisplayNode* Stage_FindDepth(DisplayNode* parent, int32_t depth, DisplayNode*** link);
// Code that relinks children by other means (swapping depths) calls this
// first, so that the next depth search starts from the front.
void Stage_ForgetDepthFinger(Stage* stage);

// Detaches node's children so that a replayed timeline can place new ones.
void Stage_BeginRebuild(Stage* stage, DisplayNode* node);
// Merges the rebuilt children with the detached ones (see display.cpp).
void Stage_EndRebuild(Stage* stage);

// Every edit-text node at or below node pulls its variable again.
void Stage_ResetEditTexts(Stage* stage, DisplayNode* node);
// Returns the cached render data of every node below root to its pools.
void Stage_FreeNodeCaches(Stage* stage, DisplayNode* root);

// The node after n in a preorder walk of top's subtree (null at the end).
DisplayNode* Display_NextInTree(DisplayNode* n, const DisplayNode* top);
// Removes node from its parent's children (as Stage_RemoveNode).
void Stage_RemoveChildNode(Stage* stage, DisplayNode* node);
// Frees every descendant of node (not node itself), children before their
// parents, without recursion.
void Display_FreeChildren(Stage* stage, DisplayNode* node);
// What a node owns besides its children: the sprite or loaded movie of a
// sprite or movie node, an engine-made temporary character, the edit text,
// the name and the cached paths; the node also lets go of its character.
void Display_DestroyObjectData(Stage* stage, DisplayNode* node);

#endif
