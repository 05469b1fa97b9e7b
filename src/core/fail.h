// A failure that ends the run: the console says what failed (and through it
// standard error), the log records it as an error, and the run ends through
// AbortRun, so that it takes its closing steps as every run does.
#pragma once

// Standard library.
#include <string>
#include <string_view>

// Platform layer.
#include "os/platform.h"

// Shows `consoleText` (ReportFailure), logs `logText` as LogKind::kError and
// ends the run. `error`, when not 0, is the errno of the call that failed:
// standard error gives its reason.
[[noreturn]] void EndRunOnError(std::string_view consoleText, std::string_view logText, int error = 0);

// A file that exists but cannot be read, or a directory that cannot be
// searched: taken for missing or empty it would lose mail, so the run ends
// with "Ich kann die Datei <path> nicht lesen".
[[noreturn]] void EndRunUnreadable(const std::string& path, int error = 0);
// Opens `path` for reading; a file that is not there gives a stream that
// did not open, one that is there but cannot be opened ends the run as
// EndRunUnreadable does: taken for missing, it would lose what it holds.
File OpenUnlessMissing(const std::string& path, bool text);

// The same with another failure than "nicht lesen" ("nicht oeffnen").
[[noreturn]] void EndRunOnFile(const std::string& path, std::string_view failure, int error = 0);
// A failure about the file `path` in other words: the console shows
// "\n<before><path><after> !?!\n", the log "<before><path><after>", and
// standard error names the file by its host path.
[[noreturn]] void EndRunAbout(std::string_view before, const std::string& path, std::string_view after,
                              int error = 0);

// A file of the run's own making (a notice, a packet, the notice list, the
// areafix request) that could not be made (`created` false) or written:
// console "\nIch kann die Datei <path> nicht oeffnen !?!\n" (or "nicht
// schreiben"), the same as an error line of the log, and standard error.
// The run goes on.
void ReportNotWritten(const std::string& path, bool created, int error = 0);
