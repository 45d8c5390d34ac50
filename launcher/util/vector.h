// A growable array of pointers with equality and free callbacks. The vector
// hands every item it removes, replaces or clears to its free callback; with
// Ptr_Nop it owns nothing.
#pragma once

#include <stdint.h>

typedef int (*VectorEqualsFn)(void* stored, void* given);
typedef void (*VectorFreeFn)(void* item);
// Negative, 0 or positive as a orders before, with or after b.
typedef int (*VectorCompareFn)(void* a, void* b);

struct Vector {
  int32_t count;
  int32_t capacity;
  VectorEqualsFn equals;
  VectorFreeFn freeItem;
  void** items;  // capacity slots, NULL while capacity is 0
};

static_assert(sizeof(Vector) == 20, "Vector is five 32-bit words");

int Ptr_Equals(void* a, void* b);
void Ptr_Nop(void* item);
void* Ptr_Identity(void* item);

// Missing callbacks default to Ptr_Equals and Ptr_Nop. 0 when the first
// array (capacity > 0) cannot be allocated.
int Vector_Init(Vector* v, int32_t capacity, VectorEqualsFn equals, VectorFreeFn freeItem);
void Vector_Clear(Vector* v);
void Vector_Destroy(Vector* v);
// Grows to capacity * 3 / 2 + 1, or to n when that is more.
int Vector_Reserve(Vector* v, int32_t n);

int32_t Vector_Count(const Vector* v);
void* Vector_Get(const Vector* v, int32_t index);

// Vector_Append leaves a refused item with the caller; Vector_Add frees it.
int Vector_Append(Vector* v, void* item);
int Vector_Add(Vector* v, void* item);
int Vector_Insert(Vector* v, int32_t index, void* item);
void Vector_Set(Vector* v, int32_t index, void* item);
int Vector_Remove(Vector* v, int32_t index);
int32_t Vector_IndexOf(const Vector* v, void* item);

// Orders the pointer values as signed integers.
int Vector_DefaultCompare(void* a, void* b);
// Stable insertion sort; 1 when any item moved. A NULL comparator is
// Vector_DefaultCompare.
int Vector_Sort(Vector* v, VectorCompareFn compare);
int Vector_SortRange(Vector* v, int32_t first, int32_t end, VectorCompareFn compare);
// The index of an item comparing 0 with key (compare (item, key)), or the
// complement of the insertion point. The vector must be sorted by compare.
int32_t Vector_BinarySearch(const Vector* v, void* key, VectorCompareFn compare);
