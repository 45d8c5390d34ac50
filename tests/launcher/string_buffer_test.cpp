// StringBuffer: the fixed array and the move to the heap, editing, formatting.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdarg.h>
#include <string.h>
#include <wchar.h>

#include <string>

#include "launcher/util/memory.h"
#include "launcher/util/string_buffer.h"
#include "tests/launcher/test_allocator.h"

namespace {

// Exercises a text buffer that can begin on a caller's array and moves to heap storage when the
// text outgrows it. The tests follow that move, then formatting, editing and queries, comparing
// the text together with its stored length. A counting allocator shows when the heap is touched,
// and one with no budget forces growth to fail, after which the old text must still be there.
// Sources that lie inside the buffer itself are covered too, since growing can move them.
std::string Text(const StringBuffer& b) { return std::string(StringBuffer_CStr(&b), b.len); }

TEST(StringBuffer, StartsOnTheFixedArrayAndMovesToTheHeap) {
  TestAllocator counting;
  char array[256];
  StringBuffer b;
  StringBuffer_InitFixed(&b, array, sizeof array);
  // 255 characters and the NUL fill the array exactly, so no allocation is due yet.
  std::string text(255, 'a');
  ASSERT_EQ(1, StringBuffer_Append(&b, text.c_str()));
  EXPECT_EQ(array, b.str);
  EXPECT_EQ(0, counting.allocations());

  ASSERT_EQ(1, StringBuffer_AppendChar(&b, 'b'));
  EXPECT_NE(array, b.str);
  // The old capacity plus half of it plus one: 256 + 128 + 1 = 385.
  EXPECT_EQ(385, b.capacity);
  EXPECT_EQ(text + "b", Text(b));
  EXPECT_EQ(1, counting.allocations());

  // Freeing releases the heap block only; growth afterwards is on the heap.
  StringBuffer_Free(&b);
  EXPECT_EQ(1, counting.frees());
  EXPECT_STREQ("", StringBuffer_CStr(&b));
  ASSERT_EQ(1, StringBuffer_Set(&b, "x"));
  EXPECT_NE(array, b.str);
  StringBuffer_Free(&b);
}

TEST(StringBuffer, InitWithBufferTakesTheArraysFirstBytes) {
  struct Case {
    int32_t initial;
    int32_t len;
  };
  // One byte is kept for the NUL, so 8 is cut to 7. A negative count also takes as much as fits,
  // which is 7.
  const Case cases[] = {{0, 0}, {3, 3}, {7, 7}, {8, 7}, {-1, 7}};
  for (const Case& c : cases) {
    // Holds no NUL, so the length can come only from the count and the array's size.
    char array[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    StringBuffer b;
    StringBuffer_InitWithBuffer(&b, array, c.initial, sizeof array);
    EXPECT_EQ(c.len, b.len) << c.initial;
    EXPECT_EQ('\0', array[c.len]);
  }
  StringBuffer b;
  // Without an array the given sizes are ignored and the buffer starts empty with no capacity.
  StringBuffer_InitWithBuffer(&b, nullptr, 3, 8);
  EXPECT_EQ(nullptr, b.str);
  EXPECT_EQ(0, b.capacity);
}

TEST(StringBuffer, FormatsLongTextsWhole) {
  std::string thousand;
  for (int i = 0; i < 100; ++i) thousand += "0123456789";
  StringBuffer b;
  StringBuffer_Init(&b);
  ASSERT_EQ(1, StringBuffer_Format(&b, "%s", thousand.c_str()));
  EXPECT_EQ(1000, b.len);
  EXPECT_EQ(thousand, Text(b));

  // From a 256-byte array, as error messages are built: nothing is cut, and
  // every argument survives the retry.
  char array[256];
  StringBuffer m;
  StringBuffer_InitFixed(&m, array, sizeof array);
  ASSERT_EQ(1, StringBuffer_Format(&m, "File %s not found. %d", thousand.c_str(), 42));
  EXPECT_EQ("File " + thousand + " not found. 42", Text(m));
  // Formatting replaces the earlier text instead of adding to it, even when the new text is far
  // shorter.
  ASSERT_EQ(1, StringBuffer_Format(&m, "%s%s", "a", "b"));
  EXPECT_EQ("ab", Text(m));
  StringBuffer_Free(&m);
  StringBuffer_Free(&b);
}

// StringBuffer_AppendFormatV takes a va_list, so this wrapper gives the tests a plain argument
// list.
int AppendFormat(StringBuffer* b, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int ok = StringBuffer_AppendFormatV(b, format, args);
  va_end(args);
  return ok;
}

TEST(StringBuffer, FormatThatCannotSucceedKeepsTheOldText) {
  // An encoding error: glibc's vsnprintf answers -1 however much room it
  // gets, so growing must stop.
  ASSERT_NE(nullptr, setlocale(LC_ALL, "C"));
  StringBuffer b;
  StringBuffer_Init(&b);
  StringBuffer_Set(&b, "keep");
  // The C locale has no multibyte form for this character, so the conversion fails whatever the
  // room.
  EXPECT_EQ(0, AppendFormat(&b, "%ls", L"\u00e9"));
  EXPECT_EQ("keep", Text(b));
  // Bounds the capacity, to show that the failure did not set off repeated growth.
  EXPECT_LT(b.capacity, 1 << 20);
  StringBuffer_Free(&b);

  // Growth refused after vsnprintf has written into the free part of the
  // array: the old text and its NUL are back.
  char array[16];
  StringBuffer f;
  StringBuffer_InitFixed(&f, array, sizeof array);
  StringBuffer_Set(&f, "abc");
  {
    // Every request for memory fails in this block, so each of the three calls must return 0 and
    // leave text, length and storage as they were.
    TestAllocator refuse(0);
    std::string tail(100, 'z');
    EXPECT_EQ(0, AppendFormat(&f, "%s", tail.c_str()));
    EXPECT_EQ(0, StringBuffer_Append(&f, tail.c_str()));
    EXPECT_EQ(0, StringBuffer_Set(&f, tail.c_str()));
  }
  EXPECT_EQ(array, f.str);
  EXPECT_STREQ("abc", array);
  EXPECT_EQ(3, f.len);
}

TEST(StringBuffer, AppendsAndInsertsFromItsOwnText) {
  // Growing moves heap storage from under a source inside the buffer.
  StringBuffer b;
  StringBuffer_Init(&b);
  StringBuffer_Set(&b, "abcdefg");
  // Seven characters and the NUL leave no spare room, so the append below has to grow while its
  // source is the buffer's own text.
  ASSERT_EQ(8, b.capacity);
  ASSERT_EQ(1, StringBuffer_Append(&b, StringBuffer_CStr(&b)));
  EXPECT_EQ("abcdefgabcdefg", Text(b));
  // The source "fgab" starts at 5, behind the insertion point at 2, so making room shifts the very
  // bytes that are to be inserted.
  ASSERT_EQ(1, StringBuffer_InsertBytes(&b, 2, b.str + 5, 4));
  EXPECT_EQ("abfgabcdefgabcdefg", Text(b));
  // Replaces the text with its own tail, from offset 11 of 18, so the source overlaps the
  // destination's storage.
  ASSERT_EQ(1, StringBuffer_Set(&b, b.str + 11));
  EXPECT_EQ("abcdefg", Text(b));
  StringBuffer_Free(&b);
}

TEST(StringBuffer, EditsWithinTheText) {
  StringBuffer b;
  StringBuffer_Init(&b);
  StringBuffer_Erase(&b, 0, 1);
  EXPECT_EQ(0, b.len);
  EXPECT_EQ(1, StringBuffer_Insert(&b, "", 0));
  // Position 0 is the end of an empty text and is allowed; position 1 is past the end and is
  // refused.
  EXPECT_EQ(0, StringBuffer_Insert(&b, "x", 1));

  StringBuffer_Set(&b, "C:\\Apps\\Tool\\");
  // The text has 13 characters. Truncating at 13 or beyond never lengthens it, and a negative
  // position is ignored.
  for (int32_t pos : {-1, 13, 14, 100}) {
    StringBuffer_Truncate(&b, pos);
    EXPECT_EQ("C:\\Apps\\Tool\\", Text(b)) << pos;
  }
  StringBuffer_Truncate(&b, 12);
  EXPECT_EQ("C:\\Apps\\Tool", Text(b));
  EXPECT_EQ(2, StringBuffer_ReplaceChar(&b, '\\', '/'));
  EXPECT_EQ(0, StringBuffer_ReplaceChar(&b, '/', '/'));
  // Writing NULs into the text would cut it short for C string readers, so this replacement is
  // refused and counts 0.
  EXPECT_EQ(0, StringBuffer_ReplaceChar(&b, '/', '\0'));
  EXPECT_EQ("C:/Apps/Tool", Text(b));

  StringBuffer_Set(&b, "%SystemRoot%\\notepad.exe");
  StringBuffer_Erase(&b, 0, 12);
  ASSERT_EQ(1, StringBuffer_Insert(&b, "C:\\WINDOWS", 0));
  EXPECT_EQ("C:\\WINDOWS\\notepad.exe", Text(b));
  // A count beyond the end is clipped: everything from position 10 goes. A negative start, as
  // below, erases nothing.
  StringBuffer_Erase(&b, 10, 1000);
  EXPECT_EQ("C:\\WINDOWS", Text(b));
  StringBuffer_Erase(&b, -1, 5);
  EXPECT_EQ("C:\\WINDOWS", Text(b));

  struct TrimCase {
    const char* text;
    const char* trimmed;
    int removed;
  };
  // The result says whether anything was removed. Blanks inside the text stay, as in "C:\a
  // b\x.exe", and a text of blanks alone becomes empty.
  const TrimCase trims[] = {
      {"  \"C:\\a b\\x.exe\" \t\r\n", "\"C:\\a b\\x.exe\"", 1},
      {"   ", "", 1},
      {"ab", "ab", 0},
      {"", "", 0},
      {"\tx", "x", 1},
      {"x\n", "x", 1},
  };
  for (const TrimCase& t : trims) {
    StringBuffer_Set(&b, t.text);
    EXPECT_EQ(t.removed, StringBuffer_Trim(&b)) << t.text;
    EXPECT_EQ(t.trimmed, Text(b));
  }
  StringBuffer_Free(&b);
}

TEST(StringBuffer, QueriesStayWithinTheText) {
  StringBuffer b;
  StringBuffer_Init(&b);
  EXPECT_EQ(0, StringBuffer_CharAt(&b, 0));
  EXPECT_EQ(-1, StringBuffer_LastIndexOf(&b, 'a'));
  EXPECT_EQ(0, StringBuffer_Length(nullptr));
  StringBuffer_Set(&b, "run %1");
  EXPECT_EQ('1', StringBuffer_CharAt(&b, 5));
  // Index 6 is the terminating NUL, just past the last of the six characters. Indexes beyond it,
  // and negative ones, also give 0.
  EXPECT_EQ('\0', StringBuffer_CharAt(&b, 6));
  EXPECT_EQ(0, StringBuffer_CharAt(&b, 7));
  EXPECT_EQ(0, StringBuffer_CharAt(&b, -1));
  EXPECT_EQ(4, StringBuffer_LastIndexOf(&b, '%'));
  // An empty pattern matches at any position up to and including the length, 6, but not at 7.
  EXPECT_EQ(1, StringBuffer_MatchesAt(&b, 6, ""));
  EXPECT_EQ(0, StringBuffer_MatchesAt(&b, 7, ""));
  // "%1" matches, but the pattern needs a third character that the text does not have.
  EXPECT_EQ(0, StringBuffer_MatchesAt(&b, 4, "%12"));
  struct EndCase {
    const char* text;
    int result;
  };
  // A suffix may be the whole text but not longer, the empty suffix matches, and null does not.
  const EndCase ends[] = {{"%1", 1}, {" %1", 1}, {"run %1", 1}, {"xrun %1", 0}, {"", 1}, {"1%", 0}, {nullptr, 0}};
  for (const EndCase& e : ends) EXPECT_EQ(e.result, StringBuffer_EndsWith(&b, e.text)) << (e.text ? e.text : "(null)");

  char* copy = StringBuffer_Dup(&b);
  EXPECT_STREQ("run %1", copy);
  Mem_Free(copy);
  StringBuffer_Free(&b);
  // A freed buffer still gives an allocated empty string, so the caller frees the copy in the same
  // way.
  copy = StringBuffer_Dup(&b);
  EXPECT_STREQ("", copy);
  Mem_Free(copy);
}

}  // namespace
