// Failures that end the run (see fail.h).
#include "core/fail.h"

// Standard library.
#include <string>

// Records and output.
#include "core/abort.h"
#include "core/console.h"
#include "core/log.h"

void EndRunOnError(std::string_view consoleText, std::string_view logText, int error) {
  ReportFailure(consoleText, error);
  WriteLog(logText, LogKind::kError);
  FlushLog();
  AbortRun();
}

void EndRunUnreadable(std::string_view path, int error) {
  const std::string text = "Ich kann die Datei " + std::string(path) + " nicht lesen";
  EndRunOnError("\n" + text + " !?!\n", text, error);
}
