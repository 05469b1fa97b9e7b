// The log's streams and the format of its lines.
#include "core/log.h"

// Standard library.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/dates.h"
#include "util/text.h"

// Records.
#include "core/version.h"

namespace {

// Every stream opened, in the order of the LOGFILE lines.
std::vector<File> logFiles;

// Whole lines not yet written to the latest stream: a message's lines go out
// together, in one write, when FlushLog is called.
std::string pendingLines;

struct LineMarks {
  char mark;
  const char* tail;  // behind the text; for kStart and kEnd the version comes first
};

// Indexed by kind. Error and decision lines (kError, kDecision) end with a
// blank before the line end.
const LineMarks kLineMarks[] = {
    {0, nullptr}, {'!', "\n"},  {'-', "\n"}, {'+', " Start\n"}, {'+', " Ende\n\n"},
    {'?', " \n"}, {'!', " \n"}, {'+', "\n"}, {'-', "\n"},
};

// The date and time that begin a line, "dd.mm.yy HH:MM:SS - ", made once
// for each second that lines are written in.
struct HeldPrefix {
  bool known = false;
  std::time_t when = 0;
  std::string text;
};
HeldPrefix heldPrefix;

const std::string& TimePrefix() {
  // One reading of the clock for the date and the time: a line written in
  // the last second of a day carries that day's date.
  std::time_t when = CurrentTime();
  if (heldPrefix.known && heldPrefix.when == when) return heldPrefix.text;
  std::tm now = LocalTime(when);
  heldPrefix.text = Format("%.2d.%.2d.%.2d %.2d:%.2d:%.2d - ", now.tm_mday, now.tm_mon + 1,
                           now.tm_year % 100, now.tm_hour, now.tm_min, now.tm_sec);
  heldPrefix.when = when;
  heldPrefix.known = true;
  return heldPrefix.text;
}

}  // namespace

bool OpenLogFile(const std::string& path) {
  // The lines so far belong to the stream that was latest when they were made.
  FlushLog();
  logFiles.push_back(File::Open(path, OpenMode::kAppend, true));
  return logFiles.back().IsOpen();
}

void CloseLogFiles() {
  FlushLog();
  for (File& log : logFiles) log.Close();
  logFiles.clear();
  heldPrefix = HeldPrefix{};
}

size_t LogFileCount() { return logFiles.size(); }

void WriteLog(std::string_view text, LogKind kind) {
  int index = static_cast<int>(kind);
  if (logFiles.empty() || index < 1 || index >= static_cast<int>(std::size(kLineMarks))) return;
  // Built where it waits, with no string of its own. The room is made
  // first, so that running out of memory leaves no piece of a line behind.
  const std::string& prefix = TimePrefix();
  const bool versioned = kind == LogKind::kStart || kind == LogKind::kEnd;
  const char* tail = kLineMarks[index].tail;
  pendingLines.reserve(pendingLines.size() + 2 + prefix.size() + text.size() +
                       (versioned ? 2 + std::strlen(kVersionText) : 0) + std::strlen(tail));
  pendingLines += kLineMarks[index].mark;
  pendingLines += ' ';
  pendingLines += prefix;
  pendingLines += text;
  if (versioned) {
    pendingLines += " V";
    pendingLines += kVersionText;
  }
  pendingLines += tail;
}

void FlushLog() {
  if (pendingLines.empty()) return;
  // One write of whole lines to the end of the file: a second stream on the
  // same file, or another program sharing the log, never splits a line.
  if (!logFiles.empty()) logFiles.back().WriteAtOnce(pendingLines);
  pendingLines.clear();
}
