// The fixture of the notice list's unit tests: a working directory of its
// own (the list files are in the current one), a set clock, and a log.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/run_state.h"
#include "core/settings.h"
#include "files/notice_list.h"
#include "files/notice_maintenance.h"
#include "support/harness.h"

namespace testing_support {

class NoticeListTest : public GlobalsTest {
 protected:
  void SetUp() override {
    GlobalsTest::SetUp();
    runState.currentEcho = "OLD.ECHO";
    settings.waitDays = 7;
    StartLog(logPath);
  }
  void Today(const std::string& when) { clock_.Set(when); }
  static bool Allowed(const std::string& address) {
    runState.noticeAllowed = -1;
    CheckNoticeList(address);
    return runState.noticeAllowed == 1;
  }
  // The console text of one maintenance.
  static std::string Maintain() {
    testing::internal::CaptureStdout();
    MaintainNoticeList();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  std::string Log() { return CloseLogAndRead(logPath); }
  std::string List() { return ReadFile(dir / "kandu.snd"); }
  std::string Archive() { return ReadFile(dir / "kandu.snk"); }

  ScopedUtcClock clock_{"2000-03-01 10:00:00"};
  TempDir dir;
  ScopedWorkingDir inDir_{dir.path};  // declared after dir: left before dir is removed
  TempDir logDir;
  std::string logPath = logDir / "kandu.log";
};

// A line listed at the fixture's start time.
inline constexpr char kLine[] = "01.03.2000 10:00:00 #OLD.ECHO @2:240/5\r\n";

}  // namespace testing_support
