// The Win32-shaped registry calls over the tree read from VANTREL_REGISTRY.
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "port/registry/registry_tree.h"
#include "port/registry/win32_registry.h"

// Answers registry open, close, query and enumerate calls from a read-only tree that is parsed
// from a file and cached. Open, query and enumerate turn their key into a node through
// Key_Resolve, which takes a counted reference on the node's tree; they give it back before
// returning, except that a successful open leaves it with the new handle. A root key is looked up
// in the current cache each time, while an opened key stays with its own tree even after a reload.
// s_lock guards the cache and the counts; nodes are read without it because these calls do not
// alter them.
struct PortKey {
  uint32_t magic;
  RegTree* tree;
  RegNode* node;
};

namespace {

constexpr uint32_t PORT_KEY_MAGIC = 0x52454B59u;

// Rights that would change the registry; the stand-in has none to give.
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000u /* DELETE */ |
    0x00040000u /* WRITE_DAC */ | 0x00080000u /* WRITE_OWNER */;

// Which file the cached tree came from, so that a changed variable or file
// is read again.
struct FileIdentity {
  char* path;
  bool exists;
  dev_t device;
  ino_t inode;
  off_t size;
  struct timespec modified;
};

pthread_mutex_t s_lock = PTHREAD_MUTEX_INITIALIZER;
RegTree* s_tree = NULL;  // the cache holds one reference
FileIdentity s_identity = {};

void Identity_Read(const char* path, FileIdentity* id) {
  struct stat st;
  id->exists = path != NULL && stat(path, &st) == 0;
  if (id->exists) {
    id->device = st.st_dev;
    id->inode = st.st_ino;
    id->size = st.st_size;
    id->modified = st.st_mtim;
  }
}

bool Identity_Matches(const FileIdentity* a, const char* path, const FileIdentity* b) {
  bool samePath = (a->path == NULL && path == NULL) ||
                  (a->path != NULL && path != NULL && strcmp(a->path, path) == 0);
  if (!samePath || a->exists != b->exists) return false;
  // A file missing both times matches, so the empty tree is kept instead of being built again on
  // each call. The remaining fields were not filled in and must not be compared.
  if (!a->exists) return true;
  return a->device == b->device && a->inode == b->inode && a->size == b->size &&
         a->modified.tv_sec == b->modified.tv_sec && a->modified.tv_nsec == b->modified.tv_nsec;
}

// The caller must hold s_lock. The last reference frees the tree.
void Tree_ReleaseLocked(RegTree* tree) {
  if (--tree->refs == 0) RegTree_Free(tree);
}

RegTree* Tree_Acquire() {
  pthread_mutex_lock(&s_lock);
  const char* path = getenv("VANTREL_REGISTRY");
  if (path != NULL && path[0] == '\0') path = NULL;
  FileIdentity now = {};
  // The file is examined before it is loaded: if it changes in between, the stored identity is
  // already out of date and the next call reads it again.
  Identity_Read(path, &now);
  if (s_tree == NULL || !Identity_Matches(&s_identity, path, &now)) {
    char* pathCopy = path != NULL ? strdup(path) : NULL;
    RegTree* tree = (path == NULL || pathCopy != NULL) ? RegTree_Load(path) : NULL;
    if (tree == NULL) {
      free(pathCopy);
      pthread_mutex_unlock(&s_lock);
      return NULL;
    }
    // This one reference belongs to the cache. The old tree loses the cache's reference below but
    // lives on while opened keys still hold theirs.
    tree->refs = 1;
    if (s_tree != NULL) Tree_ReleaseLocked(s_tree);
    free(s_identity.path);
    s_tree = tree;
    s_identity = now;
    // now.path is still NULL from its initializer, so the owned copy has to be stored after the
    // struct assignment.
    s_identity.path = pathCopy;
  }
  RegTree* tree = s_tree;
  tree->refs++;
  pthread_mutex_unlock(&s_lock);
  return tree;
}

void Tree_Release(RegTree* tree) {
  pthread_mutex_lock(&s_lock);
  Tree_ReleaseLocked(tree);
  pthread_mutex_unlock(&s_lock);
}

bool IsRootKey(HKEY key) { return key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT; }

// The values from 0x80000000 up are the system's predefined keys, not
// addresses; only two of them exist here.
bool IsPredefinedKey(HKEY key) {
  uintptr_t v = reinterpret_cast<uintptr_t>(key);
  return v >= 0x80000000u && v <= 0x800000FFu;
}

PortKey* Key_Cast(HKEY key) {
  // The range test comes before the magic test because a predefined key is a bare number, not an
  // address that can be read through.
  if (key == NULL || IsPredefinedKey(key) || key->magic != PORT_KEY_MAGIC) return NULL;
  return key;
}

// The node a key stands for, with a reference on its tree that the caller
// gives back through Tree_Release.
LONG Key_Resolve(HKEY key, RegTree** tree, RegNode** node) {
  if (IsRootKey(key)) {
    *tree = Tree_Acquire();
    if (*tree == NULL) return ERROR_NOT_ENOUGH_MEMORY;
    *node = key == HKEY_LOCAL_MACHINE ? (*tree)->machine : (*tree)->classes;
    return ERROR_SUCCESS;
  }
  PortKey* open = Key_Cast(key);
  if (open == NULL) return ERROR_INVALID_HANDLE;
  pthread_mutex_lock(&s_lock);
  open->tree->refs++;
  pthread_mutex_unlock(&s_lock);
  *tree = open->tree;
  *node = open->node;
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result) {
  (void)options;
  if (result == NULL) return ERROR_INVALID_PARAMETER;
  *result = NULL;
  RegTree* tree;
  RegNode* node;
  LONG rc = Key_Resolve(key, &tree, &node);
  if (rc != ERROR_SUCCESS) return rc;

  if (subKey != NULL && subKey[0] == '\\') rc = ERROR_BAD_PATHNAME;
  // "A\B\" yields A, then B, then stops at the NUL, while an empty name between two separators is
  // a bad path. A NULL or empty subKey skips the loop, so the result is another handle to the same
  // key.
  for (const char* p = subKey; rc == ERROR_SUCCESS && p != NULL && *p != '\0';) {
    const char* sep = strchr(p, '\\');
    size_t len = sep != NULL ? static_cast<size_t>(sep - p) : strlen(p);
    if (len == 0) {
      rc = ERROR_BAD_PATHNAME;
      break;
    }
    node = RegNode_FindChild(node, p, len);
    if (node == NULL) rc = ERROR_FILE_NOT_FOUND;
    // One trailing separator is allowed.
    p = sep != NULL ? sep + 1 : p + len;
  }
  // Rights are checked after the walk, so a missing key reports ERROR_FILE_NOT_FOUND even when
  // write access was asked for.
  if (rc == ERROR_SUCCESS && (access & kWriteRights) != 0) rc = ERROR_ACCESS_DENIED;
  if (rc == ERROR_SUCCESS) {
    PortKey* open = static_cast<PortKey*>(malloc(sizeof(PortKey)));
    if (open == NULL) {
      rc = ERROR_NOT_ENOUGH_MEMORY;
    } else {
      *open = PortKey{PORT_KEY_MAGIC, tree, node};
      *result = open;
      // Returning here keeps the reference from Key_Resolve; RegCloseKey gives it back.
      return ERROR_SUCCESS;
    }
  }
  Tree_Release(tree);
  return rc;
}

LONG RegCloseKey(HKEY key) {
  if (IsRootKey(key)) return ERROR_SUCCESS;
  PortKey* open = Key_Cast(key);
  if (open == NULL) return ERROR_INVALID_HANDLE;
  open->magic = 0;
  Tree_Release(open->tree);
  free(open);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD dataSize) {
  if (reserved != NULL || (data != NULL && dataSize == NULL)) return ERROR_INVALID_PARAMETER;
  RegTree* tree;
  RegNode* node;
  LONG rc = Key_Resolve(key, &tree, &node);
  if (rc != ERROR_SUCCESS) return rc;
  const RegValue* v = RegNode_FindValue(node, valueName);
  if (v == NULL) {
    rc = ERROR_FILE_NOT_FOUND;
  } else {
    if (type != NULL) *type = v->type;
    if (data != NULL && *dataSize < v->size) {
      rc = ERROR_MORE_DATA;
    } else if (data != NULL) {
      memcpy(data, v->data, v->size);
    }
    // The full size is stored in both outcomes, after the test above has used the caller's
    // capacity. A 10-byte value with a 4-byte buffer gives ERROR_MORE_DATA, sets *dataSize to 10
    // and leaves data alone.
    if (dataSize != NULL) *dataSize = v->size;
  }
  Tree_Release(tree);
  return rc;
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPSTR className, LPDWORD classSize, FILETIME* lastWriteTime) {
  if (name == NULL || nameSize == NULL || reserved != NULL) return ERROR_INVALID_PARAMETER;
  RegTree* tree;
  RegNode* node;
  LONG rc = Key_Resolve(key, &tree, &node);
  if (rc != ERROR_SUCCESS) return rc;
  if (index >= static_cast<DWORD>(node->childCount)) {
    rc = ERROR_NO_MORE_ITEMS;
  } else {
    const char* child = node->children[index]->name;
    size_t len = strlen(child);
    // *nameSize counts the NUL on entry but not on return: "Classes" needs 8 and gives back 7.
    // When the buffer is too small, it is left unchanged.
    if (len >= *nameSize) {
      rc = ERROR_MORE_DATA;
    } else {
      memcpy(name, child, len + 1);
      *nameSize = static_cast<DWORD>(len);
      if (className != NULL && classSize != NULL && *classSize > 0) className[0] = '\0';
      if (classSize != NULL) *classSize = 0;
      if (lastWriteTime != NULL) *lastWriteTime = FILETIME{0, 0};
    }
  }
  Tree_Release(tree);
  return rc;
}
