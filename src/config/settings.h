// The configuration of a run. Filled by ReadConfig, read-only afterwards.
#pragma once

#include <string>
#include <vector>

#include "util/platform.h"

struct Settings {
  std::string configPath;
  std::string newEchosPath;
  std::string badDir;  // ends in a backslash
  std::string mailFlagPath;
  std::string netmailDir;  // ends in a backslash
  std::string mainAka;
  std::string psText;
  int psEnabled = 0;
  std::string netmailOutDir;  // ends in a backslash
  int netmailOutEnabled = 0;
  int waitDays = 0;
  int msgToAll = 0;
  std::string logPath;
  int logEnabled = 0;
  // Every log stream opened, in the order of the LOGFILE lines; the last one
  // receives the lines, the others stay open unwritten until the run ends.
  std::vector<File> logStreams;
  int changeEcho = 0;
  int infoOnly = 0;
  std::vector<std::string> downlinks;  // upper case, in file order
  std::string areafixPath;
  std::string areafixTemplate;
  int areafixEnabled = 0;
};

extern Settings settings;
