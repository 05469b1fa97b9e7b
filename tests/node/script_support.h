// Helpers for the tests of the example scripts of a node: a command run by
// /bin/sh with its exit code, output and errors caught, and the scripts as
// they stand in the source tree.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/harness.h"

namespace node {

using namespace testing_support;

// `text` as one word of a shell command.
inline std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct ShellResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `command` with /bin/sh, its output and errors caught in files of `scratch`.
inline ShellResult Shell(const TempDir& scratch, const std::string& command) {
  const std::string out = scratch / "out", err = scratch / "err";
  int status = std::system((command + " >" + Quote(out) + " 2>" + Quote(err)).c_str());
  ShellResult result;
  if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

// A file of the examples in the source tree (the installation copies them
// unchanged).
inline std::string ExampleFile(const std::string& name) {
  return SourceDir() + "/doc/examples/" + name;
}

inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace node
