// Unit tests of the areafix request: the filled-in template and its log line.
#include "files/areafix.h"

#include <gtest/gtest.h>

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

// Runs WriteAreafixRequest against a temporary request file and checks both the appended line and
// the log entry. The function takes its input from the shared records, namely the path and
// template in settings and the replacement echo in runState, so each test sets those before the
// call. Only the downlink's address is passed as an argument.
class AreafixTest : public testing_support::GlobalsTest {
 protected:
  void SetUp() override {
    // The base class prepares the globals first; the values set below must come after it so that
    // they stand when the test body runs.
    GlobalsTest::SetUp();
    settings.areafixPath = dir / "areafix.txt";
    settings.areafixEnabled = 1;
    runState.replacementEcho = "NEW.ECHO";
    testing_support::StartLog(logPath);
  }
  // Ends logging as well as reading the file, so a test calls it once, after its last request.
  std::string Log() { return testing_support::CloseLogAndRead(logPath); }
  ScopedUtcClock clock_{"2012-07-15 12:34:56"};
  // Declared before logPath, whose initialiser uses it: members are initialised in the order of
  // declaration.
  TempDir dir;
  std::string logPath = dir / "kandu.log";
};

TEST_F(AreafixTest, TemplateIsFilledIn) {
  struct Case {
    const char* tmpl;
    const char* line;
  };
  // Placeholders are found in either case, but only the first of each is filled. In "+@ERSATZECHO
  // @ERSATZECHO" the match is at position 2, so one character is kept in front and the rest
  // resumes at 2 + 11 = 13, the blank before the second placeholder.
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
    // Requests are appended, so without removing the file the second case would find the first
    // case's line in front of its own.
    std::remove(settings.areafixPath.c_str());
    settings.areafixTemplate = c.tmpl;
    WriteAreafixRequest("2:240/5.3");
    EXPECT_EQ(ReadFile(settings.areafixPath), std::string(c.line) + "\r\n");
  }
}

TEST_F(AreafixTest, RequestIsAppendedAndLogged) {
  WriteFile(settings.areafixPath, "2:240/1 +EARLIER.ECHO\r\n");
  settings.areafixTemplate = "@DOWNLINK +@ERSATZECHO";
  WriteAreafixRequest("2:240/5.3");
  // The echo is read from runState at the time of the call, so the change affects the second
  // request and leaves the line already written alone.
  runState.replacementEcho = "OTHER.ECHO";
  WriteAreafixRequest("2:240/7");
  EXPECT_EQ(ReadFile(settings.areafixPath),
            "2:240/1 +EARLIER.ECHO\r\n2:240/5.3 +NEW.ECHO\r\n2:240/7 +OTHER.ECHO\r\n");
  EXPECT_EQ(Log(),
            "! 15.07.12 12:34:56 - Echo: NEW.ECHO fuer 2:240/5.3 aufgeschaltet.\r\n"
            "! 15.07.12 12:34:56 - Echo: OTHER.ECHO fuer 2:240/7 aufgeschaltet.\r\n");
}

TEST_F(AreafixTest, UnopenableRequestFileIsStillLogged) {
  settings.areafixTemplate = "@DOWNLINK +@ERSATZECHO";
  // Two ways for the open to fail: the parent directory is missing, or the path names a directory.
  // Neither attempt may create anything on disk.
  const std::string cases[] = {dir / "no-such-dir/areafix.txt", dir / "is-a-dir"};
  MakeDir(dir / "is-a-dir");
  for (const std::string& path : cases) {
    settings.areafixPath = path;
    WriteAreafixRequest("2:240/5.3");
  }
  EXPECT_FALSE(PathExists(dir / "no-such-dir"));
  EXPECT_EQ(testing_support::ListDir(dir / "is-a-dir").size(), 0u);
  EXPECT_EQ(Log(),
            "! 15.07.12 12:34:56 - Echo: NEW.ECHO fuer 2:240/5.3 aufgeschaltet.\r\n"
            "! 15.07.12 12:34:56 - Echo: NEW.ECHO fuer 2:240/5.3 aufgeschaltet.\r\n");
}

TEST_F(AreafixTest, LongRequestLineIsWrittenWhole) {
  std::string words(250, 'w');
  settings.areafixTemplate = words + " @DOWNLINK +@ERSATZECHO " + words;
  runState.replacementEcho = std::string(40, 'E');
  WriteAreafixRequest("2:240/5.3");
  std::string expected = words + " 2:240/5.3 +" + std::string(40, 'E') + " " + words;
  // Makes sure the case is really a long one: 250 + 1 + 9 + 2 + 40 + 1 + 250 gives 553 characters,
  // well past 255.
  EXPECT_GT(expected.size(), 255u);
  EXPECT_EQ(ReadFile(settings.areafixPath), expected + "\r\n");
}

}  // namespace
