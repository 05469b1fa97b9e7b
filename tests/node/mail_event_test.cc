// The mail event of the examples, kandu-event.sh, on a real crashmail
// system after a run of the robot that left notices and its mail flag: a
// crashmail lock left behind, an interrupted event, a settings file named
// without a slash and a flag of another letter case lose no notice, and
// the next event exports it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "crashmail/crashmail_support.h"
#include "network/mailer_support.h"
#include "node/script_support.h"

using namespace node;
using crashmail::BadMailSystem;
using crashmail::Contains;
using crashmail::CrashmailBinary;

namespace {

// The system of the crashmail tests after the uplink's packet was tossed and
// the robot ran: five notices in netmail/ and the flag KANDU.FLG beside
// kandu.CFG. The event takes the settings of kandu.env for it; the robot's
// request template is not the one kandu --areafix reads, so requests are
// left out.
struct EventSystem {
  BadMailSystem sys;
  std::string flag = sys / "KANDU.FLG";
  std::string lock = sys.tosser.Prefs() + ".busy";

  explicit EventSystem(std::string* why) {
    crashmail::ToolRun toss = sys.TossPosters();
    RunResult robot = sys.RunRobot();
    if (toss.exitCode != 0 || robot.exitCode != 1 || !PathExists(flag))
      *why = "the robot left no notices: " + toss.out + robot.out + robot.err;
  }

  // NAME=value lines of kandu.env, KANDU_FLAG naming the flag as `flagName`.
  std::vector<std::string> Settings(const std::string& flagName = "KANDU.FLG") const {
    return {"KANDU_DIR=" + sys.dir.path, "KANDU_FLAG=" + (sys / flagName),
            "KANDU_PACKETS=", "KANDU_AREAFIX=", "CRASHMAIL_PREFS=" + sys.tosser.Prefs()};
  }

  // The environment of an event started by cron: the settings, the real
  // crashmail or `crashmail`, and `extra`.
  std::vector<std::string> Environment(const std::vector<std::string>& extra = {},
                                       const std::string& crashmail = CrashmailBinary()) const {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + sys.tosser.root, "TZ=UTC",
                                    "LC_ALL=C", "CRASHMAIL=" + crashmail};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  // The event run by `shell` in `dir`, with `env` and `args`; what it
  // printed goes to a file of its own.
  crashmail::ToolRun Event(const std::vector<std::string>& env, const std::vector<std::string>& args,
                           const std::string& dir, const std::string& shell = "/bin/sh") const {
    std::vector<std::string> argv = {shell, ExampleFile("kandu-event.sh")};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string output = sys / ("event" + std::to_string(++events_) + ".out");
    return network::RunTool(argv, env, dir, output);
  }
  // An event in the robot's directory, with every setting and `extra` in
  // the environment.
  crashmail::ToolRun Event(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env = Environment(Settings());
    env.insert(env.end(), extra.begin(), extra.end());
    return Event(env, {}, sys.dir.path);
  }

  // The notices have left: crashmail exported them to the uplink.
  bool Exported() const {
    return ListDir(sys.tosser.Outbound()) == std::vector<std::string>{"00f00001.out"};
  }

  mutable int events_ = 0;
};

// crashmail's lock held by another, or left by a crashmail that was killed:
// the event waits only as long as it is told, says so, and leaves the flag;
// once the lock is gone, the next event exports the notices.
TEST(MailEventTest, ALockLeftBehindStopsTheEventInTimeAndLosesNoNotice) {
  REQUIRE_CRASHMAIL();
  struct Case {
    const char* what;
    bool leftByAKilledCrashmail;  // the lock file only, else crashmail LOCK
  };
  const Case cases[] = {
      {"crashmail LOCK", false},
      {"the lock file of a killed crashmail", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EventSystem node(&why);
    ASSERT_EQ(why, "");
    if (c.leftByAKilledCrashmail) {
      WriteFile(node.lock, "");
    } else {
      ASSERT_EQ(node.sys.tosser.Run({"LOCK"}).exitCode, 0);
    }
    ASSERT_TRUE(PathExists(node.lock));

    auto start = std::chrono::steady_clock::now();
    crashmail::ToolRun hung = node.Event({"KANDU_EVENT_WAIT=2"});
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(hung.exitCode, 1) << hung.out;
    EXPECT_TRUE(Contains(hung.out, "kandu-event: crashmail's lock " + node.lock + " is still held after 2s"))
        << hung.out;
    EXPECT_TRUE(Contains(hung.out, "crashmail SETTINGS " + node.sys.tosser.Prefs() + " UNLOCK"))
        << hung.out;
    EXPECT_GE(seconds, 2);
    EXPECT_LT(seconds, 8) << "the wait was not bounded";
    EXPECT_TRUE(PathExists(node.flag)) << "the flag went while nothing was exported";
    EXPECT_FALSE(node.Exported());
    EXPECT_TRUE(PathExists(node.lock)) << "the event removed a lock it did not hold";

    ASSERT_EQ(node.sys.tosser.Run({"UNLOCK"}).exitCode, 0);
    crashmail::ToolRun next = node.Event();
    EXPECT_EQ(next.exitCode, 0) << next.out;
    EXPECT_EQ(next.out, "");
    EXPECT_TRUE(node.Exported()) << "the notices of the hung event did not go out";
    EXPECT_FALSE(PathExists(node.flag));
  }
}

// An event that is interrupted before its export is done puts the flag
// back, whether the export hung or the event still waited for crashmail;
// the next event exports the notices.
TEST(MailEventTest, AnInterruptedEventPutsTheFlagBack) {
  REQUIRE_CRASHMAIL();
  struct Case {
    const char* what;
    int signal;
    bool toTheGroup;  // to the event and what it started, else to the script alone
    bool scanHangs;   // else crashmail's lock is held, and the event waits for it
  };
  const Case cases[] = {
      {"Ctrl-C during the export", SIGINT, true, true},
      {"the terminal closed during the export", SIGHUP, true, true},
      {"the service stopped during the export", SIGTERM, true, true},
      {"the event killed while it waits for crashmail", SIGTERM, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EventSystem node(&why);
    ASSERT_EQ(why, "");
    // A crashmail whose scan hangs; everything else is the real one.
    const std::string hanging = node.sys / "hanging-crashmail", started = node.sys / "scan-started";
    WriteFile(hanging, "#!/bin/sh\nif [ \"$3\" = SCAN ]; then : >" + Quote(started) +
                           "; exec sleep 60; fi\nexec " + Quote(CrashmailBinary()) + " \"$@\"\n");
    chmod(hanging.c_str(), 0755);
    if (!c.scanHangs) {
      ASSERT_EQ(node.sys.tosser.Run({"LOCK"}).exitCode, 0);
    }

    const std::string output = node.sys / "interrupted.out";
    pid_t event = network::Spawn({"/bin/sh", ExampleFile("kandu-event.sh")},
                                 node.Environment(node.Settings(), hanging), node.sys.dir.path, output);
    ASSERT_GT(event, 0);
    if (c.scanHangs) {
      ASSERT_TRUE(network::WaitFor([&] { return PathExists(started); }, 20)) << ReadFile(output);
      EXPECT_FALSE(PathExists(node.flag)) << "the flag did not go before the export";
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    kill(c.toTheGroup ? -event : event, c.signal);
    EXPECT_EQ(network::Reap(event, 10), 1) << ReadFile(output);
    EXPECT_TRUE(Contains(ReadFile(output), "kandu-event: interrupted")) << ReadFile(output);
    EXPECT_TRUE(PathExists(node.flag)) << "the flag did not come back";
    EXPECT_FALSE(node.Exported());

    if (!c.scanHangs) {
      ASSERT_EQ(node.sys.tosser.Run({"UNLOCK"}).exitCode, 0);
    }
    crashmail::ToolRun next = node.Event();
    EXPECT_EQ(next.exitCode, 0) << next.out;
    EXPECT_TRUE(node.Exported()) << "the notices of the interrupted event did not go out";
    EXPECT_FALSE(PathExists(node.flag));
  }
}

// How the sysop names the settings and the flag: each way the notices are
// exported and the flag goes, under the shell that cron runs.
TEST(MailEventTest, SettingsAndFlagAsTheSysopNamesThem) {
  REQUIRE_CRASHMAIL();
  const std::string dash = network::FindProgram("dash");
  if (dash.empty()) GTEST_SKIP() << "dash is not installed: Debian's /bin/sh, which cron runs";
  struct Case {
    const char* what;
    const char* settingsArgument;  // "": every setting in the environment
    const char* flagSetting;       // the flag's name in KANDU_FLAG
    const char* flagOnDisk;        // the flag as it stands ("": as the robot made it)
  };
  const Case cases[] = {
      {"a settings file named without a slash, in the current directory", "kandu.env", "KANDU.FLG", ""},
      {"a settings file named by a relative path", "./kandu.env", "KANDU.FLG", ""},
      {"KANDU_FLAG as MAILFLAG writes it, the flag made in upper case", "", "kandu.flg", ""},
      {"a flag that stood in another letter case before", "", "KANDU.FLG", "Kandu.Flg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EventSystem node(&why);
    ASSERT_EQ(why, "");
    std::string flag = node.flag;
    if (*c.flagOnDisk) {
      flag = node.sys / c.flagOnDisk;
      std::filesystem::rename(node.flag, flag);
    }
    std::vector<std::string> settings = node.Settings(c.flagSetting), env = node.Environment();
    std::vector<std::string> args;
    // The settings in their own directory, which is not on PATH.
    const std::string settingsDir = node.sys / "settings";
    MakeDir(settingsDir);
    if (*c.settingsArgument) {
      std::string file;
      for (const std::string& line : settings) file += line + "\n";
      WriteFile(settingsDir + "/kandu.env", file);
      args.push_back(c.settingsArgument);
    } else {
      env.insert(env.end(), settings.begin(), settings.end());
    }

    crashmail::ToolRun run = node.Event(env, args, settingsDir, dash);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(node.Exported()) << "the notices were not exported";
    EXPECT_FALSE(PathExists(flag)) << "the flag stayed";
  }
}

}  // namespace
