// Unit tests of the console's plain line: what a failure writes to standard error.
#include "core/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(PlainLine, ConsoleTextBecomesOneUtf8Line) {
  const struct {
    std::string console;
    std::string plain;
  } cases[] = {
      {"\nIch kann die Datei KANDU.SND nicht oeffnen !?!\n", "Ich kann die Datei KANDU.SND nicht oeffnen !?!"},
      {"\x1b[1;31;40mFehler\x1b[0;37;40m\n", "Fehler"},
      {"\n\nzwei\r\n  Zeilen\t\n", "zwei Zeilen"},
      // Code page 437: A umlaut, a box line, sharp s.
      {"\nDatei \x8E\xC4\xE1.MSG\n", "Datei \xC3\x84\xE2\x94\x80\xC3\x9F.MSG"},
      {"\n\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainLine(c.console), c.plain) << c.console;
}

TEST(ReportFailure, ConsoleBytesStayAndStandardErrorGetsOneLine) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ReportFailure("\nIch kann die Datei C:\\\x8E.MSG nicht lesen !?!\n");
  std::fflush(stdout);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nIch kann die Datei C:\\\x8E.MSG nicht lesen !?!\n");
  EXPECT_EQ(err, "kandu: Ich kann die Datei C:\\\xC3\x84.MSG nicht lesen !?!\n");
}

}  // namespace
