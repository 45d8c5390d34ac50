/*
 * Gives callers one set of stream calls that check the open and access flags, then pass the work
 * to the operation table stored in the stream's header. Opening runs in two steps: the table's
 * open makes the object, then the shared code fills in its header, and only from then on do the
 * file operations recognise it. Pushed-back bytes live in the header, so the shared read serves
 * them before it asks the table for more. Closing ends the use of a stream but keeps its memory;
 * destroying also releases the name and the object.
 */
#include "launcher/util/stream.h"

#include <limits.h>
#include <string.h>

#include "launcher/util/memory.h"

namespace {

Stream* FileStream_Open(const char* name, const char* mode) {
  if (name == NULL || mode == NULL) return NULL;
  FILE* file = fopen(name, mode);
  if (file == NULL) return NULL;
  FileStream* fs = static_cast<FileStream*>(Mem_Alloc(sizeof(FileStream)));
  if (fs == NULL) {
    fclose(file);
    return NULL;
  }
  // Zeroed so that the header holds no stray pointers until Stream_InitHeader fills it in.
  memset(fs, 0, sizeof *fs);
  fs->file = file;
  return &fs->header;
}

int FileStream_Reopen(Stream* s, const char* name, const char* mode) {
  FileStream* fs = FileStream_Cast(s);
  if (fs == NULL || fs->file == NULL) return 0;
  // freopen closes the old FILE even when it fails, so the NULL it then returns must replace the
  // old pointer; a later close would otherwise close that FILE twice.
  fs->file = freopen(name, mode, fs->file);
  return fs->file != NULL;
}

// The FILE's error indicator stays set, so once a call failed every later
// call on it fails too.
int32_t FileStream_Read(Stream* s, void* buffer, int32_t length) {
  FileStream* fs = FileStream_Cast(s);
  if (fs == NULL || fs->file == NULL || length < 0) return -1;
  size_t n = fread(buffer, 1, static_cast<size_t>(length), fs->file);
  return ferror(fs->file) ? -1 : static_cast<int32_t>(n);
}

int32_t FileStream_Write(Stream* s, const void* bytes, int32_t length) {
  FileStream* fs = FileStream_Cast(s);
  if (fs == NULL || fs->file == NULL || length < 0) return -1;
  // A full count means the C runtime took the bytes; they may sit in its buffer until a flush or
  // close.
  size_t n = fwrite(bytes, 1, static_cast<size_t>(length), fs->file);
  return ferror(fs->file) ? -1 : static_cast<int32_t>(n);
}

int FileStream_Flush(Stream* s) {
  FileStream* fs = FileStream_Cast(s);
  return fs != NULL && fs->file != NULL && fflush(fs->file) == 0;
}

int FileStream_IsEof(Stream* s) {
  FileStream* fs = FileStream_Cast(s);
  return fs != NULL && fs->file != NULL && feof(fs->file) != 0;
}

// The FILE stays open for whoever holds it; a later FileStream_Close finds NULL and does nothing.
void FileStream_Detach(Stream* s) {
  FileStream* fs = FileStream_Cast(s);
  if (fs != NULL) fs->file = NULL;
}

void FileStream_Close(Stream* s) {
  FileStream* fs = FileStream_Cast(s);
  if (fs == NULL || fs->file == NULL) return;
  fclose(fs->file);
  fs->file = NULL;
}

void FileStream_Free(Stream* s) {
  if (FileStream_Cast(s) != NULL) Mem_Free(s);
}

// Entries match the fields of StreamOps by position, so both orders must change together.
const StreamOps kFileStreamOps = {
    FileStream_Open,  FileStream_Reopen, FileStream_Read,  FileStream_Write, FileStream_Flush,
    FileStream_IsEof, FileStream_Detach, FileStream_Close, FileStream_Free,
};

bool Stream_IsUsable(const Stream* s, uint32_t access) {
  return s != NULL && (s->flags & STREAM_FLAG_OPEN) != 0 && (s->flags & access) != 0;
}

}  // namespace

const StreamOps* FileStream_GetOps(void) { return &kFileStreamOps; }

// The table's address serves as the type mark. The pointer conversion holds because header is the
// first member of FileStream.
FileStream* FileStream_Cast(Stream* s) {
  if (s == NULL || s->ops != &kFileStreamOps) return NULL;
  return reinterpret_cast<FileStream*>(s);
}

Stream* Stream_Open(const char* name, const char* mode, const StreamOps* ops) {
  if (ops == NULL) ops = &kFileStreamOps;
  if (ops->open == NULL) return NULL;
  Stream* s = ops->open(name, mode);
  if (s == NULL) return NULL;
  if (!Stream_InitHeader(s, name, ops)) {
    // Stream_InitHeader sets ops before it copies the name, so close and free already recognise
    // the object here.
    if (ops->close != NULL) ops->close(s);
    StringBuffer_Free(&s->name);
    if (ops->free != NULL) ops->free(s);
    return NULL;
  }
  return s;
}

int Stream_InitHeader(Stream* s, const char* name, const StreamOps* ops) {
  if (s == NULL) return 0;
  s->ops = ops;
  s->flags = STREAM_FLAG_OPEN | STREAM_FLAG_READABLE | STREAM_FLAG_WRITABLE;
  s->pushedCount = 0;
  StringBuffer_Init(&s->name);
  return name == NULL || StringBuffer_Set(&s->name, name);
}

int32_t Stream_Read(Stream* s, void* buffer, int32_t length) {
  if (!Stream_IsUsable(s, STREAM_FLAG_READABLE) || s->ops->read == NULL || length < 0) return -1;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int32_t taken = 0;
  while (s->pushedCount > 0 && taken < length) out[taken++] = s->pushed[--s->pushedCount];
  // Pushed bytes alone are returned at the end of the stream, or when the kind has no isEof
  // operation. Otherwise the kind fills the rest: two pushed bytes and a length of 10 ask it for
  // 8.
  if (taken == length || (taken > 0 && Stream_IsEof(s))) return taken;
  int32_t n = s->ops->read(s, out + taken, length - taken);
  // A failure after pushed bytes were taken still returns those bytes, since they have already
  // left the header.
  if (n < 0) return taken > 0 ? taken : -1;
  return taken + n;
}

int Stream_PushBack(Stream* s, uint8_t byte) {
  if (!Stream_IsUsable(s, STREAM_FLAG_READABLE) || s->pushedCount >= 4) return 0;
  s->pushed[s->pushedCount++] = byte;
  return 1;
}

int32_t Stream_Write(Stream* s, const void* bytes, int32_t length) {
  if (!Stream_IsUsable(s, STREAM_FLAG_WRITABLE) || s->ops->write == NULL || length < 0) return -1;
  return s->ops->write(s, bytes, length);
}

int Stream_IsEof(Stream* s) {
  if (s == NULL || (s->flags & STREAM_FLAG_OPEN) == 0 || s->ops->isEof == NULL) return 1;
  return s->ops->isEof(s);
}

int Stream_Close(Stream* s) {
  if (s == NULL || (s->flags & STREAM_FLAG_OPEN) == 0) return 0;
  if (s->ops->close != NULL) s->ops->close(s);
  s->pushedCount = 0;
  s->flags &= ~STREAM_FLAG_OPEN;
  return 1;
}

void Stream_Destroy(Stream* s) {
  if (s == NULL) return;
  Stream_Close(s);
  // The name's storage hangs off the object, so it must go before the object does.
  StringBuffer_Free(&s->name);
  if (s->ops->free != NULL) s->ops->free(s);
}

int32_t Stream_Copy(Stream* source, Stream* target) {
  if (source == NULL || target == NULL) return -1;
  uint8_t chunk[1024];
  int32_t got = Stream_Read(source, chunk, sizeof chunk);
  if (got == 0) return 0;
  if (got < 0) return -1;
  int32_t total = 0;
  int32_t last = got;
  while (got > 0) {
    int32_t put = Stream_Write(target, chunk, got);
    last = put;
    if (put <= 0) break;
    // The total stops at INT32_MAX instead of overflowing, while the copying goes on.
    total = total > INT32_MAX - put ? INT32_MAX : total + put;
    if (put < got) break;
    got = Stream_Read(source, chunk, sizeof chunk);
    last = got;
  }
  // Once something was written, a later failure still returns the total. With a total of 0, last
  // holds the first write's result, which tells failure from nothing written.
  if (total > 0) return total;
  return last < 0 ? -1 : 0;
}
