// Unit tests of crashmail's lock: its file named as crashmail names it,
// made only where none stands, waited for as long as asked, and an
// interrupt held back while the lock is held.
#include "os/tosser_lock.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/harness.h"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;

using TosserLockTest = GlobalsTest;

// The configuration is found in any case, as every held path; the lock
// beside it takes the name the configuration has, as crashmail's own.
TEST_F(TosserLockTest, TakenBesideTheConfigurationAndRemovedAgain) {
  TempDir dir;
  WriteFile(dir / "Crashmail.prefs", "AKA 2:240/100.0\n");
  const std::string held = dir.path + "/CRASHMAIL.PREFS";
  EXPECT_EQ(TosserLockPath(held), dir / "Crashmail.prefs.busy");
  ASSERT_EQ(LockTosser(held, 0ms), TosserLock::kTaken);
  EXPECT_EQ(ReadFile(dir / "Crashmail.prefs.busy"), "");
  EXPECT_TRUE(UnlockTosser());
  EXPECT_FALSE(PathExists(dir / "Crashmail.prefs.busy"));
}

// Another crashmail's lock: waited for only as long as asked and left as
// it was; once it goes, the lock is taken.
TEST_F(TosserLockTest, AnotherHoldersLockIsWaitedForAndLeftAlone) {
  TempDir dir;
  const std::string prefs = dir / "crashmail.prefs", busy = prefs + ".busy";
  WriteFile(prefs, "");
  WriteFile(busy, "crashmail");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(LockTosser(prefs, 300ms), TosserLock::kBusy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(ReadFile(busy), "crashmail");

  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    std::remove(busy.c_str());
  });
  EXPECT_EQ(LockTosser(prefs, 10s), TosserLock::kTaken);
  release.join();
  EXPECT_TRUE(PathExists(busy));
  EXPECT_TRUE(UnlockTosser());
}

// An interrupt that comes while the lock is held takes effect only once
// the lock is gone.
TEST_F(TosserLockTest, AnInterruptWaitsUntilTheLockIsRemoved) {
  TempDir dir;
  const std::string prefs = dir / "crashmail.prefs";
  WriteFile(prefs, "");
  static volatile sig_atomic_t hangups = 0;
  struct sigaction caught = {}, old = {};
  caught.sa_handler = [](int) { hangups = hangups + 1; };
  sigaction(SIGHUP, &caught, &old);
  ASSERT_EQ(LockTosser(prefs, 0ms), TosserLock::kTaken);
  raise(SIGHUP);
  EXPECT_EQ(hangups, 0);
  EXPECT_TRUE(UnlockTosser());
  EXPECT_EQ(hangups, 1);
  EXPECT_FALSE(PathExists(prefs + ".busy"));
  sigaction(SIGHUP, &old, nullptr);
}

}  // namespace
