// Byte streams reached through a table of operations, so that one set of
// read, write, copy and close functions serves every kind of stream. The one
// kind built in is a stream over a C runtime FILE.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "launcher/util/string_buffer.h"

struct StreamOps;

// The common header at the start of every stream object.
struct Stream {
  const StreamOps* ops;
  StringBuffer name;   // the name the stream was opened with
  uint8_t pushed[4];   // pushed-back bytes, handed out last pushed first
  int32_t pushedCount;
  uint32_t flags;      // STREAM_FLAG_*
};

static_assert(sizeof(Stream) == 32, "Stream header is eight 32-bit words");

constexpr uint32_t STREAM_FLAG_READABLE = 0x1;
constexpr uint32_t STREAM_FLAG_WRITABLE = 0x2;
constexpr uint32_t STREAM_FLAG_OPEN = 0x10000;

struct StreamOps {
  Stream* (*open)(const char* name, const char* mode);  // a new object, header not yet set
  int (*reopen)(Stream* s, const char* name, const char* mode);
  int32_t (*read)(Stream* s, void* buffer, int32_t length);        // count, or -1
  int32_t (*write)(Stream* s, const void* bytes, int32_t length);  // count, or -1
  int (*flush)(Stream* s);
  int (*isEof)(Stream* s);
  void (*detach)(Stream* s);  // forget the underlying object without closing it
  void (*close)(Stream* s);
  void (*free)(Stream* s);    // release the object's memory
};

// NULL ops opens a file stream. NULL when the kind cannot open it.
Stream* Stream_Open(const char* name, const char* mode, const StreamOps* ops);
// Sets ops, flags (open, readable, writable) and a copy of name (may be NULL).
int Stream_InitHeader(Stream* s, const char* name, const StreamOps* ops);
// Bytes read, 0 at the end, -1 for a stream that cannot be read or a
// negative length. Pushed-back bytes come first.
int32_t Stream_Read(Stream* s, void* buffer, int32_t length);
// Keeps one byte for the next read; 0 when four are held already or the
// stream cannot be read.
int Stream_PushBack(Stream* s, uint8_t byte);
int32_t Stream_Write(Stream* s, const void* bytes, int32_t length);
int Stream_IsEof(Stream* s);
// Non-zero when an open stream was closed.
int Stream_Close(Stream* s);
// Close, release the name, free the object; NULL is allowed.
void Stream_Destroy(Stream* s);
// Copies in 1024-byte chunks: the total written, 0 for an empty source, -1
// when the first read or write failed or either stream is NULL.
int32_t Stream_Copy(Stream* source, Stream* target);

// The file-stream kind: the header followed by its FILE.
struct FileStream {
  Stream header;
  FILE* file;
};

const StreamOps* FileStream_GetOps(void);
// The stream as a file stream, NULL for any other kind.
FileStream* FileStream_Cast(Stream* s);
