// Unit tests of the run frame's small rules: the configuration file name and the colours.
#include "app/run.h"

#include <gtest/gtest.h>

#include <string>

#include "core/console.h"

namespace {

TEST(ConfigFileNameRule, FromTheProgramPath) {
  struct Case {
    std::string programPath;
    std::string expected;
  };
  const Case cases[] = {
      {"C:\\FIDO\\KANDU.EXE", "C:\\FIDO\\KANDU.CFG"},
      {"c:\\fido\\kandu.exe", "C:\\FIDO\\KANDU.CFG"},
      // The first "." of the whole path, not the one of ".EXE".
      {"D:\\NET.2\\KANDU.EXE", "D:\\NET.CFG"},
      {"/opt/fido.d/bin/kandu.exe", "/OPT/FIDO.CFG"},
      {"kandu.exe.bak", "KANDU.CFG"},
      {"c:\\k\x84nd\\kandu.exe", "C:\\K\x8END\\KANDU.CFG"},
      // Without ".EXE" anywhere: in the current directory.
      {"KANDU", "kandu.CFG"},
      {"/usr/local/bin/kandu", "kandu.CFG"},
      {"./kandu.ex", "kandu.CFG"},
      {"", "kandu.CFG"},
      // A long path is kept whole.
      {"/" + std::string(400, 'd') + "/kandu.exe", "/" + std::string(400, 'D') + "/KANDU.CFG"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConfigFileName(c.programPath), c.expected) << c.programPath;
}

std::string ColourBytes(int foreground, int background) {
  testing::internal::CaptureStdout();
  SetColour(foreground, background);
  return testing::internal::GetCapturedStdout();
}

TEST(ConsoleColours, SequencesForPcColours) {
  // PC colour number to ANSI code: blue and red bits exchanged, bit 3 bold.
  const int kForeground[8] = {30, 34, 32, 36, 31, 35, 33, 37};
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
  EXPECT_EQ(ColourBytes(16, 0), "\x1b[0;37;40m");
  EXPECT_EQ(ColourBytes(-1, 0), "\x1b[0;37;40m");
  EXPECT_EQ(ColourBytes(7, 9), "\x1b[0;37;9m");
  EXPECT_EQ(ColourBytes(8, -2), "\x1b[1;30;-2m");
}

}  // namespace
