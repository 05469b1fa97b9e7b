// The installation: `cmake --install` of the build tree into a fresh prefix
// puts the program, its manual page and the examples in place, the page
// renders without warnings, the installed program runs under its installed
// name, and the example scripts, cron line and systemd units hold up.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

using namespace testing_support;

namespace {

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct ShellResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `command` with /bin/sh, its output and errors caught in files of `scratch`.
ShellResult Shell(const TempDir& scratch, const std::string& command) {
  const std::string out = scratch / "out", err = scratch / "err";
  int status = std::system((command + " >" + Quote(out) + " 2>" + Quote(err)).c_str());
  ShellResult result;
  if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

bool HaveCommand(const TempDir& scratch, const std::string& name) {
  return Shell(scratch, "command -v " + name).exitCode == 0;
}

// Text as a terminal shows it: overstruck bold and underline taken back.
std::string Plain(const std::string& text) {
  std::string plain;
  for (char c : text) {
    if (c == '\b') {
      if (!plain.empty()) plain.pop_back();
    } else {
      plain += c;
    }
  }
  return plain;
}

std::string BuildDir() {
  std::string binary = KanduBinary();
  return binary.substr(0, binary.rfind('/'));
}

class InstallTest : public ::testing::Test {
 protected:
  // One installation for the whole suite.
  static void SetUpTestSuite() {
    prefix_ = std::make_unique<TempDir>();
    scratch_ = std::make_unique<TempDir>();
    if (!HaveCommand(*scratch_, "cmake")) return;
    installed_ = Shell(*scratch_, "cmake --install " + Quote(BuildDir()) + " --prefix " +
                                      Quote(prefix_->path));
  }
  static void TearDownTestSuite() {
    prefix_.reset();
    scratch_.reset();
  }
  void SetUp() override {
    if (installed_.exitCode == -1) GTEST_SKIP() << "cmake is not on the PATH";
    ASSERT_EQ(installed_.exitCode, 0) << installed_.out << installed_.err;
  }

  static std::string Binary() { return *prefix_ / "bin/kandu"; }
  static std::string Page() { return *prefix_ / "share/man/man1/kandu.1"; }
  static std::string Examples() { return *prefix_ / "share/doc/kandu/examples"; }

  static std::unique_ptr<TempDir> prefix_;
  static std::unique_ptr<TempDir> scratch_;
  static ShellResult installed_;
};

std::unique_ptr<TempDir> InstallTest::prefix_;
std::unique_ptr<TempDir> InstallTest::scratch_;
ShellResult InstallTest::installed_;

TEST_F(InstallTest, PutsTheProgramAndTheSourcePageInPlace) {
  struct stat st;
  ASSERT_EQ(stat(Binary().c_str(), &st), 0) << Binary() << " is missing";
  EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR)) << Binary() << " is not executable";
  ASSERT_TRUE(PathExists(Page())) << Page() << " is missing";
  EXPECT_EQ(ReadFile(Page()), ReadFile(SourceDir() + "/doc/kandu.1"))
      << "the installed page is not the one in doc/";
}

// Installed as "kandu", the program takes its configuration from kandu.CFG
// in the current directory, and ends with exit code 1 like every run.
TEST_F(InstallTest, InstalledProgramReadsKanduCfgOfTheCurrentDirectory) {
  TempDir work;
  ShellResult run = Shell(work, "cd " + Quote(work.path) + " && " + Quote(Binary()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("Ich kann die Datei 'kandu.CFG' nicht oeffnen !?!\n"), std::string::npos)
      << run.out;
}

TEST_F(InstallTest, PageRendersWithoutWarningsAndHasItsSections) {
  TempDir scratch;
  std::string render;
  if (HaveCommand(scratch, "man")) {
    render = "env -u MAN_KEEP_FORMATTING -u MANPAGER -u PAGER MANWIDTH=80 LC_ALL=C "
             "man -P cat --warnings -l " + Quote(Page());
  } else if (HaveCommand(scratch, "groff")) {
    render = "LC_ALL=C groff -man -Tascii -ww -P-cbu " + Quote(Page());
  } else {
    GTEST_SKIP() << "neither man nor groff is installed";
  }
  ShellResult shown = Shell(scratch, render);
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.err, "") << "warnings while rendering the page";
  std::string text = Plain(shown.out);
  for (const char* section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "CONFIGURATION", "FILES", "EXIT STATUS"})
    EXPECT_NE(text.find(std::string("\n") + section + "\n"), std::string::npos)
        << "no section " << section << " in\n" << text;
}

const char* const kExampleFiles[] = {"kandu.CFG",     "neuechos.txt", "kandu.cron",
                                     "kandu.service", "kandu.timer",  "kandu-mailflag.sh"};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The lines of `text` that are neither empty nor comments.
std::vector<std::string> SettingLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

TEST_F(InstallTest, PutsTheExamplesUnderTheDocumentation) {
  for (const char* name : kExampleFiles) {
    SCOPED_TRACE(name);
    std::string installed = Examples() + "/" + name;
    ASSERT_TRUE(PathExists(installed)) << installed << " is missing";
    EXPECT_EQ(ReadFile(installed), ReadFile(SourceDir() + "/doc/examples/" + name));
  }
}

// The example configuration, with its directories made under a scratch
// tree in place of /var/fido, passes the check: nothing to warn about, only
// the names of the files a first run creates.
TEST_F(InstallTest, ExampleConfigurationPassesTheCheck) {
  TempDir fido;
  const std::string work = fido / "kandu";
  for (const char* dir : {"kandu", "bad", "netmail"}) MakeDir(fido / dir);
  WriteFile(fido / "netmail/1.msg", "");
  std::string config = ReadFile(Examples() + "/kandu.CFG");
  WriteFile(work + "/kandu.CFG", ReplaceAll(config, "/var/fido", fido.path));
  WriteFile(work + "/neuechos.txt", ReadFile(Examples() + "/neuechos.txt"));
  ShellResult check = Shell(fido, "cd " + Quote(work) + " && " + Quote(Binary()) + " --check");
  EXPECT_EQ(check.exitCode, 0) << check.out;
  EXPECT_EQ(check.err, "");
  EXPECT_NE(check.out.find("kandu.CFG: Pruefung beendet, keine Warnungen, 3 Hinweis(e)\n"), std::string::npos)
      << check.out;
  EXPECT_EQ(ListDir(work), (std::vector<std::string>{"kandu.CFG", "neuechos.txt"}));
}

// The mail flag script: without a flag nothing is exported; with one, the
// export runs and the flag is gone; a failed export brings the flag back,
// says so on standard error and ends with the export's exit code.
TEST_F(InstallTest, MailFlagScriptExportsOnlyWhenFlagged) {
  TempDir scratch;
  ShellResult syntax = Shell(scratch, "sh -n " + Quote(Examples() + "/kandu-mailflag.sh"));
  ASSERT_EQ(syntax.exitCode, 0) << syntax.err;

  struct Case {
    const char* what;
    bool flagged;
    const char* exportCommand;  // run in the work directory
    int exitCode;
    bool exported, flagAfter;
  };
  const Case cases[] = {
      {"no flag: nothing to do", false, "touch exported", 0, false, false},
      {"flag: exported, flag removed", true, "touch exported", 0, true, false},
      {"failed export: flag kept", true, "sh fail.sh", 10, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    WriteFile(work / "fail.sh", "exit 10\n");
    if (c.flagged) WriteFile(work / "KANDU.FLG", "");
    ShellResult run = Shell(scratch, "KANDU_FLAG=" + Quote(work / "KANDU.FLG") +
                                         " KANDU_EXPORT=" + Quote(c.exportCommand) +
                                         " KANDU_EXPORT_DIR=" + Quote(work.path) + " sh " +
                                         Quote(Examples() + "/kandu-mailflag.sh"));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(PathExists(work / "exported"), c.exported);
    EXPECT_EQ(PathExists(work / "KANDU.FLG"), c.flagAfter);
    EXPECT_EQ(run.err.empty(), c.exitCode == 0) << run.err;
  }
}

// The cron line is valid shell without a "%" (which cron turns into a line
// break), and since every run of the robot ends with exit code 1, the line
// goes on to the mail flag script after it.
TEST_F(InstallTest, CronLineTakesExitCodeOneAsSuccess) {
  TempDir scratch, work;
  std::vector<std::string> jobs;
  for (const std::string& line : SettingLines(ReadFile(Examples() + "/kandu.cron"))) {
    std::istringstream fields(line);
    std::string minute, hour, day, month, weekday, command;
    fields >> minute >> hour >> day >> month >> weekday;
    std::getline(fields >> std::ws, command);
    ASSERT_FALSE(command.empty()) << "not a crontab line: " << line;
    jobs.push_back(command);
  }
  ASSERT_EQ(jobs.size(), 1u);
  const std::string& job = jobs[0];
  EXPECT_EQ(job.find('%'), std::string::npos) << job;
  ShellResult syntax = Shell(scratch, "sh -n -c " + Quote(job));
  EXPECT_EQ(syntax.exitCode, 0) << syntax.err;

  // The line with the installed files and a working directory of its own.
  std::string command = ReplaceAll(job, "/var/fido/kandu/kandu-mailflag.sh",
                                   Examples() + "/kandu-mailflag.sh");
  command = ReplaceAll(command, "/var/fido/kandu", work.path);
  command = ReplaceAll(command, "/usr/local/bin/kandu", Binary());
  ASSERT_NE(command, job) << "the paths of the line changed";
  WriteFile(work / "kandu.CFG", "LOGFILE kandu.log\n");
  WriteFile(work / "KANDU.FLG", "");
  ShellResult run = Shell(scratch, "KANDU_FLAG=" + Quote(work / "KANDU.FLG") +
                                       " KANDU_EXPORT='touch exported' KANDU_EXPORT_DIR=" +
                                       Quote(work.path) + " sh -c " + Quote(command));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(PathExists(work / "KANDU.LOG")) << "the robot did not run in its directory";
  EXPECT_TRUE(PathExists(work / "exported")) << "exit code 1 stopped the line";
  EXPECT_FALSE(PathExists(work / "KANDU.FLG"));
}

// The service runs the robot in its working directory and takes exit code 1
// as success; the timer starts it. systemd itself checks both where it is
// installed.
TEST_F(InstallTest, SystemdUnitsRunTheRobotAndPassVerification) {
  std::string service = ReadFile(Examples() + "/kandu.service");
  std::string timer = ReadFile(Examples() + "/kandu.timer");
  auto has = [](const std::string& unit, const std::string& line) {
    for (const std::string& l : SettingLines(unit))
      if (l == line || (line.back() == '=' && l.rfind(line, 0) == 0 && l.size() > line.size()))
        return true;
    return false;
  };
  for (const char* line : {"[Service]", "Type=oneshot", "WorkingDirectory=",
                           "ExecStart=/usr/local/bin/kandu", "SuccessExitStatus=1"})
    EXPECT_TRUE(has(service, line)) << "kandu.service lacks " << line;
  for (const char* line : {"[Timer]", "OnCalendar=", "Unit=kandu.service", "[Install]",
                           "WantedBy=timers.target"})
    EXPECT_TRUE(has(timer, line)) << "kandu.timer lacks " << line;

  TempDir scratch;
  if (!HaveCommand(scratch, "systemd-analyze"))
    GTEST_SKIP() << "systemd-analyze is not installed: the units were not verified by systemd";
  // systemd checks that the program exists: the installed one stands in.
  WriteFile(scratch / "kandu.service",
            ReplaceAll(service, "ExecStart=/usr/local/bin/kandu", "ExecStart=" + Binary()));
  WriteFile(scratch / "kandu.timer", timer);
  // It also looks the Documentation= page up: the installed one.
  ShellResult verify = Shell(scratch, "MANPATH=" + Quote(*prefix_ / "share/man") +
                                          " systemd-analyze verify " +
                                          Quote(scratch / "kandu.service") + " " +
                                          Quote(scratch / "kandu.timer"));
  EXPECT_EQ(verify.exitCode, 0) << verify.err;
  // Unknown keys and sections are only warned about.
  EXPECT_EQ(verify.err.find("kandu."), std::string::npos) << verify.err;
}

}  // namespace
