/*
 * Finds the file name within a path and answers file tests through the system's attribute query.
 */
#include "launcher/util/path.h"

#include <stddef.h>

#include "port/kernel/win32_kernel.h"

const char* Path_FileNamePart(const char* path) {
  if (path == NULL) return NULL;
  const char* name = NULL;
  for (const char* p = path; *p != '\0'; ++p) {
    // The last separator wins, so "a/b/" yields the empty string at its end.
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  if (name != NULL) return name;
  // "C:b.txt" yields "b.txt".
  if (path[0] != '\0' && path[1] == ':') return path + 2;
  return path;
}

int File_Exists(const char* path) {
  return path != NULL && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int File_IsFile(const char* path) {
  if (path == NULL) return 0;
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int File_IsDirectory(const char* path) {
  if (path == NULL) return 0;
  DWORD attributes = GetFileAttributesA(path);
  // The failure value has every bit set, so without the first test a missing path would pass as a
  // directory.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
