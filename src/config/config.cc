/*
 * Turns configuration lines into fields of the global settings, which needs settings.configPath to
 * be set beforehand. ReadConfig passes each line to HandleLine, which looks for the keyword that
 * begins it and stores the value or hands it to a helper. Some lines act at once: LOGFILE opens a
 * log and AREAFIX removes an old request file, so the order of lines in the file matters.
 */
#include "config/config.h"

#include <new>

#include "config/settings.h"
#include "main/console.h"
#include "main/log.h"
#include "main/run.h"
#include "util/platform.h"
#include "util/text.h"

namespace {

// Where a keyword's value is taken from: the upper-cased line, the line with its case kept, or
// nowhere for a plain switch.
enum class Source { kNone, kUpper, kWritten };

// An entry's position in kKeywords is its case number in HandleLine, so the table and the switch
// must change together.
struct Keyword {
  const char* literal;
  Source source;
};

// In the order of the tests: the first literal that begins the line decides.
const Keyword kKeywords[] = {
    {"NEUECHOS ", Source::kUpper},   {"BADVERZEICHNIS ", Source::kUpper},
    {"MAILFLAG ", Source::kUpper},   {"NETMAILDIR ", Source::kUpper},
    {"MAINAKA ", Source::kUpper},    {"MSGPS ", Source::kWritten},
    {"NETMAILOUT ", Source::kUpper}, {"WARTEZEIT ", Source::kWritten},
    {"MSGANALLE", Source::kNone},    {"LOGFILE ", Source::kUpper},
    {"ECHOAENDERN", Source::kNone},  {"NURINFO", Source::kNone},
    {"DOWNLINK ", Source::kUpper},   {"AREAFIX ", Source::kWritten},
};

// The stream is in place and logging enabled before the start line is written. A further LOGFILE
// line adds a stream and replaces logPath.
void OpenLog(const std::string& value) {
  settings.logPath = value.empty() ? "kandu.log" : value;
  settings.logEnabled = 1;
  settings.logStreams.push_back(File::Open(settings.logPath, OpenMode::kAppend, true));
  WriteLog("Kandu/2", kLogStart);
}

void AddDownlink(const std::string& value) {
  try {
    settings.downlinks.push_back(value);
  } catch (const std::bad_alloc&) {
    ConsoleWrite("\nSpeicherfehler Ermittle-MSG!\n");
    WriteLog("Speicherfehler Downlink!", kLogError);
    AbortRun();
  }
}

// "C:\REQ.MSG Text A" has its first blank at 11, so the path is the 10 characters before it and
// the template "Text A". Without a blank there is no path, and areafixEnabled is left as it was.
void SetAreafix(std::string value) {
  settings.areafixTemplate = value;
  int blank = StrPos(settings.areafixTemplate, " ");
  if (blank <= 0) return;
  settings.areafixPath = StrLeft(settings.areafixTemplate, blank - 1);
  settings.areafixTemplate = StrMid(settings.areafixTemplate, blank, 0);
  TrimLeft(settings.areafixTemplate);
  settings.areafixEnabled = 1;
  // Every run starts a new request file.
  if (FileExists(settings.areafixPath)) RemoveFile(settings.areafixPath);
}

void HandleLine(std::string written) {
  TrimBoth(written);
  std::string upper = UpperCopy(written);
  if (upper.empty() || upper[0] == ';') return;
  for (int order = 0; order < static_cast<int>(std::size(kKeywords)); ++order) {
    std::string_view literal = kKeywords[order].literal;
    if (upper.compare(0, literal.size(), literal) != 0) continue;
    std::string value;
    if (kKeywords[order].source != Source::kNone) {
      const std::string& from = kKeywords[order].source == Source::kUpper ? upper : written;
      // StrMid counts from 1, so for "WARTEZEIT " it starts at position 10, the blank itself,
      // which TrimLeft then removes.
      value = StrMid(from, static_cast<int>(literal.size()), 0);
      TrimLeft(value);
    }
    switch (order) {
      case 0: settings.newEchosPath = value; break;
      case 1: settings.badDir = value; AddBackslash(settings.badDir); break;
      case 2: settings.mailFlagPath = value; break;
      case 3: settings.netmailDir = value; AddBackslash(settings.netmailDir); break;
      case 4: settings.mainAka = value; break;
      case 5: settings.psText = value; settings.psEnabled = 1; break;
      case 6:
        settings.netmailOutDir = value;
        AddBackslash(settings.netmailOutDir);
        settings.netmailOutEnabled = 1;
        break;
      case 7: settings.waitDays = AtoiValue(value); break;
      case 8: settings.msgToAll = 1; break;
      case 9: OpenLog(value); break;
      case 10: settings.changeEcho = 1; break;
      case 11: settings.infoOnly = 1; break;
      case 12: AddDownlink(value); break;
      case 13: SetAreafix(value); break;
    }
    return;
  }
}

}  // namespace

// Changes `text` in place and returns the same string; an empty text becomes a single backslash.
std::string& AddBackslash(std::string& text) {
  if (text.empty() || text.back() != '\\') text += '\\';
  return text;
}

void ReadConfig() {
  File file = File::Open(settings.configPath, OpenMode::kRead, true);
  if (!file.IsOpen()) {
    ConsoleWrite("Ich kann die Datei '" + settings.configPath + "' nicht oeffnen !?!\n");
    AbortRun();
  }
  std::string line;
  while (file.ReadLine(&line)) HandleLine(line);
}
