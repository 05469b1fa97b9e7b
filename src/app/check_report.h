// The report of `kandu --check`: one finding a line on standard output, in
// plain ASCII, and a closing count.
#pragma once

// Standard library.
#include <string>

// The findings reported so far.
struct Findings {
  int errors = 0;
  int warnings = 0;
  int hints = 0;
};

// Writes "<file>[:<line>]: Fehler: <text>" and counts it. An error names
// what stops every run before it examines a message.
void Error(Findings* findings, const std::string& file, int line, const std::string& text);
// Writes "<file>[:<line>]: Warnung: <text>" (no line number for a `line` of
// 0) and counts it. A warning names what loses mail or never takes effect.
void Warn(Findings* findings, const std::string& file, int line, const std::string& text);
// The same as "... Hinweis: <text>", for what is worth knowing but harmless.
void Hint(Findings* findings, const std::string& file, int line, const std::string& text);

// Writes "<file>[:<line>]: Pfad: <text>", which shows a path and is no
// finding: it is not counted.
void ShowPath(const std::string& file, int line, const std::string& text);

// Writes "<file>: Pruefung beendet, ..." with the counts (the errors only
// when there are any) and returns the check's exit code: 0 without an error
// or a warning, 1 otherwise (hints do not count).
int FinishReport(const Findings& findings, const std::string& file);
