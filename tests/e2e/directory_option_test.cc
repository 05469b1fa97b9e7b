// -C DIR: the program works in DIR exactly as if started there, a run or a
// check alike; a DIR it cannot enter is refused, touching nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

using namespace e2e;

namespace {

// Every name below `root` with the bytes of its regular files.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st;
    EXPECT_EQ(lstat(entry.path().c_str(), &st), 0) << entry.path();
    tree[entry.path().string().substr(root.size())] = S_ISREG(st.st_mode) ? ReadFile(entry.path())
                                                                          : "<dir>";
  }
  return tree;
}

// A system whose run writes a notice, moves a message, requests an echo
// for a downlink, sets the mail flag, logs and keeps its notice list: every
// relative path of the configuration in use.
void LayOut(MailSystem& sys) {
  sys.Configure({"MSGANALLE", "ECHOAENDERN", "DOWNLINK 2:240/5",
                 "AREAFIX areafix.txt AreaFix @Downlink +@ErsatzEcho"});
  sys.AddBad("1.msg", Message("AREA:OLD.ECHO\rHallo\r"));
  sys.AddBad("2.msg", Message("AREA:UNBEKANNT\rHallo\r"));
  WriteFile(sys / "netmail/1.msg", "alt");
}

TEST(DirectoryOptionTest, RunInDirIsTheRunStartedThere) {
  REQUIRE_FAKETIME();
  for (const std::vector<std::string>& spelling :
       {std::vector<std::string>{"-C"}, {"--directory"}, {"--directory="}}) {
    SCOPED_TRACE(spelling[0]);
    MailSystem there, named;
    LayOut(there);
    LayOut(named);
    TempDir elsewhere;
    RunResult started = there.Run();
    std::vector<std::string> args = spelling;
    if (spelling[0].back() == '=') args[0] += named.dir.path;
    else args.push_back(named.dir.path);
    RunResult directed = RunKandu(elsewhere.path, {.argv0 = "kandu", .fakeTime = kToday, .args = args});

    ASSERT_NE(started.out.find("MsgFile : "), std::string::npos) << "the run did not write its notice";
    EXPECT_EQ(directed.exitCode, started.exitCode);
    EXPECT_EQ(directed.out, started.out);
    EXPECT_EQ(directed.err, started.err);
    EXPECT_EQ(Tree(named.dir.path), Tree(there.dir.path));
    EXPECT_TRUE(ListDir(elsewhere.path).empty());
  }
}

TEST(DirectoryOptionTest, CheckInDirIsTheCheckStartedThere) {
  MailSystem sys;
  sys.Configure({"LOGFILE logs\\kandu.log"});  // one warning to report
  TempDir elsewhere;
  RunResult there = RunKandu(sys.dir.path, {.argv0 = "kandu", .args = {"--check"}});
  ASSERT_NE(there.out.find("Warnung: LOGFILE"), std::string::npos) << there.out;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--check", "-C", sys.dir.path}, {"-C", sys.dir.path, "--check"}}) {
    SCOPED_TRACE(args[0]);
    RunResult directed = RunKandu(elsewhere.path, {.argv0 = "kandu", .args = args});
    EXPECT_EQ(directed.exitCode, there.exitCode);
    EXPECT_EQ(directed.out, there.out);
    EXPECT_EQ(directed.err, there.err);
  }
  EXPECT_TRUE(ListDir(elsewhere.path).empty());
}

// Refused before anything is read: the mail system in the working
// directory, which a run would change, stays as it was.
TEST(DirectoryOptionTest, DirThatCannotBeEnteredIsRefused) {
  MailSystem sys;
  LayOut(sys);
  WriteFile(sys / "a-file", "");
  const auto before = Tree(sys.dir.path);
  const struct {
    std::vector<std::string> args;
    std::string err;  // all of standard error, or its start when it ends in the usage
  } cases[] = {
      {{"-C", "no-such-dir"},
       "kandu: cannot change to directory 'no-such-dir': No such file or directory\n"},
      {{"--directory=a-file"}, "kandu: cannot change to directory 'a-file': Not a directory\n"},
      {{"-C", ""}, "kandu: cannot change to directory '': No such file or directory\n"},
      {{"--check", "-C", "no-such-dir"},
       "kandu: cannot change to directory 'no-such-dir': No such file or directory\n"},
      {{"-C"}, "kandu: option '-C' needs a directory\n\nUsage: kandu"},
      {{"-C", ".", "--directory", "."}, "kandu: one directory at most\n\nUsage: kandu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    RunResult run = RunKandu(sys.dir.path, {.argv0 = "kandu", .args = c.args});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    if (c.err.ends_with("\n")) {
      EXPECT_EQ(run.err, c.err);
    } else {
      EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
    }
    EXPECT_EQ(Tree(sys.dir.path), before);
  }
}

}  // namespace
