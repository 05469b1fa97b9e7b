// Unit tests of the console: the colour sequences, and what a failure writes
// to standard error.
#include "core/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Checks the console's output byte for byte, with the text for the screen kept in code page 437
// and the text for standard error turned into one UTF-8 line. The colour tests go through
// ColourBytes, which captures what a single SetColour call prints, so a stray or missing byte
// shows up. Captured streams are process-wide, so each capture is fetched before the next one
// begins.
TEST(PlainLine, ConsoleTextBecomesOneUtf8Line) {
  const struct {
    std::string console;
    std::string plain;
  } cases[] = {
      {"\nIch kann die Datei KANDU.SND nicht oeffnen !?!\n",
       "Ich kann die Datei KANDU.SND nicht oeffnen !?!"},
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
  // The byte 8E is an A umlaut in code page 437: standard output must pass it on unchanged, while
  // standard error shows it as C3 84 behind the "kandu: " prefix.
  ReportFailure("\nIch kann die Datei C:\\\x8E.MSG nicht lesen !?!\n");
  std::fflush(stdout);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nIch kann die Datei C:\\\x8E.MSG nicht lesen !?!\n");
  EXPECT_EQ(err, "kandu: Ich kann die Datei C:\\\xC3\x84.MSG nicht lesen !?!\n");
}

std::string ColourBytes(int foreground, int background) {
  testing::internal::CaptureStdout();
  SetColour(foreground, background);
  return testing::internal::GetCapturedStdout();
}

TEST(ConsoleColours, SequencesForPcColours) {
  // PC colour number to ANSI code: blue and red bits exchanged, bit 3 bold.
  const int kForeground[8] = {30, 34, 32, 36, 31, 35, 33, 37};
  // Each background code is the foreground code of the same colour plus 10. Foreground 12 on
  // background 1, for example, is 8 + 4, so bold and 31, giving "1;31;44".
  const int kBackground[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int fore = 0; fore < 16; ++fore)
    for (int back = 0; back < 8; ++back)
      EXPECT_EQ(ColourBytes(fore, back), "\x1b[" + std::to_string(fore >= 8 ? 1 : 0) + ";" +
                                             std::to_string(kForeground[fore & 7]) + ";" +
                                             std::to_string(kBackground[back]) + "m")
          << fore << " on " << back;
}

TEST(ConsoleColours, NumbersOutsideTheRange) {
  EXPECT_EQ(ColourBytes(15, 0), "\x1b[1;37;40m");
  EXPECT_EQ(ColourBytes(4, 0), "\x1b[0;31;40m");
  // A foreground outside 0 to 15 falls back to plain white on the given background, whereas a
  // background outside 0 to 7 is written as the bare number, as the 9 and the -2 below show.
  EXPECT_EQ(ColourBytes(16, 0), "\x1b[0;37;40m");
  EXPECT_EQ(ColourBytes(-1, 0), "\x1b[0;37;40m");
  EXPECT_EQ(ColourBytes(7, 9), "\x1b[0;37;9m");
  EXPECT_EQ(ColourBytes(8, -2), "\x1b[1;30;-2m");
}

}  // namespace

// A path that a file name of the bad-mail directory made: its control bytes
// are blanks on the console and on standard error, which names the file as
// the file system has it.
TEST(ReportFileFailure, ControlBytesAreBlanksAndStandardErrorHasTheHostPath) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ReportFileFailure("\nIch kann die Datei ", "C:\\KANDU-NO-SUCH-DIR\\A\r\n\x1b]0;x\x07\x7f.MSG",
                    " nicht lesen !?!\n");
  std::fflush(stdout);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nIch kann die Datei C:\\KANDU-NO-SUCH-DIR\\A   ]0;x  .MSG nicht lesen !?!\n");
  EXPECT_EQ(err, "kandu: Ich kann die Datei /KANDU-NO-SUCH-DIR/A ]0;x .MSG nicht lesen !?!\n");
}
