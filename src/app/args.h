// The command line: no argument is a run; the program's own options print a
// text, check the system or carry out the areafix requests, and -C names
// the directory to work in; anything else is refused.
#pragma once

// Standard library.
#include <optional>
#include <string>

enum class Command { kRun, kHelp, kVersion, kCheck, kAreafix, kRefused };

struct Arguments {
  Command command = Command::kRun;
  // -C DIR, --directory DIR or --directory=DIR: where the program works, as
  // if started there. Entered (EnterDirectory) before the command is done.
  std::optional<std::string> directory;
  // Why the arguments were refused (Command::kRefused): one line for
  // standard error, without "kandu: " and line end.
  std::string refusal;
};

Arguments ParseArguments(int argc, char** argv);

// The usage in English, for --help and, after the refusal, for a wrong
// argument.
std::string UsageText();
// "Kandu/2 0.02l" and a line on the build.
std::string VersionText();
