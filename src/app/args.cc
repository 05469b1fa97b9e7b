// The command line's options and their texts (see args.h).
#include "app/args.h"

// Standard library.
#include <string_view>

// Records.
#include "core/version.h"

// The build type comes from the build system.
#ifndef KANDU_BUILD_TYPE
#define KANDU_BUILD_TYPE "unknown"
#endif

Command ParseArguments(int argc, char** argv) {
  if (argc <= 1) return Command::kRun;
  if (argc > 2 || !argv[1]) return Command::kRefused;
  std::string_view argument = argv[1];
  if (argument == "--help" || argument == "-h") return Command::kHelp;
  if (argument == "--version" || argument == "-V") return Command::kVersion;
  if (argument == "--check") return Command::kCheck;
  return Command::kRefused;
}

std::string UsageText() {
  return "Usage: kandu [--check | --help | --version]\n"
         "\n"
         "Kandu/2 looks through the bad-mail directory for echomail posted to\n"
         "echoes that no longer exist, tells each poster by netmail which echo\n"
         "replaces the old one, and can move the message into that echo.\n"
         "\n"
         "Start it without an argument from its working directory, which holds\n"
         "the configuration file kandu.CFG. Every run ends with exit status 1.\n"
         "\n"
         "  --check        report on the configuration and the system (in German);\n"
         "                 changes no file; exit status 0 when nothing is amiss\n"
         "  -h, --help     show this text\n"
         "  -V, --version  show the version and the build\n"
         "\n"
         "The manual page kandu(1) describes the configuration and how to set up\n"
         "a system.\n";
}

std::string VersionText() {
  std::string version = kVersionText;
  while (!version.empty() && version.back() == ' ') version.pop_back();
#if defined(__clang__)
  const char* compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
  const char* compiler = "g++ " __VERSION__;
#else
  const char* compiler = "an unknown compiler";
#endif
  return "Kandu/2 " + version + "\nBuild: " KANDU_BUILD_TYPE ", C++" + std::to_string(__cplusplus / 100 % 100) +
         ", " + compiler + "\n";
}
