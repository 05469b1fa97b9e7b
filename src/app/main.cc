// The program's entry point: a run, or one of the program's own options.
// Standard library.
#include <cstdio>
#include <string>

// The options and the run.
#include "app/args.h"
#include "app/check.h"
#include "app/run.h"

namespace {
int Print(std::FILE* stream, const std::string& text, int exitCode) {
  std::fwrite(text.data(), 1, text.size(), stream);
  return std::fflush(stream) == 0 ? exitCode : 2;
}
}  // namespace

int main(int argc, char** argv) {
  switch (ParseArguments(argc, argv)) {
    case Command::kRun:
      return RunProgram(argc, argv);
    case Command::kHelp:
      return Print(stdout, UsageText(), 0);
    case Command::kVersion:
      return Print(stdout, VersionText(), 0);
    case Command::kCheck:
      return CheckSystem(ConfigFileName(argv[0] ? argv[0] : ""));
    case Command::kRefused:
      break;
  }
  std::string refusal = argc > 2 ? "kandu: one argument at most\n"
                                 : "kandu: unknown argument '" + std::string(argv[1] ? argv[1] : "") + "'\n";
  return Print(stderr, refusal + "\n" + UsageText(), 2);
}
