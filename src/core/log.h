// The log file: one line per entry, a mark for its kind, the date day first,
// the time and a text. Silent until a log file was opened.
#pragma once

// Standard library.
#include <string>
#include <string_view>

enum class LogKind {
  kSubscribed = 1,   // an echo subscribed for a downlink
  kNothingToDo = 2,  // a run with nothing to do
  kStart = 3,        // the start line
  kEnd = 4,          // the end line, followed by an empty line
  kError = 5,        // a file that cannot be opened, memory exhausted
  kDecision = 6,     // old echo to new echo, a moved message, a notice withheld
  kAction = 7,       // a bad message found, a notice written, the list maintained
  kIrrelevant = 8,   // a bad message that needs nothing
};

// Opens `path` for appending and switches logging on. Every LOGFILE line
// opens a stream; the latest one receives the lines, the others stay open
// unwritten until CloseLogFiles. False when the stream did not open.
bool OpenLogFile(const std::string& path);
// Closes every log stream, in the order in which they were opened, and
// switches logging off.
void CloseLogFiles();

// How many log streams are open (one per LOGFILE line read).
size_t LogFileCount();

// Nothing is written while logging is off, or for a kind outside the enum.
// The line is held until FlushLog (or CloseLogFiles, or the next OpenLogFile).
void WriteLog(std::string_view text, LogKind kind);
// Writes the lines held so far to the latest stream, all in one write, so
// that they reach the file whole. Called when a message is done and before
// anything that can end the run or wait, so that a killed run's log holds
// every line of the messages it finished.
void FlushLog();
