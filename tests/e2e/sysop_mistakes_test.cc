// A sysop's mistakes lose no mail: a run without its replacement-echo table
// (started in the wrong directory, a NEUECHOS line missing or mistyped)
// examines nothing and leaves the marker, so the next proper run tells
// every poster; a bad-mail directory that cannot be searched ends the run
// the same way, while one that is not there counts as empty.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

using namespace e2e;

namespace {

const int64_t kMarkerTime = UtcSeconds("2012-07-01 00:00:00");
const std::string kRetired = Message("AREA:OLD.ECHO\rHallo\r");

// Every name below `root` with its modification time and, for a regular
// file, its bytes. The log, which a run always writes, and the lock file,
// which is no data, are left out.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string name = entry.path().string().substr(root.size());
    if (name == "/KANDU.LOG" || name == "/kandu.lck") continue;
    struct stat st;
    EXPECT_EQ(lstat(entry.path().c_str(), &st), 0) << name;
    std::string& value = tree[name];
    value = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) value += " " + ReadFile(entry.path());
  }
  return tree;
}

// The lines of a run that ended on `text` (kind 5) before it did anything.
std::string LogOfFailedRun(const std::string& text) {
  return LogOfRun({LogLine('?', text) + " ", LogLine('-', "Nichts zu tun")});
}

// Without its table the run ends as the search begins: the killed run's
// leftovers stay for a run that can judge the messages, and the marker is
// neither read nor made.
TEST(SysopMistakesTest, RunWithoutItsTableTouchesNothing) {
  REQUIRE_FAKETIME();
  enum class Table { kAsIs, kLinkToNothing, kDirectory };
  const struct {
    const char* name;
    std::string tableLine;
    std::string text;
    Table table = Table::kAsIs;
  } cases[] = {
      {"no NEUECHOS line", "; NEUECHOS neuechos.txt", "Keine Tabelle der Ersatzechos (NEUECHOS)"},
      {"NEUECHOS without a value", "NEUECHOS \t", "Keine Tabelle der Ersatzechos (NEUECHOS)"},
      {"NEUECHOS naming no file", "NEUECHOS neuechoes.txt",
       "Ich kann die Datei NEUECHOES.TXT nicht oeffnen"},
      // A link to nothing is no table; one that cannot be read stops the
      // run at its start as well, not only at its first lookup.
      {"a link to nothing", "NEUECHOS neuechos.txt", "Ich kann die Datei NEUECHOS.TXT nicht oeffnen",
       Table::kLinkToNothing},
      {"a directory", "NEUECHOS neuechos.txt", "Ich kann die Datei NEUECHOS.TXT nicht lesen",
       Table::kDirectory},
  };
  for (const auto& c : cases) {
    for (bool withMarker : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (withMarker ? ", marker present" : ", first run"));
      MailSystem sys;
      WriteFile(sys / "kandu.CFG", c.tableLine +
                                       "\r\nBADVERZEICHNIS bad\r\nNETMAILDIR netmail\r\nMAINAKA 2:240/100\r\n"
                                       "MSGANALLE\r\nLOGFILE kandu.log\r\n");
      std::filesystem::remove(sys / "neuechos.txt");
      if (c.table == Table::kAsIs) WriteFile(sys / "neuechos.txt", kTable);
      if (c.table == Table::kLinkToNothing)
        std::filesystem::create_symlink("nowhere.txt", sys / "neuechos.txt");
      if (c.table == Table::kDirectory) MakeDir(sys / "neuechos.txt");
      sys.AddBad("1.msg", kRetired);
      sys.AddBad("1.msx", "what a killed run left");
      WriteFile(sys / "bad/.kandu-a1b2c3", "a killed run's temporary file");
      if (withMarker) {
        WriteFile(sys / "bad/lastread.eml", "");
        SetMtime(sys / "bad/lastread.eml", kMarkerTime);
      }
      const auto before = Snapshot(sys.dir.path);

      RunResult run = sys.Run();
      EXPECT_EQ(run.exitCode, 3);
      EXPECT_EQ(run.out, Console("\n" + c.text + " !?!\nNichts zu tun...\n"));
      EXPECT_EQ(sys.Log(), LogOfFailedRun(c.text));
      EXPECT_EQ(Snapshot(sys.dir.path), before);
    }
  }
}

// What a killed run left, the marker of the run before and a message of a
// retired echo: a run that stops at its start leaves all of it as it is.
void MakeSystemWithWorkLeft(const MailSystem& sys) {
  MakeDir(sys / "toss");
  sys.AddBad("1.msg", kRetired);
  sys.AddBad("1.msx", "what a killed run left");
  WriteFile(sys / "bad/.kandu-a1b2c3", "a killed run's temporary file");
  WriteFile(sys / "bad/lastread.eml", "");
  SetMtime(sys / "bad/lastread.eml", kMarkerTime);
}

// A line of the configuration that no keyword matches stops the run before
// it looks at anything, as does a configuration without its bad-mail or
// netmail directory: a typo must not pass without a word and lose the mail
// of a run that searches the wrong place, moves nothing or packs nothing.
// Only the log changes; the notice list is not maintained either.
TEST(SysopMistakesTest, ConfigurationTypoStopsTheRunAndChangesNothing) {
  REQUIRE_FAKETIME();
  const std::vector<std::string> lines = {
      "NEUECHOS neuechos.txt",  // 1
      "BADVERZEICHNIS bad",     // 2
      "NETMAILDIR netmail",     // 3
      "MAINAKA 2:240/100",      // 4
      "MSGANALLE",              // 5
      "ECHOAENDERN",            // 6
      "PAKETVERZEICHNIS toss",  // 7
      "WARTEZEIT 14",           // 8
      "LOGFILE kandu.log",      // 9
  };
  const struct {
    size_t line;  // the line of `lines` that `text` replaces, from 1
    std::string text;
    std::string finding;
  } cases[] = {
      {2, "BADVERZEICHNSI bad", "Unbekannte Zeile 2 in kandu.CFG: BADVERZEICHNSI bad"},
      {3, "NETMAILDIRR netmail", "Unbekannte Zeile 3 in kandu.CFG: NETMAILDIRR netmail"},
      {7, "PAKETVERZEICHNISS toss", "Unbekannte Zeile 7 in kandu.CFG: PAKETVERZEICHNISS toss"},
      {8, "WARTEZEIT\t0", "Unbekannte Zeile 8 in kandu.CFG: WARTEZEIT^I0"},
      {2, "; BADVERZEICHNIS bad", "Kein BADVERZEICHNIS in kandu.CFG"},
      {3, "NETMAILDIR \t", "Kein NETMAILDIR in kandu.CFG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MailSystem sys;
    MakeSystemWithWorkLeft(sys);
    // Expired in any waiting time, but a mistyped WARTEZEIT must not decide.
    WriteFile(sys / "kandu.snd", "01.06.2012 10:00:00 #OLD.ECHO @2:240/5\r\n");
    std::string config;
    for (size_t i = 0; i < lines.size(); ++i) config += (i + 1 == c.line ? c.text : lines[i]) + "\r\n";
    WriteFile(sys / "kandu.CFG", config);
    const auto before = Snapshot(sys.dir.path);

    RunResult run = sys.Run();
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, Console("\n" + c.finding + " !?!\n"));
    EXPECT_EQ(run.err, "kandu: " + c.finding + " !?!\n");
    EXPECT_EQ(sys.Log(), LogOfRun({LogLine('?', c.finding) + " "}));
    EXPECT_EQ(Snapshot(sys.dir.path), before);
  }
}

// A table with line ends of CR alone reads as one line, and one that maps
// A to B and B to A, or a tag to itself, would move a message on every run:
// such a table stops the run at its start, as a missing one does.
TEST(SysopMistakesTest, TableThatMovesMailInCirclesStopsTheRun) {
  REQUIRE_FAKETIME();
  const struct {
    const char* name;
    std::string table;
    std::string fault;
  } cases[] = {
      {"line ends of CR alone",
       "; Ersatzechos\rECHOAREA NEW.TECHNIK OLD.ECHO \"Technik\"\rECHOAREA PLAUDER.GER TALK.GER \"x\"\r",
       "Zeile 1 hat ein CR ohne LF"},
      {"A to B and B to A",
       "ECHOAREA NEW.TECHNIK OLD.ECHO \"Technik\"\r\nECHOAREA OLD.ECHO NEW.TECHNIK \"Alt\"\r\n",
       "NEW.TECHNIK ist Ersatz- und altes Echo"},
      {"its own old tag", "ECHOAREA OLD.ECHO OLD.ECHO \"Technik\"\r\n",
       "OLD.ECHO ist Ersatz- und altes Echo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MailSystem sys;
    MakeSystemWithWorkLeft(sys);
    sys.Configure({"MSGANALLE", "ECHOAENDERN", "PAKETVERZEICHNIS toss"});
    WriteFile(sys / "neuechos.txt", c.table);
    const auto before = Snapshot(sys.dir.path);

    RunResult run = sys.Run();
    const std::string finding = "Die Tabelle NEUECHOS.TXT ist fehlerhaft: " + c.fault;
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, Console("\n" + finding + " !?!\n"));
    EXPECT_EQ(run.err, "kandu: Die Tabelle neuechos.txt ist fehlerhaft: " + c.fault + " !?!\n");
    EXPECT_EQ(sys.Log(), LogOfRun({LogLine('?', finding) + " "}));
    EXPECT_EQ(Snapshot(sys.dir.path), before);

    // The check names it as what stops every run.
    RunResult check = sys.Run({.args = {"--check"}});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("NEUECHOS.TXT: Fehler: " + c.fault +
                             ": ein Lauf bricht ab, bevor er etwas tut\n"),
              std::string::npos)
        << check.out;
  }
}

// The working directory as the bad-mail and netmail directory: "." is held
// as ".\\", found and searched like any other directory, and the check
// shows it as the working directory.
TEST(SysopMistakesTest, WorkingDirectoryServesAsBadMailDirectory) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  WriteFile(sys / "kandu.CFG",
            "NEUECHOS neuechos.txt\r\nBADVERZEICHNIS .\r\nNETMAILDIR netmail\r\nMAINAKA 2:240/100\r\n"
            "MSGANALLE\r\nLOGFILE kandu.log\r\n");
  WriteFile(sys / "netmail/1.msg", "");
  WriteFile(sys / "1.msg", kRetired);
  SetMtime(sys / "1.msg", UtcSeconds("2012-07-10 10:00:00"));

  RunResult run = sys.Run();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, Console(ScanLine(".\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                             MsgFileLine("NETMAIL\\2.msg") + "Keine Wartung erforderlich...\n"));
  EXPECT_TRUE(PathExists(sys / "lastread.eml"));

  RunResult check = sys.Run({.args = {"--check"}});
  EXPECT_EQ(check.exitCode, 0) << check.out;
  EXPECT_NE(check.out.find("kandu.CFG:2: Pfad: BADVERZEICHNIS .\\ (.)\n"), std::string::npos) << check.out;
}

// The trial of a sysop who starts the robot in another directory, with a
// copy of its configuration whose table is named relative to the right
// one: that run changes nothing but its log; the next run from the right
// directory tells the poster.
TEST(SysopMistakesTest, RunInTheWrongDirectoryLeavesTheMailForTheRightOne) {
  REQUIRE_FAKETIME();
  MailSystem home;
  TempDir wrong;
  const std::string config =
      "NEUECHOS neuechos.txt\r\nBADVERZEICHNIS " + (home / "bad") + "\r\nNETMAILDIR " +
      (home / "netmail") +
      "\r\nMAINAKA 2:240/100\r\nMSGANALLE\r\nMAILFLAG kandu.flg\r\nLOGFILE kandu.log\r\n";
  WriteFile(home / "kandu.CFG", config);
  WriteFile(wrong / "kandu.CFG", config);
  home.AddBad("1.msg", kRetired);
  WriteFile(home / "bad/lastread.eml", "");
  SetMtime(home / "bad/lastread.eml", kMarkerTime);
  const auto homeBefore = Snapshot(home.dir.path);

  RunResult astray = RunKandu(wrong.path, {.argv0 = "kandu", .fakeTime = kToday});
  EXPECT_EQ(astray.exitCode, 3);
  EXPECT_EQ(astray.out,
            Console("\nIch kann die Datei NEUECHOS.TXT nicht oeffnen !?!\nNichts zu tun...\n"));
  EXPECT_EQ(astray.err,
            "kandu: Ich kann die Datei NEUECHOS.TXT nicht oeffnen: No such file or directory\n");
  EXPECT_EQ(Snapshot(home.dir.path), homeBefore);
  std::vector<std::string> left = ListDir(wrong.path);
  std::erase(left, "kandu.lck");
  EXPECT_EQ(left, (std::vector<std::string>{"KANDU.LOG", "kandu.CFG"}));
  EXPECT_EQ(MaskTimes(ReadFile(wrong / "KANDU.LOG")),
            LogOfFailedRun("Ich kann die Datei NEUECHOS.TXT nicht oeffnen"));

  RunResult right = home.Run();
  EXPECT_EQ(right.exitCode, 1);
  EXPECT_EQ(right.err, "");
  const std::string bad = Upper(home / "bad") + "\\1.msg";
  EXPECT_EQ(right.out, Console(ScanLine(bad) + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                               MsgFileLine(Upper(home / "netmail") + "\\1.msg") +
                               "Keine Wartung erforderlich...\n"));
  EXPECT_EQ(ListDir(home / "netmail"), std::vector<std::string>{"1.msg"});
  EXPECT_NE(home.NoticeList().find(" #OLD.ECHO @2:240/5\r\n"), std::string::npos);
}

// A bad-mail directory whose search fails ends the run and keeps the
// marker, so the messages are examined once it can be searched; one that is
// not there, or a file of that name, holds no messages, and the run goes
// on (standard error tells of it).
TEST(SysopMistakesTest, BadDirectoryThatCannotBeSearchedEndsTheRun) {
  REQUIRE_FAKETIME();
  enum class Bad { kNotListable, kLinkLoop, kMissing, kFile };
  const std::string kUnreadable = "Ich kann die Datei BAD\\ nicht lesen";
  // Standard error names the directory as the file system has it.
  const std::string kMissingLine = "kandu: Das Verzeichnis BAD/ (BADVERZEICHNIS) gibt es nicht\n";
  const std::string kNoDirLine = "kandu: Das Verzeichnis bad/ (BADVERZEICHNIS) gibt es nicht\n";
  const std::string kUnreadableHost = "kandu: Ich kann die Datei bad/ nicht lesen";
  const struct {
    const char* name;
    Bad bad;
    bool searchFails;
    std::string err;
  } cases[] = {
      // Writable and enterable, so the marker could be read and made; only
      // the listing fails. As root the run is made as user nobody, whom the
      // permissions stop.
      {"no permission to list", Bad::kNotListable, true, kUnreadableHost + ": Permission denied\n"},
      {"a loop of symbolic links", Bad::kLinkLoop, true,
       kNoDirLine + kUnreadableHost + ": Too many levels of symbolic links\n"},
      {"not there", Bad::kMissing, false, kMissingLine},
      {"a file of that name", Bad::kFile, false, kNoDirLine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MailSystem sys;
    sys.Configure({"MSGANALLE"});
    std::filesystem::remove_all(sys / "bad");
    switch (c.bad) {
      case Bad::kNotListable:
        MakeDir(sys / "bad");
        sys.AddBad("1.msg", kRetired);
        WriteFile(sys / "bad/lastread.eml", "");
        SetMtime(sys / "bad/lastread.eml", kMarkerTime);
        chmod((sys / "bad").c_str(), 0333);
        break;
      case Bad::kLinkLoop:
        ASSERT_EQ(symlink("bad", (sys / "bad").c_str()), 0);
        break;
      case Bad::kMissing:
        break;
      case Bad::kFile:
        WriteFile(sys / "bad", kRetired);
        break;
    }
    RunResult run = sys.Run({.asNobody = c.bad == Bad::kNotListable});
    if (c.bad == Bad::kNotListable && (run.exitCode == 121 || run.exitCode == 122)) {
      std::cout << "[ skipped  ] " << c.name << ": cannot run the program as user nobody\n";
      continue;
    }
    chmod((sys / "bad").c_str(), 0777);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, c.err);
    if (c.searchFails) {
      EXPECT_EQ(run.out, Console("\n" + kUnreadable + " !?!\nNichts zu tun...\n"));
      EXPECT_EQ(sys.Log(), LogOfFailedRun(kUnreadable));
    } else {
      EXPECT_EQ(run.out, Console("Nichts zu tun...\n"));
      EXPECT_EQ(sys.Log(), LogOfRun({LogLine('-', "Nichts zu tun")}));
    }
    if (c.bad == Bad::kNotListable) {
      // The old marker stands, and the one made for this run is gone.
      EXPECT_EQ(ListDir(sys / "bad"), (std::vector<std::string>{"1.msg", "lastread.eml"}));
      EXPECT_EQ(MtimeOf(sys / "bad/lastread.eml"), kMarkerTime);
      EXPECT_EQ(ListDir(sys / "netmail"), std::vector<std::string>{});
    }
    if (c.bad == Bad::kFile) {
      EXPECT_EQ(ReadFile(sys / "bad"), kRetired);
    }
  }
}

}  // namespace

namespace {

// A console or log with each packet's name ("%08x.pkt") masked: the packet
// number follows the clock.
std::string MaskPacketNames(const std::string& text) {
  static const std::regex kPacket(R"([0-9a-f]{8}\.pkt)");
  return std::regex_replace(text, kPacket, "xxxxxxxx.pkt");
}

std::vector<std::string> Packets(const std::string& dir) {
  std::vector<std::string> packets;
  if (!PathExists(dir)) return packets;
  for (const std::string& name : ListDir(dir))
    if (EndsWith(name, ".pkt")) packets.push_back(ReadFile(dir + "/" + name));
  return packets;
}

}  // namespace

// What the move of a downlink's message needs and the sysop just took away
// (the packet directory, the request file's directory) or let fill up: the
// run tells nobody and leaves the message as it is; the next run, once it is
// back, does it all once. A packet directory is found wanting before the
// find is told; a request file only behind the notice's "MsgFile :" line,
// whose notice is then withdrawn.
TEST(SysopMistakesTest, WhatTheMoveNeedsMissingTellsNobodyUntilItIsBack) {
  REQUIRE_FAKETIME();
  const std::string found = ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                            "Downlink: 2:240/5\n" + MsgFileLine("NETMAIL\\1.msg");
  const std::vector<std::string> toldLog = {LogLine('+', "Bad-Mail BAD\\1.msg"),
                                            LogLine('!', "OLD.ECHO -> NEW.TECHNIK "),
                                            LogLine('!', "Mail geaendert -> NEW.TECHNIK ")};
  enum class Fault { kNoPacketDir, kNoRequestDir, kFullRequestFile };
  const struct {
    const char* name;
    Fault fault;
    std::string requestFile;  // as the configuration names it, and the run shows it
    std::string console;      // what the run shows behind the title
    std::string failure;      // its log line
  } cases[] = {
      {"packet directory missing", Fault::kNoPacketDir, "areafix.txt",
       ScanLine("BAD\\1.msg") + "\nIch kann die Datei PKT\\xxxxxxxx.pkt nicht oeffnen !?!\n",
       "Ich kann die Datei PKT\\xxxxxxxx.pkt nicht oeffnen "},
      {"request file's directory missing", Fault::kNoRequestDir, "fix/areafix.txt",
       found + "\nIch kann die Datei fix/areafix.txt nicht oeffnen !?!\n",
       "Ich kann die Datei fix/areafix.txt nicht oeffnen "},
      {"request file takes no byte", Fault::kFullRequestFile, "areafix.txt",
       found + "\nIch kann die Datei areafix.txt nicht schreiben !?!\n",
       "Ich kann die Datei areafix.txt nicht schreiben "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MailSystem sys;
    sys.Configure({"ECHOAENDERN", "DOWNLINK 2:240/5", "PAKETVERZEICHNIS pkt",
                   "AREAFIX " + c.requestFile + " AreaFix @Downlink +@ErsatzEcho"});
    if (c.fault != Fault::kNoPacketDir) MakeDir(sys / "pkt");
    // A device that takes no byte under the request file's name.
    if (c.fault == Fault::kFullRequestFile &&
        mknod((sys / "areafix.txt").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
      std::cout << "[ skipped  ] " << c.name << ": no device can be made here\n";
      continue;
    }
    const std::string original = Message("AREA:OLD.ECHO\r\x01MSGID: 2:240/5 1a2b3c4d\rHallo\r");
    sys.AddBad("1.msg", original);

    RunResult failed = sys.Run();
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(MaskPacketNames(failed.out), Console(c.console));
    EXPECT_EQ(CountOf(failed.err, "kandu: Ich kann die Datei "), 1u) << failed.err;
    std::vector<std::string> log = c.fault == Fault::kNoPacketDir ? std::vector<std::string>{} : toldLog;
    log.push_back(LogLine('?', c.failure));
    EXPECT_EQ(MaskPacketNames(sys.Log()), LogOfRun(log));
    EXPECT_EQ(sys.Bad("1.msg"), original);
    EXPECT_EQ(ListDir(sys / "netmail"), std::vector<std::string>{});
    EXPECT_FALSE(PathExists(sys / "kandu.snd"));
    EXPECT_FALSE(PathExists(sys / "KANDU.FLG"));
    EXPECT_EQ(Packets(sys / "pkt").size(), 0u);

    if (c.fault == Fault::kNoPacketDir) MakeDir(sys / "pkt");
    if (c.fault == Fault::kNoRequestDir) MakeDir(sys / "fix");
    if (c.fault == Fault::kFullRequestFile) std::filesystem::remove(sys / "areafix.txt");
    RunResult next = sys.Run();
    EXPECT_EQ(next.exitCode, 1) << next.err;
    EXPECT_EQ(ListDir(sys / "netmail"), std::vector<std::string>{"1.msg"});
    EXPECT_EQ(MaskTimes(sys.NoticeList()), "15.07.2012 hh:mm:ss #OLD.ECHO @2:240/5\r\n");
    EXPECT_EQ(ReadFile(sys / c.requestFile), "AreaFix 2:240/5 +NEW.TECHNIK\r\n");
    const std::string moved = Message(
        "AREA:NEW.TECHNIK\r\x01MSGID: 2:240/5 1a2b3c4d\r"
        "## Original posted to <OLD.ECHO>\r\rHallo\r");
    EXPECT_EQ(sys.Bad("1.msg"), moved);
    std::vector<std::string> packets = Packets(sys / "pkt");
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_TRUE(Contains(packets[0], "AREA:NEW.TECHNIK\r")) << packets[0];
    std::string nextLog = sys.Log();
    EXPECT_EQ(CountOf(nextLog, "Echo: NEW.TECHNIK fuer 2:240/5 aufgeschaltet."), 1u) << nextLog;
    EXPECT_EQ(CountOf(nextLog, " - Paket PKT\\"), 1u) << nextLog;
    EXPECT_EQ(CountOf(nextLog, " - MSG an 2:240/5\r\n"), 1u) << nextLog;
  }
}

// A tosser's configuration that the run cannot read ends it at the first
// message of a retired echo, before anybody is told: taken for empty it
// would keep every message and ask its poster to post again, taken for
// absent it would pack mail the tosser refuses. The message, the marker and
// the notice list stay for the next run.
TEST(SysopMistakesTest, TosserConfigurationThatCannotBeReadEndsTheRun) {
  REQUIRE_FAKETIME();
  const struct {
    const char* name;
    bool directory;
    std::string text;
  } cases[] = {
      {"not there", false, "Ich kann die Datei CRASHMAIL.PREFS nicht oeffnen"},
      {"a directory", true, "Ich kann die Datei CRASHMAIL.PREFS nicht lesen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MailSystem sys;
    sys.Configure({"MSGANALLE", "ECHOAENDERN", "TOSSERKONFIG crashmail.prefs"});
    if (c.directory) MakeDir(sys / "crashmail.prefs");
    sys.AddBad("1.msg", kRetired);
    WriteFile(sys / "bad/lastread.eml", "");
    SetMtime(sys / "bad/lastread.eml", kMarkerTime);

    RunResult run = sys.Run();
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(Contains(run.out, "\n" + c.text + " !?!\n")) << run.out;
    EXPECT_TRUE(Contains(sys.Log(), LogLine('?', c.text) + " \r\n")) << sys.Log();
    EXPECT_FALSE(Contains(sys.Log(), "MSG an")) << sys.Log();
    EXPECT_EQ(sys.Bad("1.msg"), kRetired);
    EXPECT_EQ(ListDir(sys / "bad"), (std::vector<std::string>{"1.msg", "lastread.eml"}));
    EXPECT_EQ(MtimeOf(sys / "bad/lastread.eml"), kMarkerTime);
    EXPECT_EQ(ListDir(sys / "netmail"), std::vector<std::string>{});
    EXPECT_FALSE(PathExists(sys / "kandu.snd"));
  }
}
