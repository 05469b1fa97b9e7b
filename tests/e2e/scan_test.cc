// Selection of the bad mail written since the previous run, by comparison
// with the marker "lastread.eml", and the run that cannot read a message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/e2e_support.h"

using namespace e2e;

namespace {

// Bad mail without an area line: the run only shows that it looked at it.
const std::string kPlain = Message("Hallo\r");

const int64_t kMarkerTime = UtcSeconds("2012-07-10 12:00:00");

// Sets a file's modification time to `seconds` and `nanoseconds`.
void SetMtimeNs(const std::string& path, int64_t seconds, long nanoseconds) {
  struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                              {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

int64_t MtimeNsOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

}  // namespace

TEST(ScanTest, FirstRunTakesEveryMessageInNameOrder) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure();
  // Upper-cased names decide the order, umlauts included (\x84 is taken
  // as \x8E); names equal then go in byte order.
  for (const char* name : {"2.msg", "10.msg", "b.MSG", "1.msg", "a.msg", "B.msg", "\x84.msg", "\x8D.msg"})
    sys.AddBad(name, kPlain);
  sys.AddBad(".3.msg", kPlain);     // hidden
  MakeDir(sys / "bad/4.msg");       // a directory
  sys.AddBad("5.txt", kPlain);      // not a message
  sys.AddBad("6.msg.bak", kPlain);  // not a message either
  // A symbolic link is no message, whatever it points to.
  WriteFile(sys / "elsewhere", kPlain);
  SetMtime(sys / "elsewhere", UtcSeconds("2012-07-10 10:00:00"));
  ASSERT_EQ(symlink("../elsewhere", (sys / "bad/c.msg").c_str()), 0);
  ASSERT_EQ(symlink("../missing", (sys / "bad/d.msg").c_str()), 0);
  ASSERT_EQ(symlink("../netmail", (sys / "bad/e.msg").c_str()), 0);
  int64_t before = NowSeconds();
  RunResult run = sys.Run();

  EXPECT_EQ(run.out,
            Console(ScanLine("BAD\\1.msg") + ScanLine("BAD\\10.msg") + ScanLine("BAD\\2.msg") +
                    ScanLine("BAD\\a.msg") + ScanLine("BAD\\B.msg") + ScanLine("BAD\\b.MSG") +
                    ScanLine("BAD\\\x8D.msg") + ScanLine("BAD\\\x84.msg") + "Nichts zu tun...\n"));
  ASSERT_TRUE(PathExists(sys / "bad/lastread.eml"));
  EXPECT_EQ(ReadFile(sys / "bad/lastread.eml"), "");
  EXPECT_GE(MtimeOf(sys / "bad/lastread.eml"), before);

  // The next run finds nothing new.
  RunResult again = sys.Run();
  EXPECT_EQ(again.out, Console("Nichts zu tun...\n"));
}

// The bad-mail directory is found whatever its case: the exact name first,
// else the first name in byte order that is equal upper-cased, umlauts too.
TEST(ScanTest, BadDirectoryIsFoundWithoutRegardToCase) {
  REQUIRE_FAKETIME();
  struct Case {
    std::string value;              // as written in the configuration
    std::vector<std::string> dirs;  // on disk, each holding <dir>.msg
    std::string shown;              // the message path as held
  };
  const Case cases[] = {
      {"bad", {"bad"}, "BAD\\bad.msg"},
      {"bad", {"bad", "BAD"}, "BAD\\BAD.msg"},
      {"bad", {"bad", "Bad"}, "BAD\\Bad.msg"},
      {"b\x84"
       "d",
       {"b\x84"
        "d"},
       "B\x8E"
       "D\\b\x84"
       "d.msg"},
      {"B\x8E"
       "D",
       {"b\x84"
        "d"},
       "B\x8E"
       "D\\b\x84"
       "d.msg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    TempDir dir;
    WriteFile(dir / "kandu.CFG",
              "NEUECHOS neuechos.txt\r\nBADVERZEICHNIS " + c.value + "\r\nNETMAILDIR .\r\n");
    WriteFile(dir / "neuechos.txt", kTable);
    for (const std::string& d : c.dirs) {
      MakeDir(dir / d);
      WriteFile(dir / (d + "/" + d + ".msg"), kPlain);
    }
    RunResult run = RunKandu(dir.path, {.argv0 = "kandu", .fakeTime = kToday});
    EXPECT_EQ(run.out, Console(ScanLine(c.shown) + "Nichts zu tun...\n"));
  }
}

TEST(ScanTest, EmptyBadDirectoryStillMarksTheRun) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure();
  WriteFile(sys / "bad/lastread.eml", "");
  SetMtime(sys / "bad/lastread.eml", kMarkerTime);
  int64_t before = NowSeconds();
  RunResult run = sys.Run();
  EXPECT_EQ(run.out, Console("Nichts zu tun...\n"));
  EXPECT_GE(MtimeOf(sys / "bad/lastread.eml"), before);
}

// The marker's stamp is compared at the file system's full resolution: a
// message a millisecond later than the marker is new, one of the very same
// moment is not, even within the two seconds that the stamps show.
TEST(ScanTest, OnlyMessagesNewerThanTheMarkerAreSelected) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure();
  WriteFile(sys / "bad/lastread.eml", "");
  SetMtimeNs(sys / "bad/lastread.eml", kMarkerTime, 500000000);  // 10.07.2012 12:00:00.5
  struct File {
    const char* name;
    const char* written;
    long nanoseconds;
  };
  const File files[] = {
      {"1.msg", "2012-07-10 12:00:00", 500000000},  // the marker's moment: not selected
      {"2.msg", "2012-07-10 12:00:00", 501000000},  // a millisecond later
      {"3.msg", "2012-07-10 12:00:00", 499000000},  // a millisecond earlier
      {"4.msg", "2012-07-09 13:00:00", 0},          // earlier day, later time: not selected
      {"5.msg", "2012-07-11 11:00:00", 0},          // later day, earlier time: selected
      {"6.msg", "2012-07-10 12:00:01", 0},          // the marker's two seconds, later
      {"7.msg", "2012-07-10 11:59:58", 0},
  };
  for (const File& f : files) {
    WriteFile(sys / (std::string("bad/") + f.name), kPlain);
    SetMtimeNs(sys / (std::string("bad/") + f.name), UtcSeconds(f.written), f.nanoseconds);
  }
  RunResult run = sys.Run();
  EXPECT_EQ(run.out, Console(ScanLine("BAD\\2.msg") + ScanLine("BAD\\5.msg") + ScanLine("BAD\\6.msg") +
                             "Nichts zu tun...\n"));
  EXPECT_GT(MtimeOf(sys / "bad/lastread.eml"), kMarkerTime);
}

// A message moved into the replacement echo keeps its modification time to
// the nanosecond, so the next run does not select it again.
TEST(ScanTest, MovedMessageKeepsItsModificationTime) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE", "ECHOAENDERN"});
  sys.AddBad("1.msg", Message("AREA:OLD.ECHO\r\x01MSGID: 2:240/5 1234abcd\rHallo\r"));
  SetMtimeNs(sys / "bad/1.msg", UtcSeconds("2012-07-10 10:00:00"), 123456789);
  std::string before = sys.Bad("1.msg");
  RunResult run = sys.Run();
  ASSERT_NE(sys.Bad("1.msg"), before) << "the message was not moved";
  EXPECT_EQ(MtimeNsOf(sys / "bad/1.msg"), UtcSeconds("2012-07-10 10:00:00") * 1000000000LL + 123456789);
  RunResult next = sys.Run();
  EXPECT_EQ(next.out, Console("Keine Wartung erforderlich...\n"));
}

// A marker that cannot be written still gives its stamp; it then keeps it.
TEST(ScanTest, ReadOnlyMarkerStillSelects) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure();
  sys.AddBad("1.msg", kPlain);
  sys.AddBad("2.msg", kPlain);
  SetMtime(sys / "bad/1.msg", kMarkerTime - 3600);
  SetMtime(sys / "bad/2.msg", kMarkerTime + 3600);
  WriteFile(sys / "bad/lastread.eml", "");
  chmod((sys / "bad/lastread.eml").c_str(), 0444);
  SetMtime(sys / "bad/lastread.eml", kMarkerTime);
  RunResult run = sys.Run({.asNobody = true});
  if (run.exitCode == 121 || run.exitCode == 122)
    GTEST_SKIP() << "cannot run the program as user nobody (code " << run.exitCode << ")";
  EXPECT_EQ(run.out, Console(ScanLine("BAD\\2.msg") + "Nichts zu tun...\n"));
  EXPECT_EQ(MtimeOf(sys / "bad/lastread.eml"), kMarkerTime);
}

// A message that cannot be opened ends the run at once, through the closing
// steps, and leaves the marker as it was, so that the next run takes the
// same messages again. Also on a first run, whose marker is made with the
// oldest stamp.
TEST(ScanTest, UnreadableMessageEndsTheRun) {
  REQUIRE_FAKETIME();
  for (bool firstRun : {false, true}) {
    SCOPED_TRACE(firstRun ? "first run" : "marker present");
    MailSystem sys;
    sys.Configure({"MSGANALLE"});
    if (!firstRun) {
      WriteFile(sys / "bad/lastread.eml", "");
      chmod((sys / "bad/lastread.eml").c_str(), 0666);
      SetMtime(sys / "bad/lastread.eml", kMarkerTime);
    }
    sys.AddBad("1.msg", kPlain);
    sys.AddBad("2.msg", kPlain);
    sys.AddBad("3.msg", Message("AREA:OLD.ECHO\rHallo\r"));
    for (const char* name : {"bad/1.msg", "bad/2.msg", "bad/3.msg"})
      SetMtime(sys / name, kMarkerTime + 3600);
    chmod((sys / "bad/2.msg").c_str(), 0);
    RunResult run = sys.Run({.asNobody = true});
    // The harness ends with 121 when it cannot become nobody, 122 when nobody
    // may not start the program.
    if (run.exitCode == 121 || run.exitCode == 122)
      GTEST_SKIP() << "cannot run the program as user nobody (code " << run.exitCode << ")";

    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, Console(ScanLine("BAD\\1.msg") + ScanLine("BAD\\2.msg") + kGrey +
                               "\nIch kann die Datei <BAD\\2.msg> nicht oeffnen !?!\n"
                               "Nichts zu tun...\n"));
    EXPECT_EQ(sys.Log(), LogOfRun({LogLine('-', "Nichts zu tun")}));
    EXPECT_EQ(MtimeOf(sys / "bad/lastread.eml"),
              firstRun ? UtcSeconds("1980-01-01 00:00:00") : kMarkerTime);
    EXPECT_FALSE(PathExists(sys / "kandu.snd"));
    // The next marker, made as the search began, is gone with the run.
    EXPECT_EQ(ListDir(sys / "bad"), (std::vector<std::string>{"1.msg", "2.msg", "3.msg", "lastread.eml"}));

    chmod((sys / "bad/2.msg").c_str(), 0644);
    RunResult next = sys.Run({.asNobody = true});
    EXPECT_EQ(next.out, Console(ScanLine("BAD\\1.msg") + ScanLine("BAD\\2.msg") +
                                ScanLine("BAD\\3.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                                MsgFileLine("NETMAIL\\1.msg") + "Keine Wartung erforderlich...\n"));
    EXPECT_GT(MtimeOf(sys / "bad/lastread.eml"), kMarkerTime);
  }
}
