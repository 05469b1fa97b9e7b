// The mail event and kandu --areafix are run only by the node's user, the
// owner of crashmail's configuration: run by it, they do their work and
// every file stays its own; run by anyone else, root included, they refuse
// with exit code 2 and one line on standard error, and the node's tree is
// left exactly as it was.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "crashmail/crashmail_support.h"
#include "node/script_support.h"

using namespace node;
using crashmail::Contains;
using crashmail::CrashmailBinary;
using crashmail::Tosser;

namespace {

const crashmail::Address kHub{2, 240, 100, 0};
const crashmail::Address kUplink{2, 240, 1, 0};
const uid_t kNobody = 65534;

enum class Script { kEvent, kAreafix };

const char* NameOf(Script script) { return script == Script::kEvent ? "kandu-event" : "kandu"; }

// Every entry under `root`, itself included, as one text: type and mode,
// owner, size, modification time and the bytes of a file. A directory's
// time changes with every entry made or removed in it.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  auto note = [&](const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    std::string text = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                       std::to_string(st.st_gid) + " " + std::to_string(st.st_size) + " " +
                       std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) text += " " + ReadFile(path);
    entries[path.substr(root.size())] = text;
  };
  note(root);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) note(entry.path());
  return entries;
}

// The entries whose snapshot differs, made or removed ones included.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> changed;
  for (const auto& [path, text] : before) {
    auto now = after.find(path);
    if (now == after.end()) {
      changed.push_back(path + " (removed)");
    } else if (now->second != text) {
      changed.push_back(path);
    }
  }
  for (const auto& [path, text] : after)
    if (!before.count(path)) changed.push_back(path + " (made)");
  return changed;
}

// The owners of the entries under `root`, itself included.
std::set<uid_t> Owners(const std::string& root) {
  std::set<uid_t> owners;
  struct stat st;
  if (lstat(root.c_str(), &st) == 0) owners.insert(st.st_uid);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (lstat(entry.path().c_str(), &st) == 0) owners.insert(st.st_uid);
  return owners;
}

// The tree of a node as the setup makes it: crashmail in the root, with its
// configuration, areas and files; the robot's working directory kandu/ with
// the event script and a configuration that names the request file and
// crashmail's. All three steps of the event have work: the mail flag, a
// packet of a moved message, and a request.
struct Node {
  TempDir dir;  // the scripts' output goes here, outside the node
  Tosser tosser{dir / "node"};
  std::string root = tosser.root;
  std::string work = root + "/kandu";
  std::string flag = work + "/KANDU.FLG";
  std::string packets = work + "/toss";
  std::string packet = packets + "/00000001.pkt";
  std::string requests = work + "/areafix.txt";
  std::string technik = root + "/technik";

  Node() {
    for (const std::string& sub : {work, packets, root + "/netmail", root + "/bad", technik})
      MakeDir(sub);
    tosser.Configure(kHub, "NODE " + kUplink.FourD() +
                               " \"\" \"\"\n"
                               "NODE 2:240/5.0 \"\" \"\"\n"
                               "NETMAIL \"NETMAIL\" 2:240/100.0 MSG \"" +
                               root +
                               "/netmail\"\n"
                               "AREA \"BAD\" 2:240/100.0 MSG \"" +
                               root +
                               "/bad\"\n"
                               "AREA \"TECHNIK.GER\" 2:240/100.0 MSG \"" +
                               technik + "\"\nEXPORT %" + kUplink.FourD() + "\n");
    WriteFile(work + "/kandu-event.sh", ReadFile(ExampleFile("kandu-event.sh")));
    WriteFile(work + "/kandu.CFG", "AREAFIX areafix.txt @DOWNLINK +@ERSATZECHO\r\nTOSSERKONFIG " +
                                       Upper(tosser.Prefs()) + "\r\n");
    WriteFile(flag, "");
    crashmail::PacketMessage moved = crashmail::EchoMessage(
        kUplink, kHub, "Erika Muster", "Umzug",
        "AREA:TECHNIK.GER\r\x01MSGID: 2:240/6 4d2e1a01\rHallo\rSEEN-BY: 240/1 100\r\x01PATH: 240/1\r");
    WriteFile(packet, crashmail::Packet(kUplink, kHub, {moved}));
    WriteFile(requests, "2:240/5 +TECHNIK.GER\r\n");
  }

  // Hands the whole tree to `uid`; open to all, so that only the scripts'
  // own check keeps another user from working in it.
  void GiveTo(uid_t uid) const {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      lchown(entry.path().c_str(), uid, uid);
      chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    }
    lchown(root.c_str(), uid, uid);
  }

  // The event script in the working directory, or kandu --areafix started
  // there, as `uid` when one is given, with the paths of kandu.env in the
  // environment.
  ShellResult Run(Script script, int uid = -1) const {
    std::string as;
    if (uid >= 0) {
      const std::string id = std::to_string(uid);
      as = "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups ";
    }
    std::string command =
        "cd " + Quote(root) + " && env -i PATH=/usr/bin:/bin LC_ALL=C HOME=" + Quote(root) +
        " KANDU_AREAFIX_WAIT=1 CRASHMAIL=" + Quote(CrashmailBinary()) + " KANDU=" + Quote(KanduBinary());
    if (script == Script::kEvent) {
      command += " KANDU_DIR=" + Quote(work) + " KANDU_FLAG=" + Quote(flag) +
                 " KANDU_PACKETS=" + Quote(packets) + " KANDU_AREAFIX=" + Quote(requests) +
                 " CRASHMAIL_PREFS=" + Quote(tosser.Prefs()) + " " + as + "sh " +
                 Quote(work + "/kandu-event.sh");
    } else {
      command += " " + as + Quote(KanduBinary()) + " -C " + Quote(work) + " --areafix";
    }
    return Shell(dir, command);
  }
};

bool CanSwitchUsers() {
  return geteuid() == 0 && std::system("setpriv --version >/dev/null 2>&1") == 0;
}

// Run by the node's user, each does its work: the event exports, tosses
// the packet and links the downlink; kandu --areafix only links it. Every file of the node still belongs to that user afterwards.
TEST(NodeUserTest, TheNodesOwnUserRunsTheScriptsAndKeepsEveryFile) {
  REQUIRE_CRASHMAIL();
  struct Case {
    const char* what;
    int uid;  // the node's user, who runs the script (-1: the test's own)
  };
  const Case cases[] = {
      {"the test's own user", -1},
      {"nobody, on a node of nobody", static_cast<int>(kNobody)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.uid >= 0 && !CanSwitchUsers()) {
      std::cout << "[ skipped  ] " << c.what << ": switching users needs root and setpriv\n";
      continue;
    }
    const uid_t owner = c.uid >= 0 ? static_cast<uid_t>(c.uid) : geteuid();
    for (Script script : {Script::kEvent, Script::kAreafix}) {
      SCOPED_TRACE(NameOf(script));
      Node node;
      if (c.uid >= 0) node.GiveTo(owner);
      ShellResult run = node.Run(script, c.uid);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out + run.err, "");
      EXPECT_EQ(ReadFile(node.requests), "") << "the request was not carried out";
      EXPECT_TRUE(Contains(ReadFile(node.tosser.Prefs()), "EXPORT %2:240/1.0 2:240/5.0\n"));
      const bool event = script == Script::kEvent;
      EXPECT_EQ(PathExists(node.flag), !event) << "the mail flag";
      EXPECT_EQ(PathExists(node.packet), !event) << "the packet";
      if (event) {
        EXPECT_FALSE(crashmail::MessageFiles(node.technik).empty()) << "the packet was not tossed";
      }
      EXPECT_EQ(Owners(node.root), std::set<uid_t>{owner});
    }
  }
}

// Run by another user than the owner of crashmail's configuration, each
// says whose the node is and who ran it, and does nothing at all:
// no lock, no file made, removed or changed, though the node is open to all.
TEST(NodeUserTest, ARunByAnotherUserIsRefusedAndTouchesNothing) {
  REQUIRE_CRASHMAIL();
  if (!CanSwitchUsers()) GTEST_SKIP() << "switching users needs root and setpriv";
  const uid_t kNameless = 54321;
  ASSERT_EQ(getpwuid(kNameless), nullptr) << kNameless << " has a name here";
  ASSERT_EQ(getpwuid(kNameless + 1), nullptr) << kNameless + 1 << " has a name here";
  struct Case {
    const char* what;
    uid_t owner;
    int runner;  // -1: the test's own user, root
    const char* said;
  };
  const Case cases[] = {
      {"root, on a node of nobody", kNobody, -1, "gehoert nobody, dieser Lauf root"},
      {"nobody, on a node of root", 0, static_cast<int>(kNobody), "gehoert root, dieser Lauf nobody"},
      {"users without a name are numbers", kNameless, static_cast<int>(kNameless + 1),
       "gehoert 54321, dieser Lauf 54322"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (Script script : {Script::kEvent, Script::kAreafix}) {
      SCOPED_TRACE(NameOf(script));
      Node node;
      node.GiveTo(c.owner);
      const auto before = Snapshot(node.root);
      ShellResult run = node.Run(script, c.runner);
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, std::string(NameOf(script)) + ": die Tosser-Konfiguration " +
                             node.tosser.Prefs() + " " + c.said + "\n");
      EXPECT_EQ(Changed(before, Snapshot(node.root)), std::vector<std::string>{});
    }
  }
}

}  // namespace
