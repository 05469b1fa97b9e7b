// The run frame: everything from the title screen to the exit code.
#include "app/run.h"

// Standard library.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/text.h"

// Records and output.
#include "core/abort.h"
#include "core/console.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/version.h"

// The phases of a run.
#include "files/config.h"
#include "files/notice_line.h"
#include "files/notice_maintenance.h"
#include "robot/scan.h"

namespace {

// 1 as for every run, 3 for a run that reported a failure: the caller (cron,
// a service manager, a script) learns of it without reading the console.
int ExitCode() { return runState.failureReported ? 3 : 1; }

// A horizontal line of `count` frame characters.
std::string FrameLine(int count) { return std::string(count, '\xC4'); }

void ClosingLine() {
  SetColour(4, 0);
  // Built by appending: GCC 12 at -O3 warns falsely about "\n" + string.
  std::string closing = "\n";
  closing.append(FrameLine(10)).append("<Das war's>").append(FrameLine(59));
  ConsoleWrite(closing);
  SetColour(7, 0);
  std::fflush(stdout);
}

// How long a run waits for the one before it. Five minutes outlast a run
// over a hundred thousand messages, and with cron starting a run every five
// minutes or less often, no more than one run is ever waiting. Tests set a
// shorter wait through KANDU_LOCK_WAIT (whole seconds).
int LockWaitSeconds() {
  const char* text = std::getenv("KANDU_LOCK_WAIT");
  if (!text || !*text) return 300;
  int seconds = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9' || seconds > 3600) return 300;
    seconds = seconds * 10 + (*c - '0');
  }
  return seconds;
}

// A run that could not take the lock: it says so on the console (and so on
// standard error) and in one log line, and touches nothing else. The log
// file is learnt from the configuration as a check reads it: a run's reading
// would write a start line into the log of the run that holds the lock.
int RefuseRun(const std::string& text, int error = 0) {
  ReportFailure("\n" + text + " !?!\n", error);
  try {
    if (ReadConfigForCheck([](const ConfigLine&) {}) && settings.logEnabled) {
      OpenLogFile(settings.logPath);
      WriteLog(text, LogKind::kError);
      CloseLogFiles();
    }
  } catch (const RunAborted&) {
    // Out of memory while reading: the console has said enough.
  }
  ClosingLine();
  return ExitCode();
}

// Takes the run lock into `*lock`, waiting for a run that holds it. 0 when
// taken; otherwise the exit code of the run refused.
int TakeRunLock(int* lock) {
  RunLock state = LockRunFile(kRunLockFile, std::chrono::milliseconds(0), lock);
  if (state == RunLock::kBusy) {
    int wait = LockWaitSeconds();
    ConsoleWrite(Format("Kandu/2 arbeitet schon in diesem Verzeichnis, ich warte bis zu %i Sekunden...\n",
                        wait));
    std::fflush(stdout);
    state = LockRunFile(kRunLockFile, std::chrono::seconds(wait), lock);
    if (state == RunLock::kBusy)
      return RefuseRun(Format("Kandu/2 arbeitet noch in diesem Verzeichnis (%s), nach %i Sekunden aufgegeben",
                              kRunLockFile, wait));
  }
  if (state == RunLock::kUnavailable) {
    int error = errno;
    return RefuseRun(Format("Ich kann die Datei %s nicht sperren", kRunLockFile), error);
  }
  return 0;
}

// Whether the working directory holds what a run reads and another run
// could be writing: a configuration, or else a notice list to maintain. A
// run anywhere else (in the wrong directory) leaves no lock file behind.
bool WorkingDirectoryIsARobots() {
  FileState state;
  return ConfigFileExists() || GetFileState(kNoticeListFile, &state);
}

}  // namespace

std::string ForeignRunRefusal() {
  unsigned owner = 0;
  const unsigned runner = EffectiveUser();
  if (!WorkingDirectoryOwner(&owner) || owner == runner) return std::string();
  return "das Arbeitsverzeichnis gehoert " + UserName(owner) + ", dieser Lauf " + UserName(runner);
}

std::string ConfigFileName(const std::string& programPath) {
  std::string path = programPath;
  ToUpperDe(path);
  if (StrPos(path, ".EXE") != 0) return StrLeft(path, StrPos(path, ".")) + "CFG";
  return "kandu.CFG";
}

int RunProgram(int argc, char** argv) {
  // A console that went away drops what is written to it; the run goes on.
  IgnoreBrokenPipe();
  ConsoleWrite("\x1b[2J");
  SetColour(15, 0);
  ConsoleWrite("\x1b[1;1H");
  ConsoleWrite(" Kandu/2 V" + std::string(52, ' ') + kAuthorNotice);
  SetColour(14, 0);
  ConsoleWrite("\x1b[1;11H");
  ConsoleWrite(kVersionText);
  ConsoleWrite("\x1b[2;1H");
  SetColour(12, 0);
  ConsoleWrite(FrameLine(80) + "\n");
  SetColour(7, 0);

  settings.configPath = ConfigFileName(argc > 0 && argv[0] ? argv[0] : "");

  // The lock is taken before anything is read that another run writes, and
  // held until the run has ended, so that two runs never tell a poster
  // twice. The configuration is read only under it: a run that waited
  // reads it as it stands then.
  int lock = -1;
  if (WorkingDirectoryIsARobots()) {
    if (int refused = TakeRunLock(&lock)) return refused;
  } else {
    runState.keepNoticeList = 1;
  }

  try {
    ReadConfig();
    ScanBadDir();
  } catch (const RunAborted&) {
    // The step that ended the run has already said why.
  }
  int exitCode = EndRun();
  if (lock >= 0) UnlockRunFile(lock);
  return exitCode;
}

int EndRun() {
  // What the run logged up to here, a failure that ended it included, is in
  // the file before the closing steps begin.
  FlushLog();
  File mailFlag;
  if (runState.mailFlagDue > 0) {
    mailFlag = File::Open(settings.mailFlagPath, OpenMode::kAppend, true);
    // A flag that cannot be made (a symbolic link in its place among them,
    // which is never followed) leaves the mailer unwoken: the caller hears.
    // Without MAILFLAG there is no flag to make.
    if (!mailFlag.IsOpen() && !settings.mailFlagPath.empty())
      ReportFileToStderr("Ich kann die Datei ", settings.mailFlagPath, " nicht oeffnen", errno);
  } else if (!settings.changeEcho && !runState.messageLeft) {
    // (Work left for the next run is no run with nothing to do.)
    WriteLog("Nichts zu tun", LogKind::kNothingToDo);
    ConsoleWrite("Nichts zu tun...\n");
  }
  if (!runState.keepNoticeList) MaintainNoticeList();
  WriteLog("Kandu/2", LogKind::kEnd);
  CloseLogFiles();
  mailFlag.Close();
  ClosingLine();
  return ExitCode();
}
