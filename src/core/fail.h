// A failure that ends the run: the console says what failed (and through it
// standard error), the log records it as an error, and the run ends through
// AbortRun, so that it takes its closing steps as every run does.
#pragma once

// Standard library.
#include <string_view>

// Shows `consoleText` (ReportFailure), logs `logText` as LogKind::kError and
// ends the run. `error`, when not 0, is the errno of the call that failed:
// standard error gives its reason.
[[noreturn]] void EndRunOnError(std::string_view consoleText, std::string_view logText, int error = 0);

// A file that exists but cannot be read, or a directory that cannot be
// searched: taken for missing or empty it would lose mail, so the run ends
// with "Ich kann die Datei <path> nicht lesen".
[[noreturn]] void EndRunUnreadable(std::string_view path, int error = 0);
