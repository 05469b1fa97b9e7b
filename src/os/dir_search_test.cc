// Unit tests of the directory search and the last-write stamps.
#include "os/dir_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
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

class LocalZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    if (hadTz_) oldTz_ = tz;
    // Three hours east of UTC, no summer time.
    setenv("TZ", "XYZ-3", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  TempDir tmp;

 private:
  bool hadTz_ = false;
  std::string oldTz_;
};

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
  const std::vector<std::string> expected = {"a1.msg", "A2.MSG",   "b.msg",    "c.Msg",
                                             "X.MSG",  "x.msg",    "\x90.msg", "\x81z.msg"};
  EXPECT_EQ(Names(FindMsgFiles(Held(tmp / "bad") + "\\", false)), expected);
  EXPECT_EQ(Names(FindMsgFiles(Held(tmp / "bad") + "\\", true)), expected);
  EXPECT_TRUE(FindMsgFiles(Held(tmp / "nothere") + "\\", true).empty());
}

TEST_F(LocalZone, StampsAreLocalWithEvenSeconds) {
  WriteFile(tmp / "a.msg", "x");
  WriteFile(tmp / "b.msg", "x");
  SetMtime(tmp / "a.msg", UtcSeconds("1997-03-05 22:07:09"));
  SetMtime(tmp / "b.msg", UtcSeconds("2001-12-31 20:59:58"));
  Stamp stamp;
  ASSERT_TRUE(GetLastWriteStamp(Held(tmp / "a.msg"), &stamp));
  EXPECT_EQ(stamp.date, 19970306);
  EXPECT_EQ(stamp.time, 10708);
  ASSERT_TRUE(GetLastWriteStamp(Held(tmp / "b.msg"), &stamp));
  EXPECT_EQ(stamp.date, 20011231);
  EXPECT_EQ(stamp.time, 235958);

  DirEntries found = FindMsgFiles(Held(tmp.path) + "\\", true);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].stamp.date, 19970306);
  EXPECT_EQ(found[0].stamp.time, 10708);
  EXPECT_EQ(found[1].stamp.time, 235958);

  EXPECT_FALSE(GetLastWriteStamp(Held(tmp / "none.msg"), &stamp));
  EXPECT_FALSE(GetLastWriteStamp(Held(tmp.path), &stamp));
}

}  // namespace
