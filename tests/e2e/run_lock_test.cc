// One run at a time per working directory: a run started while another
// holds the lock file kandu.lck waits for it, reads nothing meanwhile, and
// when it gives up says so on the console, in the log and on standard error,
// touching nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

#include "e2e/e2e_support.h"

using namespace e2e;

namespace {

const std::string kRetired = Message("AREA:OLD.ECHO\rHallo\r");

// The lock of another run, held by the test itself.
struct HeldLock {
  explicit HeldLock(const std::string& path) : fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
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

}  // namespace

// The waiting run reads nothing while it waits (no log, no marker), then
// makes its run as if alone, and removes the lock file at its end.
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

  EXPECT_EQ(run.out, Console("Kandu/2 arbeitet schon in diesem Verzeichnis, ich warte bis zu 300 Sekunden...\n" +
                             ScanLine("BAD\\1.msg") + FoundLines("OLD.ECHO", "NEW.TECHNIK") +
                             MsgFileLine("NETMAIL\\1.msg") + "Keine Wartung erforderlich...\n"));
  EXPECT_EQ(run.err, "");
  EXPECT_GE(seconds, 1.5);
  EXPECT_EQ(ListDir(sys.dir.path), (std::vector<std::string>{"KANDU.FLG", "KANDU.LOG", "bad", "kandu.CFG",
                                                             "kandu.snd", "netmail", "neuechos.txt"}));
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
      {false, "Ich kann die Datei kandu.lck nicht sperren", "Ich kann die Datei kandu.lck nicht sperren: Is a directory"},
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

    std::string waiting = c.holdLock ? "Kandu/2 arbeitet schon in diesem Verzeichnis, ich warte bis zu 1 Sekunden...\n" : "";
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
