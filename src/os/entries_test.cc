// Unit tests of the calls that change directory entries: each keeps the name
// index of the directory it changed true, in place, and a failed call leaves
// it as it was.
#include "os/entries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using namespace testing_support;

// What the index of `dir` answers for the directory's time now, after a file
// was added behind its back: a call that left the index to be read anew
// would see that file too.
std::vector<std::string> IndexedOf(const std::string& dir, const std::vector<std::string>& names) {
  long long now = ModifiedNs(dir);
  WriteFile(dir + "/Behind", "");
  std::vector<std::string> held;
  for (const std::string& name : names)
    if (os::MayHoldCaseless(dir, name, os::TakenAt(now))) held.push_back(name);
  unlink((dir + "/Behind").c_str());
  return held;
}

using EntriesTest = GlobalsTest;

TEST_F(EntriesTest, EachCallEntersItsChangeInPlace) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& dir)> call;  // in a directory holding "Old"
    std::vector<std::string> held;                     // of OLD, NEW, .KANDU-, BEHIND
  };
  auto in = [](const std::string& dir, const std::string& name, os::Lookup lookup = os::Lookup::kExisting) {
    return os::Resolve(dir + "/" + name, lookup);
  };
  const Case cases[] = {
      {"a file made by open",
       [&](const std::string& dir) {
         int fd = os::OpenEntry(in(dir, "NEW", os::Lookup::kNew), O_WRONLY | O_CREAT | O_CLOEXEC);
         return fd >= 0 && close(fd) == 0;
       },
       {"OLD", "NEW"}},
      {"an existing file opened to be made",
       [&](const std::string& dir) {
         int fd = os::OpenEntry(in(dir, "OLD", os::Lookup::kNew), O_WRONLY | O_CREAT | O_CLOEXEC);
         return fd >= 0 && close(fd) == 0;
       },
       {"OLD"}},
      {"a file removed", [&](const std::string& dir) { return os::UnlinkEntry(in(dir, "OLD")); }, {}},
      {"a file renamed over nothing",
       [&](const std::string& dir) {
         return os::RenameEntry(in(dir, "OLD"), in(dir, "NEW", os::Lookup::kNew), false);
       },
       {"NEW"}},
      {"a file renamed over another",
       [&](const std::string& dir) {
         WriteFile(dir + "/new", "");
         return os::RenameEntry(in(dir, "new"), in(dir, "OLD"), true);
       },
       {"OLD"}},
      {"a hidden file put in place",
       [&](const std::string& dir) {
         std::string name;
         int fd = os::MakeHiddenFile(dir, 0644, &name);
         return fd >= 0 && os::PlaceHiddenFile(fd, name, in(dir, "NEW", os::Lookup::kNew), true) &&
                ListDir(dir) == std::vector<std::string>{"NEW", "Old"};
       },
       {"OLD", "NEW"}},
      {"a hidden file not put in place",
       [&](const std::string& dir) {
         std::string name;
         int fd = os::MakeHiddenFile(dir, 0644, &name);
         return fd >= 0 && !os::PlaceHiddenFile(fd, name, in(dir, "NEW", os::Lookup::kNew), false) &&
                ListDir(dir) == std::vector<std::string>{"Old"};
       },
       {"OLD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    WriteFile(tmp / "Old", "old");
    ASSERT_TRUE(os::MayHoldCaseless(tmp.path, "OLD", os::TakenAt(ModifiedNs(tmp.path))));
    ASSERT_TRUE(c.call(tmp.path));
    EXPECT_EQ(IndexedOf(tmp.path, {"OLD", "NEW", "BEHIND"}), c.held);
  }
}

TEST_F(EntriesTest, AHiddenFileIsEnteredAndTellsTheDirectoryBefore) {
  TempDir tmp;
  long long before = ModifiedNs(tmp.path);
  ASSERT_FALSE(os::MayHoldCaseless(tmp.path, "x", os::TakenAt(before)));
  std::string name;
  std::optional<FileState> dirBefore;
  int fd = os::MakeHiddenFile(tmp.path, 0600, &name, "tag", &dirBefore);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(name.substr(0, 11), ".kandu-tag-");
  ASSERT_TRUE(dirBefore);
  EXPECT_EQ(dirBefore->modified, before);
  EXPECT_EQ(IndexedOf(tmp.path, {name}), std::vector<std::string>{name});
  struct stat st;
  ASSERT_EQ(stat((tmp / name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A rename between two directories: the name leaves one index and enters
// the other, and the target directory's state after it is given.
TEST_F(EntriesTest, ARenameBetweenDirectoriesEntersBoth) {
  TempDir tmp;
  MakeDir(tmp / "from");
  MakeDir(tmp / "to");
  WriteFile(tmp / "from/a", "a");
  ASSERT_TRUE(os::MayHoldCaseless(tmp / "from", "A", os::TakenAt(ModifiedNs(tmp / "from"))));
  ASSERT_FALSE(os::MayHoldCaseless(tmp / "to", "B", os::TakenAt(ModifiedNs(tmp / "to"))));
  std::optional<FileState> after;
  ASSERT_TRUE(os::RenameEntry(os::Resolve(tmp / "from/a"), os::Resolve(tmp / "to/b", os::Lookup::kNew),
                              false, &after));
  EXPECT_EQ(ReadFile(tmp / "to/b"), "a");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->modified, ModifiedNs(tmp / "to"));
  EXPECT_EQ(IndexedOf(tmp / "from", {"A"}), std::vector<std::string>{});
  EXPECT_EQ(IndexedOf(tmp / "to", {"B"}), std::vector<std::string>{"B"});
}

// A failed call changes nothing, the index included, and errno tells why.
TEST_F(EntriesTest, AFailedCallLeavesTheIndexAsItWas) {
  TempDir tmp;
  WriteFile(tmp / "a", "a");
  WriteFile(tmp / "b", "b");
  ASSERT_TRUE(os::MayHoldCaseless(tmp.path, "A", os::TakenAt(ModifiedNs(tmp.path))));
  os::Resolved a = os::Resolve(tmp / "a");
  EXPECT_FALSE(os::RenameEntry(a, os::Resolve(tmp / "b"), false));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(os::UnlinkEntry(os::Resolve(tmp / "gone")));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_LT(os::OpenEntry(os::Resolve(tmp / "no/such", os::Lookup::kNew), O_WRONLY | O_CREAT | O_CLOEXEC),
            0);
  EXPECT_EQ(ReadFile(tmp / "b"), "b");
  EXPECT_EQ(IndexedOf(tmp.path, {"A", "B", "GONE"}), (std::vector<std::string>{"A", "B"}));
}

}  // namespace
