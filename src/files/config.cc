// Reading the configuration file: one keyword per line, each row of the
// keyword table names the value it fills.
#include "files/config.h"

// Standard library.
#include <cerrno>
#include <functional>
#include <iterator>
#include <new>
#include <string_view>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/address.h"
#include "util/text.h"

// Records and output.
#include "core/abort.h"
#include "core/console.h"
#include "core/fail.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/settings.h"

namespace {

// Set while the configuration is read for a check: the values are
// taken, but no file is opened, written or removed.
bool checkOnly = false;

// Where a keyword's value is cut from: no value, the upper-cased line, or
// the line as written.
enum class Source { kNone, kUpper, kWritten };

struct Keyword;
// Takes a line's value into `settings`; `row` is the keyword's own row.
using Apply = void (*)(const Keyword& row, const std::string& value);

struct Keyword {
  ConfigKey key;        // the row's name; rows stand in the order of ConfigKey
  const char* literal;  // what the upper-cased line begins with
  Source source;
  Apply apply;
  std::string Settings::*path = nullptr;  // the path the value fills, as held; the check shows it
};

void TakePath(const Keyword& row, const std::string& value) { settings.*row.path = value; }

void TakeDirectory(const Keyword& row, const std::string& value) {
  settings.*row.path = value;
  AddBackslash(settings.*row.path);
}

void StartLog(const Keyword& row, const std::string& value) {
  std::string& path = settings.*row.path;
  path = value.empty() ? "kandu.log" : value;
  settings.logEnabled = 1;
  if (checkOnly) return;
  if (!OpenLogFile(path))
    ReportFileToStderr("Ich kann die Logdatei ", path, " nicht oeffnen; es wird nichts protokolliert",
                       errno);
  WriteLog("Kandu/2", LogKind::kStart);
}

// A value that reads as an address is held as the poster's address is
// written (2:240/5.0 as 2:240/5), so that the two texts compare equal; any
// other value as written.
void AddDownlink(const Keyword&, const std::string& value) {
  Address address;
  try {
    settings.downlinks.push_back(ReadAddress(value, &address) ? AddressText(address) : value);
  } catch (const std::bad_alloc&) {
    // The console shows the text of the message search's memory failure;
    // only the log names the downlink list.
    EndRunOnError("\nSpeicherfehler Ermittle-MSG!\n", "Speicherfehler Downlink!");
  }
}

void SetAreafix(const Keyword& row, const std::string& value) {
  settings.areafixTemplate = value;
  int blank = StrPos(settings.areafixTemplate, " ");
  if (blank <= 0) return;
  settings.*row.path = StrLeft(settings.areafixTemplate, blank - 1);
  settings.areafixTemplate = StrMid(settings.areafixTemplate, blank, 0);
  TrimLeft(settings.areafixTemplate);
  settings.areafixEnabled = 1;
  // The request file is left as it is: a request stays until whatever
  // carries it out removes its line, and each run appends its own.
}

// In the order of the tests: the first literal that begins the line decides.
constexpr Keyword kKeywords[] = {
    {ConfigKey::kNewEchos, "NEUECHOS ", Source::kUpper, TakePath, &Settings::newEchosPath},
    {ConfigKey::kBadDir, "BADVERZEICHNIS ", Source::kUpper, TakeDirectory, &Settings::badDir},
    {ConfigKey::kMailFlag, "MAILFLAG ", Source::kUpper, TakePath, &Settings::mailFlagPath},
    {ConfigKey::kNetmailDir, "NETMAILDIR ", Source::kUpper, TakeDirectory, &Settings::netmailDir},
    {ConfigKey::kMainAka, "MAINAKA ", Source::kUpper,
     [](const Keyword&, const std::string& v) { settings.mainAka = v; }},
    {ConfigKey::kPs, "MSGPS ", Source::kWritten,
     [](const Keyword&, const std::string& v) {
       settings.psText = v;
       settings.psEnabled = 1;
     }},
    {ConfigKey::kNetmailOut, "NETMAILOUT ", Source::kUpper,
     [](const Keyword& row, const std::string& v) {
       TakeDirectory(row, v);
       settings.netmailOutEnabled = 1;
     },
     &Settings::netmailOutDir},
    {ConfigKey::kWaitDays, "WARTEZEIT ", Source::kWritten,
     [](const Keyword&, const std::string& v) { settings.waitDays = NumberAtStart(v); }},
    {ConfigKey::kMsgToAll, "MSGANALLE", Source::kNone,
     [](const Keyword&, const std::string&) { settings.msgToAll = 1; }},
    {ConfigKey::kLogFile, "LOGFILE ", Source::kUpper, StartLog, &Settings::logPath},
    {ConfigKey::kChangeEcho, "ECHOAENDERN", Source::kNone,
     [](const Keyword&, const std::string&) { settings.changeEcho = 1; }},
    {ConfigKey::kInfoOnly, "NURINFO", Source::kNone,
     [](const Keyword&, const std::string&) { settings.infoOnly = 1; }},
    {ConfigKey::kDownlink, "DOWNLINK ", Source::kUpper, AddDownlink},
    {ConfigKey::kAreafix, "AREAFIX ", Source::kWritten, SetAreafix, &Settings::areafixPath},
    {ConfigKey::kChangeover, "UMSTELLUNG ", Source::kWritten,
     [](const Keyword&, const std::string& v) { settings.changeoverDate = v; }},
    {ConfigKey::kTransitionEnd, "UEBERGANGSFRIST ", Source::kWritten,
     [](const Keyword&, const std::string& v) { settings.transitionEndDate = v; }},
    {ConfigKey::kPacketDir, "PAKETVERZEICHNIS ", Source::kUpper, TakeDirectory, &Settings::packetDir},
    {ConfigKey::kNoticeLimit, "NOTIZGRENZE ", Source::kWritten,
     [](const Keyword&, const std::string& v) { settings.noticeLimit = NumberAtStart(v); }},
    {ConfigKey::kTosserConfig, "TOSSERKONFIG ", Source::kUpper, TakePath, &Settings::tosserConfigPath},
};

// A key names its row by its place in the table.
constexpr bool RowsInKeyOrder() {
  for (size_t i = 0; i < std::size(kKeywords); ++i)
    if (static_cast<size_t>(kKeywords[i].key) != i) return false;
  return std::size(kKeywords) == static_cast<size_t>(ConfigKey::kTosserConfig) + 1;
}
static_assert(RowsInKeyOrder(), "a row of kKeywords for every ConfigKey, in its order");

const Keyword& RowOf(ConfigKey key) { return kKeywords[static_cast<size_t>(key)]; }

// The keyword of a literal, without its blank.
std::string_view NameOf(const Keyword& row) {
  std::string_view literal = row.literal;
  return literal.substr(0, literal.find(' '));
}

// Applies one line. False for an empty line and a comment; `seen` tells the
// keyword it began with, if any, and the value cut from it.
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
    keyword.apply(keyword, value);
    seen->key = keyword.key;
    seen->value = value;
    seen->isSwitch = keyword.source == Source::kNone;
    return true;
  }
  return true;
}

// How a line that stops the run is shown: its first 70 bytes, each byte
// below 32 in caret notation (a tab as ^I), so that what it holds can be
// seen and no control byte reaches the console or the log.
std::string ShownLine(std::string_view written) {
  std::string shown;
  for (char c : written.substr(0, 70)) {
    if (static_cast<unsigned char>(c) < 32) shown.append(1, '^').append(1, static_cast<char>(c + 64));
    else shown += c;
  }
  return shown;
}

// Notes what a run must not pass over: the first line that no keyword
// matched (a later piece of a long line is the rest of its line, never a
// line of its own), and whether the directories that every run needs
// have a value.
void NoteFinding(const ConfigLine& line) {
  ConfigFindings& found = runState.configFindings;
  if (!line.key) {
    if (!line.continued && found.unknownLine == 0) {
      found.unknownLine = line.number;
      found.unknownText = ShownLine(line.text);
    }
    return;
  }
  if (*line.key == ConfigKey::kBadDir) found.badDirGiven = !line.value.empty();
  if (*line.key == ConfigKey::kNetmailDir) found.netmailDirGiven = !line.value.empty();
}

// Reads every line of `file` through the keyword table and notes the
// findings; `seen`, when given, gets each line that is neither empty nor a
// comment.
void ReadLines(File& file, const std::function<void(const ConfigLine&)>& seen) {
  runState.configFindings = ConfigFindings{};
  std::string line;
  bool continued = false;
  // A line longer than one read is read in pieces: the number counts line ends.
  for (int number = 1; file.ReadLine(&line);) {
    ConfigLine parsed;
    parsed.number = number;
    parsed.continued = continued;
    if (HandleLine(std::string(UpToNul(line)), &parsed)) {
      NoteFinding(parsed);
      if (seen) seen(parsed);
    }
    continued = line.back() != '\n';
    if (!continued) ++number;
  }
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
  ReadLines(file, nullptr);
  // A configuration read only in part would run with settings missing.
  if (!file.Close()) EndRunUnreadable(settings.configPath, errno);
}

std::vector<ConfigKey> ConfigKeys() {
  std::vector<ConfigKey> keys;
  for (const Keyword& keyword : kKeywords) keys.push_back(keyword.key);
  return keys;
}

std::string KeywordName(ConfigKey key) { return std::string(NameOf(RowOf(key))); }

const std::string* KeywordPath(ConfigKey key) {
  const Keyword& row = RowOf(key);
  return row.path ? &(settings.*row.path) : nullptr;
}

bool ReadConfigForCheck(const std::function<void(const ConfigLine&)>& seen) {
  File file = File::Open(settings.configPath, OpenMode::kRead, true);
  if (!file.IsOpen()) return false;
  struct CheckOnly {
    CheckOnly() { checkOnly = true; }
    ~CheckOnly() { checkOnly = false; }
  } scope;
  ReadLines(file, seen);
  return true;
}

bool ConfigFileExists() {
  FileState state;
  return GetFileState(settings.configPath, &state);
}

void RequireConfiguration() {
  const ConfigFindings& found = runState.configFindings;
  std::string before, after;
  if (found.unknownLine != 0) {
    before = "Unbekannte Zeile " + std::to_string(found.unknownLine) + " in ";
    after = ": " + found.unknownText;
  } else if (!found.badDirGiven || !found.netmailDirGiven) {
    before = "Kein " + KeywordName(found.badDirGiven ? ConfigKey::kNetmailDir : ConfigKey::kBadDir) +
             " in ";
  } else {
    return;
  }
  runState.keepNoticeList = 1;
  EndRunAbout(before, settings.configPath, after);
}
