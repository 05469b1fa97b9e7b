// The command line: no argument is a run; the program's own options print a
// text or check the system; anything else is refused.
#pragma once

// Standard library.
#include <string>

enum class Command { kRun, kHelp, kVersion, kCheck, kRefused };

Command ParseArguments(int argc, char** argv);

// The usage in English, for --help and, after the refusal, for a wrong
// argument.
std::string UsageText();
// "Kandu/2 0.02l" and a line on the build.
std::string VersionText();
