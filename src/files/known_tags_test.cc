// Unit tests of kandu.tab: what a run reads of it, how it is put in place,
// and which tags count as new.
#include "files/known_tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/abort.h"
#include "core/run_state.h"
#include "support/harness.h"

namespace {

using namespace std::string_literals;

using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::WriteFile;

class KnownTagsTest : public testing_support::GlobalsTest {
 protected:
  testing_support::TempDir dir;
  testing_support::ScopedWorkingDir inside{dir.path};
};

TEST_F(KnownTagsTest, WrittenWholeAndReadBack) {
  const std::vector<std::string> tags = {"OLD.ECHO", "TALK.GER", "\x8E.ECHO"};
  WriteFile(dir / ".kandu-tab-Ab12Cd", "left by a killed run");
  WriteFile(dir / ".kandu-Xy34Ef", "another's");
  ASSERT_TRUE(WriteKnownTags(KnownTagsText(tags)));
  EXPECT_EQ(ReadFile(dir / "kandu.tab"), "OLD.ECHO\r\nTALK.GER\r\n\x8E.ECHO\r\n");
  // The write's own hidden file is gone, and so is one a killed write left.
  EXPECT_EQ(ListDir(dir.path), (std::vector<std::string>{".kandu-Xy34Ef", "kandu.tab"}));

  KnownTags known = ReadKnownTags();
  EXPECT_TRUE(known.exists);
  EXPECT_EQ(known.tags, tags);
  EXPECT_EQ(known.bytes, KnownTagsText(tags));

  // Replaced, not appended to; an empty table gives an empty file.
  ASSERT_TRUE(WriteKnownTags(KnownTagsText({})));
  EXPECT_EQ(ReadFile(dir / "kandu.tab"), "");
  known = ReadKnownTags();
  EXPECT_TRUE(known.exists);
  EXPECT_TRUE(known.tags.empty());
}

// A file edited by hand still reads as the tags it names.
TEST_F(KnownTagsTest, ReadsTheTagsOfAnyLineEnds) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> tags;
  } cases[] = {
      {"LF alone, unsorted, twice", "TALK.GER\nOLD.ECHO\nTALK.GER\n", {"OLD.ECHO", "TALK.GER"}},
      {"empty lines", "\r\nOLD.ECHO\r\n\r\n\n", {"OLD.ECHO"}},
      {"last line without its end", "A\r\nB", {"A", "B"}},
      {"a closing Ctrl-Z", "A\r\nB\r\n\x1a", {"A", "B"}},
      {"a lone CR is part of the tag", "A\rB\r\n", {"A\rB"}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "kandu.tab", c.bytes);
    KnownTags known = ReadKnownTags();
    EXPECT_TRUE(known.exists);
    EXPECT_EQ(known.tags, c.tags);
    EXPECT_EQ(known.bytes, c.bytes);
  }
}

// Without the file every tag is known; with it, the table's tags it lacks
// are new, and a tag the table dropped is no loss.
TEST_F(KnownTagsTest, NewTagsAreTheTablesTagsTheFileLacks) {
  const std::vector<std::string> table = {"A", "B", "C", "D"};
  EXPECT_FALSE(ReadKnownTags().exists);
  EXPECT_TRUE(NewTags(ReadKnownTags(), table).empty());

  const struct {
    std::string file;
    std::vector<std::string> added;
  } cases[] = {
      {"A\r\nC\r\n", {"B", "D"}}, {"A\r\nB\r\nC\r\nD\r\n", {}},    {"A\r\nB\r\nC\r\nD\r\nE\r\n", {}},
      {"", {"A", "B", "C", "D"}}, {"D\r\na\r\n", {"A", "B", "C"}},  // compared byte for byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(dir / "kandu.tab", c.file);
    EXPECT_EQ(NewTags(ReadKnownTags(), table), c.added);
  }
}

// A kandu.tab that cannot be read ends the run: taken for missing, its tags
// would all count as known. One that cannot be replaced is reported and
// stays as it is, and nothing of the write is left.
TEST_F(KnownTagsTest, FailuresAreReportedAndLeaveTheFileAsItWas) {
  testing_support::MakeDir(dir / "kandu.tab");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_THROW(ReadKnownTags(), RunAborted);
  EXPECT_FALSE(WriteKnownTags("OLD.ECHO\r\n"));
  std::fflush(stdout);
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "\nIch kann die Datei kandu.tab nicht lesen !?!\n"
            "\nIch kann die Datei kandu.tab nicht schreiben !?!\n");
  EXPECT_EQ(err,
            "kandu: Ich kann die Datei kandu.tab nicht lesen: Is a directory\n"
            "kandu: Ich kann die Datei kandu.tab nicht schreiben: Is a directory\n");
  EXPECT_EQ(runState.failureReported, 1);
  EXPECT_EQ(ListDir(dir.path), std::vector<std::string>{"kandu.tab"});
  EXPECT_TRUE(ListDir(dir / "kandu.tab").empty());
}

}  // namespace
