// A table that learns an old tag later reaches the mail of that echo that
// earlier runs passed by as not relevant; kandu.tab records what the table
// knew when a completed run's search began.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "e2e/e2e_support.h"

using namespace e2e;

namespace {

const int64_t kMarkerTime = UtcSeconds("2012-07-10 12:00:00");

// The old tags of kTable as kandu.tab holds them.
const char kTableTags[] = "HARDWARE.GER\r\nOLD.ECHO\r\nTALK.GER\r\n";

int64_t MtimeNsOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

// The lines of the console that name a message looked at, without the
// colours before them.
std::string ScanLines(const std::string& out) {
  std::istringstream lines(out);
  std::string line, scanned;
  while (std::getline(lines, line))
    if (size_t at = line.find("Scanne  : "); at != std::string::npos) scanned += line.substr(at) + "\n";
  return scanned;
}

// A marker that any run may replace, stamped `when`.
void MarkRunAt(const MailSystem& sys, int64_t when) {
  WriteFile(sys / "bad/lastread.eml", "");
  chmod((sys / "bad/lastread.eml").c_str(), 0666);
  SetMtime(sys / "bad/lastread.eml", when);
}

}  // namespace

// Messages already in BAD, older than the marker, and a table changed after
// the run that passed them by: only those whose echo the table has newly
// learnt are examined again, among the new ones in the search's order; the
// rest are not even named.
TEST(TableChangeTest, ATagTheTableLearnsReachesTheMailAlreadyInBad) {
  REQUIRE_FAKETIME();
  const std::string kAdded = "ECHOAREA NEU.ECHO NEU.ALT \"Das neue Echo\"\r\n";
  const struct {
    const char* name;
    std::string before, after;  // the table
    std::string scanned;        // by the run after the change
    std::string tags;           // kandu.tab after it
  } cases[] = {
      {"a line added", kTable, std::string(kTable) + kAdded,
       ScanLine("BAD\\0.msg") + ScanLine("BAD\\1.msg") + ScanLine("BAD\\5.msg"),
       "HARDWARE.GER\r\nNEU.ALT\r\nOLD.ECHO\r\nTALK.GER\r\n"},
      {"a last tag given its blank", std::string(kTable) + "ECHOAREA NEU.ECHO X.ECHO NEU.ALT\r\n",
       std::string(kTable) + "ECHOAREA NEU.ECHO X.ECHO NEU.ALT \"Das neue Echo\"\r\n",
       ScanLine("BAD\\0.msg") + ScanLine("BAD\\1.msg") + ScanLine("BAD\\5.msg"),
       "HARDWARE.GER\r\nNEU.ALT\r\nOLD.ECHO\r\nTALK.GER\r\nX.ECHO\r\n"},
      {"a line removed", std::string(kTable) + kAdded, kTable,
       ScanLine("BAD\\0.msg") + ScanLine("BAD\\5.msg"), kTableTags},
      {"a description word added", kTable,
       std::string(kTable) + "ECHOAREA NEU.ECHO X.ECHO \"Statt NEU.ALT \"\r\n",
       ScanLine("BAD\\0.msg") + ScanLine("BAD\\5.msg"),
       "HARDWARE.GER\r\nOLD.ECHO\r\nTALK.GER\r\nX.ECHO\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MailSystem sys;
    sys.Configure({"MSGANALLE"});
    WriteFile(sys / "neuechos.txt", c.before);
    MarkRunAt(sys, kMarkerTime);
    sys.AddBad("1.msg", Message("area:neu.alt\r\x01MSGID: 2:240/5 1\rHallo\r"));
    sys.AddBad("2.msg", Message("AREA:ANDERES.ECHO\rHallo\r"));
    sys.AddBad("3.msg", Message("AREA:OLD.ECHO\rHallo\r"));
    RunResult first = sys.Run();
    ASSERT_EQ(first.out, Console("Nichts zu tun...\n"));
    ASSERT_TRUE(PathExists(sys / "kandu.tab"));

    WriteFile(sys / "neuechos.txt", c.after);
    // Written since the run.
    WriteFile(sys / "bad/0.msg", Message("AREA:TALK.GER\rNeu\r"));
    WriteFile(sys / "bad/5.msg", Message("AREA:ANDERES.ECHO\rNeu\r"));
    const std::string other = sys.Bad("2.msg");
    const int64_t otherTime = MtimeNsOf(sys / "bad/2.msg");
    RunResult run = sys.Run();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ScanLines(run.out), c.scanned);
    EXPECT_EQ(ReadFile(sys / "kandu.tab"), c.tags);
    // An old message of another echo is not even read for its echo's sake.
    EXPECT_EQ(sys.Log().find("BAD\\2.msg"), std::string::npos);
    EXPECT_EQ(sys.Bad("2.msg"), other);
    EXPECT_EQ(MtimeNsOf(sys / "bad/2.msg"), otherTime);

    // What is known now is not examined again.
    RunResult again = sys.Run();
    EXPECT_EQ(ScanLines(again.out), "");
  }
}

// The examination of an old message is that of any message: it is told,
// listed and moved as the table now says.
TEST(TableChangeTest, AnOldMessageOfANewTagIsHandledAsAnyMessage) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE", "ECHOAENDERN"});
  MarkRunAt(sys, kMarkerTime);
  WriteFile(sys / "kandu.tab", kTableTags);
  WriteFile(sys / "neuechos.txt", std::string(kTable) + "ECHOAREA NEU.ECHO NEU.ALT \"Das neue Echo\"\r\n");
  sys.AddBad("1.msg", Message("AREA:NEU.ALT\r\x01MSGID: 2:240/5 1\rHallo\r"));
  sys.AddBad("2.msg", Message("AREA:OLD.ECHO\r\x01MSGID: 2:240/6 1\rHallo\r"));
  RunResult run = sys.Run();
  EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + FoundLines("NEU.ALT", "NEU.ECHO") +
                             MsgFileLine("NETMAIL\\1.msg") + "Keine Wartung erforderlich...\n"));
  EXPECT_EQ(sys.Log(),
            LogOfRun({LogLine('+', "Bad-Mail BAD\\1.msg"), LogLine('!', "NEU.ALT -> NEU.ECHO "),
                      LogLine('!', "Mail geaendert -> NEU.ECHO "), LogLine('+', "MSG an 2:240/5")}));
  EXPECT_EQ(sys.Bad("1.msg").substr(190, 14), "AREA:NEU.ECHO\r");
  EXPECT_EQ(sys.Bad("2.msg"), Message("AREA:OLD.ECHO\r\x01MSGID: 2:240/6 1\rHallo\r"));
}

// Without kandu.tab every tag counts as known: the file is made, and no
// message older than the marker is read, not even one that cannot be. With
// a new tag, that message ends the run, and the run leaves kandu.tab and
// the marker as they were, so that the next run tries again.
TEST(TableChangeTest, OnlyANewTagMakesTheRunReadOlderMail) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure();
  MarkRunAt(sys, kMarkerTime);
  sys.AddBad("1.msg", Message("AREA:OLD.ECHO\rHallo\r"));
  sys.AddBad("2.msg", Message("AREA:NEU.ALT\rHallo\r"));
  chmod((sys / "bad/1.msg").c_str(), 0);
  RunResult first = sys.Run({.asNobody = true});
  if (first.exitCode == 121 || first.exitCode == 122)
    GTEST_SKIP() << "cannot run the program as user nobody (code " << first.exitCode << ")";
  EXPECT_EQ(first.exitCode, 1);
  EXPECT_EQ(first.out, Console("Nichts zu tun...\n"));
  EXPECT_EQ(ReadFile(sys / "kandu.tab"), kTableTags);

  // No new tag: still nothing older is read.
  MarkRunAt(sys, kMarkerTime);
  RunResult same = sys.Run({.asNobody = true});
  EXPECT_EQ(same.exitCode, 1);
  EXPECT_EQ(same.out, Console("Nichts zu tun...\n"));

  WriteFile(sys / "neuechos.txt", std::string(kTable) + "ECHOAREA NEU.ECHO NEU.ALT \"Neu\"\r\n");
  MarkRunAt(sys, kMarkerTime);
  RunResult ended = sys.Run({.asNobody = true});
  EXPECT_EQ(ended.exitCode, 3);
  EXPECT_EQ(ended.out, Console("\nIch kann die Datei BAD\\1.msg nicht lesen !?!\nNichts zu tun...\n"));
  EXPECT_EQ(ReadFile(sys / "kandu.tab"), kTableTags);
  EXPECT_EQ(MtimeOf(sys / "bad/lastread.eml"), kMarkerTime);

  chmod((sys / "bad/1.msg").c_str(), 0644);
  RunResult next = sys.Run({.asNobody = true});
  EXPECT_EQ(next.exitCode, 1);
  EXPECT_EQ(ScanLines(next.out), ScanLine("BAD\\2.msg"));
  EXPECT_EQ(ReadFile(sys / "kandu.tab"), "HARDWARE.GER\r\nNEU.ALT\r\nOLD.ECHO\r\nTALK.GER\r\n");
}

// A run that keeps the marker, because a message is left for the next run,
// keeps kandu.tab as well: the next run still takes the tag for new.
TEST(TableChangeTest, ARunThatKeepsTheMarkerKeepsKanduTab) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE"});
  MarkRunAt(sys, kMarkerTime);
  WriteFile(sys / "kandu.tab", kTableTags);
  WriteFile(sys / "neuechos.txt", std::string(kTable) + "ECHOAREA NEU.ECHO NEU.ALT \"Neu\"\r\n");
  sys.AddBad("1.msg", Message("AREA:NEU.ALT\r\x01MSGID: 2:240/5 1\rHallo\r"));
  sys.AddBad("2.msg", Message("AREA:NEU.ALT\r\x01MSGID: 2:240/6 1\rHallo\r"));
  // The notice cannot be written: the netmail directory is a file.
  std::filesystem::remove(sys / "netmail");
  WriteFile(sys / "netmail", "");
  RunResult run = sys.Run();
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(ScanLines(run.out), ScanLine("BAD\\1.msg") + ScanLine("BAD\\2.msg"));
  EXPECT_EQ(ReadFile(sys / "kandu.tab"), kTableTags);
  EXPECT_EQ(MtimeOf(sys / "bad/lastread.eml"), kMarkerTime);

  std::filesystem::remove(sys / "netmail");
  MakeDir(sys / "netmail");
  RunResult next = sys.Run();
  EXPECT_EQ(next.exitCode, 1);
  EXPECT_EQ(ScanLines(next.out), ScanLine("BAD\\1.msg") + ScanLine("BAD\\2.msg"));
  EXPECT_EQ(ReadFile(sys / "kandu.tab"), "HARDWARE.GER\r\nNEU.ALT\r\nOLD.ECHO\r\nTALK.GER\r\n");
}
