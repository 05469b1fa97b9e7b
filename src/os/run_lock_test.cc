// Unit tests of the run lock: one holder at a time, and a file left by a
// killed run never blocks.
#include "os/run_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/harness.h"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;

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

}  // namespace
