// C-string helpers: prefix test, UTF-16 conversion, strict integer parsing.
#include <gtest/gtest.h>
#include <errno.h>
#include <limits.h>
#include <locale.h>

#include <vector>

#include "launcher/util/cstr.h"
#include "launcher/util/memory.h"

namespace {

TEST(CStr, ParseIntCheckedIsStrict) {
  struct Case {
    const char* text;
    int base;
    int ok;
    int value;
  };
  // In order: INT_MAX comes right after a parse that failed with a range error.
  const Case cases[] = {
      {"42", 10, 1, 42},
      {"  42 \t\n", 10, 1, 42},
      {"-7", 10, 1, -7},
      {"+8", 10, 1, 8},
      {"42x", 10, 0, 0},
      {"4 2", 10, 0, 0},
      {"", 10, 0, 0},
      {"   ", 10, 0, 0},
      {"-", 10, 0, 0},
      {nullptr, 10, 0, 0},
      {"2147483648", 10, 0, 0},
      {"2147483647", 10, 1, INT_MAX},
      {"-2147483649", 10, 0, 0},
      {"-2147483648", 10, 1, INT_MIN},
      {"99999999999999999999", 10, 0, 0},
      {"ff", 16, 1, 255},
      {"0x1A", 16, 1, 26},
      {"0x", 16, 0, 0},
      {"08", 10, 1, 8},
      {"12", 99, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
    int value = 12345;
    // A range error left from elsewhere must not decide this parse.
    errno = ERANGE;
    EXPECT_EQ(c.ok, CStr_ParseIntChecked(c.text, &value, c.base));
    EXPECT_EQ(c.ok ? c.value : 12345, value);
    EXPECT_EQ(c.ok, CStr_ParseInt(c.text, nullptr, c.base));
  }
}

TEST(CStr, StartsWithComparesBytes) {
  struct Case {
    const char* text;
    const char* prefix;
    int result;
  };
  const Case cases[] = {
      {"-Dfoo=1", "-D", 1}, {"-D", "-D", 1},     {"-d", "-D", 0}, {"-", "-D", 0},
      {"abc", "", 1},       {"", "", 1},         {"", "a", 0},    {nullptr, "a", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, CStr_StartsWith(c.text, c.prefix)) << (c.text ? c.text : "(null)") << " / " << c.prefix;
  }
}

std::vector<uint16_t> Units(const uint16_t* text) {
  std::vector<uint16_t> units;
  for (; *text != 0; ++text) units.push_back(*text);
  return units;
}

TEST(CStr, ToUtf16ConvertsInTheCurrentLocale) {
  struct Case {
    const char* locale;
    const char* text;
    std::vector<uint16_t> units;
  };
  const Case cases[] = {
      {"C", "", {}},
      {"C", "AB", {0x41, 0x42}},
      // Not valid in the C locale: each byte is widened as it is.
      {"C", "caf\xe9\xff", {0x63, 0x61, 0x66, 0xE9, 0xFF}},
      {"C.UTF-8", "caf\xc3\xa9", {0x63, 0x61, 0x66, 0xE9}},
      // Beyond the basic plane: a surrogate pair.
      {"C.UTF-8", "\xf0\x9f\x98\x80!", {0xD83D, 0xDE00, 0x21}},
      {"C.UTF-8", "\xc3", {0xC3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_NE(nullptr, setlocale(LC_ALL, c.locale));
    uint16_t* wide = CStr_ToUtf16(c.text);
    ASSERT_NE(nullptr, wide);
    EXPECT_EQ(c.units, Units(wide));
    Mem_Free(wide);
  }
  setlocale(LC_ALL, "C");
  EXPECT_EQ(nullptr, CStr_ToUtf16(nullptr));
}

}  // namespace
