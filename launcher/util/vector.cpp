/*
 * Stores pointers in one array that grows by about half, and applies the vector's callbacks for
 * comparing and freeing items. Adding and inserting go through Vector_Reserve, so a failed growth
 * leaves the contents as they were. Sorting and binary search take a comparator per call; the same
 * one must be used for both, and nothing here keeps a vector sorted when items are added.
 */
#include "launcher/util/vector.h"

#include <stdint.h>
#include <string.h>

#include "launcher/util/memory.h"

int Ptr_Equals(void* a, void* b) { return a == b; }

void Ptr_Nop(void* item) { (void)item; }

void* Ptr_Identity(void* item) { return item; }

int Vector_Init(Vector* v, int32_t capacity, VectorEqualsFn equals, VectorFreeFn freeItem) {
  // The fields are set before any allocation, so a failed Vector_Reserve still leaves a valid
  // empty vector.
  v->count = 0;
  v->capacity = 0;
  v->equals = equals != NULL ? equals : Ptr_Equals;
  v->freeItem = freeItem != NULL ? freeItem : Ptr_Nop;
  v->items = NULL;
  if (capacity <= 0) return 1;
  return Vector_Reserve(v, capacity);
}

void Vector_Clear(Vector* v) {
  // Ptr_Nop doubles as the mark for a vector that owns nothing, which spares the walk.
  if (v->freeItem != Ptr_Nop) {
    for (int32_t i = 0; i < v->count; ++i) v->freeItem(v->items[i]);
  }
  v->count = 0;
}

void Vector_Destroy(Vector* v) {
  Vector_Clear(v);
  Mem_Free(v->items);
  v->items = NULL;
  v->capacity = 0;
}

int Vector_Reserve(Vector* v, int32_t n) {
  if (v->capacity >= n) return 1;
  // Starting from 0 and adding one item at a time, the capacities run 1, 2, 4, 7, 11. The 64-bit
  // type keeps the product from overflowing before the limits are checked.
  int64_t grown = static_cast<int64_t>(v->capacity) * 3 / 2 + 1;
  if (grown < n) grown = n;
  if (grown > INT32_MAX || static_cast<uint64_t>(grown) > SIZE_MAX / sizeof(void*)) return 0;
  void** items = static_cast<void**>(Mem_Realloc(v->items, static_cast<size_t>(grown) * sizeof(void*)));
  if (items == NULL) return 0;
  v->items = items;
  v->capacity = static_cast<int32_t>(grown);
  return 1;
}

int32_t Vector_Count(const Vector* v) { return v->count; }

void* Vector_Get(const Vector* v, int32_t index) {
  // NULL is also what a stored NULL pointer yields, so callers that store NULL must check the
  // index themselves.
  if (index < 0 || index >= v->count) return NULL;
  return v->items[index];
}

int Vector_Append(Vector* v, void* item) {
  if (v->count == INT32_MAX || !Vector_Reserve(v, v->count + 1)) return 0;
  v->items[v->count++] = item;
  return 1;
}

int Vector_Add(Vector* v, void* item) {
  if (Vector_Append(v, item)) return 1;
  // The vector takes the item over even on failure, so the caller must not use or free it after a
  // 0.
  v->freeItem(item);
  return 0;
}

int Vector_Insert(Vector* v, int32_t index, void* item) {
  // An index equal to count appends.
  if (index < 0 || index > v->count) return 0;
  if (v->count == INT32_MAX || !Vector_Reserve(v, v->count + 1)) return 0;
  memmove(v->items + index + 1, v->items + index, static_cast<size_t>(v->count - index) * sizeof(void*));
  v->items[index] = item;
  v->count++;
  return 1;
}

void Vector_Set(Vector* v, int32_t index, void* item) {
  // Storing the same pointer again must not free it. An index out of range leaves the new item
  // with the caller.
  if (index < 0 || index >= v->count || v->items[index] == item) return;
  v->freeItem(v->items[index]);
  v->items[index] = item;
}

int Vector_Remove(Vector* v, int32_t index) {
  if (index < 0 || index >= v->count) return 0;
  void* item = v->items[index];
  v->count--;
  // count is already lowered, so it gives the number of items behind the gap: removing index 1 of
  // 5 moves 4 - 1 = 3. The callback runs after the gap is closed.
  memmove(v->items + index, v->items + index + 1, static_cast<size_t>(v->count - index) * sizeof(void*));
  v->freeItem(item);
  return 1;
}

int32_t Vector_IndexOf(const Vector* v, void* item) {
  for (int32_t i = 0; i < v->count; ++i) {
    if (v->equals(v->items[i], item)) return i;
  }
  return -1;
}

int Vector_DefaultCompare(void* a, void* b) {
  intptr_t x = reinterpret_cast<intptr_t>(a);
  intptr_t y = reinterpret_cast<intptr_t>(b);
  // Compares instead of subtracting, since a difference of two addresses could overflow.
  return x < y ? -1 : (x > y ? 1 : 0);
}

int Vector_Sort(Vector* v, VectorCompareFn compare) { return Vector_SortRange(v, 0, v->count, compare); }

int Vector_SortRange(Vector* v, int32_t first, int32_t end, VectorCompareFn compare) {
  if (first < 0 || end > v->count || first >= end) return 0;
  if (compare == NULL) compare = Vector_DefaultCompare;
  int moved = 0;
  // Items from first up to i are already in order; each round lifts out item i and shifts greater
  // ones up. 3, 1, 2 becomes 1, 3, 2 and then 1, 2, 3.
  for (int32_t i = first + 1; i < end; ++i) {
    void* item = v->items[i];
    int32_t j = i;
    // Only a strictly greater neighbour is passed, which keeps equal items
    // in their order.
    while (j > first && compare(v->items[j - 1], item) > 0) {
      v->items[j] = v->items[j - 1];
      --j;
    }
    if (j != i) {
      v->items[j] = item;
      moved = 1;
    }
  }
  return moved;
}

int32_t Vector_BinarySearch(const Vector* v, void* key, VectorCompareFn compare) {
  if (compare == NULL) compare = Vector_DefaultCompare;
  int32_t lo = 0;
  int32_t hi = v->count - 1;
  while (lo <= hi) {
    // Avoids the overflow that lo + hi could reach.
    int32_t mid = lo + (hi - lo) / 2;
    int c = compare(v->items[mid], key);
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid - 1;
    } else {
      // Among several equal items this may be any one, not necessarily the first.
      return mid;
    }
  }
  // Everything before lo orders below key, so lo is the insertion point; its complement is
  // negative even for 0. Searching 10, 20, 30 for 25 ends with lo = 2 and returns -3.
  return ~lo;
}
