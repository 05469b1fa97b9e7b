// The command line's options and their texts (see args.h).
#include "app/args.h"

// Standard library.
#include <string_view>
#include <utility>

// Records.
#include "core/version.h"

// The build type comes from the build system.
#ifndef KANDU_BUILD_TYPE
#define KANDU_BUILD_TYPE "unknown"
#endif

// Turns the command line into one Arguments value and builds the usage and version texts. The
// parser goes through the words from left to right and stops at the first one it refuses, so a
// later mistake is not reported. Each word is tried as a directory option first and as a command
// second. No word at all leaves the default, Command::kRun. Nothing is printed or entered here;
// the caller acts on the returned value.
Arguments ParseArguments(int argc, char** argv) {
  Arguments parsed;
  // Works on `parsed` itself, so a directory stored before the refusal stays in the result: "-C a
  // -C b" comes back refused with "a".
  auto refuse = [&](std::string why) {
    parsed.command = Command::kRefused;
    parsed.refusal = std::move(why);
    return parsed;
  };
  bool commandGiven = false;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) return refuse("unknown argument ''");
    std::string_view argument = argv[i];
    std::optional<std::string> directory;
    if (argument == "-C" || argument == "--directory") {
      if (i + 1 >= argc || !argv[i + 1])
        return refuse("option '" + std::string(argument) + "' needs a directory");
      // Takes the next word unseen and steps over it, so "-C --check" names a directory "--check"
      // and gives no command.
      directory = argv[++i];
    } else if (argument.starts_with("--directory=")) {
      // 12 is the length of "--directory=". With nothing behind it the directory is given but
      // empty, which is why the test below asks for presence and not for text.
      directory = std::string(argument.substr(12));
    }
    if (directory) {
      if (parsed.directory) return refuse("one directory at most");
      parsed.directory = std::move(directory);
      continue;
    }
    Command command;
    if (argument == "--help" || argument == "-h") command = Command::kHelp;
    else if (argument == "--version" || argument == "-V") command = Command::kVersion;
    else if (argument == "--check") command = Command::kCheck;
    else if (argument == "--areafix") command = Command::kAreafix;
    else return refuse("unknown argument '" + std::string(argument) + "'");
    // Counts commands, not different ones, so "--check --check" is refused too. An unknown word
    // has already been refused above.
    if (commandGiven) return refuse("one of --areafix, --check, --help and --version at most");
    commandGiven = true;
    parsed.command = command;
  }
  return parsed;
}

// The exit statuses told here for --check and --areafix repeat those of CheckSystem and the
// kAreafix constants; change them together.
std::string UsageText() {
  return "Usage: kandu [-C DIR] [--check | --areafix | --help | --version]\n"
         "\n"
         "Kandu/2 looks through the bad-mail directory for echomail posted to\n"
         "echoes that no longer exist, tells each poster by netmail which echo\n"
         "replaces the old one, and can move the message into that echo.\n"
         "\n"
         "Start it without an argument from its working directory, which holds\n"
         "the configuration file kandu.CFG, or name that directory with -C.\n"
         "A run ends with exit status 1, or 3 when it reported a failure (on\n"
         "standard error as well as on the console); refused arguments end\n"
         "with 2.\n"
         "\n"
         "  -C, --directory DIR  work in DIR, as if started there\n"
         "  --check              report on the configuration and the system (in\n"
         "                       German); changes no file; exit status 0 when\n"
         "                       nothing is amiss\n"
         "  --areafix            carry out the requests of the AREAFIX file in the\n"
         "                       tosser's configuration (TOSSERKONFIG); exit\n"
         "                       status 0 when none is left, 1 when some stay\n"
         "                       (said on standard error), 2 when refused\n"
         "  -h, --help           show this text\n"
         "  -V, --version        show the version and the build\n"
         "\n"
         "The manual page kandu(1) describes the configuration and how to set up\n"
         "a system.\n";
}

std::string VersionText() {
  std::string version = kVersionText;
  while (!version.empty() && version.back() == ' ') version.pop_back();
#if defined(__clang__)
  // Clang defines __GNUC__ as well, so it has to be asked for first.
  const char* compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
  const char* compiler = "g++ " __VERSION__;
#else
  const char* compiler = "an unknown compiler";
#endif
  // KANDU_BUILD_TYPE must be a string literal, as it is joined to its neighbours at compile time.
  // The language year comes from __cplusplus: 202002 / 100 is 2020, and % 100 leaves 20, shown as
  // "C++20".
  return "Kandu/2 " + version + "\nBuild: " KANDU_BUILD_TYPE ", C++" +
         std::to_string(__cplusplus / 100 % 100) + ", " + compiler + "\n";
}
