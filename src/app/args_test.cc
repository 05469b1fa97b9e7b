// Unit tests of the command line: every option, the forms of -C, and what
// is refused.
#include "app/args.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Parses `args` behind argv[0]; a null entry stays null.
Arguments Parse(const std::vector<const char*>& args) {
  // Owns writable copies, because argv takes char* and the cases hold const text. It is filled
  // completely before any pointer into it is taken, since a growing vector may move its strings.
  std::vector<std::string> held = {"kandu"};
  for (const char* arg : args) held.push_back(arg ? arg : "");
  std::vector<char*> argv;
  // Entry i of `held` belongs to args[i - 1], as the program name comes first. A null argument has
  // an empty string in `held` to keep the positions equal, and is turned back into a null pointer
  // here.
  for (size_t i = 0; i < held.size(); ++i)
    argv.push_back(i > 0 && !args[i - 1] ? nullptr : held[i].data());
  // Ends the array with a null pointer as main's argv does, while the count passed on leaves it
  // out. With {"-C"} the count is 2, so the parser must notice the missing directory by the count.
  argv.push_back(nullptr);
  // The result holds its own strings, so it outlives `held`.
  return ParseArguments(static_cast<int>(held.size()), argv.data());
}

// Runs each row of the table through the parser and compares all three fields of the result, so a
// row also proves what must stay unset. A new option needs a row of its own and, if it is a
// command, a change to the shared refusal text.
TEST(ArgumentsTest, OptionsAndTheirRefusals) {
  struct Case {
    std::vector<const char*> args;
    Command command;
    // std::nullopt means no directory option was accepted; an empty string means one was given
    // without a name, as in "--directory=".
    std::optional<std::string> directory;
    std::string refusal;
  };
  const char kOneCommand[] = "one of --areafix, --check, --help and --version at most";
  // Refused rows expect the directory read before the refusal: "-C a -C b" keeps "a", and
  // "--directory d kandu.CFG" keeps "d".
  const Case cases[] = {
      {{}, Command::kRun, std::nullopt, ""},
      {{"--help"}, Command::kHelp, std::nullopt, ""},
      {{"-h"}, Command::kHelp, std::nullopt, ""},
      {{"--version"}, Command::kVersion, std::nullopt, ""},
      {{"-V"}, Command::kVersion, std::nullopt, ""},
      {{"--check"}, Command::kCheck, std::nullopt, ""},
      {{"--areafix"}, Command::kAreafix, std::nullopt, ""},
      // The directory, in each form, before or behind the command.
      {{"-C", "/var/fido"}, Command::kRun, "/var/fido", ""},
      {{"--directory", "/var/fido"}, Command::kRun, "/var/fido", ""},
      {{"--directory=/var/fido"}, Command::kRun, "/var/fido", ""},
      {{"--directory="}, Command::kRun, "", ""},
      {{"-C", "d", "--check"}, Command::kCheck, "d", ""},
      {{"--version", "--directory=d"}, Command::kVersion, "d", ""},
      {{"--areafix", "-C", "/var/fido/kandu"}, Command::kAreafix, "/var/fido/kandu", ""},
      // The word behind -C is the directory, whatever it looks like.
      {{"-C", "--check"}, Command::kRun, "--check", ""},
      {{"-C"}, Command::kRefused, std::nullopt, "option '-C' needs a directory"},
      {{"--directory"}, Command::kRefused, std::nullopt, "option '--directory' needs a directory"},
      {{"-C", nullptr}, Command::kRefused, std::nullopt, "option '-C' needs a directory"},
      {{"-C", "a", "-C", "b"}, Command::kRefused, "a", "one directory at most"},
      {{"-C", "a", "--directory=a"}, Command::kRefused, "a", "one directory at most"},
      {{"--check", "--help"}, Command::kRefused, std::nullopt, kOneCommand},
      {{"--check", "--check"}, Command::kRefused, std::nullopt, kOneCommand},
      {{"--areafix", "--check"}, Command::kRefused, std::nullopt, kOneCommand},
      {{"--areafix=x"}, Command::kRefused, std::nullopt, "unknown argument '--areafix=x'"},
      {{"--run"}, Command::kRefused, std::nullopt, "unknown argument '--run'"},
      {{"-c"}, Command::kRefused, std::nullopt, "unknown argument '-c'"},
      {{"-C/var/fido"}, Command::kRefused, std::nullopt, "unknown argument '-C/var/fido'"},
      {{"--directory", "d", "kandu.CFG"}, Command::kRefused, "d", "unknown argument 'kandu.CFG'"},
      {{""}, Command::kRefused, std::nullopt, "unknown argument ''"},
      {{nullptr}, Command::kRefused, std::nullopt, "unknown argument ''"},
  };
  for (const Case& c : cases) {
    std::string line;
    // Writes a null entry as "(null)", so that a failure in that row can be told from one in the
    // row with an empty argument.
    for (const char* arg : c.args) line += std::string(" ") + (arg ? arg : "(null)");
    SCOPED_TRACE("kandu" + line);
    Arguments parsed = Parse(c.args);
    // The expectations do not end the test, so one run shows every row and field that differs.
    EXPECT_EQ(parsed.command, c.command);
    EXPECT_EQ(parsed.directory, c.directory);
    EXPECT_EQ(parsed.refusal, c.refusal);
  }
}

}  // namespace
