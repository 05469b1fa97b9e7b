// The configuration's part of `kandu --check`: its lines (switches given a
// value among them), and the directories, files, addresses, waiting time and
// dates it names; and the paths as a run finds them.
#pragma once

// Standard library.
#include <map>
#include <string>
#include <vector>

// The check's report.
#include "app/check_report.h"

// The configuration's keywords.
#include "files/config.h"

// What reading the configuration for the check saw.
struct ConfigSeen {
  std::string file;                 // the configuration's path, as reported
  std::map<ConfigKey, int> lineOf;  // keyword: the line that counts (the last)
  struct Downlink {
    std::string written;  // the value as the line gave it
    int line;
  };
  std::vector<Downlink> downlinks;  // every DOWNLINK line, in order
  std::string waitDays;             // the WARTEZEIT value that counts, as written
};

// Reads the configuration `file` into `settings` as a check does (no file
// changes), reports every line that is not understood, and fills `seen`.
// False, after a warning, when the configuration cannot be read.
bool CheckConfigLines(Findings* findings, const std::string& file, ConfigSeen* seen);

// The line of `keyword` that counts, 0 when the configuration has none.
int LineOf(const ConfigSeen& seen, ConfigKey keyword);

// Warns that `keyword` is missing, and of its `consequence`; true then.
bool WarnIfMissing(Findings* findings, const ConfigSeen& seen, ConfigKey keyword, const char* consequence);

// Checks what the configuration names, the table aside: the directories,
// the files a run creates, the addresses, the waiting time and the dates.
void CheckConfigValues(Findings* findings, const ConfigSeen& seen);

// Shows every path the configuration names, on the line that names it: as
// the program holds it, and in brackets the host path that a run opens
// (the case-blind lookup's real names) or creates.
void ShowConfiguredPaths(const ConfigSeen& seen);
