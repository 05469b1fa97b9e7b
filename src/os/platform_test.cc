// Unit tests of the platform layer: path mapping, searches, stamps, streams and copies.
#include "os/platform.h"

#include "os/host_paths.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "support/harness.h"
#include "util/text.h"

namespace {

using testing_support::ListDir;
using testing_support::MakeDir;
using testing_support::PathExists;
using testing_support::ReadFile;
using testing_support::SetMtime;
using testing_support::TempDir;
using testing_support::UtcSeconds;
using testing_support::WriteFile;

// A host path as the program holds it: drive, backslashes, upper case.
std::string Held(const std::string& hostPath) {
  std::string held = hostPath;
  std::replace(held.begin(), held.end(), '/', '\\');
  return "C:" + ToUpperDe(held);
}

// Drops the stamps but keeps the order, so that one comparison checks both which files were found
// and how they were sorted.
std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name);
  return names;
}

// Each element is what one ReadLine call gave, line end included, so a long line shows up as
// several pieces. A failed open is recorded but does not stop the test; the list is then empty.
std::vector<std::string> ReadLines(const std::string& path, bool text) {
  File file = File::Open(path, OpenMode::kRead, text);
  EXPECT_TRUE(file.IsOpen()) << path;
  std::vector<std::string> lines;
  std::string line;
  while (file.ReadLine(&line)) lines.push_back(line);
  return lines;
}

// ---- Path mapping ----

TEST(HostPathMapping, BackslashesDriveAndCase) {
  TempDir tmp;
  MakeDir(tmp / "fido/bad");
  WriteFile(tmp / "fido/bad/Neu.Txt", "");
  EXPECT_EQ(HostPath(Held(tmp / "fido/bad/Neu.Txt")), tmp / "fido/bad/Neu.Txt");
  // A closing backslash survives as a slash; the searches and CreateTemporary below are given
  // their directories in this form.
  EXPECT_EQ(HostPath(Held(tmp / "fido/bad") + "\\"), tmp / "fido/bad/");
  // Without a drive, and with forward slashes left alone.
  EXPECT_EQ(HostPath(UpperCopy(tmp / "FIDO\\BAD")), tmp / "fido/bad");
  // Relies on the host having no such entry in its root in any case; with nothing to match, the
  // name is kept as given.
  EXPECT_EQ(HostPath("C:\\KANDU-NO-SUCH-DIR"), "/KANDU-NO-SUCH-DIR");
  EXPECT_EQ(HostPath("C:\\"), "/");
  // A drive without a backslash is relative to the current directory.
  EXPECT_EQ(HostPath("C:KANDU-NO-SUCH.TXT"), "KANDU-NO-SUCH.TXT");
}

TEST(HostPathMapping, MissingComponentsKeepTheirCase) {
  TempDir tmp;
  MakeDir(tmp / "sub");
  // The new name is added after Held so that it stays in mixed case: the existing part takes the
  // spelling on disk, the missing part that of the caller.
  EXPECT_EQ(HostPath(Held(tmp / "sub") + "\\New.Log"), tmp / "sub/New.Log");
  EXPECT_EQ(HostPath(Held(tmp / "sub") + "\\NewDir\\Inner\\x.msg"), tmp / "sub/NewDir/Inner/x.msg");
}

TEST(HostPathMapping, UmlautsMatchWithoutRegardToCase) {
  TempDir tmp;
  MakeDir(tmp / "\x84rger");
  // The literal is split after \xE1 because a hex escape takes every hex digit that follows, and
  // the e would become part of it.
  WriteFile(tmp / "\x84rger/gr\x81\xE1" "e.txt", "");
  EXPECT_EQ(HostPath(Held(tmp / "\x8ERGER/GR\x9A\xE1" "E.TXT")),
            tmp / "\x84rger/gr\x81\xE1" "e.txt");
}

TEST(HostPathMapping, ExactNameFirstThenFirstInByteOrder) {
  TempDir tmp;
  // Created in reverse order so that the directory's own order does not decide.
  MakeDir(tmp / "sUb");
  // Needs a file system that tells case apart, since both directories must exist side by side.
  MakeDir(tmp / "Sub");
  WriteFile(tmp / "sUb/f", "");
  WriteFile(tmp / "Sub/f", "");
  // SUB equals neither name exactly, so byte order decides: S (0x53) comes before s (0x73), and
  // Sub wins over sUb.
  EXPECT_EQ(HostPath(tmp / "SUB/f"), tmp / "Sub/f");
  EXPECT_EQ(HostPath(tmp / "sUb/f"), tmp / "sUb/f");
  WriteFile(tmp / "Sub/nAME", "");
  WriteFile(tmp / "Sub/Name", "");
  EXPECT_EQ(HostPath(tmp / "Sub/NAME"), tmp / "Sub/Name");
}

TEST(HostPathMapping, ACaselessMatchHoldsWhileItsEntryIsThere) {
  TempDir tmp;
  MakeDir(tmp / "dir");
  WriteFile(tmp / "dir/Name.txt", "");
  // This lookup has to come before the twins are made. Without an earlier answer to hold on to,
  // DIR/NAME.TXT would simply match itself exactly.
  EXPECT_EQ(HostPath(tmp / "DIR/NAME.TXT"), tmp / "dir/Name.txt");
  // Names equal but for case beside the ones found do not change the answer.
  MakeDir(tmp / "DIR");
  WriteFile(tmp / "dir/NAME.TXT", "");
  EXPECT_EQ(HostPath(tmp / "DIR/NAME.TXT"), tmp / "dir/Name.txt");
  // Once an entry found is gone, the path is looked up anew.
  ASSERT_EQ(rename((tmp / "dir/Name.txt").c_str(), (tmp / "dir/other").c_str()), 0);
  // The directory part still answers dir although DIR exists, because dir is still there; just the
  // file name, whose entry went away, resolves to a new one.
  EXPECT_EQ(HostPath(tmp / "DIR/NAME.TXT"), tmp / "dir/NAME.TXT");
  // A file opened through a lookup whose directory is gone finds the new one.
  WriteFile(tmp / "DIR/x", "x");
  // The rename goes straight to the system, past the calls that keep the name index true, so the
  // lookup has to notice by itself that its directory is gone.
  ASSERT_EQ(rename((tmp / "dir").c_str(), (tmp / "gone").c_str()), 0);
  EXPECT_EQ(FileExists(tmp / "DIR/x"), 1);
  EXPECT_EQ(HostPath(tmp / "DIR/NAME.TXT"), tmp / "DIR/NAME.TXT");
  // So does a temporary file made in a directory whose held lookup is gone.
  MakeDir(tmp / "spool");
  std::string held;
  EXPECT_TRUE(File::CreateTemporary(Held(tmp / "spool") + "\\", &held).Close());
  ASSERT_EQ(rename((tmp / "spool").c_str(), (tmp / "spool.old").c_str()), 0);
  MakeDir(tmp / "Spool");
  EXPECT_TRUE(File::CreateTemporary(Held(tmp / "spool") + "\\", &held).Close());
  // The first temporary file moved away with spool.old, so the one found here is the second, made
  // after the lookup was renewed.
  EXPECT_EQ(ListDir(tmp / "Spool").size(), 1u);
}

// ---- Directory search ----

TEST(MsgFileSearch, RegularFilesOnlyInUpperCasedOrder) {
  // X.MSG and x.msg are equal once upper-cased, so they also pin the order of a tie. The names msg
  // and amsg lack the dot and must not match.
  TempDir tmp;
  MakeDir(tmp / "bad");
  for (const char* name : {"b.msg", "A2.MSG", "a1.msg", "c.Msg", "X.MSG", "x.msg",
                           "\x81z.msg", "\x90.msg", "target.txt", "note.txt", "msg", "amsg"})
    WriteFile(tmp / (std::string("bad/") + name), "x");
  WriteFile(tmp / "bad/.hidden.msg", "x");
  MakeDir(tmp / "bad/dir.msg");
  ASSERT_EQ(mkfifo((tmp / "bad/fifo.msg").c_str(), 0666), 0);
  // A link counts as what it leads to: link.msg reaches a regular file and is listed, while the
  // dangling link and the link to a directory are left out.
  ASSERT_EQ(symlink("target.txt", (tmp / "bad/link.msg").c_str()), 0);
  ASSERT_EQ(symlink("missing.txt", (tmp / "bad/dangling.msg").c_str()), 0);
  ASSERT_EQ(symlink("dir.msg", (tmp / "bad/dirlink.msg").c_str()), 0);

  // Upper-cased: \x81z becomes \x9AZ and sorts after \x90.
  const std::vector<std::string> expected = {"a1.msg", "A2.MSG", "b.msg", "c.Msg", "link.msg",
                                             "X.MSG",  "x.msg",  "\x90.msg", "\x81z.msg"};
  EXPECT_EQ(Names(FindMsgFiles(Held(tmp / "bad") + "\\", false)), expected);
  // The stamp test below reads stamps after a search with true; the names and their order must be
  // the same with either value.
  EXPECT_EQ(Names(FindMsgFiles(Held(tmp / "bad") + "\\", true)), expected);
  EXPECT_TRUE(FindMsgFiles(Held(tmp / "nothere") + "\\", true).empty());
}

// ---- Last-write stamps ----

class LocalZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    // The value is copied because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    if (hadTz_) oldTz_ = tz;
    // Three hours east of UTC, no summer time.
    setenv("TZ", "XYZ-3", 1);
    // Makes the C library take over the changed TZ; setenv alone does not promise that later
    // conversions to local time use it.
    tzset();
  }
  void TearDown() override {
    if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  TempDir tmp;

 private:
  // Keeps an unset TZ apart from an empty one, so that TearDown can restore either state exactly.
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST_F(LocalZone, StampsAreLocalWithEvenSeconds) {
  WriteFile(tmp / "a.msg", "x");
  WriteFile(tmp / "b.msg", "x");
  // Three hours on, this is 01:07:09 on the next day, 6 March. The odd second is rounded down to
  // 8, giving date 19970306 and time 10708, the hour's leading zero being lost in the number.
  SetMtime(tmp / "a.msg", UtcSeconds("1997-03-05 22:07:09"));
  // Becomes 23:59:58 on the same day; the second is already even and stays, so rounding must not
  // carry into the new year.
  SetMtime(tmp / "b.msg", UtcSeconds("2001-12-31 20:59:58"));
  Stamp stamp;
  ASSERT_TRUE(GetLastWriteStamp(Held(tmp / "a.msg"), &stamp));
  EXPECT_EQ(stamp.date, 19970306);
  EXPECT_EQ(stamp.time, 10708);
  ASSERT_TRUE(GetLastWriteStamp(Held(tmp / "b.msg"), &stamp));
  EXPECT_EQ(stamp.date, 20011231);
  EXPECT_EQ(stamp.time, 235958);

  std::vector<DirEntry> found = FindMsgFiles(Held(tmp.path) + "\\", true);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].stamp.date, 19970306);
  EXPECT_EQ(found[0].stamp.time, 10708);
  EXPECT_EQ(found[1].stamp.time, 235958);

  EXPECT_FALSE(GetLastWriteStamp(Held(tmp / "none.msg"), &stamp));
  // A directory gives no stamp even though it exists, just like the missing file before it.
  EXPECT_FALSE(GetLastWriteStamp(Held(tmp.path), &stamp));
}

// ---- Text and byte streams ----

TEST(Streams, TextReadTranslatesLineEnds) {
  TempDir tmp;
  // Each \r\n becomes \n, while a lone \r and a Ctrl-Z inside the text stay. The closing Ctrl-Z is
  // dropped, and the last line comes without a line end, as "last\r".
  WriteFile(tmp / "t.txt", "a\r\nb\rc\r\nd\x1a" "e\nlast\r\x1a");
  EXPECT_EQ(ReadLines(tmp / "t.txt", true),
            (std::vector<std::string>{"a\n", "b\rc\n", "d\x1a" "e\n", "last\r"}));
  // Only the last byte counts as the end.
  WriteFile(tmp / "z.txt", "x\r\n\x1a\x1a");
  EXPECT_EQ(ReadLines(tmp / "z.txt", true), (std::vector<std::string>{"x\n", "\x1a"}));
  WriteFile(tmp / "e.txt", "\x1a");
  EXPECT_TRUE(ReadLines(tmp / "e.txt", true).empty());
}

TEST(Streams, LongLinesReadInPiecesOf1023) {
  TempDir tmp;
  // The limit counts characters after translation: 1022 and the \n fill one piece of 1023, whereas
  // 1023 leave the \n as a piece of its own. The 2500 split into 1023, 1023 and 454 plus the \n.
  std::string x1022(1022, 'x'), x1023(1023, 'y');
  WriteFile(tmp / "l.txt", x1022 + "\r\n" + x1023 + "\r\n" + std::string(2500, 'z') + "\r\n");
  std::vector<std::string> lines = ReadLines(tmp / "l.txt", true);
  const std::vector<std::string> expected = {
      x1022 + "\n", x1023, "\n", std::string(1023, 'z'), std::string(1023, 'z'),
      std::string(454, 'z') + "\n"};
  EXPECT_EQ(lines, expected);
}

TEST(Streams, TextWriteAndAppend) {
  TempDir tmp;
  {
    File out = File::Open(tmp / "w.txt", OpenMode::kWrite, true);
    ASSERT_TRUE(out.IsOpen());
    out.Write("one\ntwo\n");
    // Closing comes before the file is read back, since the stdio stream may still hold the
    // written text.
    EXPECT_TRUE(out.Close());
  }
  EXPECT_EQ(ReadFile(tmp / "w.txt"), "one\r\ntwo\r\n");

  // Appending first removes a closing Ctrl-Z, and only that one.
  WriteFile(tmp / "a.txt", "old\r\n\x1a");
  WriteFile(tmp / "b.txt", "old\x1a" "x");
  for (const char* name : {"a.txt", "b.txt"}) {
    File out = File::Open(tmp / name, OpenMode::kAppend, true);
    out.Write("new\n");
    EXPECT_TRUE(out.Close());
  }
  EXPECT_EQ(ReadFile(tmp / "a.txt"), "old\r\nnew\r\n");
  EXPECT_EQ(ReadFile(tmp / "b.txt"), "old\x1a" "xnew\r\n");

  // Appending opens an empty file with a closing Ctrl-Z and creates a missing one.
  WriteFile(tmp / "flag", "\x1a");
  // Nothing is written, so it is the opening itself that must cut off the Ctrl-Z.
  File(File::Open(tmp / "flag", OpenMode::kAppend, true)).Close();
  EXPECT_EQ(ReadFile(tmp / "flag"), "");
  File(File::Open(tmp / "NEW.FLG", OpenMode::kAppend, true)).Close();
  EXPECT_TRUE(PathExists(tmp / "NEW.FLG"));
}

TEST(Streams, ByteStreamsAreNotTranslated) {
  TempDir tmp;
  const std::string bytes = std::string("a\r\nb\rc\n\x1a");
  WriteFile(tmp / "m.msg", bytes + "\x1a");
  EXPECT_EQ(ReadLines(tmp / "m.msg", false),
            (std::vector<std::string>{"a\r\n", "b\rc\n", "\x1a\x1a"}));
  {
    File in = File::Open(tmp / "m.msg", OpenMode::kRead, false);
    char buffer[32];
    // Read runs while the arguments are worked out, so the buffer is filled before the string
    // copies from it; the 9 bytes fit into its 32.
    EXPECT_EQ(std::string(buffer, in.Read(buffer, sizeof buffer)), bytes + "\x1a");
  }
  {
    File out = File::Open(tmp / "m.msg", OpenMode::kAppend, false);
    out.Write("x\n");
    EXPECT_TRUE(out.Close());
  }
  EXPECT_EQ(ReadFile(tmp / "m.msg"), bytes + "\x1a" "x\n");
  {
    File out = File::Open(tmp / "w.msg", OpenMode::kWrite, false);
    // The length is given because the literal holds a NUL byte; without it the string would end
    // after two bytes.
    out.Write(std::string("\n\r\0\x1a", 4));
    EXPECT_TRUE(out.Close());
  }
  EXPECT_EQ(ReadFile(tmp / "w.msg"), std::string("\n\r\0\x1a", 4));
}

// Opens that must fail at once; run in a child with an alarm so that a
// blocking open fails the test instead of hanging it.
TEST(Streams, DirectoriesAndFifosNeverOpen) {
  TempDir tmp;
  MakeDir(tmp / "dir");
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0666), 0);
  pid_t pid = fork();
  // With a pid of -1, waitpid below would wait for any child instead of this one.
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Opening a FIFO with no partner at the other end normally blocks. SIGALRM then kills the
    // child, and WIFEXITED turns false in the parent.
    alarm(5);
    int opened = 0;
    for (const std::string& path : {tmp / "dir", tmp / "fifo"}) {
      for (OpenMode mode : {OpenMode::kRead, OpenMode::kWrite, OpenMode::kAppend})
        for (bool text : {true, false}) opened += File::Open(path, mode, text).IsOpen();
      opened += FileExists(path);
      opened += FileSize(path) != -1;
    }
    // Unlike exit or a return, _exit runs no destructors, so the child's copy of tmp cannot touch
    // the directory that the parent checks afterwards.
    _exit(opened == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "an open blocked";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a directory or FIFO was opened";
  EXPECT_TRUE(PathExists(tmp / "dir"));
  EXPECT_EQ(ListDir(tmp / "dir").size(), 0u);
}

TEST(Streams, UnopenedStreamTakesWritesSilently) {
  TempDir tmp;
  File out = File::Open(tmp / "no/such/dir/x.txt", OpenMode::kWrite, true);
  EXPECT_FALSE(out.IsOpen());
  out.Write("lost\n");
  std::string line;
  EXPECT_FALSE(out.ReadLine(&line));
  // Close is where the caller learns that the text was lost, as Write gives no sign of it.
  EXPECT_FALSE(out.Close());
  EXPECT_FALSE(PathExists(tmp / "no"));
}

TEST(FileServices, FileExists) {
  TempDir tmp;
  WriteFile(tmp / "Here.Txt", "");
  EXPECT_EQ(FileExists(Held(tmp / "here.txt")), 1);
  EXPECT_EQ(FileExists(tmp / "absent.txt"), 0);
  // Asking for a missing file must not create it, and asking in another case must not add a second
  // spelling.
  EXPECT_EQ(ListDir(tmp.path), std::vector<std::string>{"Here.Txt"});
}

// ---- Copy and move ----

TEST(FileServices, CopyFileOverReplacesTheTargetWhole) {
  TempDir tmp;
  WriteFile(tmp / "src.msx", "new");
  WriteFile(tmp / "Target.Msg", "old and much longer content");
  EXPECT_EQ(CopyFileOver(Held(tmp / "src.msx"), Held(tmp / "target.msg")), 0);
  EXPECT_EQ(ReadFile(tmp / "Target.Msg"), "new");
  EXPECT_EQ(ReadFile(tmp / "src.msx"), "new");
  // The target keeps its spelling on disk although it was named in upper case, and no temporary
  // file remains beside it.
  EXPECT_EQ(ListDir(tmp.path), (std::vector<std::string>{"Target.Msg", "src.msx"}));

  // A missing target is created.
  EXPECT_EQ(CopyFileOver(tmp / "src.msx", tmp / "fresh.msg"), 0);
  EXPECT_EQ(ReadFile(tmp / "fresh.msg"), "new");
  EXPECT_EQ(ListDir(tmp.path).size(), 3u);
}

// A working copy made for a message takes the message's mode when it is
// made and its modification time before it is flushed, and then replaces
// the message keeping both; a copy left over from before is taken over too.
TEST(FileServices, WorkingCopyTakesTheModeAndTimeOfItsMessage) {
  TempDir tmp;
  for (bool leftOver : {false, true}) {
    SCOPED_TRACE(leftOver ? "working copy left over" : "new working copy");
    WriteFile(tmp / "1.msg", "old");
    chmod((tmp / "1.msg").c_str(), 0640);
    // Set after the content is written, because a write would move the modification time to now.
    SetMtime(tmp / "1.msg", UtcSeconds("2011-03-04 05:06:07"));
    if (leftOver) {
      // The name differs in case from the one opened below, so the open must find this file, empty
      // it and work on it. Its mode 0600 would show if TakeModeOf had no effect.
      WriteFile(tmp / "1.MSX", "stale and longer");
      chmod((tmp / "1.MSX").c_str(), 0600);
    }
    File message = File::Open(tmp / "1.msg", OpenMode::kRead, false);
    File copy = File::Open(tmp / "1.msx", OpenMode::kWrite, false);
    ASSERT_TRUE(message.IsOpen() && copy.IsOpen());
    EXPECT_TRUE(copy.TakeModeOf(message));
    copy.Write("new");
    EXPECT_TRUE(message.Close());
    // Follows the write and precedes Sync, the order under test: bytes flushed later must not put
    // the time back to now. The message is already closed here, so its time must outlast its
    // descriptor.
    EXPECT_TRUE(copy.TakeModificationTimeOf(message));
    EXPECT_TRUE(copy.Sync());
    EXPECT_TRUE(copy.Close());
    const std::string copyName = leftOver ? "1.MSX" : "1.msx";
    ASSERT_EQ(MoveOverKeepingOwnMode(tmp / copyName, tmp / "1.msg"), 0);
    EXPECT_EQ(ReadFile(tmp / "1.msg"), "new");
    EXPECT_EQ(ListDir(tmp.path), std::vector<std::string>{"1.msg"});
    struct stat st;
    ASSERT_EQ(stat((tmp / "1.msg").c_str(), &st), 0);
    // The mask strips the file type from st_mode and leaves the permission and special bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtime, UtcSeconds("2011-03-04 05:06:07"));
  }
}

// The state a stream saw when it opened is the file's as a look at it gives.
TEST(Streams, OpenStateIsTheFilesState) {
  TempDir tmp;
  WriteFile(tmp / "list.txt", "a line\r\n");
  File list = File::Open(Held(tmp / "LIST.TXT"), OpenMode::kAppend, true);
  FileState opened, looked;
  ASSERT_TRUE(list.OpenState(&opened));
  // Has to look before the write below, which changes the size that the two states are compared
  // by.
  ASSERT_TRUE(GetFileState(tmp / "list.txt", &looked));
  EXPECT_EQ(opened, looked);
  list.Write("more\n");
  EXPECT_TRUE(list.Close());
  EXPECT_EQ(ReadFile(tmp / "list.txt"), "a line\r\nmore\r\n");
  EXPECT_EQ(ListDir(tmp.path), std::vector<std::string>{"list.txt"});
}

TEST(FileServices, FailedCopyLeavesTargetAndNoTemporary) {
  TempDir tmp;
  WriteFile(tmp / "target.msg", "old");
  MakeDir(tmp / "dir");
  EXPECT_NE(CopyFileOver(tmp / "missing.msx", tmp / "target.msg"), 0);
  // A directory as source must fail like a missing one, before the target is touched.
  EXPECT_NE(CopyFileOver(tmp / "dir", tmp / "target.msg"), 0);
  EXPECT_EQ(ReadFile(tmp / "target.msg"), "old");

  WriteFile(tmp / "src.msx", "new");
  EXPECT_NE(CopyFileOver(tmp / "src.msx", tmp / "nodir/target.msg"), 0);
  EXPECT_EQ(ListDir(tmp.path), (std::vector<std::string>{"dir", "src.msx", "target.msg"}));
  EXPECT_TRUE(ListDir(tmp / "dir").empty());
}

TEST(FileServices, CopyGoesOnlyOverTheFileAsItWasRead) {
  struct Case {
    const char* change;
    bool moved;
  } cases[] = {{"none", true}, {"grown", false}, {"replaced", false}, {"touched", false}, {"removed", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    TempDir tmp;
    WriteFile(tmp / "1.msg", "first part");
    FileState asRead;
    {
      File message = File::Open(tmp / "1.msg", OpenMode::kRead, false);
      // The state is taken in a block of its own, so the message is closed before any of the
      // changes is made to it.
      ASSERT_TRUE(message.OpenState(&asRead));
    }
    WriteFile(tmp / "1.msx", "copy");
    std::string change = c.change;
    if (change == "grown") WriteFile(tmp / "1.msg", "first part, second part");
    if (change == "replaced") {
      // Same text and same length as before, so size and content cannot reveal the exchange; the
      // state must tell that this is another file.
      WriteFile(tmp / "new", "first part");
      ASSERT_EQ(rename((tmp / "new").c_str(), (tmp / "1.msg").c_str()), 0);
    }
    if (change == "touched") SetMtime(tmp / "1.msg", UtcSeconds("2001-01-01 00:00:00"));
    // With the target gone there is nothing left that matches asRead, so the move is refused
    // instead of creating the file again.
    if (change == "removed") {
      ASSERT_EQ(unlink((tmp / "1.msg").c_str()), 0);
    }
    EXPECT_EQ(MoveOverKeepingOwnMode(tmp / "1.msx", tmp / "1.msg", &asRead) == 0, c.moved);
    // A copy that was not moved is still there, for its caller to remove.
    EXPECT_EQ(PathExists(tmp / "1.msx"), !c.moved);
  }
}

TEST(FileServices, MoveFileNoReplaceRefusesATakenName) {
  TempDir tmp;
  WriteFile(tmp / "a.tmp", "new");
  WriteFile(tmp / "taken.msg", "old");
  // The taken name is found in any case.
  EXPECT_EQ(MoveFileNoReplace(Held(tmp / "a.tmp"), Held(tmp / "TAKEN.MSG")), MoveOutcome::kNameTaken);
  EXPECT_EQ(ReadFile(tmp / "taken.msg"), "old");
  EXPECT_EQ(ReadFile(tmp / "a.tmp"), "new");

  EXPECT_EQ(MoveFileNoReplace(tmp / "a.tmp", tmp / "2.msg"), MoveOutcome::kMoved);
  EXPECT_EQ(ReadFile(tmp / "2.msg"), "new");
  EXPECT_EQ(ListDir(tmp.path), (std::vector<std::string>{"2.msg", "taken.msg"}));

  // A missing source is kFailed and not kNameTaken, so a caller can tell a lost file from a name
  // it could replace with another.
  EXPECT_EQ(MoveFileNoReplace(tmp / "gone.tmp", tmp / "3.msg"), MoveOutcome::kFailed);
}

}  // namespace
