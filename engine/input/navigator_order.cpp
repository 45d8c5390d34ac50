// Reading-order navigation (see navigator_order.h): the candidates that lie
// in the display rect are sorted into rows (or columns), the reference is
// located among them, and the next or previous object that is not the old
// one is chosen, wrapping around at either end.
#include "input/navigator_order.h"

#include "core/heap.h"
#include "core/player.h"
#include "input/focus.h"
#include "input/navigator.h"

namespace {

// Ranges of at most this many entries are finished by insertion.
const int32_t kInsertionRange = 12;

// An inclusive range of positions that Nav_SortIndices still has to sort. Sixteen bits are enough,
// because a count of at most 65535 makes 65534 the highest position.
struct NavRange {
    uint16_t lo;
    uint16_t hi;
};

EngineHeap* Order_Heap(const Navigator* nav)
{
    HostContext* hc = Focus_GetHostContext(nav->focus);
    return hc ? hc->heap : nullptr;
}

// Comparing instead of subtracting keeps the sign right for values far apart, where a - b could
// overflow 32 bits.
int32_t Order_Sign(int32_t a, int32_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

inline void Order_Swap(uint16_t* a, uint16_t* b)
{
    uint16_t t = *a;
    *a = *b;
    *b = t;
}

void Order_InsertionSort(uint16_t* idx, int32_t lo, int32_t hi, const NavAxisRecord* rec, NavCompareFn compare)
{
    for (int32_t a = lo + 1; a <= hi; a++) {
        uint16_t v = idx[a];
        int32_t b = a;
        // Only a strictly greater entry is shifted, so equal entries keep their order and the scan
        // ends early on sorted input.
        while (b > lo && compare(&rec[idx[b - 1]], &rec[v]) > 0) {
            idx[b] = idx[b - 1];
            b--;
        }
        idx[b] = v;
    }
}

// The middle entry is the pivot, moved to the front. Entries equal to it
// stop both scans, so that a run of equal keys splits in the middle
// instead of making one side empty.
int32_t Order_Partition(uint16_t* idx, int32_t lo, int32_t hi, const NavAxisRecord* rec, NavCompareFn compare)
{
    Order_Swap(&idx[lo], &idx[lo + (hi - lo) / 2]);
    // The pivot is held as a pointer to its record. Swaps move indexes only, never records, so it
    // stays valid for the whole partition.
    const NavAxisRecord* pivot = &rec[idx[lo]];
    int32_t i = lo, j = hi + 1;
    for (;;) {
        do
            i++;
        while (i <= hi && compare(&rec[idx[i]], pivot) < 0);
        // This scan needs no lower bound: position lo holds the pivot itself, which compares equal
        // and stops j there at the latest.
        do
            j--;
        while (compare(&rec[idx[j]], pivot) > 0);
        if (i >= j)
            break;
        Order_Swap(&idx[i], &idx[j]);
    }
    // Position j is the last one known not to exceed the pivot, so the swap puts the pivot in its
    // final place with smaller or equal entries before it and greater or equal ones after.
    Order_Swap(&idx[lo], &idx[j]);
    return j;
}

// Whether position j may take the focus: it has an object, not the old
// one, somewhere else than the reference.
bool Order_Qualifies(FocusList* list, const uint16_t* idx, int32_t j, const DisplayNode* old, const Rect* reference)
{
    FocusRef* item = FocusList_Item(list, idx[j]);
    if (!item->node || item->node == old)
        return false;
    Rect r;
    // Another object with exactly the reference's bounds is passed over too, so a step does not
    // end on the same rectangle.
    FocusRef_HitBounds(item, &r);
    return !Nav_RectsEqual(&r, reference);
}

// Where the reference q stands among the sorted positions.
int32_t Order_Locate(const NavRow* rows, const NavAxisRecord* rec, const uint16_t* idx, const NavAxisRecord* q)
{
    const NavRow* containing = nullptr;
    // Rows come in ascending order of lo but may overlap, and the last one that contains the
    // centre wins. With rows 100-150 and 130-140, a reference centre of 135 belongs to the second.
    for (const NavRow* r = rows; r && r->lo <= q->c0; r = r->next)
        if (q->c0 <= r->hi)
            containing = r;
    if (containing) {
        // The result is the first entry that reads after the reference. An entry with an equal
        // record lies before that position, so a forward search starts behind it.
        for (int32_t p = containing->first; p <= containing->last; p++)
            if (Nav_CompareInRow(&rec[idx[p]], q) > 0)
                return p;
        return containing->last + 1;
    }
    // The reference lies in a gap or outside all rows: the next row below starts the search. Past
    // the last row the result is 0, from which forward begins at the first entry and backward
    // wraps to the last.
    for (const NavRow* r = rows; r; r = r->next)
        if (q->c0 < r->lo)
            return r->first;
    return 0;
}

}  // namespace

void Nav_MakeAxisRecord(const Rect* r, bool rows, NavAxisRecord* out)
{
    if (rows) {
        out->c0 = Nav_Centre(r->ymin, r->ymax);
        out->c1 = Nav_Centre(r->xmin, r->xmax);
        out->half = (int32_t)(Nav_Extent(r->ymin, r->ymax) >> 1);
    } else {
        out->c0 = Nav_Centre(r->xmin, r->xmax);
        out->c1 = Nav_Centre(r->ymin, r->ymax);
        out->half = (int32_t)(Nav_Extent(r->xmin, r->xmax) >> 1);
    }
    out->zero = 0;
}

int32_t Nav_CompareCentre(const NavAxisRecord* a, const NavAxisRecord* b)
{
    return Order_Sign(a->c0, b->c0);
}

int32_t Nav_CompareInRow(const NavAxisRecord* a, const NavAxisRecord* b)
{
    // The grouping-axis values only break ties here, since entries of one row count as level with
    // each other.
    if (a->c1 != b->c1)
        return Order_Sign(a->c1, b->c1);
    if (a->c0 != b->c0)
        return Order_Sign(a->c0, b->c0);
    if (a->half != b->half)
        return Order_Sign(a->half, b->half);
    return Order_Sign(a->zero, b->zero);
}

bool Nav_SortIndices(Navigator* nav, int32_t count, uint16_t* indices, const NavAxisRecord* records,
                     NavCompareFn compare)
{
    if (count < 2)
        return true;
    if (count == 2) {
        if (compare(&records[indices[0]], &records[indices[1]]) > 0)
            Order_Swap(&indices[0], &indices[1]);
        return true;
    }
    if (count > NAV_MAX_ORDER_ITEMS)
        return false;
    // One slot per entry is more than the stack can need, so the pushes below go unchecked.
    NavRange* stack = (NavRange*)Heap_New((uint32_t)count * sizeof(NavRange), Order_Heap(nav), PLAYER_OBJECT_TAG);
    if (!stack)
        return false;
    int32_t top = 0;
    stack[top++] = {0, (uint16_t)(count - 1)};
    while (top > 0) {
        NavRange range = stack[--top];
        int32_t lo = range.lo, hi = range.hi;
        // The smaller side is sorted first, so the stack holds at most
        // log2(count) ranges.
        while (hi - lo >= kInsertionRange) {
            int32_t p = Order_Partition(indices, lo, hi, records, compare);
            // The larger side is pushed and the loop goes on with the smaller. A side with fewer
            // than two entries is not pushed; if the smaller side is empty, hi drops below lo and
            // both the loop and the insertion step are skipped.
            if (p - lo < hi - p) {
                if (p + 1 < hi)
                    stack[top++] = {(uint16_t)(p + 1), (uint16_t)hi};
                hi = p - 1;
            } else {
                if (lo < p - 1)
                    stack[top++] = {(uint16_t)lo, (uint16_t)(p - 1)};
                lo = p + 1;
            }
        }
        if (lo < hi)
            Order_InsertionSort(indices, lo, hi, records, compare);
    }
    Heap_Delete(stack);
    return true;
}

// Works in two sorts: by centre, so that rows can be cut from consecutive entries, then inside
// each row by the other axis. On return indices holds the reading order and the rows refer to
// positions in it.
NavRow* Nav_BuildRows(Navigator* nav, int32_t count, const NavAxisRecord* records, uint16_t* indices)
{
    if (count <= 0 || count > NAV_MAX_ORDER_ITEMS)
        return nullptr;
    if (!Nav_SortIndices(nav, count, indices, records, Nav_CompareCentre))
        return nullptr;
    EngineHeap* heap = Order_Heap(nav);
    NavRow* head = nullptr;
    NavRow** tail = &head;
    int32_t rowFirst = 0;
    int64_t lo = 0, hi = 0;
    bool complete = true;
    for (int32_t p = 0; p < count && complete;) {
        // A group: consecutive records of one centre, with the smallest
        // half among them.
        int32_t groupStart = p;
        int64_t c = records[indices[p]].c0, h = records[indices[p]].half;
        for (p++; p < count && records[indices[p]].c0 == c; p++)
            if (records[indices[p]].half < h)
                h = records[indices[p]].half;
        // The first group always opens a row. For example, centre 100 with half 20 gives lo 100
        // and hi 120. Centre 110 with half 15 then joins, as 95 <= 100 and 110 <= 120, while
        // centre 130 with half 40 lies beyond 120 and opens a row with hi 170.
        if (groupStart == 0) {
            lo = c;
            hi = c + h;
        } else if (c - h <= lo && c <= hi) {
            if (c + h < hi)
                hi = c + h;
        } else {
            NavRow* row = (NavRow*)Heap_New(sizeof(NavRow), heap, PLAYER_OBJECT_TAG);
            if (!row) {
                complete = false;
                break;
            }
            *row = {(uint16_t)rowFirst, (uint16_t)(groupStart - 1), (int32_t)lo, (int32_t)hi, nullptr};
            *tail = row;
            // Appending at the tail keeps the rows in ascending order of lo, which Order_Locate
            // relies on to stop early.
            tail = &row->next;
            rowFirst = groupStart;
            lo = c;
            hi = c + h;
        }
    }
    // A row is written only when its successor opens, so the last one is still outstanding here.
    if (complete) {
        NavRow* row = (NavRow*)Heap_New(sizeof(NavRow), heap, PLAYER_OBJECT_TAG);
        if (row) {
            *row = {(uint16_t)rowFirst, (uint16_t)(count - 1), (int32_t)lo, (int32_t)hi, nullptr};
            *tail = row;
        }
    }
    for (NavRow* row = head; row; row = row->next)
        Nav_SortIndices(nav, row->last - row->first + 1, indices + row->first, records, Nav_CompareInRow);
    return head;
}

void Nav_FreeRows(Navigator* nav, NavRow* rows)
{
    (void)nav;
    while (rows) {
        NavRow* next = rows->next;
        Heap_Delete(rows);
        rows = next;
    }
}

bool Nav_MoveFocusInOrder(Navigator* nav, bool backward, bool rows)
{
    FocusManager* focus = nav->focus;
    FocusRef current;
    FocusRef_Set(&current, focus, focus->focusedItem.node);
    FocusList* list = Focus_BuildTabList(focus);
    if (Focus_CheckAbort(focus))
        return false;
    Rect reference;
    Nav_LeaveCurrent(nav, &current, &reference);

    bool moved = false;
    // Positions must fit the 16-bit indexes, so entries after the first 65535 take no part.
    int32_t n = list->count > NAV_MAX_ORDER_ITEMS ? NAV_MAX_ORDER_ITEMS : list->count;
    EngineHeap* heap = Order_Heap(nav);
    uint16_t* idx = n > 0 ? (uint16_t*)Heap_New((uint32_t)n * sizeof(uint16_t), heap, PLAYER_OBJECT_TAG) : nullptr;
    NavAxisRecord* rec =
        idx ? (NavAxisRecord*)Heap_New((uint32_t)n * sizeof(NavAxisRecord), heap, PLAYER_OBJECT_TAG) : nullptr;
    if (rec) {
        Rect displayPixels, display;
        Focus_GetDisplayRect(focus, &displayPixels);
        Focus_RectToAA(focus, &displayPixels, &display);
        int32_t k = 0;
        for (int32_t i = 0; i < n; i++) {
            FocusRef* item = FocusList_Item(list, i);
            if (!item->node)
                continue;
            Rect b;
            FocusRef_HitBounds(item, &b);
            // Records are stored under the list position, not packed, so one index from idx
            // reaches both the record and the list item.
            Nav_MakeAxisRecord(&b, rows, &rec[i]);
            if (Rect_Intersects(&b, &display))
                idx[k++] = (uint16_t)i;
        }
        // With no candidate in the display rect k is 0, no rows come back and the focus does not
        // move.
        if (NavRow* rowList = Nav_BuildRows(nav, k, rec, idx)) {
            NavAxisRecord q;
            Nav_MakeAxisRecord(&reference, rows, &q);
            int32_t u = Order_Locate(rowList, rec, idx, &q);
            const DisplayNode* old = current.node;
            int32_t j = -1;
            if (!backward) {
                // With k = 5 and u = 2 the forward search tries 2, 3, 4, then 0, 1.
                for (int32_t p = u; p < k && j < 0; p++)
                    if (Order_Qualifies(list, idx, p, old, &reference))
                        j = p;
                for (int32_t p = 0; p < u && j < 0; p++)
                    if (Order_Qualifies(list, idx, p, old, &reference))
                        j = p;
                // Nothing qualified, so the starting entry is taken untested; u == k has no entry
                // and becomes 0.
                if (j < 0)
                    j = u == k ? 0 : u;
            } else {
                for (int32_t p = u - 1; p >= 0 && j < 0; p--)
                    if (Order_Qualifies(list, idx, p, old, &reference))
                        j = p;
                // Position u is left out because the fallback below takes it untested as the last
                // choice. With k = 5 and u = 2 the order is 1, 0, 4, 3, then 2.
                for (int32_t p = k - 1; p > u && j < 0; p--)
                    if (Order_Qualifies(list, idx, p, old, &reference))
                        j = p;
                if (j < 0)
                    j = u < k - 1 ? u : k - 1;
            }
            moved = Nav_TakeTarget(nav, FocusList_Item(list, idx[j])->node, NAV_AXIS_NONE);
            Nav_FreeRows(nav, rowList);
        }
    }
    Heap_Delete(rec);
    Heap_Delete(idx);
    FocusRef_Release(&current, 0);
    return moved;
}
