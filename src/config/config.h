// Reading the configuration file into `settings`.
#pragma once

#include <string>

// Reads settings.configPath. Ends the run when the file cannot be opened.
void ReadConfig();

// Appends a backslash unless the text already ends in one.
std::string& AddBackslash(std::string& text);
