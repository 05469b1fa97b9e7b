// Unit tests of the directory search and the last-write stamps.
#include "os/dir_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using namespace testing_support;

std::vector<std::string> Names(const DirEntries& entries) {
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name);
  return names;
}

TEST(MsgFileSearch, RegularFilesOnlyInUpperCasedOrder) {
  TempDir tmp;
  MakeDir(tmp / "bad");
  for (const char* name : {"b.msg", "A2.MSG", "a1.msg", "c.Msg", "X.MSG", "x.msg", "\x81z.msg",
                           "\x90.msg", "target.txt", "note.txt", "msg", "amsg"})
    WriteFile(tmp / (std::string("bad/") + name), "x");
  WriteFile(tmp / "bad/.hidden.msg", "x");
  MakeDir(tmp / "bad/dir.msg");
  ASSERT_EQ(mkfifo((tmp / "bad/fifo.msg").c_str(), 0666), 0);
  ASSERT_EQ(symlink("target.txt", (tmp / "bad/link.msg").c_str()), 0);
  ASSERT_EQ(symlink("missing.txt", (tmp / "bad/dangling.msg").c_str()), 0);
  ASSERT_EQ(symlink("dir.msg", (tmp / "bad/dirlink.msg").c_str()), 0);

  // Upper-cased: \x81z becomes \x9AZ and sorts after \x90.
  // A symbolic link is no message, whatever it points to.
  const std::vector<std::string> expected = {"a1.msg", "A2.MSG", "b.msg",    "c.Msg",
                                             "X.MSG",  "x.msg",  "\x90.msg", "\x81z.msg"};
  EXPECT_EQ(Names(FindMsgFiles(Held(tmp / "bad") + "\\", false)), expected);
  EXPECT_EQ(Names(FindMsgFiles(Held(tmp / "bad") + "\\", true)), expected);
  EXPECT_TRUE(FindMsgFiles(Held(tmp / "nothere") + "\\", true).empty());
}

// A stamp is the modification time itself, an odd second too, whether the
// search takes it or a look at the one file.
TEST(LastWriteStamps, AreTheModificationTimes) {
  TempDir tmp;
  WriteFile(tmp / "a.msg", "x");
  WriteFile(tmp / "b.msg", "x");
  const int64_t a = UtcSeconds("1997-03-05 22:07:09"), b = UtcSeconds("2001-12-31 20:59:58");
  SetMtime(tmp / "a.msg", a);
  SetMtime(tmp / "b.msg", b);
  Stamp stamp;
  ASSERT_TRUE(GetLastWriteStamp(Held(tmp / "a.msg"), &stamp));
  EXPECT_EQ(stamp.modified, a * 1000000000);
  ASSERT_TRUE(GetLastWriteStamp(Held(tmp / "b.msg"), &stamp));
  EXPECT_EQ(stamp.modified, b * 1000000000);

  DirEntries found = FindMsgFiles(Held(tmp.path) + "\\", true);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].stamp.modified, a * 1000000000);
  EXPECT_EQ(found[1].stamp.modified, b * 1000000000);

  EXPECT_FALSE(GetLastWriteStamp(Held(tmp / "none.msg"), &stamp));
  EXPECT_FALSE(GetLastWriteStamp(Held(tmp.path), &stamp));
}

}  // namespace
