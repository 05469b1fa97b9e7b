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

  // The file stays when the lock is released; the next run locks it again.
  UnlockRunFile(handle);
  EXPECT_EQ(ListDir(dir.path), std::vector<std::string>{"kandu.lck"});
  ASSERT_EQ(LockRunFile("kandu.lck", 0ms, &handle), RunLock::kTaken);
  UnlockRunFile(handle);
}

TEST_F(RunLockTest, FileLeftByAKilledRunNeverBlocks) {
  TempDir dir;
  ScopedWorkingDir inside(dir.path);
  WriteFile(dir / "KANDU.LCK", "");  // found in any case
  int handle = -1;
  ASSERT_EQ(LockRunFile("kandu.lck", 0ms, &handle), RunLock::kTaken);
  UnlockRunFile(handle);
  EXPECT_EQ(ListDir(dir.path), std::vector<std::string>{"KANDU.LCK"});
}

// Someone who waits for the lock from outside (flock kandu.lck COMMAND,
// started while a run holds it) has the file open; when the run ends, it
// holds the lock on the file that the next run locks.
TEST_F(RunLockTest, AnOutsideWaiterHoldsOffTheNextRun) {
  TempDir dir;
  ScopedWorkingDir inside(dir.path);
  int run = -1;
  ASSERT_EQ(LockRunFile("kandu.lck", 0ms, &run), RunLock::kTaken);
  int outside = open((dir / "kandu.lck").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(outside, 0);
  std::thread waiter([&] { EXPECT_EQ(flock(outside, LOCK_EX), 0); });
  std::this_thread::sleep_for(100ms);
  UnlockRunFile(run);
  waiter.join();
  int next = -1;
  EXPECT_EQ(LockRunFile("kandu.lck", 0ms, &next), RunLock::kBusy);
  close(outside);
  EXPECT_EQ(LockRunFile("kandu.lck", 0ms, &next), RunLock::kTaken);
  UnlockRunFile(next);
}

TEST_F(RunLockTest, ADirectoryIsNoLockFile) {
  TempDir dir;
  ScopedWorkingDir inside(dir.path);
  MakeDir(dir / "kandu.lck");
  int handle = -1;
  EXPECT_EQ(LockRunFile("kandu.lck", 0ms, &handle), RunLock::kUnavailable);
}

}  // namespace
