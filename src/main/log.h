// The log file: one line per entry, a mark for its kind, the date day first,
// the time and a text. Silent until a LOGFILE line switched logging on.
#pragma once

#include <string_view>

// 1 subscription, 2 nothing to do, 3 start line, 4 end line, 5 error,
// 6 echo decision, 7 action, 8 message needing nothing.
enum LogKind {
  kLogSubscribed = 1,
  kLogNothingToDo = 2,
  kLogStart = 3,
  kLogEnd = 4,
  kLogError = 5,
  kLogDecision = 6,
  kLogAction = 7,
  kLogIrrelevant = 8,
};

void WriteLog(std::string_view text, int kind);
