// The run frame: everything from the title screen to the exit code.
#include "main/run.h"

// Standard library.
#include <cstdio>

// Utility library.
#include "util/platform.h"
#include "util/text.h"

// Records and output.
#include "config/settings.h"
#include "main/abort.h"
#include "main/console.h"
#include "main/log.h"
#include "main/run_state.h"
#include "main/version.h"

// The phases of a run.
#include "badmail/scan.h"
#include "config/config.h"
#include "notice/notice_list.h"

namespace {
std::string Frame(int count) { return std::string(count, '\xC4'); }
}  // namespace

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
  ConsoleWrite(Frame(80) + "\n");
  SetColour(7, 0);

  settings.configPath = ConfigFileName(argc > 0 && argv[0] ? argv[0] : "");
  try {
    ReadConfig();
    ScanBadDir();
  } catch (const RunAborted&) {
    // The step that ended the run has already said why.
  }
  return EndRun();
}

int EndRun() {
  File mailFlag;
  if (runState.mailFlagDue > 0) {
    mailFlag = File::Open(settings.mailFlagPath, OpenMode::kAppend, true);
  } else if (!settings.changeEcho && !runState.messageLeft) {
    // (Work left for the next run is no run with nothing to do.)
    WriteLog("Nichts zu tun", LogKind::kNothingToDo);
    ConsoleWrite("Nichts zu tun...\n");
  }
  MaintainNoticeList();
  WriteLog("Kandu/2", LogKind::kEnd);
  CloseLogFiles();
  mailFlag.Close();
  SetColour(4, 0);
  // Built by appending: GCC 12 at -O3 warns falsely about "\n" + string.
  std::string closing = "\n";
  closing.append(Frame(10)).append("<Das war's>").append(Frame(59));
  ConsoleWrite(closing);
  SetColour(7, 0);
  std::fflush(stdout);
  return 1;
}
