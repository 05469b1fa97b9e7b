// Reading the configuration file into `settings`.
#pragma once

// Standard library.
#include <functional>
#include <string>
#include <vector>

// Reads settings.configPath. Ends the run when the file cannot be opened.
void ReadConfig();

// A line of the configuration as the keyword table read it.
struct ConfigLine {
  int number = 0;         // from 1
  std::string text;       // trimmed, as written
  std::string keyword;    // the keyword it began with, without the blank; empty for none
  std::string value;      // the value cut from it
  bool isSwitch = false;  // the keyword takes no value: its line switches it on
};
// Reads settings.configPath into `settings` for a check: like
// ReadConfig, but no log is opened, so no file changes. Hands every line that is neither empty nor a comment to `seen`.
// False when the file cannot be opened.
bool ReadConfigForCheck(const std::function<void(const ConfigLine&)>& seen);

// The keywords of the configuration, without their blanks, in table order.
std::vector<std::string> ConfigKeywords();

// Appends a backslash unless the text already ends in one.
std::string& AddBackslash(std::string& text);
