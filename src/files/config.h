// Reading the configuration file into `settings`.
#pragma once

// Standard library.
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Reads settings.configPath. Ends the run when the file cannot be opened.
// What stops a run later (RequireConfiguration) is noted in
// runState.configFindings.
void ReadConfig();

// Whether there is a configuration file at settings.configPath: a run
// takes its lock only where it may find one to read.
bool ConfigFileExists();

// Ends the run (console, log kind 5, standard error, AbortRun) when the
// configuration read holds a line no keyword matches ("Unbekannte Zeile %i
// in %s: %s"), or names no bad-mail or netmail directory ("Kein
// BADVERZEICHNIS in %s", "Kein NETMAILDIR in %s"); only the first of these
// is told. Such a run leaves the notice list as it is.
void RequireConfiguration();

// The keywords of the configuration, one for each row of the table that
// reads them, in its order (the order in which a line is tried). The check
// names a keyword by its row, and takes its text and path from the row.
enum class ConfigKey {
  kNewEchos,
  kBadDir,
  kMailFlag,
  kNetmailDir,
  kMainAka,
  kPs,
  kNetmailOut,
  kWaitDays,
  kMsgToAll,
  kLogFile,
  kChangeEcho,
  kInfoOnly,
  kDownlink,
  kAreafix,
  kChangeover,
  kTransitionEnd,
  kPacketDir,
  kNoticeLimit,
  kTosserConfig,
};

// Every keyword, in table order.
std::vector<ConfigKey> ConfigKeys();
// The keyword as a line begins with it, without its blank: "BADVERZEICHNIS".
std::string KeywordName(ConfigKey key);
// The path in `settings` that a line of `key` fills, as the program holds
// it; nullptr for a keyword whose value is no path.
const std::string* KeywordPath(ConfigKey key);

// A line of the configuration as the keyword table read it.
struct ConfigLine {
  int number = 0;                // from 1
  std::string text;              // trimmed, as written
  std::optional<ConfigKey> key;  // the keyword it began with; none when it began with none
  std::string value;             // the value cut from it
  bool isSwitch = false;         // the keyword takes no value: its line switches it on
  bool continued = false;        // a later piece of a line longer than one read
};
// Reads settings.configPath into `settings` for a check: like
// ReadConfig, but no log is opened, so no file changes. Hands every line that is neither empty nor a comment to `seen`.
// False when the file cannot be opened.
bool ReadConfigForCheck(const std::function<void(const ConfigLine&)>& seen);

// Appends a backslash unless the text already ends in one.
std::string& AddBackslash(std::string& text);
