// Unit tests of whole files moved over and moved without replacing: the
// target whole-old or whole-new, and nothing left behind.
#include "os/replace_move.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os/streams.h"
#include "support/harness.h"

namespace {

using namespace testing_support;

// A working copy made for a message takes the message's mode when it is
// made and its modification time before it is flushed, and then replaces
// the message keeping both; a copy left over from before is taken over too.
TEST(FileServices, WorkingCopyTakesTheModeAndTimeOfItsMessage) {
  TempDir tmp;
  for (bool leftOver : {false, true}) {
    SCOPED_TRACE(leftOver ? "working copy left over" : "new working copy");
    WriteFile(tmp / "1.msg", "old");
    chmod((tmp / "1.msg").c_str(), 0640);
    SetMtime(tmp / "1.msg", UtcSeconds("2011-03-04 05:06:07"));
    if (leftOver) {
      WriteFile(tmp / "1.MSX", "stale and longer");
      chmod((tmp / "1.MSX").c_str(), 0600);
    }
    File message = File::Open(tmp / "1.msg", OpenMode::kRead, false);
    File copy = File::Open(tmp / "1.msx", OpenMode::kWrite, false);
    ASSERT_TRUE(message.IsOpen() && copy.IsOpen());
    EXPECT_TRUE(copy.TakeModeOf(message));
    copy.Write("new");
    EXPECT_TRUE(message.Close());
    EXPECT_TRUE(copy.TakeModificationTimeOf(message));
    EXPECT_TRUE(copy.Sync());
    EXPECT_TRUE(copy.Close());
    const std::string copyName = leftOver ? "1.MSX" : "1.msx";
    ASSERT_EQ(MoveOverKeepingOwnMode(tmp / copyName, tmp / "1.msg"), 0);
    EXPECT_EQ(ReadFile(tmp / "1.msg"), "new");
    EXPECT_EQ(ListDir(tmp.path), std::vector<std::string>{"1.msg"});
    struct stat st;
    ASSERT_EQ(stat((tmp / "1.msg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtime, UtcSeconds("2011-03-04 05:06:07"));
  }
}

TEST(FileServices, CopyGoesOnlyOverTheFileAsItWasRead) {
  struct Case {
    const char* change;
    bool moved;
  } cases[] = {
      {"none", true}, {"grown", false}, {"replaced", false}, {"touched", false}, {"removed", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    TempDir tmp;
    WriteFile(tmp / "1.msg", "first part");
    FileState asRead;
    {
      File message = File::Open(tmp / "1.msg", OpenMode::kRead, false);
      ASSERT_TRUE(message.OpenState(&asRead));
    }
    WriteFile(tmp / "1.msx", "copy");
    std::string change = c.change;
    if (change == "grown") WriteFile(tmp / "1.msg", "first part, second part");
    if (change == "replaced") {
      WriteFile(tmp / "new", "first part");
      ASSERT_EQ(rename((tmp / "new").c_str(), (tmp / "1.msg").c_str()), 0);
    }
    if (change == "touched") SetMtime(tmp / "1.msg", UtcSeconds("2001-01-01 00:00:00"));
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
  EXPECT_EQ(MoveFileNoReplace(Held(tmp / "a.tmp"), Held(tmp / "TAKEN.MSG")).outcome,
            MoveOutcome::kNameTaken);
  EXPECT_EQ(ReadFile(tmp / "taken.msg"), "old");
  EXPECT_EQ(ReadFile(tmp / "a.tmp"), "new");

  EXPECT_EQ(MoveFileNoReplace(tmp / "a.tmp", tmp / "2.msg").outcome, MoveOutcome::kMoved);
  EXPECT_EQ(ReadFile(tmp / "2.msg"), "new");
  EXPECT_EQ(ListDir(tmp.path), (std::vector<std::string>{"2.msg", "taken.msg"}));

  EXPECT_EQ(MoveFileNoReplace(tmp / "gone.tmp", tmp / "3.msg").outcome, MoveOutcome::kFailed);
}

}  // namespace
