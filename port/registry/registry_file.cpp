// Reads a regedit export file into the registry stand-in's tree.
//
// The file is taken line by line. A "[...]" line names the key that the
// value lines below it fill; a value line is a quoted name (or @ for the
// default value), "=", and the data: a quoted string, dword:XXXXXXXX, or a
// comma-separated hex list (hex: or hex(N):) that a trailing backslash
// continues on the next line. Whatever does not parse is passed over, so one
// bad line costs only itself.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "port/registry/registry_tree.h"
#include "port/registry/win32_registry.h"

namespace {

// Turns export text, in UTF-8 or UTF-16LE, into a tree of keys and values, and offers the lookups
// used on it. RegTree_Load reads the file, RegTree_Parse removes the byte order mark and converts
// UTF-16, and Parser_Run hands lines to Parser_KeyLine or Parser_ValueLine. The Parser carries the
// current key from a key line to the value lines after it. Malformed lines are dropped, but a
// raised outOfMemory flag ends the run and discards the whole tree. Children stay sorted by
// case-folded name, which the binary search in Node_Search depends on; values keep their order of
// arrival.
struct ByteBuf {
  uint8_t* data;
  size_t len;
  size_t cap;
};

// Makes room for extra more bytes by doubling the capacity, starting from 32. With cap 32, len 30
// and extra 4, the 2 free bytes are too few and cap becomes 64. On failure the old block and its
// contents remain valid.
bool ByteBuf_Reserve(ByteBuf* b, size_t extra) {
  if (b->cap - b->len >= extra) return true;
  size_t cap = b->cap ? b->cap : 32;
  while (cap - b->len < extra) {
    // Doubling beyond this point would wrap around to a small number.
    if (cap > SIZE_MAX / 2) return false;
    cap *= 2;
  }
  uint8_t* data = static_cast<uint8_t*>(realloc(b->data, cap));
  if (data == NULL) return false;
  b->data = data;
  b->cap = cap;
  return true;
}

bool ByteBuf_Push(ByteBuf* b, uint8_t byte) {
  if (!ByteBuf_Reserve(b, 1)) return false;
  b->data[b->len++] = byte;
  return true;
}

void ByteBuf_Free(ByteBuf* b) {
  free(b->data);
  b->data = NULL;
  b->len = b->cap = 0;
}

// Folds ASCII letters only, so the bytes of UTF-8 sequences compare as they are and the result
// does not depend on the locale.
unsigned char FoldCase(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWithNoCase(const char* p, const char* end, const char* word) {
  size_t n = strlen(word);
  if (static_cast<size_t>(end - p) < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (FoldCase(static_cast<unsigned char>(p[i])) != FoldCase(static_cast<unsigned char>(word[i])))
      return false;
  }
  return true;
}

const char* SkipBlanks(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  return p;
}

bool OnlyBlanksLeft(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
  return p == end;
}

// UTF-16LE units to UTF-8; an unpaired surrogate becomes U+FFFD, as the
// system's own conversion gives it. A trailing odd byte is dropped.
bool Utf16LeToUtf8(const uint8_t* in, size_t size, ByteBuf* out) {
  size_t units = size / 2;
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = in[2 * i] | (in[2 * i + 1] << 8);
    if (c >= 0xD800 && c <= 0xDFFF) {
      // For the last unit next is 0, which is no low surrogate, so a high surrogate at the very
      // end is replaced.
      uint32_t next = i + 1 < units ? (in[2 * i + 2] | (in[2 * i + 3] << 8)) : 0;
      if (c < 0xDC00 && next >= 0xDC00 && next <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i
        // uses up the second unit.
        c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
        ++i;
      } else {
        c = 0xFFFD;
      }
    }
    uint8_t enc[4];
    size_t n;
    // The lead byte holds the top bits and each later byte six more: U+20AC becomes E2 82 AC.
    if (c < 0x80) {
      enc[0] = static_cast<uint8_t>(c);
      n = 1;
    } else if (c < 0x800) {
      enc[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
      enc[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      n = 2;
    } else if (c < 0x10000) {
      enc[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
      enc[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
      enc[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      n = 3;
    } else {
      enc[0] = static_cast<uint8_t>(0xF0 | (c >> 18));
      enc[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
      enc[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
      enc[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      n = 4;
    }
    if (!ByteBuf_Reserve(out, n)) return false;
    memcpy(out->data + out->len, enc, n);
    out->len += n;
  }
  return true;
}

// Copies len bytes of name, which need not end in a NUL. calloc leaves both lists NULL with zero
// counts, a state that realloc and Node_Free accept.
RegNode* Node_New(const char* name, size_t len) {
  RegNode* node = static_cast<RegNode*>(calloc(1, sizeof(RegNode)));
  if (node == NULL) return NULL;
  node->name = static_cast<char*>(malloc(len + 1));
  if (node->name == NULL) {
    free(node);
    return NULL;
  }
  memcpy(node->name, name, len);
  node->name[len] = '\0';
  return node;
}

// Recursion is bounded by the depth limit the parser keeps.
void Node_Free(RegNode* node) {
  if (node == NULL) return;
  for (int32_t i = 0; i < node->childCount; ++i) Node_Free(node->children[i]);
  for (int32_t i = 0; i < node->valueCount; ++i) {
    free(node->values[i].name);
    free(node->values[i].data);
  }
  free(node->children);
  free(node->values);
  free(node->name);
  free(node);
}

// Index of the child named name, or the complement of where it would go.
int32_t Node_Search(const RegNode* node, const char* name, size_t len) {
  int32_t lo = 0, hi = node->childCount - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    const char* other = node->children[mid]->name;
    int c = RegName_Compare(other, strlen(other), name, len);
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid - 1;
    } else {
      return mid;
    }
  }
  // lo is the insertion place. Its complement is negative even for place 0, which becomes -1, so
  // it cannot be taken for a found index.
  return ~lo;
}

// Finds the child or inserts it at its sorted place. A name that differs only in case returns the
// existing child, which keeps its first spelling. NULL means that memory ran out, and the node is
// still consistent then.
RegNode* Node_GetChild(RegNode* node, const char* name, size_t len) {
  int32_t at = Node_Search(node, name, len);
  if (at >= 0) return node->children[at];
  at = ~at;
  if (node->childCount == node->childCapacity) {
    int32_t cap = node->childCapacity ? node->childCapacity * 2 : 4;
    RegNode** children =
        static_cast<RegNode**>(realloc(node->children, static_cast<size_t>(cap) * sizeof(RegNode*)));
    if (children == NULL) return NULL;
    // Stored before Node_New can fail, because realloc may have moved the array.
    node->children = children;
    node->childCapacity = cap;
  }
  RegNode* child = Node_New(name, len);
  if (child == NULL) return NULL;
  // Inserting at 1 among 3 children moves the 2 from index 1 onwards up one place, which keeps the
  // order.
  memmove(node->children + at + 1, node->children + at,
          static_cast<size_t>(node->childCount - at) * sizeof(RegNode*));
  node->children[at] = child;
  node->childCount++;
  return child;
}

// Takes ownership of name and data whatever the outcome. A later line for
// the same name replaces the earlier one, as an import would.
bool Node_SetValue(RegNode* node, char* name, DWORD type, uint8_t* data, DWORD size) {
  for (int32_t i = 0; i < node->valueCount; ++i) {
    RegValue* v = &node->values[i];
    if (RegName_Compare(v->name, strlen(v->name), name, strlen(name)) == 0) {
      // The entry keeps its first spelling of the name, so only the old data and the new name are
      // freed.
      free(v->data);
      free(name);
      v->type = type;
      v->data = data;
      v->size = size;
      return true;
    }
  }
  if (node->valueCount == node->valueCapacity) {
    int32_t cap = node->valueCapacity ? node->valueCapacity * 2 : 4;
    RegValue* values =
        static_cast<RegValue*>(realloc(node->values, static_cast<size_t>(cap) * sizeof(RegValue)));
    if (values == NULL) {
      free(name);
      free(data);
      return false;
    }
    node->values = values;
    node->valueCapacity = cap;
  }
  node->values[node->valueCount++] = RegValue{name, type, data, size};
  return true;
}

struct Parser {
  RegTree* tree;
  RegNode* current;  // the key value lines go to; NULL to pass them over
  bool unicode;      // "Version 5.00": string types in hex lists are UTF-16LE
  bool sawFirstLine;
  bool outOfMemory;
};

void Parser_KeyLine(Parser* ps, const char* p, const char* end) {
  // Cleared first, so that values below a line rejected here are passed over instead of landing in
  // the previous key.
  ps->current = NULL;
  // Searching back from the end finds the last "]", so a key name may contain that character
  // itself.
  const char* close = end;
  while (close > p && close[-1] != ']') --close;
  if (close == p) return;
  --close;
  // "[-...]" is the export format's mark for deleting a key. Nothing is deleted here, and the
  // values below it are skipped.
  if (p < close && *p == '-') return;

  const char* rootEnd = static_cast<const char*>(memchr(p, '\\', static_cast<size_t>(close - p)));
  if (rootEnd == NULL) rootEnd = close;
  size_t rootLen = static_cast<size_t>(rootEnd - p);
  RegNode* node;
  int32_t depth;
  if (RegName_Compare(p, rootLen, "HKEY_LOCAL_MACHINE", 18) == 0) {
    node = ps->tree->machine;
    depth = 0;
  } else if (RegName_Compare(p, rootLen, "HKEY_CLASSES_ROOT", 17) == 0) {
    node = ps->tree->classes;
    // This root is SOFTWARE\Classes under the machine node, so two levels of the depth limit are
    // already used.
    depth = 2;
  } else {
    return;
  }

  // Check the whole path before creating any of it.
  for (const char* q = rootEnd; q < close;) {
    const char* name = q + 1;
    const char* next = name;
    while (next < close && *next != '\\') ++next;
    size_t len = static_cast<size_t>(next - name);
    // One bad name refuses the whole line, and a path ending in a separator counts as having an
    // empty last name.
    if (len == 0 || len > REG_MAX_KEY_NAME || ++depth > REG_MAX_DEPTH) return;
    q = next;
  }
  for (const char* q = rootEnd; q < close;) {
    const char* name = q + 1;
    const char* next = name;
    while (next < close && *next != '\\') ++next;
    node = Node_GetChild(node, name, static_cast<size_t>(next - name));
    if (node == NULL) {
      ps->outOfMemory = true;
      return;
    }
    q = next;
  }
  ps->current = node;
}

// A quoted text with \\ and \" escapes, from the opening quote at *pp to its
// closing quote on the same line.
bool ParseQuoted(const char** pp, const char* end, ByteBuf* out, bool* oom) {
  const char* p = *pp + 1;
  while (p < end) {
    char c = *p;
    if (c == '"') {
      *pp = p + 1;
      return true;
    }
    // A backslash before any other character stands for itself: a\\b\c gives a\b\c.
    if (c == '\\' && p + 1 < end && (p[1] == '\\' || p[1] == '"')) {
      c = p[1];
      ++p;
    }
    if (!ByteBuf_Push(out, static_cast<uint8_t>(c))) {
      *oom = true;
      return false;
    }
    ++p;
  }
  // There was no closing quote. *pp has not moved, and the caller drops the line.
  return false;
}

// Hex bytes "xx,xx,..." up to the end of the line, following a trailing
// backslash onto the next line. *pp ends where reading stopped.
bool ParseHexList(const char** pp, const char* end, ByteBuf* out, bool* oom) {
  const char* p = *pp;
  bool ok = true;
  for (;;) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    if (p == end || *p == '\n') break;
    if (*p == '\\') {
      ++p;
      while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
      // The backslash was the last thing on its line, so the list carries on below.
      if (p < end && *p == '\n') {
        ++p;
        continue;
      }
      // A backslash at the very end of the text simply finishes the list.
      if (p == end) break;
      ok = false;
      break;
    }
    // A byte needs exactly two digits, so "1,2" fails at the comma. The comma after a byte is
    // optional: "01 02" reads like "01,02".
    int hi = HexDigit(*p);
    int lo = p + 1 < end ? HexDigit(p[1]) : -1;
    if (hi < 0 || lo < 0) {
      ok = false;
      break;
    }
    if (!ByteBuf_Push(out, static_cast<uint8_t>(hi << 4 | lo))) {
      *oom = true;
      ok = false;
      break;
    }
    p += 2;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p < end && *p == ',') ++p;
  }
  *pp = p;
  return ok;
}

// One value line starting at p. Returns where the line (or, for a continued
// hex list, its last line) ends.
const char* Parser_ValueLine(Parser* ps, const char* p, const char* lineEnd, const char* end) {
  if (ps->current == NULL) return lineEnd;
  ByteBuf name = {};
  ByteBuf data = {};
  bool oom = false;
  // Moves past this line only for a hex list, which may end several lines further down.
  const char* stop = lineEnd;
  DWORD type = REG_NONE;
  bool ok = false;

  // "@" leaves the name empty, so it fills the same value as a quoted empty name.
  if (*p == '@') {
    ++p;
    ok = true;
  } else {
    // Names are stored as NUL-terminated strings, so one with a NUL inside is refused.
    ok = ParseQuoted(&p, lineEnd, &name, &oom) && name.len <= REG_MAX_VALUE_NAME &&
         (name.len == 0 || memchr(name.data, 0, name.len) == NULL);
  }
  if (ok) {
    ok = false;
    p = SkipBlanks(p, lineEnd);
    if (p < lineEnd && *p == '=') {
      p = SkipBlanks(p + 1, lineEnd);
      if (p < lineEnd && *p == '"') {
        type = REG_SZ;
        // Text after the closing quote spoils the line. The NUL pushed last counts in the size, so
        // "ab" is stored with size 3.
        ok = ParseQuoted(&p, lineEnd, &data, &oom) && OnlyBlanksLeft(p, lineEnd) &&
             ByteBuf_Push(&data, 0);
      } else if (StartsWithNoCase(p, lineEnd, "dword:")) {
        p += 6;
        uint32_t v = 0;
        int digits = 0;
        // Reading goes on to a ninth digit so that a number too long for 32 bits is noticed and
        // refused, not cut short.
        for (; p < lineEnd && HexDigit(*p) >= 0 && digits < 9; ++p, ++digits)
          v = v << 4 | static_cast<uint32_t>(HexDigit(*p));
        type = REG_DWORD;
        ok = digits >= 1 && digits <= 8 && OnlyBlanksLeft(p, lineEnd);
        // Stored low byte first: dword:00000102 becomes 02 01 00 00.
        for (int i = 0; ok && i < 4; ++i) ok = ByteBuf_Push(&data, static_cast<uint8_t>(v >> (8 * i)));
      } else if (StartsWithNoCase(p, lineEnd, "hex")) {
        p += 3;
        type = REG_BINARY;
        bool typeOk = true;
        // The number in parentheses is hexadecimal as well, so hex(10): means type 16. Without it
        // the type stays REG_BINARY.
        if (p < lineEnd && *p == '(') {
          ++p;
          uint32_t t = 0;
          int digits = 0;
          for (; p < lineEnd && HexDigit(*p) >= 0 && digits < 9; ++p, ++digits)
            t = t << 4 | static_cast<uint32_t>(HexDigit(*p));
          typeOk = digits >= 1 && digits <= 8 && p < lineEnd && *p == ')';
          if (typeOk) ++p;
          type = t;
        }
        if (typeOk && p < lineEnd && *p == ':') {
          ++p;
          // Given end instead of lineEnd, since the list may continue on later lines. stop is
          // updated even if the list is bad, so that lines already read are not parsed again.
          ok = ParseHexList(&p, end, &data, &oom);
          stop = p;
        }
        bool isString = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
        // After a REGEDIT4 header the bytes are kept as they are. Otherwise 41 00 00 00 becomes 41
        // 00, with size 2.
        if (ok && ps->unicode && isString) {
          ByteBuf narrow = {};
          ok = Utf16LeToUtf8(data.data, data.len, &narrow);
          // The conversion fails only when memory runs out, never because of its input.
          oom = oom || !ok;
          ByteBuf_Free(&data);
          data = narrow;
        }
      }
    }
  }
  if (oom) ps->outOfMemory = true;
  // The NUL ends the name and also gives the default value, whose buffer was empty, an allocated
  // name.
  if (ok && ByteBuf_Push(&name, 0)) {
    uint8_t* bytes = data.data;
    if (bytes == NULL) bytes = static_cast<uint8_t*>(malloc(1));  // an empty hex list
    if (bytes == NULL ||
        !Node_SetValue(ps->current, reinterpret_cast<char*>(name.data), type, bytes,
                       static_cast<DWORD>(data.len)))
      ps->outOfMemory = true;
    // Node_SetValue has taken over both buffers by now, so this path must not reach the frees
    // below.
    return stop;
  }
  ByteBuf_Free(&name);
  ByteBuf_Free(&data);
  return stop;
}

void Parser_Run(Parser* ps, const char* p, const char* end) {
  while (p < end) {
    const char* lineEnd = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
    if (lineEnd == NULL) lineEnd = end;
    const char* text = SkipBlanks(p, lineEnd);
    const char* textEnd = lineEnd;
    while (textEnd > text && (textEnd[-1] == '\r' || textEnd[-1] == ' ' || textEnd[-1] == '\t'))
      --textEnd;
    if (text < textEnd && *text != ';') {
      // Only the first line that is neither blank nor a comment can switch unicode off; any other
      // header leaves it on.
      if (!ps->sawFirstLine) {
        ps->sawFirstLine = true;
        if (textEnd - text == 8 && memcmp(text, "REGEDIT4", 8) == 0) ps->unicode = false;
      }
      if (*text == '[') {
        Parser_KeyLine(ps, text + 1, textEnd);
      } else if (*text == '"' || *text == '@') {
        lineEnd = Parser_ValueLine(ps, text, textEnd, end);
        // A continued hex list may have read past this line; resume after it.
        if (lineEnd < end && *lineEnd != '\n') {
          // The returned place may be the trimmed end of the line, on a carriage return or blank,
          // or the point where a hex list went wrong. Either way the rest of that line is skipped.
          const char* nl = static_cast<const char*>(memchr(lineEnd, '\n', static_cast<size_t>(end - lineEnd)));
          lineEnd = nl != NULL ? nl : end;
        }
      }
    }
    if (ps->outOfMemory) return;
    p = lineEnd < end ? lineEnd + 1 : end;
  }
}

// Builds what a tree has even without a file: the machine root with SOFTWARE\Classes in it.
// classes points into that subtree, so keys written through either root show up under both.
RegTree* Tree_NewEmpty() {
  RegTree* tree = static_cast<RegTree*>(calloc(1, sizeof(RegTree)));
  if (tree == NULL) return NULL;
  tree->machine = Node_New("HKEY_LOCAL_MACHINE", 18);
  RegNode* software = tree->machine ? Node_GetChild(tree->machine, "SOFTWARE", 8) : NULL;
  tree->classes = software ? Node_GetChild(software, "Classes", 7) : NULL;
  // A failure in any step above leaves classes NULL, so one test covers them all. RegTree_Free
  // copes with a missing machine node.
  if (tree->classes == NULL) {
    RegTree_Free(tree);
    return NULL;
  }
  return tree;
}

}  // namespace

// Compares folded bytes, and puts a name before a longer one that begins with it: "Soft" comes
// before "SOFTWARE". Lengths are passed in because names taken from the text have no NUL after
// them. Sorting and searching of children rely on this same order.
int RegName_Compare(const char* a, size_t aLen, const char* b, size_t bLen) {
  size_t n = aLen < bLen ? aLen : bLen;
  for (size_t i = 0; i < n; ++i) {
    int ca = FoldCase(static_cast<unsigned char>(a[i]));
    int cb = FoldCase(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return aLen == bLen ? 0 : (aLen < bLen ? -1 : 1);
}

RegNode* RegNode_FindChild(const RegNode* node, const char* name, size_t len) {
  int32_t at = Node_Search(node, name, len);
  return at >= 0 ? node->children[at] : NULL;
}

const RegValue* RegNode_FindValue(const RegNode* node, const char* name) {
  // The default value is stored under the empty name, so NULL and "" both find it.
  if (name == NULL) name = "";
  size_t len = strlen(name);
  for (int32_t i = 0; i < node->valueCount; ++i) {
    const RegValue* v = &node->values[i];
    if (RegName_Compare(v->name, strlen(v->name), name, len) == 0) return v;
  }
  return NULL;
}

void RegTree_Free(RegTree* tree) {
  if (tree == NULL) return;
  // classes lies inside this subtree and goes with it; freeing it separately would free it twice.
  Node_Free(tree->machine);
  free(tree);
}

RegTree* RegTree_Parse(const uint8_t* bytes, size_t size) {
  RegTree* tree = Tree_NewEmpty();
  if (tree == NULL) return NULL;
  // Holds the converted text that bytes then points into, so it has to last until Parser_Run is
  // done. The tree keeps copies, not pointers into it.
  ByteBuf wide = {};
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    if (!Utf16LeToUtf8(bytes + 2, size - 2, &wide)) {
      ByteBuf_Free(&wide);
      RegTree_Free(tree);
      return NULL;
    }
    bytes = wide.data;
    size = wide.len;
  } else if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    bytes += 3;
    size -= 3;
  }
  Parser ps = {tree, NULL, true, false, false};
  // bytes is also NULL when a UTF-16 file holds nothing after its mark; the tree then stays empty.
  if (bytes != NULL) {
    const char* text = reinterpret_cast<const char*>(bytes);
    Parser_Run(&ps, text, text + size);
  }
  ByteBuf_Free(&wide);
  if (ps.outOfMemory) {
    RegTree_Free(tree);
    return NULL;
  }
  return tree;
}

RegTree* RegTree_Load(const char* path) {
  if (path == NULL || path[0] == '\0') return RegTree_Parse(NULL, 0);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened gives the same empty tree as no path at all, which leaves NULL to
  // mean that memory ran out.
  if (fd < 0) return RegTree_Parse(NULL, 0);
  struct stat st;
  uint8_t* bytes = NULL;
  size_t size = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<unsigned long long>(st.st_size) < SIZE_MAX) {
    size_t want = static_cast<size_t>(st.st_size);
    bytes = static_cast<uint8_t*>(malloc(want));
    while (bytes != NULL && size < want) {
      ssize_t n = read(fd, bytes + size, want - size);
      // If the file has become shorter since fstat, the part that was read is parsed.
      if (n <= 0) break;
      size += static_cast<size_t>(n);
    }
  }
  close(fd);
  RegTree* tree = RegTree_Parse(bytes, size);
  free(bytes);
  return tree;
}
