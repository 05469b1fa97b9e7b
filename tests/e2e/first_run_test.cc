// End to end: a first run, and runs without a usable configuration.
#include <gtest/gtest.h>

#include "e2e/e2e_support.h"
#include "support/harness.h"

using namespace testing_support;
using namespace e2e;

TEST(FirstRunTest, EmptyDirectoryShowsMissingConfiguration) {
  TempDir dir;
  RunResult run = RunKandu(dir.path, {.argv0 = "kandu"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, TitleBytes() + "Ich kann die Datei 'kandu.CFG' nicht oeffnen !?!\n" +
                         "Nichts zu tun...\n" + ClosingBytes());
}

TEST(FirstRunTest, ConfigurationNameComesFromTheProgramPath) {
  struct Case {
    const char* argv0;
    const char* shown;
  };
  const Case cases[] = {
      {"D:\\NET.2\\KANDU.EXE", "D:\\NET.CFG"},  // the first ".", not the one of ".EXE"
      {"c:\\fido\\kandu.exe", "C:\\FIDO\\KANDU.CFG"},
      {"kandu", "kandu.CFG"},
      {"/usr/local/bin/kandu.d/kandu", "kandu.CFG"},  // a "." without ".EXE" counts for nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv0);
    TempDir dir;
    RunResult run = RunKandu(dir.path, {.argv0 = c.argv0});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, Console(std::string("Ich kann die Datei '") + c.shown +
                               "' nicht oeffnen !?!\nNichts zu tun...\n"));
    EXPECT_EQ(ListDir(dir.path), std::vector<std::string>{})
        << "a run without its configuration leaves nothing, not even a lock file";
  }
}

TEST(FirstRunTest, ConfigurationBesideADriveLetteredProgramPathIsRead) {
  TempDir dir;
  WriteFile(dir / "kandu.cfg",
            "NEUECHOS neuechos.txt\r\nBADVERZEICHNIS .\r\nNETMAILDIR .\r\nLOGFILE kandu.log\r\n");
  WriteFile(dir / "neuechos.txt", kTable);
  // C:\TMP\KANDU-TEST-...\KANDU.EXE: the configuration C:\TMP\...\KANDU.CFG is
  // found as kandu.cfg, whatever the case.
  std::string argv0 = "C:" + Backslashed(dir.path) + "\\KANDU.EXE";
  RunResult run = RunKandu(dir.path, {.argv0 = argv0});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, Console("Nichts zu tun...\n"));
  EXPECT_TRUE(PathExists(dir / "KANDU.LOG"));
}

TEST(FirstRunTest, LogOfARunWithNothingToDo) {
  REQUIRE_FAKETIME();
  TempDir dir;
  WriteFile(dir / "kandu.CFG",
            "NEUECHOS neuechos.txt\r\nBADVERZEICHNIS .\r\nNETMAILDIR .\r\nLOGFILE kandu.log\r\n");
  WriteFile(dir / "neuechos.txt", kTable);
  RunResult run = RunKandu(dir.path, {.argv0 = "kandu", .fakeTime = kToday});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, Console("Nichts zu tun...\n"));
  // The log under its name as held, upper case, as no file of that name
  // existed in any case; the working directory is the bad-mail directory,
  // and the marker lies here.
  EXPECT_EQ(ListDir(dir.path), (std::vector<std::string>{"KANDU.LOG", "kandu.CFG", "kandu.lck",
                                                         "kandu.tab", "lastread.eml", "neuechos.txt"}));
  std::string log = ReadFile(dir / "KANDU.LOG");
  // Day first, formed from a month-first date; the clock starts at 12:34:56.
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(^\+ 15\.07\.12 12:34:5\d - Kandu)"))) << log;
  EXPECT_EQ(MaskTimes(log), LogOfRun({LogLine('-', "Nichts zu tun")}));
}

TEST(FirstRunTest, ExistingLogOfAnyCaseIsAppendedTo) {
  REQUIRE_FAKETIME();
  TempDir dir;
  WriteFile(dir / "kandu.CFG",
            "NEUECHOS neuechos.txt\r\nBADVERZEICHNIS .\r\nNETMAILDIR .\r\nLOGFILE Kandu.Log\r\n");
  WriteFile(dir / "neuechos.txt", kTable);
  WriteFile(dir / "kandu.log", "+ 14.07.12 08:00:00 - alter Lauf\r\n\r\n\x1a");
  RunResult run = RunKandu(dir.path, {.argv0 = "kandu", .fakeTime = kToday});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(ListDir(dir.path), (std::vector<std::string>{"kandu.CFG", "kandu.lck", "kandu.log",
                                                         "kandu.tab", "lastread.eml", "neuechos.txt"}));
  // The closing Ctrl-Z goes before the new lines are appended.
  EXPECT_EQ(MaskTimes(ReadFile(dir / "kandu.log")),
            "+ 14.07.12 hh:mm:ss - alter Lauf\r\n\r\n" + LogOfRun({LogLine('-', "Nichts zu tun")}));
}

// The same system named by absolute paths: in lower case as the temporary
// tree lies on disk, and as a drive-lettered path with backslashes. The
// robot holds and shows both upper-cased and finds the tree regardless.
TEST(FirstRunTest, AbsolutePathsToARealTreeResolve) {
  REQUIRE_FAKETIME();
  struct Case {
    const char* what;
    bool dos;
  };
  for (const Case c : {Case{"lower case, slashes", false}, Case{"drive letter, backslashes", true}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeDir(dir / "fido/bad");
    MakeDir(dir / "fido/netmail");
    MakeDir(dir / "fido/log");
    WriteFile(dir / "fido/neuechos.txt", kTable);
    auto held = [&](const std::string& sub) {
      std::string path = dir / ("fido/" + sub);
      return c.dos ? "C:" + Backslashed(path) : path;
    };
    WriteFile(dir / "kandu.CFG",
              "NEUECHOS " + held("neuechos.txt") + "\r\nBADVERZEICHNIS " + held("bad") +
                  "\r\nNETMAILDIR " + held("netmail") + "\r\nMAINAKA 2:240/100\r\nMSGANALLE\r\nLOGFILE " +
                  held("log/kandu.log") + "\r\nMAILFLAG " + held("kandu.flg") + "\r\n");
    WriteFile(dir / "fido/bad/1.msg", Message("AREA:OLD.ECHO\rHallo\r"));
    RunResult run = RunKandu(dir.path, {.argv0 = "kandu", .fakeTime = kToday});

    std::string shownBad = Upper(held("bad")) + "\\1.msg";
    std::string shownNotice = Upper(held("netmail")) + "\\1.msg";
    EXPECT_EQ(run.out, Console(ScanLine(shownBad) + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                               MsgFileLine(shownNotice) + "Keine Wartung erforderlich...\n"));
    EXPECT_EQ(ListDir(dir / "fido/bad"), (std::vector<std::string>{"1.msg", "lastread.eml"}));
    EXPECT_EQ(ListDir(dir / "fido/netmail"), std::vector<std::string>{"1.msg"});
    EXPECT_EQ(ListDir(dir / "fido/log"), std::vector<std::string>{"KANDU.LOG"});
    EXPECT_TRUE(PathExists(dir / "fido/KANDU.FLG"));
    EXPECT_EQ(MaskTimes(ReadFile(dir / "fido/log/KANDU.LOG")),
              LogOfRun({LogLine('+', "Bad-Mail " + shownBad), LogLine('!', "OLD.ECHO -> NEW.TECHNIK "),
                        LogLine('+', "MSG an 2:240/5")}));
  }
}
