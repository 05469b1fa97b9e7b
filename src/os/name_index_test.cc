// Unit tests of the name index: what it answers, for which modification time
// it holds, and how a change of this layer enters it.
#include "os/name_index.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "util/text.h"

namespace {

using namespace testing_support;

// A directory and what its index answers for a given modification time.
class NameIndexTest : public GlobalsTest {
 protected:
  bool Holds(const std::string& name, long long modified) {
    return os::MayHoldCaseless(tmp.path, name, os::TakenAt(modified));
  }
  long long Now() { return ModifiedNs(tmp.path); }
  TempDir tmp;
};

TEST_F(NameIndexTest, AnswersForTheTimeItWasReadAt) {
  WriteFile(tmp / "Name.txt", "");
  WriteFile(tmp / "\x84rger", "");
  long long readAt = Now();
  EXPECT_TRUE(Holds("NAME.TXT", readAt));
  EXPECT_TRUE(Holds("\x8ERGER", readAt));
  EXPECT_FALSE(Holds("other", readAt));
  // A name added behind its back is not seen while the time is the same...
  WriteFile(tmp / "Other", "");
  EXPECT_FALSE(Holds("OTHER", readAt));
  // ... and is once the directory's time moved on.
  EXPECT_TRUE(Holds("OTHER", readAt + 1));
  // Without a time, and for a directory that cannot be read, anything may be there.
  EXPECT_TRUE(os::MayHoldCaseless(tmp.path, "none", os::kUnavailable));
  EXPECT_TRUE(os::MayHoldCaseless(tmp / "missing", "none", os::TakenAt(readAt)));
}

// Entered in place: the index answers for the directory's time after the
// change without reading the directory again, so a name added behind its
// back since stays unseen.
TEST_F(NameIndexTest, AChangeOfThisLayerIsEnteredInPlace) {
  WriteFile(tmp / "a", "");
  WriteFile(tmp / "A", "");
  ASSERT_TRUE(Holds("a", Now()));
  os::IndexedChange change = os::BeginChange(tmp.path, os::TakenAt(Now()), nullptr);
  EXPECT_TRUE(change.known);
  ASSERT_EQ(unlink((tmp / "a").c_str()), 0);
  WriteFile(tmp / "b", "");
  std::optional<FileState> after = os::EndChange(change, "b", "a");
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->isDirectory);
  EXPECT_EQ(after->modified, Now());
  WriteFile(tmp / "c", "");
  EXPECT_TRUE(Holds("A", after->modified));  // its twin in another case stays
  EXPECT_TRUE(Holds("B", after->modified));
  EXPECT_FALSE(Holds("C", after->modified));
  ASSERT_EQ(unlink((tmp / "A").c_str()), 0);
  EXPECT_TRUE(os::EndChange(os::BeginChange(tmp.path, os::TakenAt(after->modified), nullptr), "", "A"));
  EXPECT_FALSE(Holds("a", Now()));
}

// Most names of a large directory removed one change at a time: every name
// left is still found, wherever the removed ones stood in the index, and no
// removed one is. A file written behind the index's back shows that it was
// asked, not read anew.
TEST_F(NameIndexTest, NamesLeftAfterManyRemovalsAreStillFound) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back(std::to_string(i) + ".msg");
    WriteFile(tmp / names.back(), "");
  }
  ASSERT_TRUE(Holds("0.MSG", Now()));
  for (int i = 0; i < 300; ++i) {
    if (i % 3 == 0) continue;
    os::IndexedChange change = os::BeginChange(tmp.path, os::TakenAt(Now()), nullptr);
    ASSERT_TRUE(change.known);
    ASSERT_EQ(unlink((tmp / names[i]).c_str()), 0);
    ASSERT_TRUE(os::EndChange(change, "", names[i]));
  }
  long long after = Now();
  WriteFile(tmp / "Behind", "");
  ASSERT_FALSE(Holds("BEHIND", after));
  for (int i = 0; i < 300; ++i) EXPECT_EQ(Holds(UpperCopy(names[i]), after), i % 3 == 0) << names[i];
}

TEST_F(NameIndexTest, AChangeBegunOnAnUntrueIndexHasItReadAnew) {
  long long readAt = Now();
  ASSERT_FALSE(Holds("b", readAt));
  WriteFile(tmp / "b", "");  // behind its back
  os::IndexedChange change = os::BeginChange(tmp.path, os::TakenAt(readAt + 1), nullptr);
  EXPECT_FALSE(change.known);
  EXPECT_FALSE(os::EndChange(change, "x", ""));
  // Read anew, even when asked for the time it was read at.
  EXPECT_TRUE(Holds("B", readAt));
  EXPECT_FALSE(Holds("X", readAt));
}

TEST_F(NameIndexTest, TheDirectoryIsLookedAtOnlyWhenItHasAnIndex) {
  std::optional<FileState> before;
  os::IndexedChange change = os::BeginChange(tmp.path, os::kNotTaken, &before);
  EXPECT_FALSE(before);
  EXPECT_FALSE(os::EndChange(change, "x", ""));
  ASSERT_FALSE(Holds("x", Now()));
  change = os::BeginChange(tmp.path, os::kNotTaken, &before);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->modified, Now());
  EXPECT_TRUE(change.known);
}

}  // namespace
