// Failures that end the run (see fail.h).
#include "core/fail.h"

// Standard library.
#include <cerrno>
#include <string>

// Records and output.
#include "core/abort.h"
#include "core/console.h"
#include "core/log.h"

// Utility library.
#include "util/text.h"

void EndRunOnError(std::string_view consoleText, std::string_view logText, int error) {
  ReportFailure(consoleText, error);
  WriteLog(logText, LogKind::kError);
  FlushLog();
  AbortRun();
}

void EndRunAbout(std::string_view before, const std::string& path, std::string_view after, int error) {
  ReportFileFailure("\n" + std::string(before), path, std::string(after) + " !?!\n", error);
  WriteLog(std::string(before) + ShownPath(path) + std::string(after), LogKind::kError);
  FlushLog();
  AbortRun();
}

void EndRunOnFile(const std::string& path, std::string_view failure, int error) {
  EndRunAbout("Ich kann die Datei ", path, " " + std::string(failure), error);
}

File OpenUnlessMissing(const std::string& path, bool text) {
  File file = File::Open(path, OpenMode::kRead, text);
  if (file.IsOpen()) return file;
  int error = errno;
  FileState any;
  if (GetFileState(path, &any)) EndRunUnreadable(path, error);
  return file;
}

void EndRunUnreadable(const std::string& path, int error) { EndRunOnFile(path, "nicht lesen", error); }

void ReportNotWritten(const std::string& path, bool created, int error) {
  const std::string after = created ? " nicht schreiben" : " nicht oeffnen";
  ReportFileFailure("\nIch kann die Datei ", path, after + " !?!\n", error);
  WriteLog("Ich kann die Datei " + ShownPath(path) + after, LogKind::kError);
}
