// Faults as a sysop meets them: a netmail directory the program may not
// write to, and a console that is closed early (`kandu | head`).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "robust/robust_support.h"

using namespace robust;

namespace {

// Runs the program in `dir` through the shell, as an ordinary user when the
// tests run as root (root may write anywhere).
int Shell(const std::string& dir, const std::string& tail = ">/dev/null 2>&1") {
  // Root ignores permission bits, so the uid, the gid and the extra groups are all dropped. The
  // trailing space lets the prefix stand straight before the quoted program path.
  std::string as = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  std::string command = "cd '" + dir + "' && TZ=UTC LC_ALL=C " + as + "'" + KanduBinary() + "' " + tail;
  return std::system(command.c_str());
}

// Open to the ordinary user the run is made as, whose working directory it
// then is: the program runs only for the owner of its working directory.
void OpenToAll(const std::string& root) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
  chmod(root.c_str(), 0777);
  if (geteuid() == 0) {
    EXPECT_EQ(chown(root.c_str(), 65534, 65534), 0);
  }
}

// Writes 5.msg to 8.msg, each from the node of the same number (6.msg from 2:240/6), and returns
// their bytes by name for a later comparison.
std::map<std::string, std::string> Messages(const std::string& root) {
  std::map<std::string, std::string> bad;
  for (int node = 5; node <= 8; ++node) {
    std::string name = std::to_string(node) + ".msg";
    bad[name] = BuildMessage(PosterHeader("Poster", 240, node),
                             EchoText("AREA:OLD.ECHO", {"PID: Test"}, "Hallo\r"));
    WriteFile(root + "/bad/" + name, bad[name]);
  }
  return bad;
}

TEST(SysopFaultsTest, ReadOnlyNetmailDirectoryTellsNobodyUntilItIsFixed) {
  if (geteuid() == 0 && std::system("setpriv --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "setpriv is needed to run as an ordinary user";
  TempDir root;
  chmod(root.path.c_str(), 0777);
  LayOutSystem(root.path);
  std::map<std::string, std::string> bad = Messages(root.path);
  OpenToAll(root.path);
  // This must follow OpenToAll, which would set the directory back to 0777. With 0555 it can still
  // be entered and listed, but takes no new file.
  chmod((root / "netmail").c_str(), 0555);

  Shell(root.path);
  EXPECT_FALSE(PathExists(root / "kandu.snd") && !ReadFile(root / "kandu.snd").empty())
      << "nobody is listed";
  for (const auto& [name, bytes] : bad) EXPECT_EQ(ReadFile(root / ("bad/" + name)), bytes) << name;
  EXPECT_TRUE(MsgNames(root / "netmail").empty());
  EXPECT_FALSE(PathExists(root / "KANDU.FLG"));
  std::string log = ReadFile(root / "KANDU.LOG");
  // One line for each message is expected, four in all, so a single line for the whole run would
  // fail.
  EXPECT_EQ(CountOf(log, "? "), bad.size()) << log;
  EXPECT_EQ(CountOf(log, " nicht oeffnen \r\n"), bad.size()) << log;
  EXPECT_EQ(CountOf(log, "MSG an"), 0u);

  chmod((root / "netmail").c_str(), 0777);
  Shell(root.path);
  // A multiset keeps duplicates, so a second notice to one address fails the comparison.
  std::multiset<std::string> told;
  for (const std::string& name : MsgNames(root / "netmail")) {
    Notice notice;
    ASSERT_TRUE(ParseNotice(ReadFile(root / ("netmail/" + name)), &notice)) << name;
    told.insert(notice.address);
  }
  EXPECT_EQ(told, (std::multiset<std::string>{"2:240/5", "2:240/6", "2:240/7", "2:240/8"}));
  for (const auto& [name, bytes] : bad)
    EXPECT_NE(ReadFile(root / ("bad/" + name)).find("AREA:NEW.ECHO\r"), std::string::npos) << name;
  EXPECT_TRUE(PathExists(root / "KANDU.FLG"));
}

// `head` leaves after 10 bytes, and later console writes meet a closed pipe. The log and the
// messages must show that the work went on to its end.
TEST(SysopFaultsTest, ClosedConsoleDoesNotEndTheRun) {
  TempDir root;
  LayOutSystem(root.path);
  // Enough messages that the console's output outlasts `head`.
  for (int i = 1; i <= 200; ++i)
    WriteFile(root / ("bad/" + std::to_string(i) + ".msg"),
              BuildMessage(PosterHeader("Poster", 240, 5),
                           EchoText("AREA:OLD.ECHO", {"PID: Test"}, std::string(3000, 'x') + "\r")));
  std::string command = "cd '" + root.path + "' && TZ=UTC '" + KanduBinary() + "' | head -c 10 >/dev/null";
  // A pipeline's status is that of its last command, here `head`, so this only proves that a shell
  // could be started.
  ASSERT_NE(std::system(command.c_str()), -1);
  std::string log = ReadFile(root / "KANDU.LOG");
  EXPECT_NE(log.find("Ende\r\n\r\n"), std::string::npos) << "no end line";
  for (const std::string& name : ListDir(root / "bad")) EXPECT_FALSE(EndsWith(name, ".msx")) << name;
  EXPECT_NE(ReadFile(root / "bad/200.msg").find("AREA:NEW.ECHO\r"), std::string::npos);
}

}  // namespace
