// The installation: `cmake --install` of the build tree into a fresh prefix
// puts the program, its manual page and the examples in place, the page
// renders without warnings, the installed program runs under its installed
// name, and the examples of a node with crashmail hold up: their paths
// agree, the configuration passes the check, crashmail reads its prefs, and
// the mail event, the cron line and the systemd units do what they say.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crashmail/crashmail_support.h"
#include "node/script_support.h"
#include "support/harness.h"

using namespace node;
using crashmail::Contains;

namespace {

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
    installed_ = Shell(*scratch_,
                       "cmake --install " + Quote(BuildDir()) + " --prefix " + Quote(prefix_->path));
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
// in the current directory; a run that cannot open it ends with exit code 3,
// the code of a run that reported a failure.
TEST_F(InstallTest, InstalledProgramReadsKanduCfgOfTheCurrentDirectory) {
  TempDir work;
  ShellResult run = Shell(work, "cd " + Quote(work.path) + " && " + Quote(Binary()));
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.out.find("Ich kann die Datei 'kandu.CFG' nicht oeffnen !?!\n"), std::string::npos)
      << run.out;
}

TEST_F(InstallTest, PageRendersWithoutWarningsAndHasItsSections) {
  TempDir scratch;
  std::string render;
  if (HaveCommand(scratch, "man")) {
    render =
        "env -u MAN_KEEP_FORMATTING -u MANPAGER -u PAGER MANWIDTH=80 LC_ALL=C "
        "man -P cat --warnings -l " +
        Quote(Page());
  } else if (HaveCommand(scratch, "groff")) {
    render = "LC_ALL=C groff -man -Tascii -ww -P-cbu " + Quote(Page());
  } else {
    GTEST_SKIP() << "neither man nor groff is installed";
  }
  ShellResult shown = Shell(scratch, render);
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(shown.err, "") << "warnings while rendering the page";
  std::string text = Plain(shown.out);
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "CONFIGURATION", "FILES", "EXIT STATUS"})
    EXPECT_NE(text.find(std::string("\n") + section + "\n"), std::string::npos)
        << "no section " << section << " in\n"
        << text;
}

const char* const kExampleFiles[] = {"kandu.CFG",      "neuechos.txt",    "kandu.env",
                                     "kandu.cron",     "kandu.service",   "kandu.timer",
                                     "kandu-event.sh", "crashmail.prefs", "kandu.logrotate"};

// The lines of `text` that are neither empty nor comments ("#" or ";").
std::vector<std::string> SettingLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#' && line[0] != ';') lines.push_back(line);
  }
  return lines;
}

// The commands of a crontab: each line without its five time fields.
std::vector<std::string> CronCommands(const std::string& crontab) {
  std::vector<std::string> commands;
  for (const std::string& line : SettingLines(crontab)) {
    std::istringstream fields(line);
    std::string minute, hour, day, month, weekday, command;
    fields >> minute >> hour >> day >> month >> weekday;
    std::getline(fields >> std::ws, command);
    commands.push_back(command);
  }
  return commands;
}

// The value behind `keyword` and a blank on the first line that has them.
std::string ValueOf(const std::string& text, const std::string& keyword) {
  for (const std::string& line : SettingLines(text))
    if (line.rfind(keyword + " ", 0) == 0) return line.substr(keyword.size() + 1);
  return "";
}

TEST_F(InstallTest, PutsTheExamplesUnderTheDocumentation) {
  for (const char* name : kExampleFiles) {
    SCOPED_TRACE(name);
    std::string installed = Examples() + "/" + name;
    ASSERT_TRUE(PathExists(installed)) << installed << " is missing";
    EXPECT_EQ(ReadFile(installed), ReadFile(ExampleFile(name)));
  }
  // Nothing else: no example that the program itself has replaced.
  EXPECT_EQ(ListDir(Examples()).size(), std::size(kExampleFiles)) << "an example that is no longer one";
}

// One node, one set of paths: the cron line and the service read kandu.env
// of the robot's working directory, and its paths are those that
// kandu.CFG and crashmail.prefs name; the robot's downlinks and new echoes
// are nodes and areas of crashmail.
TEST_F(InstallTest, ExamplesNameTheSamePaths) {
  std::map<std::string, std::string> env;
  for (const std::string& line : SettingLines(ReadFile(Examples() + "/kandu.env"))) {
    size_t equals = line.find('=');
    ASSERT_NE(equals, std::string::npos) << line;
    env[line.substr(0, equals)] = line.substr(equals + 1);
  }
  const std::string config = ReadFile(Examples() + "/kandu.CFG");
  const std::string prefs = ReadFile(Examples() + "/crashmail.prefs");
  const std::string dir = env["KANDU_DIR"];
  ASSERT_FALSE(dir.empty());

  std::vector<std::string> cron = CronCommands(ReadFile(Examples() + "/kandu.cron"));
  ASSERT_EQ(cron.size(), 1u);
  EXPECT_TRUE(Contains(cron[0], ". " + dir + "/kandu.env;")) << cron[0];
  EXPECT_TRUE(Contains(ReadFile(Examples() + "/kandu.service"),
                       "\nEnvironmentFile=" + dir + "/kandu.env\n"));

  EXPECT_EQ(env["KANDU_FLAG"], dir + "/" + Upper(ValueOf(config, "MAILFLAG")));
  EXPECT_EQ(env["KANDU_PACKETS"], ValueOf(config, "PAKETVERZEICHNIS"));
  EXPECT_EQ(ValueOf(config, "AREAFIX"), "areafix.txt @DOWNLINK +@ERSATZECHO")
      << "kandu --areafix reads lines of this template";
  EXPECT_EQ(env["KANDU_AREAFIX"], dir + "/areafix.txt");
  EXPECT_EQ(ValueOf(config, "TOSSERKONFIG"), env["CRASHMAIL_PREFS"]);
  EXPECT_TRUE(Contains(cron[0], env["KANDU"] + " -C ")) << "the event starts another kandu than cron";
  EXPECT_EQ(ValueOf(prefs, "NETMAIL"),
            "\"NETMAIL\" 2:240/100.0 MSG \"" + ValueOf(config, "NETMAILDIR") + "\"");
  EXPECT_EQ(ValueOf(prefs, "AREA"),
            "\"BAD\" 2:240/100.0 MSG \"" + ValueOf(config, "BADVERZEICHNIS") + "\"");
  EXPECT_TRUE(Contains(prefs, "\nAKA " + ValueOf(config, "MAINAKA") + ".0\n"));

  for (const std::string& line : SettingLines(config)) {
    if (line.rfind("DOWNLINK ", 0) == 0) {
      EXPECT_TRUE(Contains(prefs, "\nNODE " + line.substr(9) + ".0 ")) << line;
    }
  }
  for (const std::string& line : SettingLines(ReadFile(Examples() + "/neuechos.txt"))) {
    std::istringstream words(line);
    std::string keyword, echo;
    words >> keyword >> echo;
    if (keyword == "ECHOAREA") {
      EXPECT_TRUE(Contains(prefs, "\nAREA \"" + echo + "\" ")) << line;
    }
  }
}

// The manual page's EXAMPLE is the node of the examples: each line of its
// configuration, table, prefs and settings stands in the example file.
TEST_F(InstallTest, PagesExampleIsTheExampleNode) {
  const std::string page = ReadFile(Page());
  const size_t example = page.find("\n.SH EXAMPLE\n");
  ASSERT_NE(example, std::string::npos);
  std::vector<std::vector<std::string>> blocks;
  std::istringstream in(page.substr(example));
  bool inBlock = false;
  for (std::string line; std::getline(in, line);) {
    if (line == ".nf") {
      blocks.emplace_back();
      inBlock = true;
    } else if (line == ".fi") {
      inBlock = false;
    } else if (inBlock) {
      blocks.back().push_back(ReplaceAll(line, "\\-", "-"));
    }
  }
  const char* const files[] = {"kandu.CFG", "neuechos.txt", "crashmail.prefs", "kandu.env"};
  ASSERT_EQ(blocks.size(), std::size(files));
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const std::vector<std::string> lines = SettingLines(ReadFile(Examples() + "/" + files[i]));
    for (const std::string& line : blocks[i])
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
}

// The example configuration, with its directories made under a scratch
// tree in place of /var/fido, passes the check, started elsewhere with -C
// as the cron line and the service start the robot: nothing to warn about,
// and the working directory is left as it was.
TEST_F(InstallTest, ExampleConfigurationPassesTheCheck) {
  TempDir fido, elsewhere;
  const std::string work = fido / "kandu";
  for (const char* dir : {"kandu", "kandu/toss", "bad", "netmail"}) MakeDir(fido / dir);
  WriteFile(fido / "netmail/1.msg", "");
  std::string config = ReadFile(Examples() + "/kandu.CFG");
  WriteFile(work + "/kandu.CFG", ReplaceAll(config, "/var/fido", fido.path));
  WriteFile(work + "/neuechos.txt", ReadFile(Examples() + "/neuechos.txt"));
  WriteFile(fido / "crashmail.prefs",
            ReplaceAll(ReadFile(Examples() + "/crashmail.prefs"), "/var/fido", fido.path));
  ShellResult check = Shell(elsewhere, "cd " + Quote(elsewhere.path) + " && " + Quote(Binary()) +
                                           " -C " + Quote(work) + " --check");
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_EQ(check.err, "");
  EXPECT_TRUE(Contains(check.out, "kandu.CFG: Pruefung beendet, keine Warnungen,")) << check.out;
  EXPECT_EQ(ListDir(work), (std::vector<std::string>{"kandu.CFG", "neuechos.txt", "toss"}));
}

// crashmail starts with the example crashmail.prefs, its paths under a
// scratch tree, once the directories of the setup are made.
TEST_F(InstallTest, CrashmailReadsTheExamplePrefs) {
  REQUIRE_CRASHMAIL();
  TempDir fido;
  for (const char* dir : {"inbound", "outbound", "temp", "packets", "bad", "netmail", "echo"})
    MakeDir(fido / dir);
  WriteFile(fido / "crashmail.prefs",
            ReplaceAll(ReadFile(Examples() + "/crashmail.prefs"), "/var/fido", fido.path));
  crashmail::Tosser tosser(fido.path);
  crashmail::ToolRun scan = tosser.Run({"SCAN"});
  EXPECT_EQ(scan.exitCode, 0) << scan.out;
  EXPECT_FALSE(Contains(scan.out, "Configuration error")) << scan.out;
  EXPECT_FALSE(Contains(scan.out, "Unable")) << scan.out;
}

// The rotation of the logs names both as they stand: the robot's as it
// creates it in its working directory, crashmail's as its prefs name it.
// logrotate, as the node's user, renames each and leaves the next run of
// its program to make it anew.
TEST_F(InstallTest, LogrotateExampleRotatesBothLogsUnderTheirNames) {
  const std::string rotation = ReadFile(Examples() + "/kandu.logrotate");
  const std::string config = ReadFile(Examples() + "/kandu.CFG");
  const std::string prefs = ReadFile(Examples() + "/crashmail.prefs");
  std::string env = ReadFile(Examples() + "/kandu.env");
  const std::string dir = ValueOf(ReplaceAll(env, "=", " "), "KANDU_DIR");
  std::string crashmailLog = ValueOf(prefs, "LOGFILE");
  ASSERT_GT(crashmailLog.size(), 2u);
  crashmailLog = crashmailLog.substr(1, crashmailLog.size() - 2);  // quoted
  std::vector<std::string> lines = SettingLines(rotation);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], dir + "/" + Upper(ValueOf(config, "LOGFILE")) + " " + crashmailLog + " {");

  TempDir fido;
  if (!HaveCommand(fido, "logrotate"))
    GTEST_SKIP() << "logrotate is not installed: the rotation was not tried";
  MakeDir(fido / "kandu");
  const std::string robotLog = fido / ("kandu/" + Upper(ValueOf(config, "LOGFILE")));
  const std::string tosserLog = ReplaceAll(crashmailLog, "/var/fido", fido.path);
  WriteFile(robotLog, "+ 14.07.12 10:00:00 - Kandu/2 V0.02l  Start\r\n\x1a");
  WriteFile(tosserLog, "crashmail\n");
  // The test's own user stands in for the node's.
  const std::string user = getpwuid(geteuid())->pw_name, group = getgrgid(getegid())->gr_name;
  std::string conf = ReplaceAll(rotation, "/var/fido", fido.path);
  conf = ReplaceAll(conf, "su fido fido", "su " + user + " " + group);
  WriteFile(fido / "kandu.logrotate", conf);
  chmod((fido / "kandu.logrotate").c_str(), 0644);
  ShellResult rotate =
      Shell(fido, "logrotate -f -s " + Quote(fido / "state") + " " + Quote(fido / "kandu.logrotate"));
  EXPECT_EQ(rotate.exitCode, 0) << rotate.err;
  for (const std::string& log : {robotLog, tosserLog}) {
    SCOPED_TRACE(log);
    EXPECT_FALSE(PathExists(log)) << "the log was not rotated, or made anew";
    EXPECT_TRUE(PathExists(log + ".1"));
  }
}

// BAD only grows: crashmaint, as the setup runs it, removes its messages
// older than the KEEPDAYS of the example prefs, and keeps crashmail's
// 1.msg, the newer messages and the robot's marker.
TEST_F(InstallTest, CrashmaintKeepsTheExampleBadAreaShort) {
  REQUIRE_CRASHMAIL();
  TempDir fido;
  if (!HaveCommand(fido, "crashmaint")) GTEST_SKIP() << "crashmaint is not installed";
  for (const char* dir : {"inbound", "outbound", "temp", "packets", "bad", "netmail", "echo"})
    MakeDir(fido / dir);
  WriteFile(fido / "crashmail.prefs",
            ReplaceAll(ReadFile(Examples() + "/crashmail.prefs"), "/var/fido", fido.path));
  std::string keep = ReadFile(Examples() + "/crashmail.prefs");
  keep = keep.substr(keep.find("\nAREA \"BAD\""));
  keep = keep.substr(0, keep.find("\n\n"));
  const std::string days = ValueOf(keep, "KEEPDAYS");
  ASSERT_FALSE(days.empty()) << "the BAD area of the example prefs keeps its messages for ever";
  const std::string message = BuildMessage(PosterHeader("Erika Muster", 240, 6),
                                           "AREA:HARDWARE.GER\rHallo\r");
  for (const char* name : {"1.msg", "2.msg", "3.msg", "lastread.eml"})
    WriteFile(fido / ("bad/" + std::string(name)), message);
  const time_t old = time(nullptr) - (std::stol(days) + 2) * 86400;
  for (const char* name : {"1.msg", "2.msg", "lastread.eml"}) {
    const timeval times[2] = {{old, 0}, {old, 0}};
    utimes((fido / ("bad/" + std::string(name))).c_str(), times);
  }
  ShellResult maint = Shell(fido, "HOME=" + Quote(fido.path) + " crashmaint SETTINGS " +
                                      Quote(fido / "crashmail.prefs") + " MAINT PATTERN BAD");
  EXPECT_EQ(maint.exitCode, 0) << maint.out << maint.err;
  EXPECT_EQ(ListDir(fido / "bad"), (std::vector<std::string>{"1.msg", "3.msg", "lastread.eml"}))
      << maint.out;
}

// A crashmail that only notes its commands (behind SETTINGS and the prefs)
// in a file, one line each, with " (linked)" behind one that finds the
// event's request carried out in FAKE_PREFS; a scan fails when
// FAKE_SCAN_FAILS is set.
const char kFakeCrashmail[] =
    "#!/bin/sh\n"
    "shift 2\n"
    "linked=\n"
    "if [ -n \"${FAKE_PREFS:-}\" ] && grep -q '^EXPORT %2:240/1.0 2:240/5.0$' \"$FAKE_PREFS\"; then\n"
    "  linked=' (linked)'\n"
    "fi\n"
    "echo \"$*$linked\" >>\"$FAKE_CALLS\"\n"
    "if [ \"$1\" = SCAN ] && [ -n \"${FAKE_SCAN_FAILS:-}\" ]; then echo 'Cannot scan'; exit 10; fi\n"
    "exit 0\n";

// The files of the mail event of one node in a scratch directory, with the
// fake crashmail, the robot's configuration and a request that its prefs
// can carry out.
struct EventNode {
  TempDir dir;
  std::string work = dir / "kandu";
  std::string flag = work + "/KANDU.FLG";
  std::string packets = work + "/toss";
  std::string requests = work + "/areafix.txt";
  std::string prefs = dir / "crashmail.prefs";
  std::string fake = dir / "crashmail";
  std::string calls = dir / "calls";

  EventNode() {
    MakeDir(work);
    MakeDir(packets);
    WriteFile(fake, kFakeCrashmail);
    chmod(fake.c_str(), 0755);
    WriteFile(prefs,
              "NODE 2:240/1.0 \"\" \"\"\nNODE 2:240/5.0 \"\" \"\"\nAREA \"TECHNIK.GER\" 2:240/100.0\n"
              "EXPORT %2:240/1.0\n");
    WriteFile(work + "/kandu.CFG",
              "AREAFIX areafix.txt @DOWNLINK +@ERSATZECHO\r\nTOSSERKONFIG " + Upper(prefs) + "\r\n");
  }

  // NAME=value words of the settings.
  std::string Settings() const {
    return "KANDU_DIR=" + Quote(work) + " KANDU=" + Quote(KanduBinary()) +
           " KANDU_FLAG=" + Quote(flag) + " KANDU_PACKETS=" + Quote(packets) +
           " KANDU_AREAFIX=" + Quote(requests) + " CRASHMAIL_PREFS=" + Quote(prefs);
  }
  // The commands crashmail was given, with the packet directory as <toss>.
  std::vector<std::string> Calls() const {
    std::vector<std::string> lines;
    std::istringstream in(ReplaceAll(ReadFile(calls), packets, "<toss>"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// The mail event does each step when its work is there, in the order
// export, requests (kandu --areafix, which crashmail's export does not yet
// find done), toss (a downlink linked by the requests receives the moved
// messages of the same run), and goes on when a step fails: the failure is
// said on standard error and in the exit code, and otherwise nothing is
// printed.
TEST_F(InstallTest, EventScriptRunsEachStepWhoseWorkIsThere) {
  struct Case {
    const char* what;
    bool flag;
    const char* packet;  // a file in the packet directory ("": none)
    bool request, scanFails, packetDirGone;
    int exitCode;
    std::vector<std::string> calls;
    bool flagAfter;
    bool prefsGone = false;  // CRASHMAIL_PREFS names no file
  };
  const Case cases[] = {
      {"nothing to do", false, "", false, false, false, 0, {}, false},
      {"the mail flag: the notices are exported", true, "", false, false, false, 0, {"SCAN"}, false},
      {"a packet: tossed", false, "00000001.pkt", false, false, false, 0, {"TOSSDIR <toss> NOSECURITY"}, false},
      {"a packet still being written is left", false, ".kandu-00000001", false, false, false, 0, {}, false},
      {"a request: carried out by kandu --areafix, not by crashmail", false, "", true, false, false, 0, {}, false},
      {"all three, in this order",
       true,
       "00000001.pkt",
       true,
       false,
       false,
       0,
       {"SCAN", "TOSSDIR <toss> NOSECURITY (linked)"},
       false},
      {"a failed export: the flag comes back, the rest still runs",
       true,
       "00000001.pkt",
       true,
       true,
       false,
       1,
       {"SCAN", "TOSSDIR <toss> NOSECURITY (linked)"},
       true},
      {"the packet directory is gone: the export still runs", true, "", false, false, true, 1, {"SCAN"}, false},
      {"crashmail's configuration is missing: nothing is done",
       true,
       "00000001.pkt",
       true,
       false,
       false,
       1,
       {},
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventNode node;
    if (c.flag) WriteFile(node.flag, "");
    if (*c.packet) WriteFile(node.packets + "/" + c.packet, "packet");
    if (c.request) WriteFile(node.requests, "2:240/5 +TECHNIK.GER\r\n");
    if (c.packetDirGone) std::filesystem::remove(node.packets);
    if (c.prefsGone) std::filesystem::remove(node.prefs);
    ShellResult run =
        Shell(node.dir, "env -i PATH=/usr/bin:/bin " + node.Settings() + " CRASHMAIL=" + Quote(node.fake) +
                            " FAKE_CALLS=" + Quote(node.calls) + " FAKE_PREFS=" + Quote(node.prefs) +
                            (c.scanFails ? " FAKE_SCAN_FAILS=1" : "") + " sh " +
                            Quote(Examples() + "/kandu-event.sh"));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(node.Calls(), c.calls);
    EXPECT_EQ(PathExists(node.flag), c.flagAfter);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.empty(), c.exitCode == 0) << run.err;
    if (c.scanFails) {
      EXPECT_TRUE(Contains(run.err, "crashmail SCAN failed:\nCannot scan\n")) << run.err;
    }
    if (c.packetDirGone) {
      EXPECT_TRUE(Contains(run.err, node.packets)) << run.err;
    }
    if (c.prefsGone) {
      EXPECT_TRUE(Contains(run.err, node.prefs)) << run.err;
      EXPECT_TRUE(PathExists(node.packets + "/" + c.packet));
      EXPECT_FALSE(PathExists(node.work + "/kandu.lck")) << "a lock was taken";
    }
    if (c.request) {
      EXPECT_EQ(ReadFile(node.requests), c.prefsGone ? "2:240/5 +TECHNIK.GER\r\n" : "")
          << "the request was not carried out, or carried out without crashmail's configuration";
    }
  }
}

// The settings come from the environment (as the cron line and the service
// give them) or from the file named; without them nothing is done.
TEST_F(InstallTest, EventScriptTakesItsSettingsFromTheEnvironmentOrAFile) {
  EventNode node;
  WriteFile(node.dir / "kandu.env",
            ReplaceAll(node.Settings(), "' ", "'\n") + "\nCRASHMAIL=" + Quote(node.fake) + "\n");
  WriteFile(node.flag, "");
  const std::string event = " sh " + Quote(Examples() + "/kandu-event.sh");
  ShellResult unset = Shell(node.dir, "env -i PATH=/usr/bin:/bin FAKE_CALLS=" + Quote(node.calls) + event);
  EXPECT_EQ(unset.exitCode, 1);
  EXPECT_TRUE(Contains(unset.err, "KANDU_DIR is not set")) << unset.err;
  EXPECT_EQ(node.Calls(), std::vector<std::string>{});
  EXPECT_TRUE(PathExists(node.flag));

  ShellResult fromFile = Shell(node.dir, "env -i PATH=/usr/bin:/bin FAKE_CALLS=" + Quote(node.calls) +
                                             event + " " + Quote(node.dir / "kandu.env"));
  EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
  EXPECT_EQ(node.Calls(), std::vector<std::string>{"SCAN"});
  EXPECT_FALSE(PathExists(node.flag));
}

// The cron line is valid shell without a "%" (which cron turns into a line
// break). It runs the robot of the example node in its working directory
// and the mail event after every run, so that the notice a run wrote goes
// out even when the run failed, as every run fails while a second netmail
// directory is gone. After a run that ends with 1 the line prints nothing;
// after one that failed it says the exit code.
TEST_F(InstallTest, CronLineRunsTheEventAfterEveryRun) {
  std::vector<std::string> jobs = CronCommands(ReadFile(Examples() + "/kandu.cron"));
  ASSERT_EQ(jobs.size(), 1u);
  const std::string& job = jobs[0];
  EXPECT_EQ(job.find('%'), std::string::npos) << job;
  TempDir scratch;
  ShellResult syntax = Shell(scratch, "sh -n -c " + Quote(job));
  EXPECT_EQ(syntax.exitCode, 0) << syntax.err;

  struct Case {
    const char* what;
    bool copyDirGone;  // NETMAILOUT names a directory that is not there
    const char* said;  // on standard error ("": nothing)
  };
  const Case cases[] = {
      {"a run that ends with 1", false, ""},
      {"a run that fails for want of its second netmail directory", true, "kandu: exit code 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The example node under a scratch tree, its scripts in the working
    // directory and crashmail's configuration beside it as the setup puts
    // them, crashmail faked, and a post into a retired echo in BAD.
    TempDir fido;
    const std::string work = fido / "kandu";
    for (const char* dir : {"kandu", "kandu/toss", "bad", "netmail"}) MakeDir(fido / dir);
    WriteFile(fido / "netmail/1.msg", "");
    for (const char* name : {"kandu.CFG", "neuechos.txt", "kandu.env", "kandu-event.sh"}) {
      std::string text = ReplaceAll(ReadFile(Examples() + "/" + name), "/usr/local/bin/kandu", Binary());
      WriteFile(work + "/" + name, ReplaceAll(text, "/var/fido", fido.path));
    }
    WriteFile(fido / "crashmail.prefs",
              ReplaceAll(ReadFile(Examples() + "/crashmail.prefs"), "/var/fido", fido.path));
    if (c.copyDirGone)
      WriteFile(work + "/kandu.CFG",
                ReplaceAll(ReadFile(work + "/kandu.CFG"), ";NETMAILOUT ", "NETMAILOUT "));
    // As crashmail stores it: brought by the uplink, which may write into
    // the replacement echo.
    WriteFile(fido / "bad/2.msg",
              BuildMessage(PosterHeader("Erika Muster", 0, 0),
                           "AREA:HARDWARE.GER\rPKTORIG:2:240/1.0\rPKTDEST:2:240/100.0\r"
                           "ERROR:Unknown area (auto-added but not confirmed)\r\x01MSGID: 2:240/6 4d2e4001\rHallo\r"));
    WriteFile(fido / "crashmail", kFakeCrashmail);
    chmod((fido / "crashmail").c_str(), 0755);

    std::string command = ReplaceAll(job, "/usr/local/bin/kandu", Binary());
    command = ReplaceAll(command, "/var/fido", fido.path);
    ShellResult run = Shell(scratch,
                            "cd / && env -i PATH=/usr/bin:/bin CRASHMAIL=" + Quote(fido / "crashmail") +
                                " FAKE_CALLS=" + Quote(fido / "calls") + " sh -c " + Quote(command));
    EXPECT_EQ(run.out, "");
    if (*c.said) {
      EXPECT_TRUE(Contains(run.err, c.said)) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
    EXPECT_TRUE(PathExists(fido / "netmail/2.msg")) << "the robot wrote no notice";
    EXPECT_EQ(ReadFile(fido / "calls"), "SCAN\nTOSSDIR " + work + "/toss NOSECURITY\n")
        << "the notice and the moved message were not handed to crashmail";
    EXPECT_FALSE(PathExists(work + "/KANDU.FLG")) << "the event did not take the robot's flag";
  }
}

// The service runs the robot in its working directory, takes exit code 1 as
// success, and runs the mail event after every run; the timer starts it.
// systemd itself checks both where it is installed.
TEST_F(InstallTest, SystemdUnitsRunTheRobotAndTheEventAndPassVerification) {
  std::string service = ReadFile(Examples() + "/kandu.service");
  std::string timer = ReadFile(Examples() + "/kandu.timer");
  auto has = [](const std::string& unit, const std::string& line) {
    for (const std::string& l : SettingLines(unit))
      if (l == line || (line.back() == '=' && l.rfind(line, 0) == 0 && l.size() > line.size()))
        return true;
    return false;
  };
  for (const char* line : {"[Service]", "Type=oneshot",
                           "EnvironmentFile=", "ExecStart=/usr/local/bin/kandu -C ${KANDU_DIR}",
                           "SuccessExitStatus=1", "ExecStopPost=/bin/sh ${KANDU_DIR}/kandu-event.sh"})
    EXPECT_TRUE(has(service, line)) << "kandu.service lacks " << line;
  // systemd skips ExecStartPost after a run that failed.
  EXPECT_FALSE(has(service, "ExecStartPost=")) << "the event must run after every run";
  for (const char* line :
       {"[Timer]", "OnCalendar=", "Unit=kandu.service", "[Install]", "WantedBy=timers.target"})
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
                                          " systemd-analyze verify " + Quote(scratch / "kandu.service") +
                                          " " + Quote(scratch / "kandu.timer"));
  EXPECT_EQ(verify.exitCode, 0) << verify.err;
  // Unknown keys and sections are only warned about.
  EXPECT_EQ(verify.err.find("kandu."), std::string::npos) << verify.err;
}

}  // namespace
