// File attributes, full paths, module names and libraries.
#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "port/kernel/win32_kernel.h"

namespace {

// The running program's path, heap-allocated (NULL with the last error set).
char* ReadProgramPath() {
  size_t cap = 256;
  for (;;) {
    char* buf = static_cast<char*>(malloc(cap));
    if (buf == NULL) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return NULL;
    }
    ssize_t n = readlink("/proc/self/exe", buf, cap);
    if (n < 0) {
      // The errno is turned into a code before free runs, since free might change it.
      SetLastError(Port_ErrorFromErrno(errno));
      free(buf);
      return NULL;
    }
    // A result that fills the buffer exactly may have been cut and leaves no room for the NUL, so
    // only a shorter one is accepted: 255 bytes fit the first buffer, 256 bytes lead to a second
    // try with 512.
    if (static_cast<size_t>(n) < cap) {
      buf[n] = '\0';
      return buf;
    }
    // readlink cuts silently: try again with more room.
    free(buf);
    cap *= 2;
  }
}

}  // namespace

// stat follows symbolic links, so a link reports its target's attributes and a dangling one fails
// with ERROR_FILE_NOT_FOUND.
DWORD GetFileAttributesA(LPCSTR path) {
  if (path == NULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st;
  if (stat(path, &st) != 0) {
    SetLastError(Port_ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  // Only the owner's write bit decides, whichever user the process runs as.
  return (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

// Works on the text alone: the path need not exist and symbolic links are not resolved. With /a/b
// as the current directory, "../c/./d" becomes "/a/c/d". Returns the length without the NUL when
// the result fits, otherwise the size needed with it, leaving buffer and filePart untouched.
DWORD GetFullPathNameA(LPCSTR path, DWORD size, LPSTR buffer, LPSTR* filePart) {
  if (path == NULL || path[0] == '\0') {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  char* cwd = NULL;
  size_t cwdLen = 0;
  if (path[0] != '/') {
    // With a null buffer and size 0 the C library allocates the string itself, so it is freed
    // below.
    cwd = getcwd(NULL, 0);
    if (cwd == NULL) {
      SetLastError(Port_ErrorFromErrno(errno));
      return 0;
    }
    cwdLen = strlen(cwd);
  }
  size_t pathLen = strlen(path);
  // The folded result is never longer than the joined input.
  char* out = static_cast<char*>(malloc(cwdLen + pathLen + 3));
  if (out == NULL) {
    free(cwd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  size_t len = 0;
  out[len++] = '/';
  // Part 0 is the current directory, skipped for an absolute path. Both parts fold into the same
  // output, so a ".." in the path can climb out of the current directory.
  for (int part = 0; part < 2; ++part) {
    const char* p = part == 0 ? cwd : path;
    if (p == NULL) continue;
    while (*p != '\0') {
      while (*p == '/') ++p;
      const char* seg = p;
      while (*p != '\0' && *p != '/') ++p;
      size_t segLen = static_cast<size_t>(p - seg);
      if (segLen == 0 || (segLen == 1 && seg[0] == '.')) continue;
      if (segLen == 2 && seg[0] == '.' && seg[1] == '.') {
        // Up one level; the root is its own parent.
        while (len > 1 && out[len - 1] != '/') --len;
        if (len > 1) --len;
        continue;
      }
      // Between segments the output never ends in a slash unless it is the root alone, so a
      // separator is needed only past the root.
      if (len > 1) out[len++] = '/';
      memcpy(out + len, seg, segLen);
      len += segLen;
    }
  }
  // A trailing slash in the input is kept, which makes the file part below come out as NULL.
  if (path[pathLen - 1] == '/' && len > 1) out[len++] = '/';
  out[len] = '\0';
  free(cwd);

  DWORD result;
  if (buffer != NULL && len < size) {
    memcpy(buffer, out, len + 1);
    if (filePart != NULL) {
      // The result starts with a slash, so strrchr always finds one. The file part points into the
      // caller's buffer.
      char* name = strrchr(buffer, '/') + 1;
      *filePart = *name != '\0' ? name : NULL;
    }
    result = static_cast<DWORD>(len);
  } else {
    result = static_cast<DWORD>(len + 1);
  }
  free(out);
  return result;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  char* owned = NULL;
  const char* name = NULL;
  if (module != NULL) {
    struct link_map* map = NULL;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == NULL) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    // This string belongs to the loader; only a path from ReadProgramPath is held in owned and
    // freed at the end.
    name = map->l_name;
  }
  // The main program's own entry carries no name.
  if (name == NULL || name[0] == '\0') {
    owned = ReadProgramPath();
    if (owned == NULL) return 0;
    name = owned;
  }
  size_t len = strlen(name);
  DWORD result;
  if (buffer == NULL || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    result = 0;
  } else if (len < size) {
    memcpy(buffer, name, len + 1);
    SetLastError(ERROR_SUCCESS);
    result = static_cast<DWORD>(len);
  } else {
    // A name too long is cut but still terminated, and size is returned: "/a/bcd" with size 5
    // leaves "/a/b" and gives 5.
    memcpy(buffer, name, size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    result = size;
  }
  free(owned);
  return result;
}

HMODULE LoadLibraryA(LPCSTR path) {
  if (path == NULL || path[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NULL;
  }
  // Global binding, as a Java runtime's own libraries expect of the loader
  // that brought in its virtual machine.
  void* handle = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
  if (handle == NULL) {
    // The system error code cannot say why (a library for another machine,
    // a missing dependency), so the loader's own words are printed on demand.
    const char* reason = dlerror();
    const char* trace = getenv("VANTREL_LOADER_TRACE");
    if (trace != NULL && trace[0] != '\0' && GetStdHandle(STD_ERROR_HANDLE) != INVALID_HANDLE_VALUE) {
      fprintf(stderr, "LoadLibrary %s: %s\n", path, reason != NULL ? reason : "not loaded");
      fflush(stderr);
    }
    // Set after the trace, because GetStdHandle may set the last error too.
    SetLastError(ERROR_MOD_NOT_FOUND);
    return NULL;
  }
  return static_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (module == NULL || name == NULL) {
    SetLastError(ERROR_INVALID_HANDLE);
    return NULL;
  }
  void* address = dlsym(module, name);
  if (address == NULL) {
    // Takes the loader's pending message so that a later dlerror call does not report this
    // failure.
    dlerror();
    SetLastError(ERROR_PROC_NOT_FOUND);
    return NULL;
  }
  return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE module) {
  if (module == NULL || dlclose(module) != 0) {
    dlerror();
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
