// Unit tests of the file streams: translation of text, the modes of opening,
// a second pass over a file, what never opens, and the state a stream saw
// when it opened.
#include "os/streams.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os/path_map.h"
#include "support/harness.h"

namespace {

using namespace testing_support;

// Lines come back as ReadLine gave them, with their "\n" when it fitted. A failed open is recorded
// without stopping the test: ReadLine is then false at once and the list is empty.
std::vector<std::string> ReadLines(const std::string& path, bool text) {
  File file = File::Open(path, OpenMode::kRead, text);
  EXPECT_TRUE(file.IsOpen()) << path;
  std::vector<std::string> lines;
  std::string line;
  while (file.ReadLine(&line)) lines.push_back(line);
  return lines;
}

TEST(Streams, TextReadTranslatesLineEnds) {
  TempDir tmp;
  // The literal is split after \x1a because a hex escape takes every hex digit that follows, and
  // the "e" would become part of it.
  WriteFile(tmp / "t.txt",
            "a\r\nb\rc\r\nd\x1a"
            "e\nlast\r\x1a");
  // Only CR LF becomes "\n": the CR between b and c stays, and so does the one after "last", which
  // has no LF behind it once the closing Ctrl-Z is dropped.
  EXPECT_EQ(ReadLines(tmp / "t.txt", true), (std::vector<std::string>{"a\n", "b\rc\n",
                                                                      "d\x1a"
                                                                      "e\n",
                                                                      "last\r"}));
  // Only the last byte counts as the end.
  WriteFile(tmp / "z.txt", "x\r\n\x1a\x1a");
  EXPECT_EQ(ReadLines(tmp / "z.txt", true), (std::vector<std::string>{"x\n", "\x1a"}));
  WriteFile(tmp / "e.txt", "\x1a");
  EXPECT_TRUE(ReadLines(tmp / "e.txt", true).empty());
}

TEST(Streams, LongLinesReadInPiecesOf1023) {
  TempDir tmp;
  std::string x1022(1022, 'x'), x1023(1023, 'y');
  // The limit counts translated characters, so 1022 x and their CR LF fit as 1023. The 1023 y fill
  // a piece and leave "\n" to the next read; 2500 z come as 1023, 1023 and 454 with the "\n".
  WriteFile(tmp / "l.txt", x1022 + "\r\n" + x1023 + "\r\n" + std::string(2500, 'z') + "\r\n");
  std::vector<std::string> lines = ReadLines(tmp / "l.txt", true);
  const std::vector<std::string> expected = {
      x1022 + "\n", x1023, "\n", std::string(1023, 'z'), std::string(1023, 'z'), std::string(454, 'z') + "\n"};
  EXPECT_EQ(lines, expected);
}

TEST(Streams, TextWriteAndAppend) {
  TempDir tmp;
  {
    File out = File::Open(tmp / "w.txt", OpenMode::kWrite, true);
    ASSERT_TRUE(out.IsOpen());
    out.Write("one\ntwo\n");
    // Write returns nothing, so a failed write shows only here.
    EXPECT_TRUE(out.Close());
  }
  EXPECT_EQ(ReadFile(tmp / "w.txt"), "one\r\ntwo\r\n");

  // Appending first removes a closing Ctrl-Z, and only that one.
  WriteFile(tmp / "a.txt", "old\r\n\x1a");
  WriteFile(tmp / "b.txt",
            "old\x1a"
            "x");
  for (const char* name : {"a.txt", "b.txt"}) {
    File out = File::Open(tmp / name, OpenMode::kAppend, true);
    out.Write("new\n");
    EXPECT_TRUE(out.Close());
  }
  EXPECT_EQ(ReadFile(tmp / "a.txt"), "old\r\nnew\r\n");
  EXPECT_EQ(ReadFile(tmp / "b.txt"),
            "old\x1a"
            "xnew\r\n");

  // Appending opens an empty file with a closing Ctrl-Z and creates a missing one.
  WriteFile(tmp / "flag", "\x1a");
  // Nothing is written, so the emptied file shows that opening alone removes the Ctrl-Z.
  File(File::Open(tmp / "flag", OpenMode::kAppend, true)).Close();
  EXPECT_EQ(ReadFile(tmp / "flag"), "");
  File(File::Open(tmp / "NEW.FLG", OpenMode::kAppend, true)).Close();
  EXPECT_TRUE(PathExists(tmp / "NEW.FLG"));
}

TEST(Streams, ByteStreamsAreNotTranslated) {
  TempDir tmp;
  const std::string bytes = std::string("a\r\nb\rc\n\x1a");
  // The second Ctrl-Z makes the file end in one, the byte a text stream would drop; here both must
  // come back.
  WriteFile(tmp / "m.msg", bytes + "\x1a");
  EXPECT_EQ(ReadLines(tmp / "m.msg", false), (std::vector<std::string>{"a\r\n", "b\rc\n", "\x1a\x1a"}));
  {
    File in = File::Open(tmp / "m.msg", OpenMode::kRead, false);
    char buffer[32];
    // Read fills the buffer before the string is built from it, as its count is an argument of the
    // constructor.
    EXPECT_EQ(std::string(buffer, in.Read(buffer, sizeof buffer)), bytes + "\x1a");
  }
  {
    File out = File::Open(tmp / "m.msg", OpenMode::kAppend, false);
    out.Write("x\n");
    EXPECT_TRUE(out.Close());
  }
  EXPECT_EQ(ReadFile(tmp / "m.msg"), bytes +
                                         "\x1a"
                                         "x\n");
  {
    File out = File::Open(tmp / "w.msg", OpenMode::kWrite, false);
    // The length is given because the string would otherwise end at the NUL, after two bytes.
    out.Write(std::string("\n\r\0\x1a", 4));
    EXPECT_TRUE(out.Close());
  }
  EXPECT_EQ(ReadFile(tmp / "w.msg"), std::string("\n\r\0\x1a", 4));
}

// A second pass over a file: the next read starts at the offset given,
// whether it lies within what the stream has buffered or beyond it.
TEST(Streams, SeekStartsTheNextReadAtTheOffset) {
  TempDir tmp;
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += static_cast<char>('a' + i % 26);
  WriteFile(tmp / "m.msg", bytes);
  File in = File::Open(tmp / "m.msg", OpenMode::kRead, false);
  std::vector<char> buffer(bytes.size());
  ASSERT_EQ(in.Read(buffer.data(), 1214), 1214u);
  for (size_t offset : {1214, 190, 15000, 0}) {
    SCOPED_TRACE(offset);
    ASSERT_TRUE(in.Seek(static_cast<long long>(offset)));
    EXPECT_EQ(std::string(buffer.data(), in.Read(buffer.data(), buffer.size())), bytes.substr(offset));
  }
  EXPECT_TRUE(in.Close());
  EXPECT_FALSE(File::Open(tmp / "absent.msg", OpenMode::kRead, false).Seek(0));
}

// Opens that must fail at once; run in a child with an alarm so that a
// blocking open fails the test instead of hanging it.
TEST(Streams, DirectoriesAndFifosNeverOpen) {
  TempDir tmp;
  MakeDir(tmp / "dir");
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0666), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(5);
    int opened = 0;
    for (const std::string& path : {tmp / "dir", tmp / "fifo"}) {
      for (OpenMode mode : {OpenMode::kRead, OpenMode::kWrite, OpenMode::kAppend})
        for (bool text : {true, false}) opened += File::Open(path, mode, text).IsOpen();
      opened += FileExists(path);
    }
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
  // The lost write is reported only here, since Close is false for a stream that never opened.
  EXPECT_FALSE(out.Close());
  EXPECT_FALSE(PathExists(tmp / "no"));
}

TEST(FileServices, FileExists) {
  TempDir tmp;
  WriteFile(tmp / "Here.Txt", "");
  EXPECT_EQ(FileExists(Held(tmp / "here.txt")), 1);
  EXPECT_EQ(FileExists(tmp / "absent.txt"), 0);
  // Asking for the absent name must not create it.
  EXPECT_EQ(ListDir(tmp.path), std::vector<std::string>{"Here.Txt"});
}

// The state a stream saw when it opened is the file's as a look at it gives.
TEST(Streams, OpenStateIsTheFilesState) {
  TempDir tmp;
  WriteFile(tmp / "list.txt", "a line\r\n");
  File list = File::Open(Held(tmp / "LIST.TXT"), OpenMode::kAppend, true);
  FileState opened, looked;
  // Fatal on failure, since comparing unfilled states would prove nothing. The comparison comes
  // before the write, which changes the file's size.
  ASSERT_TRUE(list.OpenState(&opened));
  ASSERT_TRUE(GetFileState(tmp / "list.txt", &looked));
  EXPECT_EQ(opened, looked);
  list.Write("more\n");
  EXPECT_TRUE(list.Close());
  EXPECT_EQ(ReadFile(tmp / "list.txt"), "a line\r\nmore\r\n");
  // Appending creates a missing file, so a name missed for its case would show here as a second
  // entry.
  EXPECT_EQ(ListDir(tmp.path), std::vector<std::string>{"list.txt"});
}

}  // namespace
