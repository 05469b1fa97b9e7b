// The notice list "kandu.snd": a notice goes out only with its line, and at
// the end of a run expired lines move to the archive "kandu.snk", and no
// line is ever lost on the way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/e2e_support.h"

using namespace e2e;

namespace {

const char kMixedList[] =
    "01.07.2012 09:00:00 #OLD.ECHO @2:240/5\r\n"
    "   14.07.2012 23:59:59 #old.echo @2:240/6\r\n"   // leading blanks go, the case stays
    "15.07.2012 08:00:00 #OLD.ECHO @2:240/7\r\n"      // today: stays
    "\r\n"                                            // a blank line is dropped
    "05.03.97 14:07:09 #OLD.ECHO @2:240/8 100%s\r\n"  // a two-digit year is long past
    "15.07.2012 09:00:00 #TALK.GER @2:240/9";         // no line end, and none added

}  // namespace

TEST(NoticeListTest, RunWithoutConfigurationArchivesEveryLineBeforeToday) {
  REQUIRE_FAKETIME();
  TempDir dir;
  WriteFile(dir / "kandu.snd", kMixedList);
  WriteFile(dir / "kandu.snk", "20.06.2012 10:00:00 #OLD.ECHO @2:240/1\r\n");
  RunResult run = RunKandu(dir.path, {.argv0 = "kandu", .fakeTime = kToday});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, Console("Ich kann die Datei 'kandu.CFG' nicht oeffnen !?!\n"
                             "Nichts zu tun...\nWartung erforderlich...\n"));
  EXPECT_EQ(ReadFile(dir / "kandu.snk"),
            "20.06.2012 10:00:00 #OLD.ECHO @2:240/1\r\n"
            "01.07.2012 09:00:00 #OLD.ECHO @2:240/5\r\n"
            "14.07.2012 23:59:59 #old.echo @2:240/6\r\n"
            "05.03.97 14:07:09 #OLD.ECHO @2:240/8 100%s\r\n");
  EXPECT_EQ(ReadFile(dir / "kandu.snd"),
            "15.07.2012 08:00:00 #OLD.ECHO @2:240/7\r\n"
            "15.07.2012 09:00:00 #TALK.GER @2:240/9");
  EXPECT_EQ(ListDir(dir.path), (std::vector<std::string>{"kandu.lck", "kandu.snd", "kandu.snk"}));
}

// A notice whose line cannot be appended to the list is not sent, and its
// message is not moved; the run reports the failure. The next run, with a
// list that takes the line, tells the poster and moves the message.
TEST(NoticeListTest, NoticeWhoseLineCannotBeAppendedIsNotSent) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE", "ECHOAENDERN"});
  const std::string original = Message("AREA:OLD.ECHO\r\x01MSGID: 2:240/5 1a2b3c4d\rHallo\r");
  sys.AddBad("1.msg", original);
  const std::string list = "15.07.2012 08:00:00 #TALK.GER @2:240/9\r\n";
  WriteFile(sys / "kandu.snd", list);
  chmod((sys / "kandu.snd").c_str(), 0444);  // readable, but not for the run's appends
  RunResult run = sys.Run({.asNobody = true});
  if (run.exitCode == 121 || run.exitCode == 122)
    GTEST_SKIP() << "cannot run the program as user nobody";

  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "kandu: Ich kann die Datei kandu.snd nicht schreiben !?!\n");
  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                             MsgFileLine("NETMAIL\\1.msg") +
                             "\nIch kann die Datei kandu.snd nicht schreiben !?!\n" +
                             "Keine Wartung erforderlich...\n"));
  EXPECT_EQ(sys.Bad("1.msg"), original);
  EXPECT_EQ(ListDir(sys / "netmail"), std::vector<std::string>{});
  EXPECT_EQ(sys.NoticeList(), list);
  EXPECT_FALSE(PathExists(sys / "KANDU.FLG"));

  chmod((sys / "kandu.snd").c_str(), 0666);
  RunResult next = sys.Run({.asNobody = true});
  EXPECT_EQ(next.exitCode, 1) << next.err;
  EXPECT_EQ(ListDir(sys / "netmail"), std::vector<std::string>{"1.msg"});
  EXPECT_EQ(sys.Bad("1.msg"), Message("AREA:NEW.TECHNIK\r\x01MSGID: 2:240/5 1a2b3c4d\r"
                                      "## Original posted to <OLD.ECHO>\r\rHallo\r"));
  EXPECT_EQ(MaskTimes(sys.NoticeList()), MaskTimes(list) + "15.07.2012 hh:mm:ss #OLD.ECHO @2:240/5\r\n");
}

// Maintenance that cannot open the archive or the temporary file leaves the
// list as it was: a directory of that name, or a link to /dev/full (a
// link is never written through).
TEST(NoticeListTest, ListStaysWholeWhenArchiveOrTemporaryFileFails) {
  REQUIRE_FAKETIME();
  const std::string expired =
      "01.07.2012 09:00:00 #OLD.ECHO @2:240/5\r\n"
      "14.07.2012 23:59:59 #old.echo @2:240/6\r\n"
      "05.03.97 14:07:09 #OLD.ECHO @2:240/8 100%s\r\n";
  struct Case {
    const char* blocked;
    bool fullDisk;        // else a directory of that name
    const char* archive;  // what kandu.snk holds afterwards, if it is a file
  };
  const Case cases[] = {
      {"kandu.snk", false, nullptr},
      {"kandu.$$$", false, ""},  // the archive was opened, and nothing went in
      {"kandu.snk", true, nullptr},
      // The full disk is behind a link, which is never followed: the
      // temporary file cannot be made, and nothing went into the archive.
      {"kandu.$$$", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.blocked) + (c.fullDisk ? " on a full disk" : " as a directory"));
    TempDir dir;
    WriteFile(dir / "kandu.CFG",
              "NEUECHOS neuechos.txt\r\nBADVERZEICHNIS .\r\nNETMAILDIR .\r\nLOGFILE kandu.log\r\n");
    WriteFile(dir / "neuechos.txt", kTable);
    WriteFile(dir / "kandu.snd", kMixedList);
    if (c.fullDisk) {
      ASSERT_EQ(symlink("/dev/full", (dir / c.blocked).c_str()), 0);
    } else {
      MakeDir(dir / c.blocked);
    }
    RunResult run = RunKandu(dir.path, {.argv0 = "kandu", .fakeTime = kToday});
    EXPECT_EQ(run.out, Console("Nichts zu tun...\nWartung erforderlich...\n"));
    EXPECT_EQ(ReadRegular(dir / "kandu.snd"), kMixedList);
    if (c.archive) {
      EXPECT_EQ(ReadRegular(dir / "kandu.snk"), c.archive);
    }
    // The temporary file goes, unless a directory of that name was in the way.
    EXPECT_EQ(PathExists(dir / "kandu.$$$"), std::string(c.blocked) == "kandu.$$$" && !c.fullDisk);
    // Nothing was maintained, so nothing says it was.
    EXPECT_EQ(MaskTimes(ReadFile(dir / "KANDU.LOG")), LogOfRun({LogLine('-', "Nichts zu tun")}));
  }
}

// The oldest line decides whether the list is rewritten at all: with a
// waiting time of 7 days a line of 08.07. is kept on 15.07., one of 07.07.
// has expired.
TEST(NoticeListTest, OldestLineDecidesOnMaintenance) {
  REQUIRE_FAKETIME();
  const std::string young = "08.07.2012 10:00:00 #OLD.ECHO @2:240/5\r\n";
  const std::string old = "07.07.2012 23:00:00 #OLD.ECHO @2:240/6\r\n";
  struct Case {
    std::string list;
    std::string console;
    std::string archive;
    std::string kept;
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {young + old, "Keine Wartung erforderlich...\n", "", young + old, {}},
      {old + young,
       "Wartung erforderlich...\n",
       old,
       young,
       {LogLine('+', "Wartung der 'kandu.snd' durchgefuehrt")}},
      // A blank first line stops all maintenance, however old the rest is.
      {"  \r\n" + old, "", "", "  \r\n" + old, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    TempDir dir;
    WriteFile(dir / "kandu.CFG",
              "NEUECHOS neuechos.txt\r\nBADVERZEICHNIS .\r\nNETMAILDIR .\r\nWARTEZEIT 7 Tage\r\n"
              "ECHOAENDERN\r\nLOGFILE kandu.log\r\n");
    WriteFile(dir / "neuechos.txt", kTable);
    WriteFile(dir / "kandu.snd", c.list);
    RunResult run = RunKandu(dir.path, {.argv0 = "kandu", .fakeTime = kToday});
    EXPECT_EQ(run.out, Console(c.console));
    EXPECT_EQ(ReadFile(dir / "kandu.snk"), c.archive);
    EXPECT_EQ(ReadFile(dir / "kandu.snd"), c.kept);
    EXPECT_FALSE(PathExists(dir / "kandu.$$$"));
    std::vector<std::string> logged = c.logged;
    EXPECT_EQ(MaskTimes(ReadFile(dir / "KANDU.LOG")), LogOfRun(logged));
  }
}
