// Reading the configuration file: one keyword per line, each row of the
// keyword table names the value it fills.
#include "files/config.h"

// Standard library.
#include <cerrno>
#include <functional>
#include <new>

// Utility library.
#include "os/platform.h"
#include "util/address.h"
#include "util/text.h"

// Records and output.
#include "core/abort.h"
#include "core/console.h"
#include "core/fail.h"
#include "core/log.h"
#include "core/settings.h"

namespace {

// Set while the configuration is read for a check: the values are
// taken, but no file is opened, written or removed.
bool checkOnly = false;

// Where a keyword's value is cut from: no value, the upper-cased line, or
// the line as written.
enum class Source { kNone, kUpper, kWritten };

void SetDirectory(std::string* target, const std::string& value) {
  *target = value;
  AddBackslash(*target);
}

void StartLog(const std::string& value) {
  settings.logPath = value.empty() ? "kandu.log" : value;
  settings.logEnabled = 1;
  if (checkOnly) return;
  if (!OpenLogFile(settings.logPath))
    ReportFileToStderr("Ich kann die Logdatei ", settings.logPath, " nicht oeffnen; es wird nichts protokolliert",
                       errno);
  WriteLog("Kandu/2", LogKind::kStart);
}

// A value that reads as an address is held as the poster's address is
// written (2:240/5.0 as 2:240/5), so that the two texts compare equal; any
// other value as written.
void AddDownlink(const std::string& value) {
  Address address;
  try {
    settings.downlinks.push_back(ReadAddress(value, &address) ? AddressText(address) : value);
  } catch (const std::bad_alloc&) {
    // The console shows the text of the message search's memory failure;
    // only the log names the downlink list.
    EndRunOnError("\nSpeicherfehler Ermittle-MSG!\n", "Speicherfehler Downlink!");
  }
}

void SetAreafix(const std::string& value) {
  settings.areafixTemplate = value;
  int blank = StrPos(settings.areafixTemplate, " ");
  if (blank <= 0) return;
  settings.areafixPath = StrLeft(settings.areafixTemplate, blank - 1);
  settings.areafixTemplate = StrMid(settings.areafixTemplate, blank, 0);
  TrimLeft(settings.areafixTemplate);
  settings.areafixEnabled = 1;
  // The request file is left as it is: a request stays until whatever
  // carries it out removes its line, and each run appends its own.
}

struct Keyword {
  const char* literal;  // what the upper-cased line begins with
  Source source;
  void (*apply)(const std::string& value);
};

// In the order of the tests: the first literal that begins the line decides.
const Keyword kKeywords[] = {
    {"NEUECHOS ", Source::kUpper, [](const std::string& v) { settings.newEchosPath = v; }},
    {"BADVERZEICHNIS ", Source::kUpper, [](const std::string& v) { SetDirectory(&settings.badDir, v); }},
    {"MAILFLAG ", Source::kUpper, [](const std::string& v) { settings.mailFlagPath = v; }},
    {"NETMAILDIR ", Source::kUpper, [](const std::string& v) { SetDirectory(&settings.netmailDir, v); }},
    {"MAINAKA ", Source::kUpper, [](const std::string& v) { settings.mainAka = v; }},
    {"MSGPS ", Source::kWritten,
     [](const std::string& v) {
       settings.psText = v;
       settings.psEnabled = 1;
     }},
    {"NETMAILOUT ", Source::kUpper,
     [](const std::string& v) {
       SetDirectory(&settings.netmailOutDir, v);
       settings.netmailOutEnabled = 1;
     }},
    {"WARTEZEIT ", Source::kWritten, [](const std::string& v) { settings.waitDays = NumberAtStart(v); }},
    {"MSGANALLE", Source::kNone, [](const std::string&) { settings.msgToAll = 1; }},
    {"LOGFILE ", Source::kUpper, StartLog},
    {"ECHOAENDERN", Source::kNone, [](const std::string&) { settings.changeEcho = 1; }},
    {"NURINFO", Source::kNone, [](const std::string&) { settings.infoOnly = 1; }},
    {"DOWNLINK ", Source::kUpper, AddDownlink},
    {"AREAFIX ", Source::kWritten, SetAreafix},
    {"UMSTELLUNG ", Source::kWritten, [](const std::string& v) { settings.changeoverDate = v; }},
    {"UEBERGANGSFRIST ", Source::kWritten, [](const std::string& v) { settings.transitionEndDate = v; }},
    {"PAKETVERZEICHNIS ", Source::kUpper,
     [](const std::string& v) { SetDirectory(&settings.packetDir, v); }},
};

// Applies one line. False for an empty line and a comment; `seen` tells the
// keyword it began with (empty when none) and the value cut from it.
bool HandleLine(std::string written, ConfigLine* seen) {
  TrimBoth(written);
  std::string upper = UpperCopy(written);
  if (upper.empty() || upper[0] == ';') return false;
  seen->text = written;
  for (const Keyword& keyword : kKeywords) {
    std::string_view literal = keyword.literal;
    if (upper.compare(0, literal.size(), literal) != 0) continue;
    std::string value;
    if (keyword.source != Source::kNone) {
      value = StrMid(keyword.source == Source::kUpper ? upper : written,
                     static_cast<int>(literal.size()), 0);
      TrimLeft(value);
    }
    keyword.apply(value);
    seen->keyword = std::string(literal.substr(0, literal.find(' ')));
    seen->value = value;
    seen->isSwitch = keyword.source == Source::kNone;
    return true;
  }
  return true;
}

}  // namespace

std::string& AddBackslash(std::string& text) {
  if (text.empty() || text.back() != '\\') text += '\\';
  return text;
}

void ReadConfig() {
  File file = File::Open(settings.configPath, OpenMode::kRead, true);
  if (!file.IsOpen()) {
    ReportFileFailure("Ich kann die Datei '", settings.configPath, "' nicht oeffnen !?!\n", errno);
    AbortRun();
  }
  std::string line;
  ConfigLine seen;
  while (file.ReadLine(&line)) HandleLine(std::string(UpToNul(line)), &seen);
  // A configuration read only in part would run with settings missing.
  if (!file.Close()) EndRunUnreadable(settings.configPath, errno);
}

std::vector<std::string> ConfigKeywords() {
  std::vector<std::string> names;
  for (const Keyword& keyword : kKeywords) {
    std::string_view literal = keyword.literal;
    names.emplace_back(literal.substr(0, literal.find(' ')));
  }
  return names;
}

bool ReadConfigForCheck(const std::function<void(const ConfigLine&)>& seen) {
  File file = File::Open(settings.configPath, OpenMode::kRead, true);
  if (!file.IsOpen()) return false;
  struct CheckOnly {
    CheckOnly() { checkOnly = true; }
    ~CheckOnly() { checkOnly = false; }
  } scope;
  std::string line;
  // A line longer than one read is read in pieces: the number counts line ends.
  for (int number = 1; file.ReadLine(&line);) {
    ConfigLine parsed;
    parsed.number = number;
    if (HandleLine(std::string(UpToNul(line)), &parsed)) seen(parsed);
    if (!line.empty() && line.back() == '\n') ++number;
  }
  return true;
}
