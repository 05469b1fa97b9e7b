// The console: bytes to standard output as they are (code page 437), and
// PC text-mode colours written as ANSI escape sequences.
#pragma once

#include <string_view>

void ConsoleWrite(std::string_view text);
// A failure as the console shows it ("\nIch kann die Datei ... !?!\n").
// Every failure the console reports goes through here, so that it can also
// reach the caller where the caller looks.
void ReportFailure(std::string_view consoleText);
// Foreground and background as PC colour numbers (0-15, 0-7).
void SetColour(int foreground, int background);
