// Unit tests of the configuration reader: every keyword, values, and the log lines it opens.
#include "files/config.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/abort.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "support/harness.h"

namespace {

using namespace std::string_literals;

using testing_support::ListDir;
using testing_support::MakeDir;
using testing_support::PathExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Feeds small configuration files to the reader and checks the settings, the log files and the
// messages that result. Most tests go through Read, which resets the globals, writes the text to
// kandu.cfg and calls ReadConfig; the file tests then close the logs and compare the directory's
// content. The tests run inside an otherwise empty work directory, so relative names such as
// KANDU.LOG land there and an unwanted file is noticed. This constant is the line each LOGFILE
// keyword writes on opening, under the fixture's fixed clock.
const char kStartLine[] = "+ 05.03.97 14:07:09 - Kandu/2 V0.02l  Start\r\n";

// Reads a configuration file written for each test, with the clock set and
// the current directory in a directory of its own.
class ConfigReading : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetGlobals();
    // The directory has to exist before the next line can make it the current one.
    MakeDir(work);
    inWork_.emplace(work);
  }
  // Settings and log streams are process-wide, so they are reset here too and do not reach the
  // tests that follow.
  void TearDown() override { testing_support::ResetGlobals(); }

  void Read(const std::string& content) {
    // Resetting on each call lets one test read many configurations in a loop. Otherwise a value
    // from an earlier case would remain where the next line is ignored, and downlinks would pile
    // up.
    testing_support::ResetGlobals();
    WriteFile(tmp / "kandu.cfg", content);
    // Must follow the reset, since the path is itself a field of settings.
    settings.configPath = tmp / "kandu.cfg";
    ReadConfig();
  }
  // Closes the log streams so that their lines reach the disk.
  void CloseLogs() { CloseLogFiles(); }

  // Declared first, so it is destroyed last, after the working directory has been left. The path
  // below is built from it.
  TempDir tmp;
  std::string work = tmp / "work";

 private:
  // Has to agree with the date and time in kStartLine.
  testing_support::ScopedUtcClock clock_{"1997-03-05 14:07:09"};
  std::optional<testing_support::ScopedWorkingDir> inWork_;  // left before tmp is removed
};

TEST_F(ConfigReading, TextValues) {
  struct Case {
    std::string line;
    std::string Settings::*field;
    std::string expected;
  };
  const Case cases[] = {
      {"neuechos c:\\fido\\neu.txt", &Settings::newEchosPath, "C:\\FIDO\\NEU.TXT"},
      {" \t NEUECHOS c:\\a b\\x.txt   ", &Settings::newEchosPath, "C:\\A B\\X.TXT"},
      {"NEUECHOS \t  c:\\x.txt", &Settings::newEchosPath, "C:\\X.TXT"},
      // Trailing blanks go, a trailing TAB stays.
      {"NEUECHOS c:\\x.txt\t ", &Settings::newEchosPath, "C:\\X.TXT\t"},
      {"NEUECHOS a\r\nNEUECHOS b", &Settings::newEchosPath, "B"},
      {"BADVERZEICHNIS c:\\fido\\bad", &Settings::badDir, "C:\\FIDO\\BAD\\"},
      {"BADVERZEICHNIS C:\\FIDO\\BAD\\", &Settings::badDir, "C:\\FIDO\\BAD\\"},
      {"mailflag c:\\flags\\kandu.flg", &Settings::mailFlagPath, "C:\\FLAGS\\KANDU.FLG"},
      {"NETMAILDIR   c:\\net", &Settings::netmailDir, "C:\\NET\\"},
      {"MainAka 2:240/5.1@fidonet", &Settings::mainAka, "2:240/5.1@FIDONET"},
      {"MSGPS Viele Gr\x81\xE1"
       "e,  der Sysop",
       &Settings::psText,
       "Viele Gr\x81\xE1"
       "e,  der Sysop"},
      {"msgps 100% %s", &Settings::psText, "100% %s"},
      {"netmailout d:\\out\\", &Settings::netmailOutDir, "D:\\OUT\\"},
      {"NEUECHOS " + std::string(600, 'a'), &Settings::newEchosPath, std::string(600, 'A')},
      // Comments, also indented, and lines that match no keyword.
      {"; NEUECHOS c:\\x.txt", &Settings::newEchosPath, ""},
      {" \t;NEUECHOS c:\\x.txt", &Settings::newEchosPath, ""},
      {"NEUECHOSX c:\\x.txt", &Settings::newEchosPath, ""},
      {"X NEUECHOS c:\\x.txt", &Settings::newEchosPath, ""},
      // A keyword needs its blank: alone or followed by a TAB it is ignored.
      {"NEUECHOS", &Settings::newEchosPath, ""},
      {"NEUECHOS   ", &Settings::newEchosPath, ""},
      {"NEUECHOS\tc:\\x.txt", &Settings::newEchosPath, ""},
      {"BADVERZEICHNIS", &Settings::badDir, ""},
      {"NETMAILOUT\tc:\\out", &Settings::netmailOutDir, ""},
      // A line's text ends at its first NUL.
      {"MSGPS abc\0def"s, &Settings::psText, "abc"},
      {"NEUECHOS neu.txt\0 ; x\r\nMAINAKA 2:240/1"s, &Settings::mainAka, "2:240/1"},
      {"NEUECHOS neu.txt \0alt.txt"s, &Settings::newEchosPath, "NEU.TXT"},
      {"\0NEUECHOS neu.txt"s, &Settings::newEchosPath, ""},
      // The restructuring dates, as written.
      {"umstellung 01.02.2027  ", &Settings::changeoverDate, "01.02.2027"},
      {"UEBERGANGSFRIST Ende M\x84rz", &Settings::transitionEndDate, "Ende M\x84rz"},
      {"UMSTELLUNG", &Settings::changeoverDate, ""},
      // The packet directory is a directory like the others.
      {"paketverzeichnis c:\\fido\\pkt", &Settings::packetDir, "C:\\FIDO\\PKT\\"},
      {"PAKETVERZEICHNIS  pkt\\", &Settings::packetDir, "PKT\\"},
      {"PAKETVERZEICHNIS", &Settings::packetDir, ""},
      // The tosser's configuration is a path like the others.
      {"tosserkonfig /etc/fido/crashmail.prefs", &Settings::tosserConfigPath, "/ETC/FIDO/CRASHMAIL.PREFS"},
      {"TOSSERKONFIG", &Settings::tosserConfigPath, ""},
  };
  for (const Case& c : cases) {
    Read(c.line);
    EXPECT_EQ(settings.*c.field, c.expected) << c.line;
  }
}

TEST_F(ConfigReading, NumbersAndFlags) {
  struct Case {
    const char* line;
    int Settings::*field;
    int expected;
  };
  const Case cases[] = {
      {"WARTEZEIT 14 Tage", &Settings::waitDays, 14},
      {"wartezeit vierzehn", &Settings::waitDays, 0},
      {"WARTEZEIT -3", &Settings::waitDays, -3},
      {"WARTEZEIT \t 7", &Settings::waitDays, 7},
      {"WARTEZEIT 5\r\nWARTEZEIT 9", &Settings::waitDays, 9},
      // The number stands at the very start of the value: no other white
      // space is skipped, a sign is taken.
      {"WARTEZEIT \v9", &Settings::waitDays, 0},
      {"WARTEZEIT \f9", &Settings::waitDays, 0},
      {"WARTEZEIT +8", &Settings::waitDays, 8},
      {"WARTEZEIT - 8", &Settings::waitDays, 0},
      // Taken in 64 bits and narrowed as the C library's atoi does here.
      {"WARTEZEIT 4294967310", &Settings::waitDays, 14},
      {"MSGANALLE", &Settings::msgToAll, 1},
      {"MSGANALLEN", &Settings::msgToAll, 1},
      {"msganalle nein", &Settings::msgToAll, 1},
      {"MSGANALL", &Settings::msgToAll, 0},
      {"ECHOAENDERN NEIN", &Settings::changeEcho, 1},
      {"  echoaendern", &Settings::changeEcho, 1},
      {"NURINFO", &Settings::infoOnly, 1},
      {"MSGPS Gruss", &Settings::psEnabled, 1},
      {"MSGPS", &Settings::psEnabled, 0},
      {"MSGPS\tGruss", &Settings::psEnabled, 0},
      {"NETMAILOUT c:\\out", &Settings::netmailOutEnabled, 1},
      {"NETMAILOUT", &Settings::netmailOutEnabled, 0},
      {"; NURINFO", &Settings::infoOnly, 0},
      // The notice limit is the number at the start of its value, 100 without one.
      {"NOTIZGRENZE 25 Notizen", &Settings::noticeLimit, 25},
      {"notizgrenze 0", &Settings::noticeLimit, 0},
      {"NOTIZGRENZE viele", &Settings::noticeLimit, 0},
      {"NOTIZGRENZE", &Settings::noticeLimit, 100},
      {"; NOTIZGRENZE 5", &Settings::noticeLimit, 100},
  };
  for (const Case& c : cases) {
    Read(c.line);
    EXPECT_EQ(settings.*c.field, c.expected) << c.line;
  }
}

TEST_F(ConfigReading, DownlinksInFileOrderUpperCased) {
  // Line ends as written on either system; the last line has none.
  Read(
      "DOWNLINK 2:240/5@fidonet\r\n"
      "downlink   2:240/9\n"
      "DOWNLINK\n"
      "DOWNLINK 2:240/5@fidonet");
  // The bare DOWNLINK line adds nothing, since trimming takes the blank its literal needs. The
  // repeated address is kept twice: the list is neither sorted nor freed of duplicates.
  EXPECT_EQ(settings.downlinks,
            (std::vector<std::string>{"2:240/5@FIDONET", "2:240/9", "2:240/5@FIDONET"}));
}

// A value that reads as an address is held in the one text of the
// poster's address; any other value as written (upper-cased).
TEST_F(ConfigReading, DownlinkAddressesInTheirOneText) {
  Read(
      "DOWNLINK 2:240/5.0\r\n"
      "DOWNLINK 2:0240/0005\r\n"
      "DOWNLINK 2:240/5.03\r\n"
      "DOWNLINK 2:240/5@fidonet\r\n"
      "DOWNLINK 240/5\r\n"
      "DOWNLINK 2:240/99999\r\n");
  // The point .0 and the leading zeros disappear from the first three values. The last three come
  // out as they went in, apart from upper case.
  EXPECT_EQ(settings.downlinks, (std::vector<std::string>{"2:240/5", "2:240/5", "2:240/5.3",
                                                          "2:240/5@FIDONET", "240/5", "2:240/99999"}));
}

// A request waits in the file until it is carried out: reading the line
// leaves the file as it is.
TEST_F(ConfigReading, AreafixLineLeavesTheRequestFile) {
  // The file on disk is in lower case while the configuration spells it AreaFix.REQ, so a reader
  // that touched the request file under another case would be noticed too.
  WriteFile(work + "/areafix.req", "%+ALT.ECHO\r\n");
  // The value is split at its first blank, so the path of the work directory must not contain one.
  // Further blanks in front of the template are dropped, the two inside it stay, and the ones at
  // the line's end go with the trimming.
  Read("AREAFIX " + work + "/AreaFix.REQ   +Neues  Echo %s  \r\n");
  EXPECT_EQ(settings.areafixPath, work + "/AreaFix.REQ");
  EXPECT_EQ(settings.areafixTemplate, "+Neues  Echo %s");
  EXPECT_EQ(settings.areafixEnabled, 1);
  EXPECT_EQ(ReadFile(work + "/areafix.req"), "%+ALT.ECHO\r\n");

  // A request file that does not exist yet is no obstacle.
  Read("areafix C:\\Fido\\Req.Txt +%s");
  // The keyword matches in lower case, yet path and template keep their spelling, because this
  // value is cut from the line as written.
  EXPECT_EQ(settings.areafixPath, "C:\\Fido\\Req.Txt");
  EXPECT_EQ(settings.areafixTemplate, "+%s");
  EXPECT_EQ(settings.areafixEnabled, 1);
}

TEST_F(ConfigReading, AreafixValueWithoutBlank) {
  WriteFile(work + "/req.txt", "keep");
  Read("AREAFIX " + work + "/req.txt");
  // Without a blank there is nothing to split: SetAreafix has already stored the whole value as
  // the template and returns before it sets the path or the switch.
  EXPECT_EQ(settings.areafixTemplate, work + "/req.txt");
  EXPECT_EQ(settings.areafixPath, "");
  EXPECT_EQ(settings.areafixEnabled, 0);
  EXPECT_EQ(ReadFile(work + "/req.txt"), "keep");
}

TEST_F(ConfigReading, LongLineIsReadAsSeveralLines) {
  // The second piece starts with character 1024 and is a line of its own.
  Read(";" + std::string(1022, 'x') + "MAINAKA 2:240/5\r\n" + "NEUECHOS " + std::string(1014, 'a') +
       "NURINFO\r\n");
  // One read takes at most 1023 characters. The semicolon and 1022 x fill the first piece, so the
  // comment ends there and MAINAKA begins a line of its own.
  EXPECT_EQ(settings.mainAka, "2:240/5");
  // Here "NEUECHOS " with its 9 characters and 1014 letters again make 1023, so the value ends
  // exactly where NURINFO begins the next piece.
  EXPECT_EQ(settings.newEchosPath, std::string(1014, 'A'));
  EXPECT_EQ(settings.infoOnly, 1);
}

TEST_F(ConfigReading, EmptyFileLeavesEverythingEmpty) {
  // Covers a file of no bytes, one with only blank lines and a comment, and one holding just the
  // DOS end-of-file mark, which must not be taken for a line.
  for (const char* content : {"", "\r\n\r\n  \t\r\n; nur Kommentar\r\n", "\x1a"}) {
    Read(content);
    EXPECT_TRUE(settings.newEchosPath.empty() && settings.badDir.empty() &&
                settings.mailFlagPath.empty() && settings.netmailDir.empty() &&
                settings.mainAka.empty() && settings.psText.empty() && settings.netmailOutDir.empty() &&
                settings.logPath.empty() && settings.areafixPath.empty() &&
                settings.areafixTemplate.empty() && settings.downlinks.empty() && LogFileCount() == 0)
        << content;
    EXPECT_EQ(settings.psEnabled + settings.netmailOutEnabled + settings.waitDays + settings.msgToAll +
                  settings.logEnabled + settings.changeEcho + settings.infoOnly + settings.areafixEnabled,
              0);
  }
  // No LOGFILE line was read, so not even the default log may have been created.
  EXPECT_TRUE(ListDir(work).empty());
}

TEST_F(ConfigReading, MissingConfigurationEndsTheRun) {
  // A directory in place of the file must count as one that cannot be opened, not as an empty
  // configuration.
  MakeDir(tmp / "dir.cfg");
  for (const std::string& path : {tmp / "none.cfg", tmp / "dir.cfg"}) {
    settings = Settings{};
    settings.configPath = path;
    testing::internal::CaptureStdout();
    // AbortRun leaves by throwing RunAborted, which lets the test go on and examine what was
    // printed before the run ended.
    EXPECT_THROW(ReadConfig(), RunAborted);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Ich kann die Datei '" + path + "' nicht oeffnen !?!\n");
    EXPECT_EQ(settings.logEnabled, 0);
  }
}

// ---- What stops a run ----

// A line that no keyword matches, and a configuration without its
// bad-mail or netmail directory, stop the run once it is read: the first
// finding is told, the line as written, cut to 70 bytes, control bytes in
// caret notation. A run stopped so leaves the notice list as it is.
TEST_F(ConfigReading, LinesNotUnderstoodAndMissingDirectoriesStopTheRun) {
  const std::string kDirs = "BADVERZEICHNIS bad\r\nNETMAILDIR netmail\r\n";
  const std::string kLong = "MSGPS " + std::string(1100, 'x') + "\r\n";
  const struct {
    const char* name;
    std::string config;
    std::string text;  // as the log holds it; empty: the run goes on
  } cases[] = {
      {"every keyword understood",
       "; Kommentar\r\n\r\n  \t\r\n" + kDirs + "NOTIZGRENZE 10\r\nTOSSERKONFIG x.prefs\r\nMSGANALLEN\r\n",
       ""},
      {"a typo", kDirs + "NEUECHOSS neuechos.txt\r\n", "Unbekannte Zeile 3 in CFG: NEUECHOSS neuechos.txt"},
      {"a keyword without its value", "NEUECHOS\r\n" + kDirs, "Unbekannte Zeile 1 in CFG: NEUECHOS"},
      {"a keyword with a tab for its blank", kDirs + "\tLOGFILE\tkandu.log  \r\n",
       "Unbekannte Zeile 3 in CFG: LOGFILE^Ikandu.log"},
      {"control bytes", kDirs + "X\x01Y\x1b[2J\x84\r\n", "Unbekannte Zeile 3 in CFG: X^AY^[[2J\x84"},
      {"cut to 70 bytes", kDirs + std::string(69, 'a') + "\tb",
       "Unbekannte Zeile 3 in CFG: " + std::string(69, 'a') + "^I"},
      {"only the first", kDirs + "EINS\r\nZWEI\r\n", "Unbekannte Zeile 3 in CFG: EINS"},
      {"the line before the missing directory", "NETMAILDIR netmail\r\nFALSCH\r\n",
       "Unbekannte Zeile 2 in CFG: FALSCH"},
      // The later pieces of a long line are its rest; the lines are counted
      // by their ends.
      {"the rest of a long line", kLong + kDirs, ""},
      {"behind a long line", kLong + kDirs + "FALSCH\r\n", "Unbekannte Zeile 4 in CFG: FALSCH"},
      {"no bad-mail directory", "NETMAILDIR netmail\r\n", "Kein BADVERZEICHNIS in CFG"},
      {"a bad-mail directory of tabs", "BADVERZEICHNIS \t\r\nNETMAILDIR netmail\r\n",
       "Kein BADVERZEICHNIS in CFG"},
      {"the last value counts", kDirs + "BADVERZEICHNIS \t\r\n", "Kein BADVERZEICHNIS in CFG"},
      {"a value again", "BADVERZEICHNIS \t\r\n" + kDirs, ""},
      {"no netmail directory", "BADVERZEICHNIS bad\r\n; NETMAILDIR netmail\r\n", "Kein NETMAILDIR in CFG"},
      {"neither", "", "Kein BADVERZEICHNIS in CFG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Read(c.config);
    settings.configPath = "CFG";
    testing::internal::CaptureStdout();
    if (c.text.empty()) {
      RequireConfiguration();
    } else {
      EXPECT_THROW(RequireConfiguration(), RunAborted);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text.empty() ? "" : "\n" + c.text + " !?!\n");
    EXPECT_EQ(runState.keepNoticeList, c.text.empty() ? 0 : 1);
  }
}

// The log holds the finding as an error line, and standard error names the
// configuration by its host path.
TEST_F(ConfigReading, ARunStoppedByItsConfigurationSaysSoEverywhere) {
  WriteFile(work + "/Kandu.Cfg", "LOGFILE kandu.log\r\nBADVERZEICHNSI bad\r\n");
  settings.configPath = "KANDU.CFG";
  ReadConfig();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_THROW(RequireConfiguration(), RunAborted);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kandu: Unbekannte Zeile 2 in Kandu.Cfg: BADVERZEICHNSI bad !?!\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nUnbekannte Zeile 2 in KANDU.CFG: BADVERZEICHNSI bad !?!\n");
  CloseLogs();
  EXPECT_EQ(ReadFile(work + "/KANDU.LOG"),
            std::string(kStartLine) +
                "? 05.03.97 14:07:09 - Unbekannte Zeile 2 in KANDU.CFG: BADVERZEICHNSI bad \r\n");
}

// ---- LOGFILE lines ----

TEST_F(ConfigReading, LogFileCreatedInTheCaseHeld) {
  Read("LOGFILE kandu.log\r\n");
  // The value is cut from the upper-cased line, so a newly created log gets its name in capitals.
  EXPECT_EQ(settings.logPath, "KANDU.LOG");
  EXPECT_EQ(settings.logEnabled, 1);
  // The start line is still held in memory at this point; without the close the file would be read
  // back empty.
  CloseLogs();
  EXPECT_EQ(ListDir(work), std::vector<std::string>{"KANDU.LOG"});
  EXPECT_EQ(ReadFile(work + "/KANDU.LOG"), kStartLine);
}

TEST_F(ConfigReading, LogFileAppendsToAnExistingFileInAnyCase) {
  WriteFile(work + "/kandu.log", "+ alt\r\n\r\n\x1a");
  Read("LOGFILE kandu.log");
  WriteLog("Bad-Mail 1.msg", LogKind::kAction);
  CloseLogs();
  // The name in the configuration becomes KANDU.LOG, but the existing kandu.log must be found and
  // used, so the directory still shows a single file under its old name.
  EXPECT_EQ(ListDir(work), std::vector<std::string>{"kandu.log"});
  EXPECT_EQ(ReadFile(work + "/kandu.log"),
            std::string("+ alt\r\n\r\n") + kStartLine + "+ 05.03.97 14:07:09 - Bad-Mail 1.msg\r\n");
}

TEST_F(ConfigReading, SecondLogFileGetsItsOwnStartAndTheFurtherLines) {
  Read("LOGFILE first.log\r\nLOGFILE second.log\r\n");
  EXPECT_EQ(settings.logPath, "SECOND.LOG");
  // Goes to the stream opened last. The first log keeps only its own start line, which OpenLogFile
  // flushed to it before adding the second stream.
  WriteLog("weiter", LogKind::kAction);
  CloseLogs();
  EXPECT_EQ(ReadFile(work + "/FIRST.LOG"), kStartLine);
  EXPECT_EQ(ReadFile(work + "/SECOND.LOG"), std::string(kStartLine) + "+ 05.03.97 14:07:09 - weiter\r\n");
}

// Two LOGFILE lines naming one file share it. Over a log far longer than
// any stream buffer, every line stands whole, in the order written.
TEST_F(ConfigReading, TwoLogFilesNamingOneFileKeepEveryLineWhole) {
  Read("LOGFILE kandu.log\r\nLOGFILE KANDU.LOG\r\n");
  // Both names become KANDU.LOG, yet each line opens a stream of its own; they are not merged.
  EXPECT_EQ(LogFileCount(), 2u);
  std::string expected = std::string(kStartLine) + kStartLine;
  for (int i = 0; i < 4000; ++i) {
    // The padding grows from 0 to 96 characters and starts over, so line ends fall at ever
    // different places relative to a buffer's limits.
    std::string text = "Bad-Mail C:\\FIDO\\BAD\\" + std::to_string(i) + ".msg " + std::string(i % 97, 'x');
    WriteLog(text, LogKind::kAction);
    expected += "+ 05.03.97 14:07:09 - " + text + "\r\n";
    if (i == 2000) {
      // Read back while the streams are still open, to show that FlushLog brings the lines as far
      // as the file and does not leave them in a stream's buffer.
      FlushLog();
      EXPECT_EQ(ReadFile(work + "/KANDU.LOG"), expected) << "flushed lines wait in a buffer";
    }
  }
  CloseLogs();
  // Guards the test itself: if the lines were shortened, the log might fit into a buffer and the
  // comparison below would prove little.
  ASSERT_GT(expected.size(), 256u * 1024);
  EXPECT_EQ(ReadFile(work + "/KANDU.LOG"), expected);
}

TEST_F(ConfigReading, LogFileOfTabsAloneIsKanduLog) {
  // Trimming removes blanks but not TABs at the end of a line, so the blank after LOGFILE survives
  // and the keyword matches. The TABs then go from the front of the value, which is left empty and
  // is replaced by the default name in lower case.
  Read("LOGFILE \t\t\r\n");
  EXPECT_EQ(settings.logEnabled, 1);
  CloseLogs();
  EXPECT_EQ(ListDir(work), std::vector<std::string>{"kandu.log"});
  EXPECT_EQ(ReadFile(work + "/kandu.log"), kStartLine);
}

TEST_F(ConfigReading, LogFileThatCannotBeOpenedIsNotReported) {
  testing::internal::CaptureStdout();
  Read("LOGFILE C:\\KANDU-NO-SUCH-DIR\\KANDU.LOG\r\nNURINFO\r\n");
  // Only standard output is captured here. The message for this failure goes to standard error,
  // which a later test examines.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The switch is set before the open is tried, so it records that a LOGFILE line was read and not
  // that a log is being written.
  EXPECT_EQ(settings.logEnabled, 1);
  EXPECT_EQ(settings.infoOnly, 1);
  WriteLog("x", LogKind::kAction);
  EXPECT_FALSE(PathExists("/KANDU-NO-SUCH-DIR"));
}

TEST_F(ConfigReading, LogFileWithoutValueIsIgnored) {
  // The first two are the same after trimming and lack the blank of the literal; the third has a
  // TAB in its place. None of them opens the default log, unlike a blank followed by TABs.
  for (const char* line : {"LOGFILE", "LOGFILE   ", "LOGFILE\tkandu.log"}) {
    Read(line);
    EXPECT_EQ(settings.logEnabled, 0) << line;
    WriteLog("x", LogKind::kAction);
    EXPECT_EQ(LogFileCount(), 0u) << line;
  }
  EXPECT_TRUE(ListDir(work).empty());
}

TEST_F(ConfigReading, LogFileThatCannotBeOpenedIsToldOnStandardError) {
  testing::internal::CaptureStderr();
  Read("LOGFILE C:\\KANDU-NO-SUCH-DIR\\KANDU.LOG\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kandu: Ich kann die Logdatei /KANDU-NO-SUCH-DIR/KANDU.LOG nicht oeffnen; es wird nichts "
            "protokolliert: No such file or directory\n");
}

// ---- Reading for the check ----

TEST_F(ConfigReading, ReadingForTheCheckTakesTheValuesAndTouchesNoFile) {
  WriteFile(work + "/kandu.log", "+ alt\r\n\x1a");
  WriteFile(work + "/areafix.txt", "AreaFix 2:240/5 +OLD\r\n");
  WriteFile(tmp / "kandu.cfg",
            "; a comment\r\n"
            "LOGFILE kandu.log\r\n"
            "\r\n"
            "BADVERZEICHNISS bad\r\n"
            "AREAFIX areafix.txt AreaFix @Downlink +@ErsatzEcho\r\n"
            "downlink 2:240/5\r\n");
  settings.configPath = tmp / "kandu.cfg";
  std::vector<std::string> seen;
  ASSERT_TRUE(ReadConfigForCheck([&](const ConfigLine& line) {
    seen.push_back(std::to_string(line.number) + " " + (line.key ? KeywordName(*line.key) : "") + "=" +
                   line.value);
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"2 LOGFILE=KANDU.LOG",
                                            "4 =", "5 AREAFIX=areafix.txt AreaFix @Downlink +@ErsatzEcho",
                                            "6 DOWNLINK=2:240/5"}));
  EXPECT_EQ(settings.logPath, "KANDU.LOG");
  EXPECT_EQ(settings.areafixPath, "areafix.txt");
  EXPECT_EQ(settings.downlinks, std::vector<std::string>{"2:240/5"});
  EXPECT_EQ(LogFileCount(), 0u);
  EXPECT_EQ(ReadFile(work + "/kandu.log"), "+ alt\r\n\x1a");
  EXPECT_EQ(ReadFile(work + "/areafix.txt"), "AreaFix 2:240/5 +OLD\r\n");
  EXPECT_EQ(ListDir(work), (std::vector<std::string>{"areafix.txt", "kandu.log"}));

  // A run's reading afterwards opens the log, and leaves the request file.
  ReadConfig();
  EXPECT_EQ(LogFileCount(), 1u);
  EXPECT_EQ(ReadFile(work + "/areafix.txt"), "AreaFix 2:240/5 +OLD\r\n");
}

// The config fuzzer's dictionary offers every keyword as a line begins with
// it, in the table's order: each entry of capitals, with its blank or
// without, begins a line that reads as that keyword.
TEST_F(ConfigReading, FuzzDictionaryHoldsEveryKeywordAsALineBeginsWithIt) {
  std::istringstream dictionary(ReadFile(testing_support::SourceDir() + "/fuzz/dict/config_fuzzer.dict"));
  std::string config;
  for (std::string entry; std::getline(dictionary, entry);) {
    if (entry.size() < 3 || entry.front() != '"' || entry.back() != '"') continue;
    std::string word = entry.substr(1, entry.size() - 2);
    if (word[0] < 'A' || word[0] > 'Z' ||
        word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ ") != std::string::npos)
      continue;
    config += word + "X\r\n";
  }
  WriteFile(tmp / "kandu.cfg", config);
  settings.configPath = tmp / "kandu.cfg";
  std::vector<std::string> read;
  ASSERT_TRUE(ReadConfigForCheck([&](const ConfigLine& line) {
    read.push_back(line.key ? KeywordName(*line.key) : "<none>: " + line.text);
  }));
  std::vector<std::string> keywords;
  for (ConfigKey key : ConfigKeys()) keywords.push_back(KeywordName(key));
  EXPECT_EQ(read, keywords);
}

TEST(AddBackslashRule, AppendsOnlyWhenMissing) {
  // Only a backslash counts as an ending: "X/" still gets one, and an empty text becomes a lone
  // backslash.
  for (auto [text, expected] : std::vector<std::pair<std::string, std::string>>{
           {"", "\\"}, {"C:\\BAD", "C:\\BAD\\"}, {"C:\\BAD\\", "C:\\BAD\\"}, {"X/", "X/\\"}}) {
    std::string value = text;
    // The function changes its argument and returns a reference to it, so both the result and the
    // variable are compared.
    EXPECT_EQ(AddBackslash(value), expected);
    EXPECT_EQ(value, expected);
  }
}

}  // namespace
