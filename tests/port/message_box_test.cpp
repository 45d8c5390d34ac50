// The message box stand-in: a line in the message log, nothing on the console.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "port/ui/win32_ui.h"
#include "tests/port/temp_dir.h"

namespace {

TEST(MessageBox, AppendsOneLinePerMessageToTheLog) {
  TempDir dir;
  std::string log = dir.Path("messages.log");
  setenv("VANTREL_MESSAGE_LOG", log.c_str(), 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(IDOK, MessageBoxA(nullptr, "This application needs JRE 1.3.0 or better.\r\nWe could not locate it.",
                              "Tavik Orvex Vantrel", MB_ICONINFORMATION));
  EXPECT_EQ(IDOK, MessageBoxA(nullptr, "tab\there, back\\slash", "Tavik Orvex Vantrel", MB_OK));
  std::string err = ::testing::internal::GetCapturedStderr();
  unsetenv("VANTREL_MESSAGE_LOG");

  // The second call adds to the log instead of replacing it. Tab separates caption from text and
  // newline ends the entry, so tabs, line breaks and backslashes inside the text are escaped to
  // keep one message on one line.
  EXPECT_EQ(
      "Tavik Orvex Vantrel\tThis application needs JRE 1.3.0 or better.\\r\\nWe could not locate it.\n"
      "Tavik Orvex Vantrel\ttab\\there, back\\\\slash\n",
      TempDir::Read(log));
  EXPECT_EQ("", err);  // the program that shows a box writes its own console line
}

TEST(MessageBox, AnswersTheDefaultButtonWithoutWaiting) {
  unsetenv("VANTREL_MESSAGE_LOG");
  struct Case {
    UINT type;
    int answer;
  };
  // The default-button flag picks the answer: MB_YESNO gives Yes, and with MB_DEFBUTTON2 it gives
  // No. Icon flags have no influence.
  const Case cases[] = {
      {MB_OK | MB_ICONINFORMATION, IDOK},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},  // no third button: the first
      {MB_RETRYCANCEL | MB_ICONWARNING, IDRETRY},
  };
  ::testing::internal::CaptureStderr();
  for (const Case& c : cases) EXPECT_EQ(c.answer, MessageBoxA(nullptr, "text", nullptr, c.type)) << c.type;
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ("", err);
}

}  // namespace
