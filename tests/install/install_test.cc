// The installation: `cmake --install` of the build tree into a fresh prefix
// puts the program and its manual page in place, the page renders without
// warnings, and the installed program runs under its installed name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>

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

}  // namespace
