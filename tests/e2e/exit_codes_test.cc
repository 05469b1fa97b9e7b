// The exit code tells a caller how a run went: 1 for a run, 3 for one that
// reported a failure (the same failures that reach standard error), 2 for
// refused arguments. The line on standard error names the system's reason
// where there is one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

using namespace e2e;

namespace {

// A message in OLD.ECHO, which a run under MSGANALLE answers with a notice; cases that add none
// leave the run with nothing to do.
const std::string kRetired = Message("AREA:OLD.ECHO\rHallo\r");

TEST(ExitCodesTest, EachKindOfRunEndsWithItsCode) {
  REQUIRE_FAKETIME();
  const struct {
    const char* name;
    std::function<void(MailSystem&)> build;
    RunOptions options;
    int exitCode;
    std::string err;  // standard error, all of it
  } cases[] = {
      {"a notice written and the message moved",
       [](MailSystem& sys) {
         sys.Configure({"MSGANALLE", "ECHOAENDERN"});
         sys.AddBad("1.msg", kRetired);
       },
       {},
       1,
       ""},
      {"nothing to do", [](MailSystem& sys) { sys.Configure(); }, {}, 1, ""},
      {"a notice written without a mail flag",
       [](MailSystem& sys) {
         sys.Configure({"MSGANALLE"});
         std::string config = ReadFile(sys / "kandu.CFG");
         // The 20 characters are the 18 of "MAILFLAG kandu.flg" plus CR and LF, so the whole line
         // goes. The text must match what Configure writes: if find returned npos, erase would
         // throw.
         config.erase(config.find("MAILFLAG kandu.flg\r\n"), 20);
         WriteFile(sys / "kandu.CFG", config);
         sys.AddBad("1.msg", kRetired);
       },
       {},
       1,
       ""},
      {"a mail flag that is a link",
       [](MailSystem& sys) {
         sys.Configure({"MSGANALLE"});
         sys.AddBad("1.msg", kRetired);
         // The target need not exist, as the expected error is about the link itself. A failed
         // ASSERT leaves only this lambda, and the run below would still start.
         ASSERT_EQ(symlink("elsewhere", (sys / "KANDU.FLG").c_str()), 0);
       },
       {},
       3,
       "kandu: Ich kann die Datei KANDU.FLG nicht oeffnen: Too many levels of symbolic links\n"},
      {"no configuration",
       [](MailSystem&) {},
       {},
       3,
       "kandu: Ich kann die Datei 'kandu.CFG' nicht oeffnen: No such file or directory\n"},
      {"a message that cannot be opened",
       [](MailSystem& sys) {
         sys.Configure({"MSGANALLE"});
         sys.AddBad("1.msg", kRetired);
         // Mode 0 does not stop root from reading, hence asNobody in this case's options.
         chmod((sys / "bad/1.msg").c_str(), 0);
       },
       {.asNobody = true},
       3,
       "kandu: Ich kann die Datei <bad/1.msg> nicht oeffnen: Permission denied\n"},
      {"a notice that could not be made",
       [](MailSystem& sys) {
         sys.Configure({"MSGANALLE"});
         sys.AddBad("1.msg", kRetired);
         // remove takes a directory only while it is empty, and throws otherwise.
         std::filesystem::remove(sys / "netmail");
       },
       {},
       3,
       "kandu: Ich kann die Datei NETMAIL/1.msg nicht oeffnen: No such file or directory\n"},
      {"no bad-mail directory",
       [](MailSystem& sys) {
         sys.Configure();
         std::filesystem::remove(sys / "bad");
       },
       {},
       3,
       "kandu: Das Verzeichnis BAD/ (BADVERZEICHNIS) gibt es nicht\n"},
      {"the lock held by another run",
       [](MailSystem& sys) { sys.Configure(); },
       {.env = {"KANDU_LOCK_WAIT=0"}},
       3,
       "kandu: Kandu/2 arbeitet noch in diesem Verzeichnis (kandu.lck), nach 0 Sekunden aufgegeben !?!\n"},
      {"an argument refused",
       [](MailSystem& sys) { sys.Configure(); },
       {.args = {"--run"}},
       2,
       "kandu: unknown argument '--run'\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MailSystem sys;
    c.build(sys);
    // Another run's lock, held by the test.
    int lock = -1;
    // A non-empty env stands for the lock case, so a new case that sets env for another purpose
    // would find the lock held too.
    if (!c.options.env.empty()) {
      // flock belongs to this open file, so it must stay open until the run has ended; O_CLOEXEC
      // keeps a started program from inheriting it.
      lock = open((sys / "kandu.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    }
    RunResult run = sys.Run(c.options);
    if (lock >= 0) close(lock);
    // Must precede the expectations. Without asNobody, 121 and 122 still count as wrong exit
    // codes.
    if (c.options.asNobody && (run.exitCode == 121 || run.exitCode == 122)) {
      std::cout << "[ skipped  ] " << c.name << ": cannot run the program as user nobody\n";
      continue;
    }
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
    // With exit code 2 more text follows the expected start, so the prefix suffices. Elsewhere the
    // full comparison is needed: an empty err matches any output as a prefix.
    if (c.exitCode != 2) {
      EXPECT_EQ(run.err, c.err);
    }
  }
}

}  // namespace
