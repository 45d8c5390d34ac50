// Finds the Java runtimes a launch can use. Two sources feed one list: the
// JavaSoft registry keys (runtimes name their library in "RuntimeLib",
// development kits are looked into) and the directories that ship beside the
// program. Entries naming the same library are merged so that one runtime is
// offered once, with the best description either source had of it.
#include "launcher/jre_list.h"

#include <ctype.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include "launcher/platform_names.h"
#include "launcher/util/cstr.h"
#include "launcher/util/memory.h"
#include "launcher/util/path.h"
#include "launcher/util/registry.h"

namespace {

const char kJreKey[] = "SOFTWARE\\JavaSoft\\Java Runtime Environment";
const char kJdkKey[] = "SOFTWARE\\JavaSoft\\Java Development Kit";
const char kCurrentVersion[] = "CurrentVersion";
const char kJavaHome[] = "JavaHome";
const char kRuntimeLib[] = "RuntimeLib";
const char kDirectoryKeyName[] = "UNKNOWN";

// Registry names of versions are read into 32 bytes.
constexpr int32_t kVersionNameSize = 32;
constexpr int32_t kPathSize = 260;

bool IsSeparator(char c) {
  // An alternate separator of NUL means the platform has none; without that test a NUL character
  // would pass for a separator.
  const PlatformNames* names = Platform_Names();
  return c == names->dirSeparator || (names->altDirSeparator != '\0' && c == names->altDirSeparator);
}

// Case-insensitive equality, character by character in the current locale;
// bytes that do not convert compare folded as ASCII.
bool EqualsIgnoreCase(const char* a, const char* b) {
  mbstate_t sa, sb;
  memset(&sa, 0, sizeof sa);
  memset(&sb, 0, sizeof sb);
  // The remaining lengths bound each mbrtowc call. They leave out the terminator, so mbrtowc does
  // not return 0 here and each round moves forward.
  size_t la = strlen(a), lb = strlen(b);
  while (la > 0 && lb > 0) {
    wchar_t wa, wb;
    size_t na = mbrtowc(&wa, a, la, &sa);
    size_t nb = mbrtowc(&wb, b, lb, &sb);
    bool badA = na == static_cast<size_t>(-1) || na == static_cast<size_t>(-2);
    bool badB = nb == static_cast<size_t>(-1) || nb == static_cast<size_t>(-2);
    if (badA || badB) {
      if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) return false;
      // After a failed conversion the shift state can no longer be relied on, so both states start
      // afresh. Both strings then advance by one byte, even if just one of them was bad, which
      // keeps them in step.
      memset(&sa, 0, sizeof sa);
      memset(&sb, 0, sizeof sb);
      na = nb = 1;
    } else if (towlower(static_cast<wint_t>(wa)) != towlower(static_cast<wint_t>(wb))) {
      return false;
    }
    a += na;
    la -= na;
    b += nb;
    lb -= nb;
  }
  // Both must run out together: "ab" against "abc" leaves lb at 1 and is unequal.
  return la == 0 && lb == 0;
}

// The first of the platform's JVM libraries that exists inside home.
char* FindJvmLibrary(const char* home) {
  const PlatformNames* names = Platform_Names();
  char array[kPathSize];
  StringBuffer path;
  StringBuffer_InitFixed(&path, array, sizeof array);
  char* found = NULL;
  // The order of jvmLibraries is the order of preference, since the first file that exists ends
  // the search. The result is a copy that the caller must free.
  for (const char* library : names->jvmLibraries) {
    if (!StringBuffer_Format(&path, "%s%c%s", home, names->dirSeparator, library)) break;
    if (File_IsFile(StringBuffer_CStr(&path))) {
      found = StringBuffer_Dup(&path);
      break;
    }
  }
  StringBuffer_Free(&path);
  return found;
}

// Fills home and jvmPath from the subkey and returns 1 when both were found. For a development kit
// the runtime directory is added to JavaHome first: with a jdkRuntimeDir of "jre", "C:\jdk"
// becomes "C:\jdk\jre". On 0 the entry may already hold a home, so the caller must still free it
// with JreEntry_Free.
int ReadRegistryPaths(JreEntry* e, HKEY parent, const char* subkeyName, int developmentKit) {
  HKEY key = Reg_OpenKey(parent, subkeyName, KEY_READ);
  if (key == NULL) return 0;
  const PlatformNames* names = Platform_Names();
  char array[kPathSize];
  StringBuffer value;
  StringBuffer_InitFixed(&value, array, sizeof array);
  if (Reg_QueryString(key, kJavaHome, &value) != NULL &&
      (!developmentKit || (StringBuffer_AppendChar(&value, names->dirSeparator) &&
                           StringBuffer_Append(&value, names->jdkRuntimeDir))) &&
      File_IsDirectory(StringBuffer_CStr(&value))) {
    // Home is copied out now because the same buffer is used again below for the RuntimeLib value.
    e->home = StringBuffer_Dup(&value);
    if (e->home != NULL) {
      if (developmentKit) {
        e->jvmPath = FindJvmLibrary(e->home);
      } else if (Reg_QueryString(key, kRuntimeLib, &value) != NULL && File_IsFile(StringBuffer_CStr(&value))) {
        e->jvmPath = StringBuffer_Dup(&value);
      }
    }
  }
  StringBuffer_Free(&value);
  Reg_CloseKey(key);
  return e->home != NULL && e->jvmPath != NULL;
}

void TakeVersion(JreEntry* to, JreEntry* from) {
  memcpy(to->version, from->version, sizeof to->version);
  to->partCount = from->partCount;
  // The names are swapped, not copied, so each entry still owns exactly one string and either can
  // be freed without touching the other's.
  char* name = to->keyName;
  to->keyName = from->keyName;
  from->keyName = name;
}

// Adds an entry for each subkey of a JavaSoft key, the "CurrentVersion" one
// first and flagged.
void AddKeyEntries(JreList* list, HKEY key, int developmentKit, int readCurrent) {
  char current[kVersionNameSize] = "";
  if (readCurrent) {
    char array[kVersionNameSize];
    StringBuffer value;
    StringBuffer_InitFixed(&value, array, sizeof array);
    // A longer value does not fit the name buffer and counts as unreadable.
    if (Reg_QueryString(key, kCurrentVersion, &value) != NULL && StringBuffer_Length(&value) < kVersionNameSize) {
      memcpy(current, StringBuffer_CStr(&value), StringBuffer_Length(&value) + 1);
      JreEntry* e = JreEntry_FromRegistryKey(key, current, developmentKit);
      if (e != NULL) {
        e->flags |= JRE_FLAG_CURRENT;
        // JreList_AddMerged returns 0 when e lost to an entry already listed and was freed, so
        // current may take e only on 1.
        if (JreList_AddMerged(list, e)) list->current = e;
      }
    }
    StringBuffer_Free(&value);
  }
  for (DWORD index = 0;; ++index) {
    char name[kVersionNameSize];
    // RegEnumKeyExA overwrites size with the length of the name it found, so it is set back to the
    // full buffer size each round.
    DWORD size = sizeof name;
    // A name that does not fit ends the enumeration like any other error.
    if (RegEnumKeyExA(key, index, name, &size, NULL, NULL, NULL, NULL) != ERROR_SUCCESS) break;
    name[sizeof name - 1] = '\0';
    // The current version was already tried above and need not be read twice.
    if (strcmp(name, current) == 0) continue;
    // Subkeys that name no version or lack their files give NULL here, which JreList_AddMerged
    // accepts and ignores.
    JreList_AddMerged(list, JreEntry_FromRegistryKey(key, name, developmentKit));
  }
}

// A directory candidate made into a path of this machine; "" when it cannot be.
void ResolveCandidate(const char* candidate, StringBuffer* programDir, int* programDirState, StringBuffer* out) {
  const PlatformNames* names = Platform_Names();
  // Starting from an empty result means that each path out of here that finds nothing leaves "",
  // which JreList_Build skips.
  StringBuffer_Clear(out);
  switch (Path_Classify(candidate)) {
    case PATH_CLASS_RELATIVE: {
      // Relative to the program, never to the current directory.
      if (*programDirState == 0) {
        *programDirState = Module_GetProgramDirectory(programDir) != NULL ? 1 : -1;
      }
      // The failure is remembered as -1, so later relative candidates do not ask the system again.
      if (*programDirState < 0) return;
      char array[kPathSize];
      StringBuffer joined;
      StringBuffer_InitFixed(&joined, array, sizeof array);
      if (StringBuffer_Set(&joined, StringBuffer_CStr(programDir)) && StringBuffer_Append(&joined, candidate)) {
        StringBuffer_ReplaceChar(&joined, names->altDirSeparator, names->dirSeparator);
        // The first guess is the unresolved length, as removing ".." steps usually shortens a
        // path. "C:\app\bin\" with "..\jre" joins to 17 characters, so size is 18; the result
        // "C:\app\jre" returns 10, which is below 18 and fits.
        DWORD size = static_cast<DWORD>(StringBuffer_Length(&joined)) + 1;
        // GetFullPathNameA returns the length without the NUL when the path fits and the size
        // needed with the NUL when it does not. One retry with that size is therefore enough in
        // the ordinary case.
        for (int attempt = 0; attempt < 2; ++attempt) {
          if (!StringBuffer_Reserve(out, static_cast<int32_t>(size))) break;
          DWORD n = GetFullPathNameA(StringBuffer_CStr(&joined), size, out->str, NULL);
          if (n == 0) break;
          if (n < size) {
            out->len = static_cast<int32_t>(n);
            break;
          }
          size = n;  // the size it needs, with the NUL
        }
        // The system wrote straight into str, so the terminator is put back where len says the
        // text ends. If no attempt succeeded, len is still 0 and the text is empty.
        if (out->capacity > 0) out->str[out->len] = '\0';
      }
      StringBuffer_Free(&joined);
      return;
    }
    case PATH_CLASS_DRIVE:
      StringBuffer_Set(out, candidate);
      return;
    case PATH_CLASS_ROOTED: {
      // On the system's drive; a system without drive letters has no prefix.
      char system[kPathSize] = "";
      UINT n = GetSystemDirectoryA(system, sizeof system);
      // Only the drive is taken from the system directory: with "C:\Windows\system32", the
      // candidate "\jre" becomes "C:\jre".
      if (n > 0 && n < sizeof system && isalpha(static_cast<unsigned char>(system[0])) && system[1] == ':') {
        char drive[3] = {system[0], ':', '\0'};
        StringBuffer_Set(out, drive);
      }
      StringBuffer_Append(out, candidate);
      return;
    }
    default:
      return;
  }
}

}  // namespace

int JreVersion_Compare(const int32_t a[4], const int32_t b[4]) {
  for (int i = 0; i < 4; ++i) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}

int JreVersion_Parse(const char* text, int32_t out[4], int32_t* partCount) {
  // Numbers that the text does not give stay 0, so "1.8" compares equal to 1.8.0.0.
  for (int i = 0; i < 4; ++i) out[i] = 0;
  int32_t count = 0;
  if (text != NULL) {
    const char* p = text;
    // Whatever is not a digit separates numbers. "1.8.0_202" gives 1, 8, 0, 202 and a count of 4;
    // a fifth run would be ignored.
    while (count < 4) {
      while (*p != '\0' && !(*p >= '0' && *p <= '9')) ++p;
      if (*p == '\0') break;
      const char* start = p;
      while (*p >= '0' && *p <= '9') ++p;
      char array[16];
      StringBuffer run;
      // The run is copied out because CStr_ParseInt is given a terminated string, while the digits
      // in text may be followed by more characters.
      StringBuffer_InitFixed(&run, array, sizeof array);
      int value = 0;
      int parsed = StringBuffer_InsertBytes(&run, 0, start, static_cast<int32_t>(p - start)) &&
                   CStr_ParseInt(StringBuffer_CStr(&run), &value, 10);
      StringBuffer_Free(&run);
      // A run that cannot be read as an int ends the parse; the numbers before it are kept and
      // still counted.
      if (!parsed) break;
      out[count++] = value;
    }
  }
  if (partCount != NULL) *partCount = count;
  // A name with fewer than two numbers is not taken as a version, though out and partCount are
  // filled in all the same.
  return count >= 2;
}

int Path_Classify(const char* path) {
  if (path == NULL || path[0] == '\0') return PATH_CLASS_NONE;
  bool sep0 = path[0] == '\\' || path[0] == '/';
  bool sep1 = path[1] == '\\' || path[1] == '/';
  // Two leading separators must be tested before one, or a network name would be classed as
  // rooted. Reading path[1] is within bounds because path[0] is not the terminator.
  if (sep0 && sep1) return PATH_CLASS_NONE;
  if (sep0) return PATH_CLASS_ROOTED;
  // The colon alone decides, so "C:jre" counts as a drive path even without a separator after it.
  if (isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return PATH_CLASS_DRIVE;
  return PATH_CLASS_RELATIVE;
}

const char* Module_GetFileName(HMODULE module, StringBuffer* buffer) {
  // Halved because the loop doubles before each try, so the first try uses about the capacity
  // already there: 260 gives 129, then 258. An empty buffer goes from 0 to 31, then 62, then 124.
  int32_t size = buffer->capacity > 0 ? (buffer->capacity - 1) / 2 : 0;
  for (;;) {
    StringBuffer_Clear(buffer);
    // Checked before doubling so that size cannot overflow; a name that still does not fit by then
    // is given up.
    if (size > INT32_MAX / 4) return NULL;
    size *= 2;
    if (size < 32) size = 31;
    if (!StringBuffer_Reserve(buffer, size)) return NULL;
    DWORD n = GetModuleFileNameA(module, buffer->str, static_cast<DWORD>(size));
    // A cut name may come back without a terminator. This writes at index size, so the reserve
    // above has to provide size + 1 bytes.
    buffer->str[size] = '\0';
    if (n == 0) return NULL;
    // A name that filled the buffer may have been cut: try a larger one.
    if (n < static_cast<DWORD>(size - 1)) {
      // The system filled str directly, so the buffer's length has to be set by hand.
      buffer->len = static_cast<int32_t>(n);
      buffer->str[n] = '\0';
      return buffer->str;
    }
  }
}

const char* Module_GetProgramDirectory(StringBuffer* buffer) {
  if (Module_GetFileName(NULL, buffer) == NULL) return NULL;
  const PlatformNames* names = Platform_Names();
  // With a single kind of separator left, one search from the end finds the last one.
  StringBuffer_ReplaceChar(buffer, names->altDirSeparator, names->dirSeparator);
  int32_t cut = StringBuffer_LastIndexOf(buffer, names->dirSeparator);
  if (cut < 0) {
    StringBuffer_Clear(buffer);
    return NULL;
  }
  // The separator is kept so that a relative candidate can be appended directly. In
  // "C:\app\launcher.exe" the cut is at 6, and truncating to 7 leaves "C:\app\".
  StringBuffer_Truncate(buffer, cut + 1);
  return StringBuffer_CStr(buffer);
}

JreEntry* JreEntry_FromRegistryKey(HKEY parent, const char* subkeyName, int developmentKit) {
  int32_t version[4];
  int32_t parts = 0;
  // The name is tested first, so subkeys that are not versions cost neither an allocation nor a
  // registry read.
  if (!JreVersion_Parse(subkeyName, version, &parts)) return NULL;
  JreEntry* e = static_cast<JreEntry*>(Mem_Alloc(sizeof(JreEntry)));
  if (e == NULL) return NULL;
  // Zeroing lets JreEntry_Free take an entry at any stage of being filled, with unset pointers
  // reading as NULL.
  memset(e, 0, sizeof *e);
  if (developmentKit) e->flags |= JRE_FLAG_DEVELOPMENT_KIT;
  memcpy(e->version, version, sizeof version);
  e->partCount = parts;
  e->keyName = CStr_Dup(subkeyName);
  if (e->keyName == NULL || !ReadRegistryPaths(e, parent, subkeyName, developmentKit)) {
    JreEntry_Free(e);
    return NULL;
  }
  return e;
}

JreEntry* JreEntry_FromDirectory(const char* path) {
  if (path == NULL) return NULL;
  JreEntry* e = static_cast<JreEntry*>(Mem_Alloc(sizeof(JreEntry)));
  if (e == NULL) return NULL;
  memset(e, 0, sizeof *e);
  e->flags = JRE_FLAG_BUNDLED;
  e->keyName = CStr_Dup(kDirectoryKeyName);
  StringBuffer home;
  StringBuffer_Init(&home);
  if (StringBuffer_Set(&home, path)) {
    const PlatformNames* names = Platform_Names();
    // Merging compares library paths as text. Mixed or doubled separators would make one library
    // look like two, so the path is put into one form before jvmPath is built from it.
    StringBuffer_ReplaceChar(&home, names->altDirSeparator, names->dirSeparator);
    // Trailing separators go, but a root keeps its own.
    while (StringBuffer_Length(&home) > 1 && IsSeparator(StringBuffer_CharAt(&home, StringBuffer_Length(&home) - 1))) {
      StringBuffer_Truncate(&home, StringBuffer_Length(&home) - 1);
    }
    e->home = StringBuffer_Dup(&home);
  }
  StringBuffer_Free(&home);
  if (e->home != NULL) e->jvmPath = FindJvmLibrary(e->home);
  // Failures of the steps above are gathered here: without a home, jvmPath is still NULL from the
  // zeroing.
  if (e->keyName == NULL || e->jvmPath == NULL) {
    JreEntry_Free(e);
    return NULL;
  }
  return e;
}

int JreEntry_IsBundled(const JreEntry* e) { return e != NULL && (e->flags & JRE_FLAG_BUNDLED) != 0; }

const char* JreEntry_GetHome(const JreEntry* e) { return e != NULL ? e->home : NULL; }

// Takes void* so that it can serve as the vector's free function. The entry must not be used
// through any other pointer afterwards, JreList's current included.
void JreEntry_Free(void* entry) {
  JreEntry* e = static_cast<JreEntry*>(entry);
  if (e == NULL) return;
  // Unloading a library that a virtual machine ran from would pull code from
  // under threads the machine may have left behind.
  if (e->module != NULL && (e->flags & JRE_FLAG_VM_STARTED) == 0) FreeLibrary(e->module);
  Mem_Free(e->keyName);
  Mem_Free(e->home);
  Mem_Free(e->jvmPath);
  Mem_Free(e);
}

int JreEntry_Equals(void* stored, void* given) {
  const JreEntry* a = static_cast<const JreEntry*>(stored);
  const JreEntry* b = static_cast<const JreEntry*>(given);
  if (a == b) return 1;
  // An entry without a library path equals nothing but itself.
  if (a == NULL || b == NULL || a->jvmPath == NULL || b->jvmPath == NULL) return 0;
  return EqualsIgnoreCase(a->jvmPath, b->jvmPath);
}

int JreEntry_CompareForSort(void* a, void* b) {
  const JreEntry* x = static_cast<const JreEntry*>(a);
  const JreEntry* y = static_cast<const JreEntry*>(b);
  int bundledX = JreEntry_IsBundled(x), bundledY = JreEntry_IsBundled(y);
  if (bundledX && !bundledY) return -1;
  if (bundledY && !bundledX) return 1;
  // The arguments are swapped to put newer versions first: for x 1.8 and y 1.7 the comparison of y
  // with x gives -1, so x comes first.
  return JreVersion_Compare(y->version, x->version);
}

// Takes over e whatever the outcome, so the caller may go on using e only after a return of 1.
int JreList_AddMerged(JreList* list, JreEntry* e) {
  if (e == NULL) return 0;
  if (list == NULL) {
    JreEntry_Free(e);
    return 0;
  }
  int32_t at = Vector_IndexOf(&list->entries, e);
  if (at < 0) return Vector_Add(&list->entries, e);
  JreEntry* o = static_cast<JreEntry*>(Vector_Get(&list->entries, at));

  bool eWins;
  // For two entries with the same library, the tests run in order of weight: beside the program
  // beats the registry, then a runtime beats a development kit, then current beats not current. If
  // none applies, the entry already listed stays.
  if ((e->flags & JRE_FLAG_BUNDLED) && !(o->flags & JRE_FLAG_BUNDLED)) {
    // A directory knows no version: it takes the registry's description.
    TakeVersion(e, o);
    eWins = true;
  } else if ((o->flags & JRE_FLAG_DEVELOPMENT_KIT) && !(e->flags & JRE_FLAG_DEVELOPMENT_KIT)) {
    eWins = true;
  } else if ((e->flags & JRE_FLAG_CURRENT) && !(o->flags & JRE_FLAG_CURRENT)) {
    eWins = true;
  } else {
    eWins = false;
  }

  // The survivor keeps its own flags and paths but the fuller version.
  if (eWins) {
    // After the directory case above, both counts are equal, so the version is not taken a second
    // time.
    if (o->partCount > e->partCount) TakeVersion(e, o);
    // Current is moved along with the replacement, or it would go on naming an entry that is no
    // longer on the list.
    if (list->current == o) list->current = e;
    Vector_Set(&list->entries, at, e);
    return 1;
  }
  if (e->partCount > o->partCount) TakeVersion(o, e);
  JreEntry_Free(e);
  return 0;
}

void JreList_AddFromRegistry(JreList* list) {
  HKEY key = Reg_OpenKey(HKEY_LOCAL_MACHINE, kJreKey, KEY_READ);
  if (key != NULL) {
    AddKeyEntries(list, key, 0, 1);
    Reg_CloseKey(key);
  }
  key = Reg_OpenKey(HKEY_LOCAL_MACHINE, kJdkKey, KEY_READ);
  if (key == NULL) return;
  // The kits' own CurrentVersion is read only if the runtimes' key produced no current entry, so a
  // current runtime is not displaced by a kit's.
  AddKeyEntries(list, key, 1, list->current == NULL);
  Reg_CloseKey(key);
}

JreList* JreList_Build(const char* const* candidates, int32_t count) {
  JreList* list = static_cast<JreList*>(Mem_Alloc(sizeof(JreList)));
  if (list == NULL) return NULL;
  list->current = NULL;
  // The vector gets the equality that merging searches by and the function that frees its entries.
  if (!Vector_Init(&list->entries, 0, JreEntry_Equals, JreEntry_Free)) {
    Mem_Free(list);
    return NULL;
  }
  // The registry must come before the directories. A directory entry then meets the registry's
  // entry for the same library, takes its version and keeps the bundled flag. In the opposite
  // order a current registry entry would win the merge and the flag would be lost.
  JreList_AddFromRegistry(list);

  StringBuffer programDir, path;
  StringBuffer_Init(&programDir);
  StringBuffer_Init(&path);
  // Shared by all candidates, so the program's directory is looked up at most once and only if a
  // relative candidate needs it.
  int programDirState = 0;  // 0 not yet asked, 1 known, -1 unknown
  for (int32_t i = 0; candidates != NULL && i < count; ++i) {
    ResolveCandidate(candidates[i], &programDir, &programDirState, &path);
    if (StringBuffer_Length(&path) > 0 && File_IsDirectory(StringBuffer_CStr(&path))) {
      JreList_AddMerged(list, JreEntry_FromDirectory(StringBuffer_CStr(&path)));
    }
  }
  StringBuffer_Free(&programDir);
  StringBuffer_Free(&path);

  // An empty list is turned into NULL, so a list that is returned has at least one entry.
  if (JreList_Count(list) == 0) {
    JreList_Free(list);
    return NULL;
  }
  // JreList_Select depends on this order to find the newest match first. Current stays valid
  // because it points to the entry, not to a position.
  JreList_Sort(list, JreEntry_CompareForSort);
  return list;
}

JreList* JreList_Find(void) {
  const PlatformNames* names = Platform_Names();
  // The count comes from sizeof, which works only while jreDirs is an array member and not a
  // pointer.
  return JreList_Build(names->jreDirs, sizeof names->jreDirs / sizeof names->jreDirs[0]);
}

JreEntry* JreList_Select(const JreList* list, const int32_t required[4], int exact) {
  if (list == NULL) return NULL;
  JreEntry* chosen = NULL;
  for (int32_t i = 0; i < JreList_Count(list); ++i) {
    JreEntry* e = JreList_Get(list, i);
    if (JreEntry_IsBundled(e)) return e;
    // The search goes on after a match because a later bundled entry would still take precedence;
    // the first match itself is kept.
    if (chosen != NULL) continue;
    int order = JreVersion_Compare(required, e->version);
    if (exact ? order == 0 : order <= 0) chosen = e;
  }
  return chosen;
}

void JreList_Free(JreList* list) {
  if (list == NULL) return;
  // The entries go with the list, so one obtained from JreList_Select or JreList_Get must not be
  // used after this.
  Vector_Destroy(&list->entries);
  Mem_Free(list);
}

// A NULL list counts as empty, which lets loops over it run zero times.
int32_t JreList_Count(const JreList* list) { return list != NULL ? Vector_Count(&list->entries) : 0; }

JreEntry* JreList_Get(const JreList* list, int32_t index) {
  return list != NULL ? static_cast<JreEntry*>(Vector_Get(&list->entries, index)) : NULL;
}

int JreList_Sort(JreList* list, VectorCompareFn compare) {
  return list != NULL ? Vector_Sort(&list->entries, compare) : 0;
}
