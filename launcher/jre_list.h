// Java runtime discovery and selection: the runtimes and development kits
// registered under HKEY_LOCAL_MACHINE\SOFTWARE\JavaSoft and the runtimes that
// ship in "jre" and "..\jre" beside the program, merged by the library they
// name, sorted (beside the program first, then newest first) and selected by
// version.
#pragma once

#include <stdint.h>

#include "launcher/util/string_buffer.h"
#include "launcher/util/vector.h"
#include "port/kernel/win32_kernel.h"
#include "port/registry/win32_registry.h"

constexpr uint32_t JRE_FLAG_DEVELOPMENT_KIT = 0x1;  // from the "Java Development Kit" key
constexpr uint32_t JRE_FLAG_CURRENT = 0x2;          // named by a key's "CurrentVersion"
constexpr uint32_t JRE_FLAG_BUNDLED = 0x4;          // found beside the program
// The library's create function has been called: a virtual machine may live
// in it, so the library stays loaded for the rest of the process.
constexpr uint32_t JRE_FLAG_VM_STARTED = 0x8;

// One runtime candidate; allocated zeroed, owned by its list.
struct JreEntry {
  int32_t version[4];  // major, minor, micro, update; 0 where absent
  int32_t partCount;   // numbers parsed from the key name; 0 for a directory entry
  char* keyName;       // registry subkey, "UNKNOWN" for a directory entry
  char* home;
  char* jvmPath;       // never NULL on a list
  HMODULE module;      // loaded by the JVM host, or NULL
  FARPROC createJavaVM;
  uint32_t flags;      // JRE_FLAG_*
};

static_assert(sizeof(JreEntry) == 44, "JreEntry is eleven 32-bit words");

struct JreList {
  Vector entries;     // JreEntry*, freed by JreEntry_Free
  JreEntry* current;  // the entry added for a "CurrentVersion" value, or NULL
};

// The list from the registry and the two directories beside the program;
// NULL when there is no runtime at all (or no memory).
JreList* JreList_Find(void);
JreList* JreList_Build(const char* const* candidates, int32_t count);
// Scans both JavaSoft keys into the list.
void JreList_AddFromRegistry(JreList* list);
// 1 when e is on the list afterwards; otherwise e has been freed.
int JreList_AddMerged(JreList* list, JreEntry* e);
// A runtime beside the program whatever its version, else the first entry
// at least (exact: equal to) the required version; NULL when none.
JreEntry* JreList_Select(const JreList* list, const int32_t required[4], int exact);
void JreList_Free(JreList* list);
int32_t JreList_Count(const JreList* list);
JreEntry* JreList_Get(const JreList* list, int32_t index);
int JreList_Sort(JreList* list, VectorCompareFn compare);

// NULL unless the subkey names a version and gives an existing home and library.
JreEntry* JreEntry_FromRegistryKey(HKEY parent, const char* subkeyName, int developmentKit);
// NULL unless the directory holds one of the platform's JVM libraries.
JreEntry* JreEntry_FromDirectory(const char* path);
int JreEntry_IsBundled(const JreEntry* e);
const char* JreEntry_GetHome(const JreEntry* e);
void JreEntry_Free(void* entry);
// Same library path, ignoring case.
int JreEntry_Equals(void* stored, void* given);
// Beside the program first, then newer versions first.
int JreEntry_CompareForSort(void* a, void* b);

// 1, 0 or -1 as a is greater, equal or smaller at the first differing number.
int JreVersion_Compare(const int32_t a[4], const int32_t b[4]);
// Up to four runs of decimal digits; 1 when at least two were read.
int JreVersion_Parse(const char* text, int32_t out[4], int32_t* partCount);

enum PathClass {
  PATH_CLASS_NONE = 0,      // NULL, empty, or a network name (two leading separators)
  PATH_CLASS_RELATIVE = 1,
  PATH_CLASS_DRIVE = 2,     // a drive letter and ":"
  PATH_CLASS_ROOTED = 3,    // one leading separator
};
int Path_Classify(const char* path);

// The module's full file name in buffer (the program for NULL); NULL when
// the system gives none or the buffer cannot grow.
const char* Module_GetFileName(HMODULE module, StringBuffer* buffer);
// The program's directory, ending with its separator, in buffer.
const char* Module_GetProgramDirectory(StringBuffer* buffer);
