// Keypad navigation: chooses the object the focus moves to. Two ways, by
// the host's core flags: a geometric four-way search that scores every
// candidate by distance and direction, and a reading-order walk that
// groups the candidates into rows (or columns) and steps through them with
// wrap-around (navigator_order.h).
//
// A move takes two steps, run by the key-press stages 2 and 3: the first
// rolls the old object out (its scripts run) and remembers the chosen
// target under a watch, which empties the reference when the target is
// removed meanwhile; the second (Nav_Refocus) rolls the target over, or,
// when it vanished, the object nearest to where it was.
//
// Distances are squared centre differences of sub-pixel coordinates; they
// are computed in 64 bits and saturate, so that objects far apart are still
// told apart by their true distance.
#ifndef LUMARIND_INPUT_NAVIGATOR_H
#define LUMARIND_INPUT_NAVIGATOR_H

#include <stdint.h>

#include "input/focus_ref.h"
#include "swf/geom.h"

struct FocusList;
struct FocusManager;
struct KeyRecord;

// Host core flag bit 2: with four-way keys, rows and columns in reading
// order instead of the geometric search.
enum { NAV_CORE_TWO_AXIS_ORDER = 0x4 };

enum NavAxis {
    NAV_AXIS_NONE = 0,
    NAV_AXIS_HORIZONTAL = 1,  // keys 1 and 2
    NAV_AXIS_VERTICAL = 2     // keys 14 and 15
};

// Scores and costs: EXCLUDED is never taken; finite values saturate below it.
#define NAV_SCORE_EXCLUDED INT64_MAX
#define NAV_SCORE_MAX (INT64_MAX - 1)

struct Navigator {
    FocusManager* focus;
    uint8_t active;           // set when keypad navigation starts
    uint8_t pad[3];
    int32_t rememberedColumn[2];  // xmin, xmax
    int32_t rememberedRow[2];     // ymin, ymax
    int32_t lastAxis;             // NavAxis
    FocusRef moveTarget;          // watched between the two steps of a move
    Rect moveTargetRect;
    uint8_t reserved[20];         // the navigator's block is 76 bytes
};
static_assert(sizeof(Navigator) == 76, "the navigator's block is 76 bytes");

void Nav_Init(Navigator* nav, FocusManager* focus);
void Nav_Reset(Navigator* nav);
void Nav_Enter(Navigator* nav, int32_t oldMode, bool flag);
void Nav_Leave(Navigator* nav, int32_t mode);
// Step 1 of a move; true when a target was chosen and watched.
bool Nav_HandleKey(Navigator* nav, KeyRecord* key);
int32_t Nav_KeyAxis(const Navigator* nav, const KeyRecord* key);
bool Nav_MoveFocus4Way(Navigator* nav, KeyRecord* key);
// Step 2 of a move.
void Nav_Refocus(Navigator* nav);
void Nav_ValidateFocus(Navigator* nav, bool checkVisible);
// The index of the best candidate in the list, or -1.
int32_t Nav_FindCandidate4Way(Navigator* nav, FocusList* list, const KeyRecord* key, const FocusRef* current,
                              const Rect* reference, const Rect* view);
// The visible object nearest to reference (sub-pixel units), or -1.
int32_t Nav_FindNearest(Navigator* nav, FocusList* list, const Rect* reference, bool withinDisplay);
int32_t Nav_ContainmentWeight(const Navigator* nav, const Rect* item, const Rect* display);
int64_t Nav_DirectionalScore(const Navigator* nav, int64_t along, int64_t across, bool plain);
// The end of step 1: node becomes the watched move target; a rememberAxis
// other than none also becomes the last axis, with the target's bounds as
// the remembered column and row. False without a node or a watch.
bool Nav_TakeTarget(Navigator* nav, DisplayNode* node, int32_t rememberAxis);
// The reference rect of a move: the focused object's bounds before it is
// rolled out (watched, so that its removal empties current), else the
// focus rect.
void Nav_LeaveCurrent(Navigator* nav, FocusRef* current, Rect* reference);
// The watch callback of references that only need emptying.
void Nav_IgnoreNotice(FocusRef* ref, void* userData, DisplayNode* oldNode, int32_t type);

// Rect centres and halves, without overflow.
inline int32_t Nav_Centre(int32_t lo, int32_t hi) { return (int32_t)(((int64_t)lo + hi) >> 1); }
inline int64_t Nav_Extent(int32_t lo, int32_t hi) { return (int64_t)hi - lo; }
inline bool Nav_RectsEqual(const Rect* a, const Rect* b)
{
    return a->xmin == b->xmin && a->xmax == b->xmax && a->ymin == b->ymin && a->ymax == b->ymax;
}

#endif
