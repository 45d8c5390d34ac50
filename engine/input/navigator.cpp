// Keypad navigation: the geometric four-way search, the refocus step, the
// nearest object and the focus validation (see navigator.h; the reading
// order is in navigator_order.cpp).
//
// The four-way search scores each candidate that lies in the key's
// direction by its squared centre distance, weighted by how far it strays
// from the key's axis (2 close to the axis, 3 within 45 degrees, 4 beyond,
// excluded when more than 8 times further across than along); a candidate
// that overlaps the reference along the key's axis and is nearly aligned
// across it is scored by its plain distance. Same-centre candidates are told
// apart by their extent.
#include "input/navigator.h"

#include <string.h>

#include "core/play_keys.h"
#include "core/player.h"
#include "input/focus.h"
#include "input/navigator_order.h"

namespace {

// Turns a navigation key into a chosen target and later moves the focus onto it. Nav_HandleKey
// selects a search by the host flags, where a missing player or host context counts as no flags.
// The geometric search rolls the old object out, ranks the tab list against its rectangle and
// leaves the choice in moveTarget, which Nav_Refocus must then consume. moveTargetRect outlives
// the target, so a replacement can be sought nearby. lastAxis decides whether the remembered
// column or row still applies, and leaving navigation or losing the focused object clears it.
uint32_t Nav_CoreFlags(const Navigator* nav)
{
    const Player* p = nav->focus->player;
    return p && p->hostContext ? p->hostContext->coreFlags : 0;
}

int64_t Nav_Abs(int64_t v) { return v < 0 ? -v : v; }

// Comparing with NAV_SCORE_MAX - b avoids the overflow that a + b could cause. Both arguments must
// lie between 0 and NAV_SCORE_MAX.
int64_t Nav_SatAdd(int64_t a, int64_t b) { return a > NAV_SCORE_MAX - b ? NAV_SCORE_MAX : a + b; }

// k must be positive; the division tests the product without computing it.
int64_t Nav_SatMul(int64_t a, int64_t k) { return a > NAV_SCORE_MAX / k ? NAV_SCORE_MAX : a * k; }

// Differences of 32-bit centres reach 2^32: their squares saturate.
int64_t Nav_Square(int64_t v)
{
    int64_t a = Nav_Abs(v);
    // 3037000499 is the largest integer whose square fits in a signed 64-bit value.
    return a > 3037000499LL ? NAV_SCORE_MAX : a * a;
}

// Nav_Enter writes this rectangle to say that there is no starting point, and the four-way search
// tests for it.
bool Nav_IsAllZero(const Rect* r)
{
    return r->xmin == 0 && r->xmax == 0 && r->ymin == 0 && r->ymax == 0;
}

}  // namespace

void Nav_IgnoreNotice(FocusRef* ref, void* userData, DisplayNode* oldNode, int32_t type)
{
    (void)ref;
    (void)userData;
    (void)oldNode;
    (void)type;
}

void Nav_Init(Navigator* nav, FocusManager* focus)
{
    nav->focus = focus;
    nav->active = 0;
    nav->pad[0] = nav->pad[1] = nav->pad[2] = 0;
    nav->rememberedColumn[0] = nav->rememberedColumn[1] = 0;
    nav->rememberedRow[0] = nav->rememberedRow[1] = 0;
    FocusRef_Set(&nav->moveTarget, focus, nullptr);
    Rect_SetEmpty(&nav->moveTargetRect);
    memset(nav->reserved, 0, sizeof nav->reserved);
    nav->lastAxis = NAV_AXIS_NONE;
    Nav_Reset(nav);
}

// Clearing the axis is enough: the remembered ranges are read only when the axis matches, and they
// are rewritten whenever a new axis is stored.
void Nav_Reset(Navigator* nav)
{
    nav->lastAxis = NAV_AXIS_NONE;
}

void Nav_Enter(Navigator* nav, int32_t oldMode, bool flag)
{
    (void)oldMode;
    (void)flag;
    nav->active = 1;
    // With nothing focused, the first move takes this zero rectangle as its reference, which makes
    // the search pick the top-most object.
    Rect* r = &nav->focus->focusRect;
    r->xmin = r->xmax = r->ymin = r->ymax = 0;
}

void Nav_Leave(Navigator* nav, int32_t mode)
{
    (void)mode;
    // Cleared before the roll-out, so Nav_HandleKey already refuses keys while that runs.
    nav->active = 0;
    nav->lastAxis = NAV_AXIS_NONE;
    FocusRef_RollOut(&nav->focus->focusedItem);
}

int32_t Nav_KeyAxis(const Navigator* nav, const KeyRecord* key)
{
    (void)nav;
    if (key->code == KEY_LEFT || key->code == KEY_RIGHT)
        return NAV_AXIS_HORIZONTAL;
    if (key->code == KEY_UP || key->code == KEY_DOWN)
        return NAV_AXIS_VERTICAL;
    return NAV_AXIS_NONE;
}

bool Nav_HandleKey(Navigator* nav, KeyRecord* key)
{
    FocusManager* focus = nav->focus;
    if (!nav->active || focus->mode != FOCUS_MODE_NAVIGATION)
        return false;
    uint32_t flags = Nav_CoreFlags(nav);
    int32_t k = key->code;
    // Without four-way keys, Up and Down make the same calls that Left and Right make in the
    // two-axis scheme below. Tab acts as Up when flags[1] is nonzero and as Down otherwise.
    if (!(flags & PLAYER_CORE_FOUR_WAY_KEYS)) {
        if (k == KEY_UP)
            return Nav_MoveFocusInOrder(nav, true, true);
        if (k == KEY_DOWN)
            return Nav_MoveFocusInOrder(nav, false, true);
        if (k == KEY_TAB)
            return Nav_MoveFocusInOrder(nav, key->flags[1] != 0, true);
        return false;
    }
    if (!(flags & NAV_CORE_TWO_AXIS_ORDER)) {
        if (k == KEY_LEFT || k == KEY_RIGHT || k == KEY_DOWN)
            return Nav_MoveFocus4Way(nav, key);
        // From a zero reference the four-way search ignores the key and takes the top-most object,
        // so Up with nothing focused uses the reading-order walk instead.
        if (k == KEY_UP)
            return focus->focusedItem.node ? Nav_MoveFocus4Way(nav, key) : Nav_MoveFocusInOrder(nav, true, false);
        return false;
    }
    switch (k) {
    case KEY_LEFT: return Nav_MoveFocusInOrder(nav, true, true);
    case KEY_RIGHT: return Nav_MoveFocusInOrder(nav, false, true);
    case KEY_UP: return Nav_MoveFocusInOrder(nav, true, false);
    case KEY_DOWN: return Nav_MoveFocusInOrder(nav, false, false);
    default: return false;
    }
}

bool Nav_TakeTarget(Navigator* nav, DisplayNode* node, int32_t rememberAxis)
{
    if (!node)
        return false;
    FocusRef_SetNode(&nav->moveTarget, node);
    // Taken while the node still exists; Nav_Refocus searches around this rectangle if the watch
    // empties the reference.
    FocusRef_HitBounds(&nav->moveTarget, &nav->moveTargetRect);
    if (rememberAxis != NAV_AXIS_NONE) {
        nav->lastAxis = rememberAxis;
        nav->rememberedColumn[0] = nav->moveTargetRect.xmin;
        nav->rememberedColumn[1] = nav->moveTargetRect.xmax;
        nav->rememberedRow[0] = nav->moveTargetRect.ymin;
        nav->rememberedRow[1] = nav->moveTargetRect.ymax;
    }
    return FocusRef_Watch(&nav->moveTarget, Nav_IgnoreNotice, nullptr);
}

void Nav_LeaveCurrent(Navigator* nav, FocusRef* current, Rect* reference)
{
    FocusManager* focus = nav->focus;
    if (!current->node) {
        *reference = focus->focusRect;
        return;
    }
    FocusRef_HitBounds(current, reference);
    // The roll-out actions may remove the object: the watch then empties
    // the reference.
    FocusRef_Watch(current, Nav_IgnoreNotice, nullptr);
    FocusRef_RollOut(current);
}

bool Nav_MoveFocus4Way(Navigator* nav, KeyRecord* key)
{
    FocusManager* focus = nav->focus;
    FocusRef current;
    FocusRef_Set(&current, focus, focus->focusedItem.node);
    int32_t axis = Nav_KeyAxis(nav, key);
    FocusList* list = Focus_BuildTabList(focus);
    // An abort at this point leaves the old object as it was, since nothing has been rolled out
    // yet.
    if (Focus_CheckAbort(focus))
        return false;
    Rect reference;
    Nav_LeaveCurrent(nav, &current, &reference);
    // Repeated moves along one axis keep to the column or row where they
    // began.
    if (axis == nav->lastAxis) {
        // Example: the first Down lands on an object at x 0 to 100, which is remembered. The
        // second lands on one at x 40 to 140. The third measures from that object's y range but
        // still from x 0 to 100, so a staggered column does not drift. When both axes are none,
        // neither branch applies.
        if (axis == NAV_AXIS_VERTICAL) {
            reference.xmin = nav->rememberedColumn[0];
            reference.xmax = nav->rememberedColumn[1];
        } else if (axis == NAV_AXIS_HORIZONTAL) {
            reference.ymin = nav->rememberedRow[0];
            reference.ymax = nav->rememberedRow[1];
        }
    }
    Rect view;
    Focus_GetStageClipRect(focus, &view);
    int32_t c = Nav_FindCandidate4Way(nav, list, key, &current, &reference, &view);
    // Without a candidate, or after an abort, the old object becomes the target again and the next
    // step rolls back onto it. If its roll-out removed it, the node is null and the move fails.
    DisplayNode* target = c >= 0 ? FocusList_Item(list, c)->node : current.node;
    // current is a local under a watch, so it is released before returning, but only after its
    // node has served as the fallback.
    FocusRef_Release(&current, 0);
    // The ranges are stored only for a real candidate on a new axis; a repeated axis passes none,
    // which preserves the column or row of the first move.
    return Nav_TakeTarget(nav, target, (c >= 0 && axis != nav->lastAxis) ? axis : NAV_AXIS_NONE);
}

// Along 30 and across 10 give 1000 * 2 = 2000; 10 and 10 give 200 * 3 = 600; 10 and 80 give 6500 *
// 4 = 26000; 10 and 81 are excluded. A result of 0 means that the centres coincide.
int64_t Nav_DirectionalScore(const Navigator* nav, int64_t along, int64_t across, bool plain)
{
    (void)nav;
    int64_t d = Nav_SatAdd(Nav_Square(along), Nav_Square(across));
    // Returning before the exclusion test keeps a nearly aligned overlapping object whose offset
    // along the axis is tiny or zero.
    if (plain)
        return d;
    int64_t a = Nav_Abs(along), b = Nav_Abs(across);
    if (a >= 2 * b)
        return Nav_SatMul(d, 2);
    if (a >= b)
        return Nav_SatMul(d, 3);
    if (8 * a < b)
        return NAV_SCORE_EXCLUDED;
    return Nav_SatMul(d, 4);
}

int32_t Nav_FindCandidate4Way(Navigator* nav, FocusList* list, const KeyRecord* key, const FocusRef* current,
                              const Rect* reference, const Rect* view)
{
    FocusManager* focus = nav->focus;
    const Rect* R = reference;
    bool zero = Nav_IsAllZero(R);
    int64_t W = Nav_Extent(R->xmin, R->xmax), H = Nav_Extent(R->ymin, R->ymax);
    int64_t rcx = Nav_Centre(R->xmin, R->xmax), rcy = Nav_Centre(R->ymin, R->ymax);
    // A saturated score equals this start value, so such a candidate can still enter through the
    // equal-score test by its extent.
    int64_t bestScore = NAV_SCORE_MAX, bestExtent = -0x7FFFFFFF;
    // One past the view's edges, widened first so that an edge at the 32-bit maximum does not
    // wrap.
    int64_t bestY = (int64_t)view->ymax + 1, bestX = (int64_t)view->xmax + 1;
    int32_t best = -1;
    int32_t k = key->code;
    for (int32_t i = 0; i < list->count; i++) {
        // An abort discards the best candidate found so far.
        if (i % FOCUS_ABORT_CHECK_EVERY == 0 && Focus_CheckAbort(focus))
            return -1;
        FocusRef* item = FocusList_Item(list, i);
        if (!item->node || !FocusRef_IsVisible(item) || (current && item->node == current->node))
            continue;
        Rect r;
        FocusRef_HitBounds(item, &r);
        // Bounds equal to the reference offer neither a direction nor a difference in size to rank
        // by.
        if (Nav_RectsEqual(&r, R) || !Rect_Intersects(&r, view))
            continue;
        int64_t cx = Nav_Centre(r.xmin, r.xmax), cy = Nav_Centre(r.ymin, r.ymax);
        if (zero) {
            // Navigation just started with nothing focused: the top-most,
            // then left-most object.
            if (cy < bestY || (cy == bestY && cx < bestX)) {
                bestY = cy;
                bestX = cx;
                best = i;
            }
            continue;
        }
        int64_t w = Nav_Extent(r.xmin, r.xmax), h = Nav_Extent(r.ymin, r.ymax);
        int64_t dx = cx - rcx, dy = cy - rcy;
        bool candidate;
        int64_t extent, limit, score;
        switch (k) {
        case KEY_LEFT:
            // For objects sharing a centre, Left goes outward to a wider one and Right inward to a
            // narrower one. Negating the extent makes "larger is better" mean the narrowest of the
            // wider objects. From width 100, with 40, 60, 150 and 200 around the same centre, Left
            // takes 150 and Right takes 60.
            candidate = dx < 0 || (dx == 0 && W < w);
            extent = -w;
            limit = -W;
            // Horizontal moves count as aligned within a quarter of the reference's height,
            // vertical ones within half its width: for a 40 by 40 reference, under 10 and under
            // 20.
            score = Nav_DirectionalScore(nav, dx, dy, r.xmax >= R->xmin && Nav_Abs(dy) < (H >> 2));
            break;
        case KEY_RIGHT:
            candidate = dx > 0 || (dx == 0 && w < W);
            extent = w;
            limit = W;
            score = Nav_DirectionalScore(nav, dx, dy, r.xmin <= R->xmax && Nav_Abs(dy) < (H >> 2));
            break;
        case KEY_UP:
            candidate = dy < 0 || (dy == 0 && H < h);
            extent = -h;
            limit = -H;
            // dy is now the distance along the axis and dx the one across, the reverse of the
            // horizontal keys.
            score = Nav_DirectionalScore(nav, dy, dx, r.ymax >= R->ymin && Nav_Abs(dx) < (W >> 1));
            break;
        case KEY_DOWN:
            candidate = dy > 0 || (dy == 0 && h < H);
            extent = h;
            limit = H;
            score = Nav_DirectionalScore(nav, dy, dx, r.ymin <= R->ymax && Nav_Abs(dx) < (W >> 1));
            break;
        default:
            // Other keys yield no candidate, except from a zero reference, where the key is not
            // consulted.
            candidate = false;
            extent = limit = score = 0;
            break;
        }
        if (!candidate || score == NAV_SCORE_EXCLUDED)
            continue;
        // Equal scores go to the larger extent, and a full tie keeps the earlier list entry. Score
        // 0 has its own clause because extent must also lie on the proper side of limit.
        bool take = (score < bestScore && score != 0) || (score == bestScore && extent > bestExtent) ||
                    (score == 0 && extent > bestExtent && extent < limit);
        if (take) {
            best = i;
            bestScore = score;
            bestExtent = extent;
        }
    }
    return best;
}

// The first matching case decides, so an item sticking out on opposite sides weighs 4. The weight
// multiplies a squared distance: an inside object 20 away costs 800, which one over the right edge
// beats at 16 (768) but not at 17 (867).
int32_t Nav_ContainmentWeight(const Navigator* nav, const Rect* item, const Rect* display)
{
    (void)nav;
    if (!Rect_Intersects(item, display))
        return 8;
    if (item->xmin < display->xmin || item->ymin < display->ymin)
        return 4;
    if (display->xmax < item->xmax || display->ymax < item->ymax)
        return 3;
    return 2;
}

int32_t Nav_FindNearest(Navigator* nav, FocusList* list, const Rect* reference, bool withinDisplay)
{
    FocusManager* focus = nav->focus;
    Rect refDevice;
    Focus_RectToDevice(focus, reference, &refDevice);
    Rect movie, display;
    Focus_GetMovieBounds(focus, &movie);
    Focus_GetDisplayRect(focus, &display);
    int64_t px = 0, py = 0;
    // A reference that is missing, empty or off the display leaves the point at the device origin,
    // so distances are then measured from there.
    if (reference && !Rect_IsEmpty(&refDevice) && Rect_Intersects(&refDevice, &display)) {
        px = Nav_Centre(refDevice.xmin, refDevice.xmax);
        py = Nav_Centre(refDevice.ymin, refDevice.ymax);
    }
    // Starting at the excluded value lets even a saturated cost be accepted, so objects very far
    // away remain eligible.
    int64_t bestCost = NAV_SCORE_EXCLUDED;
    int32_t best = -1;
    for (int32_t i = 0; i < list->count; i++) {
        if (i % FOCUS_ABORT_CHECK_EVERY == 0 && Focus_CheckAbort(focus))
            return -1;
        FocusRef* item = FocusList_Item(list, i);
        if (!FocusRef_IsVisible(item))
            continue;
        Rect d;
        FocusRef_DeviceBounds(item, &d);
        if (!Rect_Intersects(&d, &movie) || (withinDisplay && !Rect_Intersects(&d, &display)))
            continue;
        // An exact match ends the search at once, even off the display, where the measuring point
        // would be the origin.
        if (reference && Nav_RectsEqual(&d, &refDevice))
            return i;
        int64_t dx = Nav_Centre(d.xmin, d.xmax) - px, dy = Nav_Centre(d.ymin, d.ymax) - py;
        int64_t cost = Nav_SatMul(Nav_SatAdd(Nav_Square(dx), Nav_Square(dy)), Nav_ContainmentWeight(nav, &d, &display));
        if (cost < bestCost) {
            bestCost = cost;
            best = i;
        }
    }
    return best;
}

void Nav_Refocus(Navigator* nav)
{
    FocusManager* focus = nav->focus;
    // The watch ends before the node is tested, so the test shows whether the target survived the
    // roll-out.
    FocusRef_Unwatch(&nav->moveTarget);
    if (!nav->moveTarget.node) {
        // The chosen object went while the old one rolled out: the one
        // nearest to where it was.
        FocusList* list = Focus_BuildTabList(focus);
        // Passing false also admits objects outside the display, at the weight of 8.
        int32_t c = Nav_FindNearest(nav, list, &nav->moveTargetRect, false);
        if (c >= 0)
            nav->moveTarget.node = FocusList_Item(list, c)->node;
        if (!nav->moveTarget.node) {
            Focus_RefreshFocusRect(focus);
            return;
        }
    }
    FocusRef_RollOver(&nav->moveTarget);
    // No watch guards the reference any more, so the pointer is dropped rather than left to go
    // stale if the object is removed.
    nav->moveTarget.node = nullptr;
}

// The flag selects one of two checks: true tests only whether the focused object still meets the
// stage clip, false only whether its bounds still match the stored focus rect.
void Nav_ValidateFocus(Navigator* nav, bool checkVisible)
{
    FocusManager* focus = nav->focus;
    if (!Focus_IsPlayerRunning(focus))
        return;
    FocusRef* item = &focus->focusedItem;
    if (!item->node) {
        nav->lastAxis = NAV_AXIS_NONE;
        FocusRef_Refresh(item);
        return;
    }
    Rect bounds;
    FocusRef_HitBounds(item, &bounds);
    if (checkVisible) {
        Rect clip;
        Focus_GetStageClipRect(focus, &clip);
        if (Rect_Intersects(&bounds, &clip))
            return;
        // A pressed button keeps the focus off screen.
        if (FocusRef_Kind(item) == FOCUS_KIND_BUTTON && FocusRef_ButtonState(item) != FOCUS_STATE_OVER)
            return;
        nav->lastAxis = NAV_AXIS_NONE;
        FocusRef_RollOut(item);
        return;
    }
    if (!Nav_RectsEqual(&bounds, &focus->focusRect)) {
        // The object has moved or changed size, so the remembered column and row no longer
        // describe where the run of moves began.
        nav->lastAxis = NAV_AXIS_NONE;
        Focus_RefreshFocusRect(focus);
    }
}
