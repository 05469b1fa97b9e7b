// The configuration of a run: every value of the configuration file. Filled
// once by ReadConfig (files/config.cc) and only read afterwards.
#pragma once

// Standard library.
#include <string>
#include <vector>

struct Settings {
  std::string configPath;    // set by the run frame before ReadConfig
  std::string newEchosPath;  // NEUECHOS: the replacement-echo table
  std::string badDir;        // BADVERZEICHNIS, ends in a backslash
  std::string mailFlagPath;  // MAILFLAG
  std::string netmailDir;    // NETMAILDIR, ends in a backslash
  std::string mainAka;       // MAINAKA: the system's own address
  std::string psText;        // MSGPS, as written
  int psEnabled = 0;
  std::string netmailOutDir;  // NETMAILOUT, ends in a backslash
  int netmailOutEnabled = 0;
  int waitDays = 0;     // WARTEZEIT
  int msgToAll = 0;     // MSGANALLE
  std::string logPath;  // the last LOGFILE line's file
  int logEnabled = 0;   // a LOGFILE line was read
  int changeEcho = 0;   // ECHOAENDERN
  int infoOnly = 0;     // NURINFO
  std::vector<std::string> downlinks;  // DOWNLINK values, upper case, in file order; addresses as AddressText writes them
  std::string areafixPath;      // AREAFIX: the request file ...
  std::string areafixTemplate;  // ... and the request line's template
  int areafixEnabled = 0;
  std::string changeoverDate;     // UMSTELLUNG, as written; empty: the notice's own date
  std::string transitionEndDate;  // UEBERGANGSFRIST, as written; empty: the notice's own date
  std::string packetDir;  // PAKETVERZEICHNIS, ends in a backslash; empty: moved messages are not packed
  int noticeLimit = 100;  // NOTIZGRENZE: the most notices a run writes; 0 or less: no limit
  std::string tosserConfigPath;  // TOSSERKONFIG: the tosser's configuration, only read
};

extern Settings settings;
