// One run at a time per working directory: a run started while another
// run, or a user with `flock kandu.lck`, holds the lock file waits for it,
// reads nothing meanwhile, and when it gives up says so on the console, in
// the log and on standard error, touching nothing else. The lock file stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "e2e/e2e_support.h"

using namespace e2e;

namespace {

const std::string kRetired = Message("AREA:OLD.ECHO\rHallo\r");

// The lock of another run, held by the test itself.
struct HeldLock {
  explicit HeldLock(const std::string& path)
      : fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    EXPECT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldLock() { Release(); }
  void Release() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fd;
};

// Every file below `root` with its bytes and modification time.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st;
    if (lstat(entry.path().c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) what += " " + ReadFile(entry.path());
    files[entry.path().string().substr(root.size())] = what;
  }
  return files;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const char kWaitLine[] = "Kandu/2 arbeitet schon in diesem Verzeichnis, ich warte bis zu 10 Sekunden...\n";

// Waits up to ten seconds for `path` to appear.
bool AppearsSoon(const std::string& path) {
  for (int i = 0; i < 1000 && !PathExists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return PathExists(path);
}

// `flock kandu.lck sh -c SCRIPT` in `dir`, as a user holds the robot off
// from outside. The script should end by itself within seconds.
struct OutsideFlock {
  OutsideFlock(const std::string& dir, const std::string& script) : pid(fork()) {
    if (pid != 0) return;
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl("/usr/bin/flock", "flock", "kandu.lck", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ~OutsideFlock() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // True once it has the lock file `path` open, to lock it or holding it.
  bool HasOpen(const std::string& path) const {
    std::error_code error;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
      if (std::filesystem::read_symlink(fd.path(), error) == path) return true;
    return false;
  }
  // The exit status of flock, which is that of the script.
  int Wait() {
    int status = -1;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid;
};

// A script that waits (ten seconds at most) for the file `release`.
std::string WaitFor(const std::string& release) {
  return "i=0; while [ ! -e '" + release + "' ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done";
}

// A run started in the background, its console read as it comes.
struct BackgroundRun {
  BackgroundRun(const MailSystem& sys, int pipeSize = 0) : err(std::tmpfile(), std::fclose) {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    if (pipeSize > 0) fcntl(fds[1], F_SETPIPE_SZ, pipeSize);
    RunOptions options{.argv0 = "kandu", .fakeTime = kToday, .env = {"KANDU_LOCK_WAIT=10"}};
    pid = StartKandu(sys.dir.path, options, fds[1], fileno(err.get()));
    close(fds[1]);
    out = fds[0];
  }
  ~BackgroundRun() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(out);
  }
  // Reads the console until it holds `text`; false when the run ended, or
  // ten seconds passed, without it.
  bool Shows(const std::string& text) {
    while (console.find(text) == std::string::npos)
      if (!ReadSome()) return false;
    return true;
  }
  // Reads the console to its end and waits for the run; its exit code.
  int Finish() {
    while (ReadSome()) {
    }
    int status = -1;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Errors() const {
    std::string text;
    std::rewind(err.get());
    for (int c; (c = std::fgetc(err.get())) != EOF;) text += static_cast<char>(c);
    return text;
  }

  bool ReadSome() {
    struct pollfd ready = {out, POLLIN, 0};
    if (poll(&ready, 1, 10000) != 1) return false;
    char buffer[4096];
    ssize_t n = read(out, buffer, sizeof buffer);
    if (n <= 0) return false;
    console.append(buffer, static_cast<size_t>(n));
    return true;
  }

  std::unique_ptr<FILE, int (*)(FILE*)> err;
  pid_t pid = -1;
  int out = -1;
  std::string console;
};

}  // namespace

// The waiting run reads nothing while it waits (no log, no marker), then
// makes its run as if alone; the lock file stays.
TEST(RunLockTest, ARunWaitsForTheRunBeforeIt) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE"});
  sys.AddBad("1.msg", kRetired);
  HeldLock other(sys / "kandu.lck");
  RunResult run;
  auto start = std::chrono::steady_clock::now();
  std::thread waiting([&] { run = sys.Run(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(PathExists(sys / "KANDU.LOG"));
  EXPECT_FALSE(PathExists(sys / "bad/lastread.eml"));
  other.Release();
  waiting.join();
  double seconds = SecondsSince(start);

  EXPECT_EQ(run.out,
            Console("Kandu/2 arbeitet schon in diesem Verzeichnis, ich warte bis zu 300 Sekunden...\n" +
                    ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                    MsgFileLine("NETMAIL\\1.msg") + "Keine Wartung erforderlich...\n"));
  EXPECT_EQ(run.err, "");
  EXPECT_GE(seconds, 1.5);
  EXPECT_EQ(ListDir(sys.dir.path),
            (std::vector<std::string>{"KANDU.FLG", "KANDU.LOG", "bad", "kandu.CFG", "kandu.lck",
                                      "kandu.snd", "kandu.tab", "netmail", "neuechos.txt"}));
  std::cout << "[ figures  ] the second run waited while the lock was held (1.5 s) and ended "
            << seconds << " s after its start\n";
}

// A run that cannot take the lock: waited in vain (the wait set short for
// the test), or a lock file that cannot be locked. One console line, one log
// line (the log named by the configuration, read without opening the log or
// removing the request file), one line on standard error; nothing else.
TEST(RunLockTest, ARunThatCannotTakeTheLockTouchesNothing) {
  REQUIRE_FAKETIME();
  struct Case {
    bool holdLock;  // else kandu.lck is a directory
    std::string text;
    std::string err;  // the line on standard error, the system's reason where there is one
  };
  const Case cases[] = {
      {true, "Kandu/2 arbeitet noch in diesem Verzeichnis (kandu.lck), nach 1 Sekunden aufgegeben",
       "Kandu/2 arbeitet noch in diesem Verzeichnis (kandu.lck), nach 1 Sekunden aufgegeben !?!"},
      {false, "Ich kann die Datei kandu.lck nicht sperren",
       "Ich kann die Datei kandu.lck nicht sperren: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MailSystem sys;
    sys.Configure({"MSGANALLE", "ECHOAENDERN", "AREAFIX areafix.txt AreaFix @Downlink +@ErsatzEcho"});
    sys.AddBad("1.msg", kRetired);
    WriteFile(sys / "bad/lastread.eml", "");
    SetMtime(sys / "bad/lastread.eml", UtcSeconds("2012-07-01 00:00:00"));
    WriteFile(sys / "areafix.txt", "AreaFix 2:240/5 +NEW.TECHNIK\r\n");
    WriteFile(sys / "kandu.snd", "01.07.2012 10:00:00 #OLD.ECHO @2:240/9\r\n");
    const std::string oldLog = "+ 14.07.12 08:00:00 - alter Lauf\r\n\r\n";
    WriteFile(sys / "KANDU.LOG", oldLog);
    std::optional<HeldLock> other;
    if (c.holdLock) other.emplace(sys / "kandu.lck");
    else MakeDir(sys / "kandu.lck");
    std::map<std::string, std::string> before = Snapshot(sys.dir.path);
    before.erase("/KANDU.LOG");

    auto start = std::chrono::steady_clock::now();
    RunResult run = sys.Run({.env = {"KANDU_LOCK_WAIT=1"}});
    double seconds = SecondsSince(start);

    std::string waiting =
        c.holdLock ? "Kandu/2 arbeitet schon in diesem Verzeichnis, ich warte bis zu 1 Sekunden...\n" : "";
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, Console(waiting + "\n" + c.text + " !?!\n"));
    EXPECT_EQ(MaskTimes(ReadFile(sys / "KANDU.LOG")), MaskTimes(oldLog) + LogLine('?', c.text) + " \r\n");
    EXPECT_EQ(run.err, "kandu: " + c.err + "\n");
    std::map<std::string, std::string> after = Snapshot(sys.dir.path);
    after.erase("/KANDU.LOG");
    EXPECT_EQ(after, before);
    if (c.holdLock) {
      EXPECT_GE(seconds, 1.0);
      std::cout << "[ figures  ] gave up after " << seconds << " s (wait 1 s); stderr: " << run.err;
    }
  }
}

// The editor case: a user edits the notice list under `flock kandu.lck`. A
// run started meanwhile waits, reads nothing, and appends its line only
// after the editor wrote the list back as it read it: no line is lost.
TEST(RunLockTest, AnOutsideFlockHoldsOffARunWhileTheListIsEdited) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure({"MSGANALLE"});
  sys.AddBad("1.msg", kRetired);
  const std::string listed = "15.07.2012 09:00:00 #TALK.GER @2:240/9\r\n";
  WriteFile(sys / "kandu.snd", listed);
  TempDir control;
  OutsideFlock editor(sys.dir.path, "cat kandu.snd > '" + control / "read" + "'; : > '" +
                                        control / "held" + "'; " + WaitFor(control / "release") +
                                        "; cat '" + control / "read" + "' > kandu.snd");
  ASSERT_TRUE(AppearsSoon(control / "held"));

  BackgroundRun run(sys);
  ASSERT_TRUE(run.Shows(kWaitLine)) << run.console;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(PathExists(sys / "KANDU.LOG"));
  EXPECT_EQ(sys.NoticeList(), listed);
  WriteFile(control / "release", "");
  EXPECT_EQ(editor.Wait(), 0);
  EXPECT_EQ(run.Finish(), 1);

  EXPECT_EQ(run.console,
            Console(kWaitLine + ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                    MsgFileLine("NETMAIL\\1.msg") + "Keine Wartung erforderlich...\n"));
  EXPECT_EQ(run.Errors(), "");
  EXPECT_EQ(MaskTimes(sys.NoticeList()), MaskTimes(listed + "15.07.2012 12:34:56 #OLD.ECHO @2:240/5\r\n"));
  EXPECT_TRUE(PathExists(sys / "kandu.lck"));
}

// An outside flock started while a run works waits for that run and then
// holds off the next: the run leaves the file it locked where it is, so the
// next run locks the same file.
TEST(RunLockTest, AnOutsideFlockStartedDuringARunHoldsOffTheNext) {
  REQUIRE_FAKETIME();
  MailSystem sys;
  sys.Configure();
  // Enough console for the first run to fill a small pipe and stop there,
  // holding the lock, until the test reads on.
  for (int i = 1; i <= 300; ++i)
    sys.AddBad(std::to_string(i) + ".msg", Message("AREA:SOME.ECHO\rHallo\r"));
  BackgroundRun first(sys, 4096);
  ASSERT_TRUE(AppearsSoon(sys / "KANDU.LOG"));  // opened once the run holds the lock
  TempDir control;
  OutsideFlock outside(sys.dir.path, ": > '" + control / "held" + "'; " + WaitFor(control / "release"));
  for (int i = 0; i < 1000 && !outside.HasOpen(sys / "kandu.lck"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(outside.HasOpen(sys / "kandu.lck"));
  EXPECT_FALSE(PathExists(control / "held"));
  EXPECT_EQ(first.Finish(), 1);
  std::cout << "[ figures  ] the first run wrote " << first.console.size() << " console bytes\n";
  ASSERT_TRUE(AppearsSoon(control / "held"));

  BackgroundRun next(sys);
  EXPECT_TRUE(next.Shows(kWaitLine)) << next.console;
  WriteFile(control / "release", "");
  EXPECT_EQ(outside.Wait(), 0);
  EXPECT_EQ(next.Finish(), 1);
  EXPECT_EQ(next.console.find(kWaitLine), TitleBytes().size());
}
