// The console: bytes to standard output as they are (code page 437), and
// PC text-mode colours written as ANSI escape sequences.
#pragma once

// Standard library.
#include <string>
#include <string_view>

void ConsoleWrite(std::string_view text);
// A failure as the console shows it ("\nIch kann die Datei ... !?!\n").
// Every failure the console reports goes through here: it is also written
// as one plain line to standard error (see ReportToStderr), where cron and
// a service manager look, unless standard error is the console's own
// terminal. Either way the run counts as failed (exit code 3).
// `error`, when not 0, is the errno of the call that failed.
void ReportFailure(std::string_view consoleText, int error = 0);
// A failure about the file or directory `path` (as the program holds it):
// the console shows `before`, the path as ShownPath gives it and `after`;
// the line on standard error names it by its host path instead, so that it
// can be copied into a shell.
void ReportFileFailure(std::string_view before, const std::string& path, std::string_view after,
                       int error = 0);
// The same for a failure that the console does not show: only the line
// "kandu: <before><host path><after>" on standard error.
void ReportFileToStderr(std::string_view before, const std::string& path, std::string_view after,
                        int error = 0);
// A failure that the console does not show: one line "kandu: <text>" on
// standard error, the text plain (see PlainLine); the run counts as failed.
// With an `error`, the system's text for it ends the line, in place of a
// closing "!?!": "kandu: Ich kann die Datei X nicht oeffnen: Permission
// denied".
void ReportToStderr(std::string_view text, int error = 0);
// A console text as one plain line: escape sequences dropped, line ends and
// other control characters as blanks, runs of blanks as one, trimmed, and
// code page 437 as UTF-8.
std::string PlainLine(std::string_view consoleText);
// Foreground and background as PC colour numbers (0-15, 0-7).
void SetColour(int foreground, int background);
