// The console: bytes to standard output as they are (code page 437), and
// PC text-mode colours written as ANSI escape sequences.
#pragma once

#include <string_view>

void ConsoleWrite(std::string_view text);
// Foreground and background as PC colour numbers (0-15, 0-7).
void SetColour(int foreground, int background);
