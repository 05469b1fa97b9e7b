// Unit tests of the areafix request: the filled-in template, the append and
// its failures, and the log line.
#include "files/areafix.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/run_state.h"
#include "core/settings.h"
#include "os/platform.h"
#include "support/harness.h"

namespace {

using testing_support::MakeDir;
using testing_support::PathExists;
using testing_support::ReadFile;
using testing_support::ScopedUtcClock;
using testing_support::TempDir;
using testing_support::WriteFile;

// Checks appending subscription requests against a real file in a temporary directory. The fixture
// points the global settings and run state at that directory, so the code under test gets just the
// address as an argument and takes path, template and echo from the globals. Each test sets the
// template, appends, then compares the whole request file or the returned flags and errno. The log
// is compared where a test is about what gets logged.
class AreafixTest : public testing_support::GlobalsTest {
 protected:
  void SetUp() override {
    GlobalsTest::SetUp();
    settings.areafixPath = dir / "areafix.txt";
    settings.areafixEnabled = 1;
    runState.replacementEcho = "NEW.ECHO";
    testing_support::StartLog(logPath);
  }
  // Closes the log before reading it, so call this last in a test, after everything that may log.
  std::string Log() { return testing_support::CloseLogAndRead(logPath); }
  // Fixes the time so that the stamp in the expected log line, "15.07.12 12:34:56", can be
  // compared exactly.
  ScopedUtcClock clock_{"2012-07-15 12:34:56"};
  TempDir dir;
  // Built from `dir`, so it must stay declared after it: members are initialised in declaration
  // order.
  std::string logPath = dir / "kandu.log";
};

TEST_F(AreafixTest, TemplateIsFilledIn) {
  struct Case {
    const char* tmpl;
    const char* line;
  };
  // A placeholder matches in any case, and just its first occurrence is filled in: "@DOWNLINK
  // @DOWNLINK" keeps the second as text. Either one may be missing, and percent sequences pass
  // through unchanged.
  const Case cases[] = {
      {"@DOWNLINK +@ERSATZECHO", "2:240/5.3 +NEW.ECHO"},
      {"Subscribe @Downlink to @ErsatzEcho", "Subscribe 2:240/5.3 to NEW.ECHO"},
      // The words around keep their own case, umlauts included.
      {"@ersatzecho f\x81r @downlink", "NEW.ECHO f\x81r 2:240/5.3"},
      {"@DOWNLINK @DOWNLINK +@ERSATZECHO", "2:240/5.3 @DOWNLINK +NEW.ECHO"},
      {"+@ERSATZECHO @ERSATZECHO", "+NEW.ECHO @ERSATZECHO"},
      {"ADD @DOWNLINK", "ADD 2:240/5.3"},
      {"+@ERSATZECHO", "+NEW.ECHO"},
      {"%s%n ohne Platzhalter", "%s%n ohne Platzhalter"},
      {"@DOWNLINK@ERSATZECHO", "2:240/5.3NEW.ECHO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpl);
    // The request is appended, so the previous case's line would otherwise still stand in the file
    // and break the comparison of its whole content.
    std::remove(settings.areafixPath.c_str());
    settings.areafixTemplate = c.tmpl;
    EXPECT_TRUE(AppendAreafixRequest("2:240/5.3").written);
    EXPECT_EQ(ReadFile(settings.areafixPath), std::string(c.line) + "\r\n");
  }
}

// The append logs nothing: the subscription is logged once its notice stands.
TEST_F(AreafixTest, RequestIsAppendedBehindWaitingOnes) {
  WriteFile(settings.areafixPath, "2:240/1 +EARLIER.ECHO\r\n");
  settings.areafixTemplate = "@DOWNLINK +@ERSATZECHO";
  EXPECT_TRUE(AppendAreafixRequest("2:240/5.3").written);
  // The echo is read at each append, so this changes the second line and leaves the first at
  // NEW.ECHO.
  runState.replacementEcho = "OTHER.ECHO";
  EXPECT_TRUE(AppendAreafixRequest("2:240/7").written);
  EXPECT_EQ(ReadFile(settings.areafixPath),
            "2:240/1 +EARLIER.ECHO\r\n2:240/5.3 +NEW.ECHO\r\n2:240/7 +OTHER.ECHO\r\n");
  LogSubscription("2:240/7");
  EXPECT_EQ(Log(), "! 15.07.12 12:34:56 - Echo: OTHER.ECHO fuer 2:240/7 aufgeschaltet.\r\n");
}

// A request file that cannot be opened, or takes no byte, is told apart for
// the report ("nicht oeffnen" or "nicht schreiben"), with the reason; nothing
// is made and nothing logged.
TEST_F(AreafixTest, RequestThatCannotBeWrittenIsToldApart) {
  settings.areafixTemplate = "@DOWNLINK +@ERSATZECHO";
  MakeDir(dir / "is-a-dir");
  struct Case {
    std::string path;
    bool created;
    int error;
  };
  // The first two fail on opening, so `created` stays false; /dev/full opens but refuses the
  // bytes, which gives `created` without `written`.
  const Case cases[] = {
      {dir / "no-such-dir/areafix.txt", false, ENOENT},
      {dir / "is-a-dir", false, EISDIR},
      {"/dev/full", true, ENOSPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    settings.areafixPath = c.path;
    RequestAppended appended = AppendAreafixRequest("2:240/5.3");
    EXPECT_FALSE(appended.written);
    EXPECT_EQ(appended.created, c.created);
    EXPECT_EQ(appended.error, c.error);
  }
  EXPECT_FALSE(PathExists(dir / "no-such-dir"));
  EXPECT_EQ(testing_support::ListDir(dir / "is-a-dir").size(), 0u);
  EXPECT_EQ(Log(), "");
}

TEST_F(AreafixTest, LongRequestLineIsWrittenWhole) {
  std::string words(250, 'w');
  settings.areafixTemplate = words + " @DOWNLINK +@ERSATZECHO " + words;
  runState.replacementEcho = std::string(40, 'E');
  EXPECT_TRUE(AppendAreafixRequest("2:240/5.3").written);
  // 250 + 12 + 40 + 1 + 250 = 553 characters, so a cut at 255 anywhere on the way would show.
  std::string expected = words + " 2:240/5.3 +" + std::string(40, 'E') + " " + words;
  EXPECT_GT(expected.size(), 255u);
  EXPECT_EQ(ReadFile(settings.areafixPath), expected + "\r\n");
}

}  // namespace
