// Reading-order navigation: the candidates are grouped into rows by their
// vertical centres (or into columns by their horizontal centres), each row
// read by the other axis, and the focus steps to the next or previous one
// with wrap-around.
//
// A row opens at its first centre (lo) and reaches down to the smallest
// bottom edge among its members (hi); a later object joins it when its top
// edge reaches up to the row's first centre and its own centre lies above
// that bottom edge.
#ifndef LUMARIND_INPUT_NAVIGATOR_ORDER_H
#define LUMARIND_INPUT_NAVIGATOR_ORDER_H

#include <stdint.h>

#include "swf/geom.h"

struct Navigator;

enum { NAV_MAX_ORDER_ITEMS = 65535 };  // indexes are 16-bit

// One candidate: c0 the centre along the grouping axis, c1 along the other,
// half the half extent along the grouping axis.
struct NavAxisRecord {
    int32_t c0;
    int32_t c1;
    int32_t half;
    int32_t zero;
};
static_assert(sizeof(NavAxisRecord) == 16, "an axis record is 16 bytes");

struct NavRow {
    uint16_t first;  // positions in the sorted index array, inclusive
    uint16_t last;
    int32_t lo;      // the row's first centre
    int32_t hi;      // the smallest c0 + half of its members
    NavRow* next;
};
static_assert(sizeof(NavRow) == 16, "a row record is 16 bytes");

typedef int32_t (*NavCompareFn)(const NavAxisRecord* a, const NavAxisRecord* b);

void Nav_MakeAxisRecord(const Rect* r, bool rows, NavAxisRecord* out);
int32_t Nav_CompareCentre(const NavAxisRecord* a, const NavAxisRecord* b);
// c1, then c0, then half, then the zero word.
int32_t Nav_CompareInRow(const NavAxisRecord* a, const NavAxisRecord* b);

bool Nav_MoveFocusInOrder(Navigator* nav, bool backward, bool rows);
// Null when count is 0 or the sort failed.
NavRow* Nav_BuildRows(Navigator* nav, int32_t count, const NavAxisRecord* records, uint16_t* indices);
void Nav_FreeRows(Navigator* nav, NavRow* rows);
// In-place quicksort of count indexes into records; false (nothing sorted)
// when the range stack cannot be had.
bool Nav_SortIndices(Navigator* nav, int32_t count, uint16_t* indices, const NavAxisRecord* records,
                     NavCompareFn compare);

#endif
