// The desktop phone emulation as the engine sees it: every installed slot
// asked through the engine's own wrapper, so the answers are checked after
// the engine's 16-bit narrowing.
#include <malloc.h>
#include <string.h>

#include <functional>
#include <string>

#include "core/host_call.h"
#include "host/font_helper.h"
#include "host/host_functions.h"
#include "host_test_util.h"
#include "port/kernel/host_clock.h"
#include "port/kernel/host_locale.h"

namespace {

using HostFunctions = HostFixture;

// One row per slot. The answer is widened to 64 bits so that status codes, 32-bit sizes and
// pointers fit one table, and the sign still counts: 0xCFFFFFFF is expected as the positive
// 3489660927, so a wrapper returning it as a signed 32-bit number would fail.
struct SlotCase {
  const char* slot;
  std::function<int64_t(Player*)> ask;
  int64_t expected;
};

TEST_F(HostFunctions, AnswersThroughTheEngineWrappers) {
  const SlotCase cases[] = {
      {"battery level", [](Player* p) { return HostCall_GetBatteryLevel(p); }, 10},
      {"max battery level", [](Player* p) { return HostCall_GetMaxBatteryLevel(p); }, 10},
      {"max signal level", [](Player* p) { return HostCall_GetMaxSignalLevel(p); }, 10},
      {"max volume level", [](Player* p) { return HostCall_GetMaxVolumeLevel(p); }, 10},
      {"volume level", [](Player* p) { return HostCall_GetVolumeLevel(p); }, 10},
      {"signal level", [](Player* p) { return HostCall_GetSignalLevel(p); }, 0},
      {"power source", [](Player* p) { return HostCall_GetPowerSource(p); }, 1},
      {"capabilities", [](Player* p) { return HostCall_GetDeviceCapabilities(p); }, 15},
      {"max memory (32 bits)", [](Player* p) { return HostCall_GetMaxAvailablePlayerMemory(p); }, 0xCFFFFFFFll},
      {"network request status", [](Player* p) { return HostCall_GetNetworkRequestStatus(p); }, -1},
      {"network status", [](Player* p) { return HostCall_GetNetworkStatus(p); }, -1},
      {"fscommand not handled", [](Player* p) { return HostCall_DoFsCommand(p, "x", "", nullptr); }, 0},
      {"launch refused", [](Player* p) { return HostCall_Launch(p, 0, nullptr, nullptr); }, -1},
      {"quit refused", [](Player* p) { return HostCall_Quit(p, nullptr); }, -1},
      {"full screen refused", [](Player* p) { return HostCall_FullScreen(p, 1); }, -1},
      {"soft keys refused", [](Player* p) { return HostCall_SetSoftKeys(p, "a", "b"); }, -1},
      {"reset soft keys refused", [](Player* p) { return HostCall_ResetSoftKeys(p); }, -1},
      {"start vibrate", [](Player* p) { return HostCall_StartVibrate(p, 100, 100, 1); }, 1},
      {"stop vibrate", [](Player* p) { return HostCall_StopVibrate(p); }, 1},
      {"no glyph bitmaps", [](Player* p) { return HostCall_GetBitmapInfo(p, 12, 'a', nullptr); }, 0},
      {"no character metrics", [](Player* p) { return HostCall_GetCharacterInfo(p, 12, 'a', nullptr); }, 0},
      // Slots the desktop leaves empty read as the engine's defaults.
      {"empty: network connect status", [](Player* p) { return HostCall_GetNetworkConnectStatus(p); }, -1},
      {"empty: frame-buffer lock", [](Player* p) { return (int64_t)(intptr_t)HostCall_GetLockedFrameBuff(p); }, 0},
      {"empty: cache sound", [](Player* p) { return HostCall_CacheSound(p, "", 0, 0); }, 0},
      {"empty: get URL", [](Player* p) { return HostCall_GetUrl(p, nullptr); }, 0},
      {"empty: open URL stream", [](Player* p) { return HostCall_OpenUrlStream(p, 1, nullptr); }, 0},
      {"empty: read file", [](Player* p) { return HostCall_ReadFile(p, 1, nullptr, 4); }, 0},
      {"empty: image size (288-byte table)", [](Player* p) { return HostCall_GetImageSize(p, nullptr, nullptr); }, 0},
      {"empty: fscommand2 get (288-byte table)", [](Player* p) { return HostCall_FsGet(p, 0, nullptr); }, -1},
  };
  // The rows run on one player in table order, and a mismatch doesn't stop the loop, so a single
  // run lists each slot that differs, by name.
  for (const SlotCase& c : cases) {
    EXPECT_EQ(c.ask(player), c.expected) << c.slot;
  }
}

// Checks both halves of a text answer: the returned status and the text written into the caller's
// buffer. The status is not a plain yes or no, since the network name comes back with 2 where the
// others give 1.
TEST_F(HostFunctions, TextAnswers) {
  struct TextCase {
    const char* slot;
    std::function<int16_t(Player*, char*)> ask;
    int16_t status;
    const char* text;
  } cases[] = {
      {"device", HostCall_GetDevice, 1, "Windows emulator"},
      {"device ID", HostCall_GetDeviceID, 1, "1234-5678-9012-3456"},
      {"platform", HostCall_GetPlatform, 1, "Win32"},
      {"network name", HostCall_GetNetworkName, 2, "Test Network"},
  };
  for (const TextCase& c : cases) {
    char out[HOST_TEXT_ANSWER_SIZE];
    // The buffer is refilled for each row, so text left by the row before can't pass as this
    // slot's answer.
    memset(out, 'x', sizeof out);
    EXPECT_EQ(c.ask(player, out), c.status) << c.slot;
    EXPECT_STREQ(out, c.text) << c.slot;
  }
}

TEST_F(HostFunctions, LocaleTextsFitTheirLimit) {
  // LC_ALL outranks the other locale variables, so "C" fixes the English day names used below
  // whatever the machine's own settings are.
  ScopedEnv locale("LC_ALL", "C");
  int16_t (*const slots[])(Player*, char*) = {HostCall_GetLocaleLongDate, HostCall_GetLocaleShortDate,
                                             HostCall_GetLocaleTime};
  for (auto slot : slots) {
    char out[HOST_TEXT_ANSWER_SIZE];
    memset(out, 'x', sizeof out);
    EXPECT_EQ(slot(player, out), 1);
    // The bounded scan keeps the test inside the buffer even if a slot writes no terminator over
    // the 'x' filling.
    size_t n = strnlen(out, sizeof out);
    EXPECT_GT(n, 0u);
    // Strictly less, because the terminator has to fit within HOST_LOCALE_TEXT_SIZE as well.
    EXPECT_LT(n, (size_t)HOST_LOCALE_TEXT_SIZE);
  }
  // The long date spells the weekday out in the locale's words.
  char longDate[HOST_TEXT_ANSWER_SIZE];
  HostCall_GetLocaleLongDate(player, longDate);
  const char* days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  bool named = false;
  // Comparing with longDate itself demands the day name at the very start, not just somewhere in
  // the text. Any of the seven will do, as the test doesn't know today's weekday.
  for (const char* day : days) named = named || strstr(longDate, day) == longDate;
  EXPECT_TRUE(named) << longDate;
}

// The region survives only for the US and GB forms of English and the CN and TW forms of Chinese;
// de_CH gives plain "de" and en_AU plain "en". Greek and Irish fall to "xu", "nb" becomes "no",
// and the "C" locale counts as US English. The encoding after the dot may be absent.
TEST_F(HostFunctions, LanguageFromTheUserLocale) {
  const struct {
    const char* locale;
    const char* code;
  } cases[] = {
      {"de_CH.UTF-8", "de"},  {"en_AU.UTF-8", "en"}, {"zh_SG.GB2312", "zh"}, {"el_GR.UTF-8", "xu"},
      {"en_US.UTF-8", "en-US"}, {"en_GB", "en-UK"},  {"zh_CN.UTF-8", "zh-CN"}, {"zh_TW.Big5", "zh-TW"},
      {"pt_BR", "pt"},        {"sv_FI.UTF-8", "sv"}, {"ja_JP.eucJP", "ja"},   {"tr_TR", "tr"},
      {"nb_NO.UTF-8", "no"},  {"C", "en-US"},        {"ga_IE.UTF-8", "xu"},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so each locale is undone before the next is set.
    ScopedEnv locale("LC_ALL", c.locale);
    char out[HOST_TEXT_ANSWER_SIZE];
    EXPECT_EQ(HostCall_GetLanguage(player, out), 1);
    EXPECT_STREQ(out, c.code) << c.locale;
  }
}

// What the desktop phone answers a user whose LANG is German or Japanese (as
// the run command leaves it): the language, and dates and times in the
// locale's own forms, checked against the date and time fields.
struct LocaleAnswers {
  std::string language, longDate, shortDate, time;
  // Month counts from 1 and weekday from 0 for Sunday; the German check uses both as array
  // indexes.
  int16_t day, month, year, weekday, hours, minutes, seconds;
};

// Collects the numeric fields and the locale texts as of one moment. The slots read a running
// clock one after another, so the date and time are read before and after the texts, and the whole
// round is repeated until both readings agree. If the first reading is 23:59:59 and the second
// 00:00:00, the texts might mix two days, and the round is thrown away.
LocaleAnswers AskLocaleAnswers(Player* player) {
  LocaleAnswers a;
  for (;;) {
    // Day, month and year, in that order. The weekday is left out of the comparison because the
    // date settles it.
    int16_t before[3], after[3];
    HostCall_GetDate(player, &before[0], &before[1], &before[2], &a.weekday);
    HostCall_GetTimeOfDay(player, &a.hours, &a.minutes, &a.seconds);
    char out[HOST_TEXT_ANSWER_SIZE];
    HostCall_GetLanguage(player, out);
    a.language = out;
    HostCall_GetLocaleLongDate(player, out);
    a.longDate = out;
    HostCall_GetLocaleShortDate(player, out);
    a.shortDate = out;
    HostCall_GetLocaleTime(player, out);
    a.time = out;
    int16_t hours, minutes, seconds;
    HostCall_GetDate(player, &after[0], &after[1], &after[2], nullptr);
    HostCall_GetTimeOfDay(player, &hours, &minutes, &seconds);
    if (memcmp(before, after, sizeof before) == 0 && hours == a.hours && minutes == a.minutes &&
        seconds == a.seconds) {
      a.day = before[0], a.month = before[1], a.year = before[2];
      return a;
    }
  }
}

// The format must take exactly three ints. Results are cut at 63 characters, which is ample for
// the dates and times built here.
std::string Printed(const char* format, int a, int b, int c) {
  char text[64];
  snprintf(text, sizeof text, format, a, b, c);
  return text;
}

TEST_F(HostFunctions, GermanAndJapaneseUsersGetTheirOwnForms) {
  std::string de = std::string(TEST_LOCALE_DIR) + "/de_DE.UTF-8/LC_TIME";
  std::string ja = std::string(TEST_LOCALE_DIR) + "/ja_JP.UTF-8/LC_TIME";
  // Both locales must be readable before anything is checked; with only one of them present the
  // whole test is skipped, not half run.
  if (access(de.c_str(), R_OK) != 0 || access(ja.c_str(), R_OK) != 0) {
    GTEST_SKIP() << "no test locales (localedef missing)";
  }
  // Makes the C library look for its locales in the test directory, so they need not be installed
  // on the system.
  ScopedEnv path("LOCPATH", TEST_LOCALE_DIR);
  // LANG is consulted last, after LC_ALL and the variable of the category. All three of these must
  // be unset, or a value from the caller's environment would hide the LANG set below.
  ScopedEnv all("LC_ALL", nullptr);
  ScopedEnv messages("LC_MESSAGES", nullptr);
  ScopedEnv timeCategory("LC_TIME", nullptr);
  {
    ScopedEnv lang("LANG", "de_DE.UTF-8");
    LocaleAnswers a = AskLocaleAnswers(player);
    const char* const days[] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
    // The hex escape ends at "A4" only because "r" is not a hex digit; a letter from a to f there
    // would be swallowed into it.
    const char* const months[] = {"Januar", "Februar", "M\xC3\xA4rz", "April", "Mai", "Juni", "Juli",
                                  "August", "September", "Oktober", "November", "Dezember"};
    EXPECT_EQ(a.language, "de");
    EXPECT_EQ(a.shortDate, Printed("%02d.%02d.%04d", a.day, a.month, a.year));
    // The long date leaves the day unpadded while the short one pads it: 5 March 2024 is
    // "Dienstag, 5. März 2024" here and "05.03.2024" above.
    EXPECT_EQ(a.longDate, std::string(days[a.weekday]) + ", " + std::to_string(a.day) + ". " +
                              months[a.month - 1] + " " + std::to_string(a.year));
    EXPECT_EQ(a.time, Printed("%02d:%02d:%02d", a.hours, a.minutes, a.seconds));
  }
  {
    ScopedEnv lang("LANG", "ja_JP.UTF-8");
    LocaleAnswers a = AskLocaleAnswers(player);
    EXPECT_EQ(a.language, "ja");
    // The escapes are the UTF-8 bytes of the year, month and day characters. The short form pads
    // month and day to two digits, the long form below doesn't: 2024年03月05日 against 2024年3月5日.
    EXPECT_EQ(a.shortDate, Printed("%04d\xE5\xB9\xB4%02d\xE6\x9C\x88%02d\xE6\x97\xA5", a.year, a.month, a.day));
    EXPECT_EQ(a.longDate, Printed("%d\xE5\xB9\xB4%d\xE6\x9C\x88%d\xE6\x97\xA5", a.year, a.month, a.day));
    EXPECT_EQ(a.time, Printed("%02d\xE6\x99\x82%02d\xE5\x88\x86%02d\xE7\xA7\x92", a.hours, a.minutes, a.seconds));
  }
}

// An id holds the language in its low 10 bits and the sublanguage above them: 0x0809 is language 9
// with sublanguage 2, giving "en-UK", while 0x1009 is the same language with sublanguage 4 and
// falls back to "en". An unknown language, or id 0, gives "xu".
TEST(HostLanguageCodes, SublanguagesThatHaveNoCodeOfTheirOwn) {
  const struct {
    uint16_t id;
    const char* code;
  } cases[] = {
      {0x0809, "en-UK"}, {0x1009, "en"}, {0x0009, "en"}, {0x0C04, "zh"}, {0x0004, "zh"},
      {0x0816, "pt"},    {0x0408, "xu"}, {0x0000, "xu"}, {0x0007 | (5 << 10), "de"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(Host_GetLanguageCode(c.id), c.code) << std::hex << c.id;
  }
}

// 15 July 2024 12:00 UTC, and 15 January 2024 12:00 UTC.
const int64_t kJuly = 1721044800;
const int64_t kJanuary = 1705320000;

// The bias is in minutes to add to local time to reach UTC, so zones east of it are negative:
// CET-1 gives -60, EST5 gives 300 and IST-5:30 gives -330. Both moments are tried because one of
// them falls in daylight time wherever a zone has it; Sydney's rule would give -660 in January if
// the daylight hour leaked in.
TEST(HostTimeZone, StandardBiasWhateverTheSeason) {
  const struct {
    const char* tz;
    int32_t bias;
  } cases[] = {
      {"UTC0", 0},
      {"CET-1CEST,M3.5.0,M10.5.0/3", -60},
      {"EST5EDT,M3.2.0,M11.1.0", 300},
      {"PST8PDT,M3.2.0,M11.1.0", 480},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", -600},  // daylight time in January
      {"IST-5:30", -330},
  };
  for (const auto& c : cases) {
    // ScopedEnv also calls tzset, without which the C library could go on using the previous zone.
    ScopedEnv zone("TZ", c.tz);
    EXPECT_EQ(HostClock_StandardBiasAt(kJuly), c.bias) << c.tz << " in July";
    EXPECT_EQ(HostClock_StandardBiasAt(kJanuary), c.bias) << c.tz << " in January";
    TIME_ZONE_INFORMATION info;
    GetTimeZoneInformation(&info);
    EXPECT_EQ(info.Bias, c.bias) << c.tz;
  }
}

TEST_F(HostFunctions, TimeZoneOffsetIsSignedSixteenBits) {
  const struct {
    const char* tz;
    int16_t offset;
  } cases[] = {{"UTC0", 0}, {"CET-1CEST,M3.5.0,M10.5.0/3", -60}, {"EST5EDT,M3.2.0,M11.1.0", 300}};
  for (const auto& c : cases) {
    ScopedEnv zone("TZ", c.tz);
    EXPECT_EQ(HostCall_GetTimeZoneOffset(player), c.offset) << c.tz;
  }
}

TEST_F(HostFunctions, DateAndTimeFieldsAcceptNullOutputs) {
  // -9 lies outside each range checked below, so a field the call never wrote fails its check.
  int16_t day = -9, month = -9, year = -9, weekday = -9;
  EXPECT_EQ(HostCall_GetDate(player, &day, &month, &year, &weekday), 1);
  EXPECT_GE(day, 1);
  EXPECT_LE(day, 31);
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
  EXPECT_GE(year, 2024);
  EXPECT_GE(weekday, 0);
  EXPECT_LE(weekday, 6);
  EXPECT_EQ(HostCall_GetDate(player, nullptr, nullptr, nullptr, nullptr), 1);
  int16_t hours = -9, minutes = -9;
  EXPECT_EQ(HostCall_GetTimeOfDay(player, &hours, &minutes, nullptr), 1);
  EXPECT_GE(hours, 0);
  EXPECT_LE(hours, 23);
  EXPECT_GE(minutes, 0);
  EXPECT_LE(minutes, 59);
}

// The code is narrowed to a signed 16-bit number before it is printed and looked up: 0x10003
// becomes 3 and finds its name, 0xFFFF becomes -1 and finds none.
TEST_F(HostFunctions, ErrorNamesInTheTrace) {
  const struct {
    int32_t code;
    const char* line;
  } cases[] = {
      {1, "Velvex Error: 1 (Out of memory)\n"},
      {9, "Velvex Error: 9 (InvalidFrameNumber)\n"},
      {10, "Velvex Error: 10 (InvalidFrameNumber)\n"},
      {16, "Velvex Error: 16 (CharacterEncodingNotSet)\n"},
      {17, "Velvex Error: 17 (unknown error)\n"},
      {0, "Velvex Error: 0 (unknown error)\n"},
      {0x10003, "Velvex Error: 3 (Corrupt SWF Data)\n"},  // taken as 16 bits
      {0xFFFF, "Velvex Error: -1 (unknown error)\n"},
  };
  for (const auto& c : cases) {
    // A new capture per row starts from a removed file, so the text compared is this row's line
    // alone.
    TraceCapture trace;
    HostCall_ReportError(player, c.code);
    EXPECT_EQ(trace.Text(), c.line);
  }
}

TEST_F(HostFunctions, TraceIsSilentUnlessAsked) {
  std::string path = testing::TempDir() + "host_trace_off.log";
  remove(path.c_str());
  ScopedEnv off("LUMARIND_TRACE", nullptr);
  HostCall_ReportError(player, 3);
  char out[HOST_TEXT_ANSWER_SIZE];
  HostCall_GetDeviceID(player, out);
  EXPECT_EQ(fopen(path.c_str(), "r"), nullptr);
  // The player was made before this variable was set, so the trace setting can't be fixed when the
  // PlayerHost is created.
  TraceCapture trace;
  HostCall_GetDeviceID(player, out);
  EXPECT_EQ(trace.Text(), "BI_GetDeviceID\n");
}

// A unit is 32768 bytes and only the low 16 bits of the count matter: 0x10002 is taken as 2 units,
// 65536 bytes.
TEST_F(HostFunctions, MemoryComesInUnitsOfTheLowSixteenBits) {
  const struct {
    uint32_t units;
    size_t bytes;
  } cases[] = {{1, 32768}, {3, 98304}, {0x10002, 65536}};
  for (const auto& c : cases) {
    void* block = HostCall_Malloc(player, c.units);
    ASSERT_NE(block, nullptr) << c.units;
    EXPECT_GE(malloc_usable_size(block), c.bytes) << c.units;
    // The allocator may round a block up, so the size is only held to less than one extra unit;
    // that still catches a count that was not narrowed.
    EXPECT_LT(malloc_usable_size(block), c.bytes + 32768) << c.units;
    // Writes to the whole promised size, so the block is proved usable and not merely reported as
    // large enough.
    memset(block, 0xA5, c.bytes);
    HostCall_Free(player, block);
  }
  EXPECT_EQ(HostCall_Malloc(player, 0x10000), nullptr);  // no unit left after narrowing
  HostCall_Free(player, nullptr);
}

// The value goes in through the player and is read back from the PlayerHost that owns it. The
// exact trace text also shows that reading the interval writes no line.
TEST_F(HostFunctions, FrameIntervalReachesThePlayerHost) {
  TraceCapture trace;
  EXPECT_EQ(PlayerHost_GetFrameInterval(host), 100);
  HostCall_SetFrameInterval(player, 83);
  EXPECT_EQ(PlayerHost_GetFrameInterval(host), 83);
  EXPECT_EQ(trace.Text(), "Setting Frame interval to 83\n");
}

TEST(HostFunctionsWithoutHost, DoNothingWithoutAPlayerHost) {
  // A player whose first word holds no PlayerHost, and no player at all.
  alignas(8) static uint8_t fakePlayer[64];
  // Clears the first word, which is where the host functions look for the PlayerHost.
  memset(fakePlayer, 0, sizeof fakePlayer);
  Player* players[] = {(Player*)fakePlayer, nullptr};
  for (Player* p : players) {
    Host_SetFrameInterval(p, 50);
    HostTextRun run = {"a", 1, 12, 0, 10, 0, 10, 0, 10, 0, 0, 0};
    EXPECT_EQ(Host_DrawText(p, &run), 0u);
    HostFontDesc desc = {"_sans", 5, 12, 0, 0, 0};
    uint32_t font = 0;
    EXPECT_EQ(BI_CreateFont(p, &desc, &font), 0u);
    EXPECT_EQ(font, 0u);
    EXPECT_EQ(Host_SelectFont(p, 1234), 0u);
    // Deleting reports 1 even without a host, whereas selecting the same font reports 0.
    EXPECT_EQ(Host_DeleteFont(p, 1234), 1u);
    // -5 is a marker: without a host the outputs must keep what the caller had in them, not be set
    // to zero.
    int32_t width = -5;
    EXPECT_EQ(Host_GetTextWidth(p, 12, "abc", 3, &width), 0u);
    EXPECT_EQ(width, -5);
    int16_t ascent = -5;
    Host_GetFontMetrics(p, 12, &ascent, nullptr, nullptr);
    EXPECT_EQ(ascent, -5);
  }
}

}  // namespace
