// Unit tests of the netmail numbering: the next message name of a directory.
#include "files/netmail_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using testing_support::MakeDir;
using testing_support::TempDir;
using testing_support::WriteFile;

// The name that the next message in `dir` takes.
std::string NextName(const std::string& dir) { return MsgName(dir, NextMsgNumber(dir)); }

// The name up to its first dot is read as a number: "0007" counts as 7 and "8x" as 8, while "3.5"
// is cut to 3. A name without a leading number, such as "abc", leaves the start at 1.
TEST(NextMsgNumberTest, OneMoreThanTheHighestNumber) {
  const struct {
    std::vector<std::string> files;
    const char* next;
  } cases[] = {
      {{"1.msg", "2.msg", "7.msg"}, "8.msg"},
      {{"abc.msg"}, "1.msg"},
      {{"0007.msg"}, "8.msg"},
      {{}, "1.msg"},
      {{"12.MSG", "3.msg"}, "13.msg"},
      {{"5.msg", "9.txt", ".10.msg", "11.msg.bak"}, "6.msg"},
      {{"4.msg", "8x.msg", "3.5.msg"}, "9.msg"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const std::string& name : c.files) WriteFile(dir / name, "x");
    SCOPED_TRACE(testing::PrintToString(c.files));
    EXPECT_EQ(NextName(dir.path + "/"), dir.path + "/" + c.next);
  }
}

TEST(NextMsgNumberTest, DirectoriesAndMissingDirectories) {
  TempDir dir;
  // A directory does not count as a message, or the next name would be 51.msg.
  MakeDir(dir / "50.msg");
  WriteFile(dir / "2.msg", "x");
  EXPECT_EQ(NextName(dir.path + "/"), dir.path + "/3.msg");
  // A directory that cannot be listed still gives 1, and no highest number is held for it.
  EXPECT_EQ(NextName(dir.path + "/missing/"), dir.path + "/missing/1.msg");
}

TEST(NextMsgNumberTest, SeesChangesBetweenCalls) {
  TempDir dir;
  std::string held = dir.path + "/";
  WriteFile(dir / "7.msg", "x");
  EXPECT_EQ(NextName(held), held + "8.msg");
  WriteFile(dir / "8.msg", "x");
  EXPECT_EQ(NextName(held), held + "9.msg");
  // With both files gone the number falls back to 1; a highest number still held from the call
  // before would give 9.msg again.
  std::remove((dir / "8.msg").c_str());
  std::remove((dir / "7.msg").c_str());
  EXPECT_EQ(NextName(held), held + "1.msg");
}

}  // namespace
