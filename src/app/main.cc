// The program's entry point: a run, or one of the program's own options,
// in the directory -C names.
// Standard library.
#include <cstdio>
#include <string>

// The options and the run.
#include "app/areafix_command.h"
#include "app/args.h"
#include "app/check.h"
#include "app/run.h"

// Platform layer.
#include "os/platform.h"

namespace {
int Print(std::FILE* stream, const std::string& text, int exitCode) {
  std::fwrite(text.data(), 1, text.size(), stream);
  return std::fflush(stream) == 0 ? exitCode : 2;
}
}  // namespace

int main(int argc, char** argv) {
  Arguments arguments = ParseArguments(argc, argv);
  if (arguments.command == Command::kRefused)
    return Print(stderr, "kandu: " + arguments.refusal + "\n\n" + UsageText(), 2);
  // The directory comes first: whatever is asked is done there, exactly as
  // if the program had been started there. One that cannot be entered is
  // refused before anything is read or written.
  std::string reason;
  if (arguments.directory && !EnterDirectory(*arguments.directory, &reason))
    return Print(stderr,
                 "kandu: cannot change to directory '" + *arguments.directory + "': " + reason + "\n", 2);
  switch (arguments.command) {
    case Command::kRun: {
      // Only the owner of the working directory runs there; anyone else is
      // refused before a file is touched, the lock file included.
      const std::string refusal = ForeignRunRefusal();
      if (!refusal.empty()) return Print(stderr, "kandu: " + refusal + "\n", 2);
      return RunProgram(argc, argv);
    }
    case Command::kHelp:
      return Print(stdout, UsageText(), 0);
    case Command::kVersion:
      return Print(stdout, VersionText(), 0);
    case Command::kCheck:
      return CheckSystem(ConfigFileName(argc > 0 && argv[0] ? argv[0] : ""));
    case Command::kAreafix:
      return CarryOutAreafix(ConfigFileName(argc > 0 && argv[0] ? argv[0] : ""));
    case Command::kRefused:
      break;
  }
  return 2;
}
