// The run lock and the next marker of the platform layer: what keeps two
// runs apart, and what keeps a message written during a run from being lost.
#include "os/platform.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/harness.h"

namespace {

using testing_support::GlobalsTest;
using testing_support::ListDir;
using testing_support::MakeDir;
using testing_support::PathExists;
using testing_support::ScopedWorkingDir;
using testing_support::TempDir;
using testing_support::WriteFile;
using namespace std::chrono_literals;

long long ModifiedNs(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

// Another run's lock: an open file description of its own, as another
// process has it.
int HoldLock(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  return fd;
}

using RunLockTest = GlobalsTest;

TEST_F(RunLockTest, OneHolderAtATime) {
  TempDir dir;
  ScopedWorkingDir inside(dir.path);
  int other = HoldLock(dir / "kandu.lck");
  int handle = -1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(LockRunFile("kandu.lck", 0ms, &handle), RunLock::kBusy);
  EXPECT_EQ(LockRunFile("kandu.lck", 200ms, &handle), RunLock::kBusy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);

  // Released while waiting: the waiting run takes the lock.
  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    close(other);
  });
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(LockRunFile("kandu.lck", 10s, &handle), RunLock::kTaken);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
  release.join();
  int again = -1;
  EXPECT_EQ(LockRunFile("kandu.lck", 0ms, &again), RunLock::kBusy);

  // The file goes with the lock; the next run makes it anew.
  UnlockRunFile("kandu.lck", handle);
  EXPECT_EQ(ListDir(dir.path), std::vector<std::string>{});
  ASSERT_EQ(LockRunFile("kandu.lck", 0ms, &handle), RunLock::kTaken);
  UnlockRunFile("kandu.lck", handle);
}

TEST_F(RunLockTest, FileLeftByAKilledRunNeverBlocks) {
  TempDir dir;
  ScopedWorkingDir inside(dir.path);
  WriteFile(dir / "KANDU.LCK", "");  // found in any case
  int handle = -1;
  ASSERT_EQ(LockRunFile("kandu.lck", 0ms, &handle), RunLock::kTaken);
  UnlockRunFile("kandu.lck", handle);
  EXPECT_FALSE(PathExists(dir / "KANDU.LCK"));
}

// A run waiting on the file that the holder removes when it ends must lock
// the file that is there then, or a third run could lock that one too.
TEST_F(RunLockTest, WaiterLocksTheFileThatIsThereNow) {
  TempDir dir;
  ScopedWorkingDir inside(dir.path);
  int first = -1;
  ASSERT_EQ(LockRunFile("kandu.lck", 0ms, &first), RunLock::kTaken);
  int second = -1;
  RunLock secondState = RunLock::kBusy;
  std::thread waiter([&] { secondState = LockRunFile("kandu.lck", 10s, &second); });
  std::this_thread::sleep_for(100ms);
  UnlockRunFile("kandu.lck", first);
  waiter.join();
  ASSERT_EQ(secondState, RunLock::kTaken);
  ASSERT_TRUE(PathExists(dir / "kandu.lck"));
  int third = -1;
  EXPECT_EQ(LockRunFile("kandu.lck", 0ms, &third), RunLock::kBusy);
  UnlockRunFile("kandu.lck", second);
}

TEST_F(RunLockTest, ADirectoryIsNoLockFile) {
  TempDir dir;
  ScopedWorkingDir inside(dir.path);
  MakeDir(dir / "kandu.lck");
  int handle = -1;
  EXPECT_EQ(LockRunFile("kandu.lck", 0ms, &handle), RunLock::kUnavailable);
}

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
