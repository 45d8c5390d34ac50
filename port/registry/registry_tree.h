// The registry stand-in's contents: a tree of keys read from one export file.
// Private to port/registry.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/kernel/win32_types.h"

struct RegValue {
  char* name;  // "" for the default value
  DWORD type;
  uint8_t* data;
  DWORD size;
};

struct RegNode {
  char* name;
  RegNode** children;  // sorted by name, ignoring ASCII case
  int32_t childCount;
  int32_t childCapacity;
  RegValue* values;  // in file order
  int32_t valueCount;
  int32_t valueCapacity;
};

// Shared by every key opened on it; freed with its last user.
struct RegTree {
  int32_t refs;
  RegNode* machine;  // HKEY_LOCAL_MACHINE
  RegNode* classes;  // HKEY_LOCAL_MACHINE\SOFTWARE\Classes
};

// Windows' own limits: longer names and deeper keys cannot exist there.
constexpr size_t REG_MAX_KEY_NAME = 255;
constexpr int32_t REG_MAX_DEPTH = 512;
constexpr size_t REG_MAX_VALUE_NAME = 16383;

// Case-insensitive (ASCII) comparison of registry names.
int RegName_Compare(const char* a, size_t aLen, const char* b, size_t bLen);

// The tree for an export file's bytes; an empty tree when path is NULL or the
// file cannot be read. NULL only when memory runs out.
RegTree* RegTree_Load(const char* path);
RegTree* RegTree_Parse(const uint8_t* bytes, size_t size);
void RegTree_Free(RegTree* tree);

RegNode* RegNode_FindChild(const RegNode* node, const char* name, size_t len);
const RegValue* RegNode_FindValue(const RegNode* node, const char* name);
