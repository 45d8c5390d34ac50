// Streams: the operations table, push-back and copying.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "launcher/util/memory.h"
#include "launcher/util/stream.h"
#include "tests/launcher/test_allocator.h"
#include "tests/port/temp_dir.h"

namespace {

// A stream kind kept in memory that records what it was asked: a target
// that accepts at most `limit` bytes per write (-1 fails every write).
struct MemoryStream {
  // Must stay the first member: Mem casts a Stream pointer straight to MemoryStream, which works
  // only while both share one address.
  Stream header;
  // This and the other pointers lead to storage outside the object, so the records can still be
  // read after MemoryFree has released it.
  std::string* bytes;
  std::vector<int32_t>* writes;
  int32_t limit;
  int* closes;
  int* frees;
};

MemoryStream* Mem(Stream* s) { return reinterpret_cast<MemoryStream*>(s); }

// Logs the length asked for before deciding the outcome, so refused writes are recorded too. With
// limit 100, a request for 1024 logs 1024, stores 100 bytes and returns 100.
int32_t MemoryWrite(Stream* s, const void* bytes, int32_t length) {
  MemoryStream* m = Mem(s);
  m->writes->push_back(length);
  if (m->limit < 0) return -1;
  int32_t n = length < m->limit ? length : m->limit;
  m->bytes->append(static_cast<const char*>(bytes), static_cast<size_t>(n));
  return n;
}

void MemoryClose(Stream* s) { ++*Mem(s)->closes; }
// Counts first, because the counter is reached through the object that Mem_Free then releases.
void MemoryFree(Stream* s) {
  ++*Mem(s)->frees;
  Mem_Free(s);
}

MemoryStream* g_next = nullptr;  // the object the next open hands out
// Ignores name and mode and returns whatever g_next holds, so g_next must be set to a new object
// before each open.
Stream* MemoryOpen(const char*, const char*) { return &g_next->header; }

// Only open, write, close and free are filled in, which is enough for a stream that serves purely
// as the target of a copy.
const StreamOps kMemoryOps = {MemoryOpen, nullptr, nullptr, MemoryWrite, nullptr,
                              nullptr,    nullptr, MemoryClose, MemoryFree};

// Holds the results of one memory stream. The stream keeps pointers to these members, so a Target
// must not be copied or moved while its stream is in use, and must outlive it.
struct Target {
  std::string bytes;
  std::vector<int32_t> writes;
  int closes = 0, frees = 0;
  Stream* stream = nullptr;

  explicit Target(int32_t limit) {
    // Comes from Mem_Alloc because MemoryFree hands the object back through Mem_Free.
    MemoryStream* m = static_cast<MemoryStream*>(Mem_Alloc(sizeof(MemoryStream)));
    *m = MemoryStream{{}, &bytes, &writes, limit, &closes, &frees};
    g_next = m;
    stream = Stream_Open("memory", "wb", &kMemoryOps);
  }
};

// The pattern repeats every 26 bytes, and 1024 leaves a remainder of 10 when divided by 26, so a
// repeated or misplaced chunk would not match the expected text.
std::string Pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

TEST(Stream, CopiesInChunksOf1024) {
  TempDir dir;
  std::string data = Pattern(2500);
  std::string path = dir.Write("QTJava.zip", data);
  struct Case {
    int32_t limit;
    int32_t result;
    std::vector<int32_t> writes;
    size_t written;
  };
  // The source has 2500 bytes, hence chunks of 1024, 1024 and 452. With limit 100 only the first
  // chunk is offered, and the result is the 100 bytes taken. A failing write gives -1, not a
  // count.
  const Case cases[] = {
      {1 << 20, 2500, {1024, 1024, 452}, 2500},
      {100, 100, {1024}, 100},  // a short write ends the copy
      {0, 0, {1024}, 0},
      {-1, -1, {1024}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    Stream* source = Stream_Open(path.c_str(), "rb", nullptr);
    ASSERT_NE(nullptr, source);
    EXPECT_STREQ(path.c_str(), StringBuffer_CStr(&source->name));
    // Both direction flags are set even though the mode is "rb"; they do not follow the mode
    // string.
    EXPECT_EQ(STREAM_FLAG_OPEN | STREAM_FLAG_READABLE | STREAM_FLAG_WRITABLE, source->flags);
    Target target(c.limit);
    ASSERT_NE(nullptr, target.stream);
    EXPECT_EQ(c.result, Stream_Copy(source, target.stream));
    EXPECT_EQ(c.writes, target.writes);
    EXPECT_EQ(data.substr(0, c.written), target.bytes);
    Stream_Destroy(source);
    Stream_Destroy(target.stream);
    // Destroying a stream that is still open closes it and then frees it, each exactly once.
    EXPECT_EQ(1, target.closes);
    EXPECT_EQ(1, target.frees);
  }

  // File to file, as the runtime's copy is made.
  Stream* source = Stream_Open(path.c_str(), "rb", nullptr);
  Stream* copy = Stream_Open(dir.Path("copy.zip").c_str(), "wb", nullptr);
  EXPECT_EQ(2500, Stream_Copy(source, copy));
  Stream_Destroy(source);
  // The copy has to be closed before it is read back, as written bytes may still be buffered until
  // then.
  Stream_Destroy(copy);
  EXPECT_EQ(data, TempDir::Read(dir.Path("copy.zip")));

  std::string empty = dir.Write("empty", "");
  source = Stream_Open(empty.c_str(), "rb", nullptr);
  Target target(1 << 20);
  EXPECT_EQ(0, Stream_Copy(source, target.stream));
  // An empty source ends the copy before any write, so the target sees no call with length 0.
  EXPECT_TRUE(target.writes.empty());
  EXPECT_EQ(-1, Stream_Copy(nullptr, target.stream));
  EXPECT_EQ(-1, Stream_Copy(source, nullptr));
  EXPECT_TRUE(target.writes.empty());
  Stream_Destroy(source);
  Stream_Destroy(target.stream);
}

TEST(Stream, ReadsFailForClosedStreamsAndFailedFiles) {
  TempDir dir;
  EXPECT_EQ(nullptr, Stream_Open(dir.Path("missing").c_str(), "rb", nullptr));

  // A directory opens but cannot be read; the error stays with the FILE.
  Stream* folder = Stream_Open(dir.path().c_str(), "rb", nullptr);
  ASSERT_NE(nullptr, folder);
  char buf[16];
  EXPECT_EQ(-1, Stream_Read(folder, buf, sizeof buf));
  EXPECT_EQ(-1, Stream_Read(folder, buf, sizeof buf));
  Target target(1 << 20);
  // A read error in the source makes the copy return -1, unlike the 0 of an empty source.
  EXPECT_EQ(-1, Stream_Copy(folder, target.stream));
  Stream_Destroy(folder);
  Stream_Destroy(target.stream);

  Stream* s = Stream_Open(dir.Write("f", "xyz").c_str(), "rb", nullptr);
  EXPECT_EQ(0, Stream_Read(s, buf, 0));
  EXPECT_EQ(-1, Stream_Read(s, buf, -1));
  // Closing leaves the object valid until Stream_Destroy. A second close returns 0, reads and
  // writes return -1, the stream reports its end, and push-back is refused.
  EXPECT_EQ(1, Stream_Close(s));
  EXPECT_EQ(0, Stream_Close(s));
  EXPECT_EQ(-1, Stream_Read(s, buf, sizeof buf));
  EXPECT_EQ(-1, Stream_Write(s, "a", 1));
  EXPECT_EQ(1, Stream_IsEof(s));
  EXPECT_EQ(0, Stream_PushBack(s, 'a'));
  Stream_Destroy(s);
  Stream_Destroy(nullptr);
}

TEST(Stream, PushedBackBytesComeFirstLastPushedFirst) {
  TempDir dir;
  Stream* s = Stream_Open(dir.Write("f", "xyz").c_str(), "rb", nullptr);
  char buf[8];
  EXPECT_EQ(1, Stream_Read(s, buf, 1));
  for (char c : {'a', 'b', 'c', 'd'}) EXPECT_EQ(1, Stream_PushBack(s, static_cast<uint8_t>(c)));
  // Four bytes fit in the push-back store; the fifth is refused and leaves the others alone.
  EXPECT_EQ(0, Stream_PushBack(s, 'e'));
  EXPECT_EQ(2, Stream_Read(s, buf, 2));
  EXPECT_EQ("dc", std::string(buf, 2));
  // One read crosses from the store to the file: "b" and "a" are left from the push-back, then "y"
  // and "z" follow, as "x" was read at the start.
  EXPECT_EQ(4, Stream_Read(s, buf, sizeof buf));
  EXPECT_EQ("bayz", std::string(buf, 4));

  // At the end only the pushed-back bytes come back.
  EXPECT_EQ(0, Stream_Read(s, buf, sizeof buf));
  EXPECT_EQ(1, Stream_IsEof(s));
  Stream_PushBack(s, 'q');
  // Push-back still works after the end of the file was reached, and the byte can be read as
  // usual.
  EXPECT_EQ(1, Stream_Read(s, buf, sizeof buf));
  EXPECT_EQ('q', buf[0]);
  Stream_Destroy(s);
}

// The open operation has already handed out an object when copying the name fails. Stream_Open
// must then close and free it, since the caller gets null and has nothing to release.
TEST(Stream, AFailedHeaderReleasesTheNewObject) {
  int closes = 0, frees = 0;
  std::string bytes;
  std::vector<int32_t> writes;
  // Allocated before the refusing allocator is installed, so that only the allocation inside
  // Stream_Open fails. Target would not do here, because its constructor opens the stream at once.
  MemoryStream* m = static_cast<MemoryStream*>(Mem_Alloc(sizeof(MemoryStream)));
  *m = MemoryStream{{}, &bytes, &writes, 0, &closes, &frees};
  g_next = m;
  {
    // Room for nothing: copying the name fails.
    TestAllocator refuse(0);
    EXPECT_EQ(nullptr, Stream_Open("name", "wb", &kMemoryOps));
  }
  EXPECT_EQ(1, closes);
  EXPECT_EQ(1, frees);
}

}  // namespace
