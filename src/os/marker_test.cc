// Unit tests of the next marker: what keeps a message written during a run
// from being lost.
#include "os/marker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "os/replace_move.h"
#include "support/harness.h"

namespace {

using namespace testing_support;

using NextMarkerTest = GlobalsTest;

// The file system stamps in ticks of a few milliseconds; a file written in
// the tick in which the marker was made would carry the marker's very stamp
// and never be selected. Every file written after MakeNextMarker returns is
// later than the marker.
// The message is written into another directory, as the program never
// looks at: looking at a directory can make the next stamps finer on some
// kernels, which a tosser cannot count on.
TEST_F(NextMarkerTest, EveryFileWrittenAfterwardsIsLater) {
  TempDir dir;
  TempDir elsewhere;
  MakeDir(dir / "bad");
  ScopedWorkingDir inside(dir.path);
  int notLater = 0;
  for (int i = 0; i < 200; ++i) {
    std::string next = MakeNextMarker("BAD\\");
    ASSERT_FALSE(next.empty());
    int fd = open((elsewhere / "new.msg").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(write(fd, "x", 1), 1);
    close(fd);
    notLater += ModifiedNs(elsewhere / "new.msg") > ModifiedNs(dir / ("bad/" + next.substr(4))) ? 0 : 1;
    unlink((elsewhere / "new.msg").c_str());
    // The marker stands alone: the probe is gone.
    ASSERT_EQ(ListDir(dir / "bad").size(), 1u);
    RemoveFile(next);
  }
  EXPECT_EQ(notLater, 0);
}

TEST_F(NextMarkerTest, TakesTheMarkersPlaceWithItsStamp) {
  TempDir dir;
  ScopedWorkingDir inside(dir.path);
  WriteFile(dir / "lastread.eml", "");
  std::string next = MakeNextMarker("");
  ASSERT_EQ(next.substr(0, 7), ".kandu-");
  long long stamp = ModifiedNs(dir / next);
  PutMarkerInPlace(next, "lastread.eml");
  EXPECT_EQ(ListDir(dir.path), std::vector<std::string>{"lastread.eml"});
  EXPECT_EQ(ModifiedNs(dir / "lastread.eml"), stamp);
}

}  // namespace
