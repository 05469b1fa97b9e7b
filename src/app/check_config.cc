// The configuration's part of `kandu --check` (see check_config.h). It reads
// the configuration through the same keyword table as a run, in the mode
// that opens no log and removes no file, and then looks at every directory
// and file it names, without writing any of them.
#include "app/check_config.h"

// Standard library.
#include <algorithm>
#include <utility>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/address.h"
#include "util/text.h"

// Records.
#include "core/run_state.h"
#include "core/settings.h"

// What is checked.
#include "files/config.h"

// The check's parts before this one.
#include "app/check_access.h"

namespace {

// The path that the line of `key`, a keyword whose value is a path, fills.
const std::string& PathOf(ConfigKey key) { return *KeywordPath(key); }

// A line that named no keyword, which stops every run: a keyword without
// its value, or a word that is none, with the keyword it probably meant.
// The later pieces of a long line are the rest of their line.
void CheckUnknownLine(Findings* findings, const std::string& file, const ConfigLine& line) {
  if (line.continued) return;
  std::string word = UpperCopy(line.text.substr(0, line.text.find_first_of(" \t")));
  std::string nearest;
  size_t best = 3;
  for (ConfigKey key : ConfigKeys()) {
    std::string keyword = KeywordName(key);
    if (word == keyword) {
      Error(findings, file, line.number,
            keyword +
                " ohne Leerzeichen und Wert dahinter: die Zeile wird nicht verstanden, ein Lauf bricht ab");
      return;
    }
    size_t distance = EditDistance(word, keyword);
    if (distance < best) {
      best = distance;
      nearest = keyword;
    }
  }
  std::string text = "unbekanntes Schluesselwort '" + word + "', ein Lauf bricht ab";
  if (!nearest.empty()) text += " (gemeint: " + nearest + "?)";
  Error(findings, file, line.number, text);
}

// A switch is on by its line alone: a value behind it ("ECHOAENDERN NEIN")
// switches it on as well.
void CheckSwitchLine(Findings* findings, const std::string& file, const ConfigLine& line) {
  const std::string keyword = KeywordName(*line.key);
  std::string behind = line.text.substr(keyword.size());
  TrimLeft(behind);
  if (behind.empty()) return;
  Warn(findings, file, line.number,
       keyword + " ist ein Schalter ohne Wert: die Zeile schaltet ihn ein, '" + behind +
           "' dahinter wird uebergangen (ausschalten: ';' vor die Zeile)");
}

// The held directory `dir` as the file system is asked for it: without its
// closing separator, so that a file of that name is found as a file (the
// name with the separator is none), and "." for the working directory.
std::string DirectoryProbe(const std::string& dir) {
  std::string probe = dir;
  if (probe.size() > 1 && (probe.back() == '\\' || probe.back() == '/') && probe[probe.size() - 2] != ':')
    probe.pop_back();
  return probe.empty() ? "." : probe;
}

// Whether the held directory `dir` of `key` is there as a directory
// this user may write to. False (after a warning) when it is not.
bool CheckDirectory(Findings* findings, const ConfigSeen& seen, ConfigKey key, const std::string& dir) {
  const int line = LineOf(seen, key);
  const std::string keyword = KeywordName(key);
  std::string probe = DirectoryProbe(dir);
  std::string shown = dir.empty() ? "Arbeitsverzeichnis" : "Verzeichnis " + dir;
  FileState state;
  if (!GetFileState(probe, &state)) {
    Warn(findings, seen.file, line,
         keyword + ": " + shown + " gibt es nicht (" + HostPath(dir.empty() ? "." : dir) + ")");
    return false;
  }
  if (!state.isDirectory) {
    Warn(findings, seen.file, line,
         keyword + ": " + dir + " ist kein Verzeichnis (" + HostPath(probe) + ")");
    return false;
  }
  if (!IsWritableDirectory(probe)) {
    Warn(findings, seen.file, line,
         keyword + ": " + shown + " ist fuer diesen Benutzer nicht beschreibbar");
    return false;
  }
  WarnIfOthersMayWrite(findings, seen.file, line, keyword + ": " + shown, state);
  return true;
}

// A netmail directory without a *.msg: a tosser that takes the highest
// number for its high-water mark would never send the first notice.
void CheckNetmailDir(Findings* findings, const ConfigSeen& seen, ConfigKey key) {
  const std::string& dir = PathOf(key);
  if (!CheckDirectory(findings, seen, key, dir)) return;
  if (FindMsgFiles(dir, false).empty())
    Warn(findings, seen.file, LineOf(seen, key),
         KeywordName(key) + ": " + (dir.empty() ? std::string("das Arbeitsverzeichnis") : dir) +
             " enthaelt keine *.msg: die erste Notiz wuerde 1.msg, die Tosser als Hochwassermarke"
             " nie versenden; eine leere 1.msg anlegen");
}

// Whether the held directories `a` and `b` are one directory as the file
// system finds them (links followed, any letter case); false when either is
// missing.
bool SameDirectory(const std::string& a, const std::string& b) {
  FileState first, second;
  return GetFileState(DirectoryProbe(a), &first) && GetFileState(DirectoryProbe(b), &second) &&
         first.device == second.device && first.inode == second.inode;
}

// Moved messages reach their new echo only as packets, since a tosser such
// as crashmail cannot toss its bad-mail area again; with NURINFO nothing is
// moved. The packets need a directory of their own that only the tosser
// takes them from.
void CheckPacketDir(Findings* findings, const ConfigSeen& seen) {
  const std::string& packetDir = PathOf(ConfigKey::kPacketDir);
  const std::string packetKeyword = KeywordName(ConfigKey::kPacketDir);
  if (settings.changeEcho && !settings.infoOnly && packetDir.empty())
    Warn(findings, seen.file, LineOf(seen, ConfigKey::kChangeEcho),
         KeywordName(ConfigKey::kChangeEcho) + " ohne " + packetKeyword +
             ": die verschobenen Nachrichten bleiben in BAD liegen, ein Tosser wie"
             " crashmail tosst BAD nicht noch einmal");
  if (packetDir.empty() || !CheckDirectory(findings, seen, ConfigKey::kPacketDir, packetDir)) return;
  struct OtherDir {
    ConfigKey key;
    bool used;
  };
  const OtherDir others[] = {
      {ConfigKey::kBadDir, true},
      {ConfigKey::kNetmailDir, true},
      {ConfigKey::kNetmailOut, settings.netmailOutEnabled != 0},
  };
  for (const OtherDir& other : others) {
    const std::string& dir = PathOf(other.key);
    if (!other.used || !SameDirectory(packetDir, dir)) continue;
    std::string shown = dir.empty() ? std::string("(Arbeitsverzeichnis)") : dir;
    Warn(findings, seen.file, LineOf(seen, ConfigKey::kPacketDir),
         packetKeyword + " " + packetDir + " ist dasselbe Verzeichnis wie " + KeywordName(other.key) +
             " " + shown +
             ": die Pakete brauchen ein Verzeichnis fuer sich, aus dem nur der Tosser sie nimmt");
  }
}

// A directory that every run needs: without its line, or with an empty
// value, a run stops before it examines a message. False then.
bool RequireDirectoryLine(Findings* findings, const ConfigSeen& seen, ConfigKey key, bool given) {
  if (given) return true;
  const int line = LineOf(seen, key);
  Error(findings, seen.file, line,
        KeywordName(key) + (line == 0 ? " fehlt" : " ohne Wert") +
            ": ein Lauf bricht ab, bevor er etwas tut");
  return false;
}

void CheckDirectories(Findings* findings, const ConfigSeen& seen) {
  const ConfigFindings& found = runState.configFindings;
  if (RequireDirectoryLine(findings, seen, ConfigKey::kBadDir, found.badDirGiven))
    CheckDirectory(findings, seen, ConfigKey::kBadDir, PathOf(ConfigKey::kBadDir));
  if (RequireDirectoryLine(findings, seen, ConfigKey::kNetmailDir, found.netmailDirGiven))
    CheckNetmailDir(findings, seen, ConfigKey::kNetmailDir);
  if (settings.netmailOutEnabled) CheckNetmailDir(findings, seen, ConfigKey::kNetmailOut);
  CheckPacketDir(findings, seen);
}

// The request lines that wait in the areafix request file: a run only
// appends to it, and whatever carries a request out removes its line. A
// line holding nothing but blanks is no request.
int WaitingRequests(const std::string& path) {
  File file = File::Open(path, OpenMode::kRead, true);
  int lines = 0;
  bool blank = true;
  // A piece without its "\n" is the start of a longer line, or the last one.
  for (std::string piece; file.ReadLine(&piece);) {
    if (piece.find_first_not_of(" \t\r\n\f\v") != std::string::npos) blank = false;
    if (piece.back() != '\n') continue;
    if (!blank) ++lines;
    blank = true;
  }
  return blank ? lines : lines + 1;
}

// The files a run creates: each in a directory it may write to, and, where
// it is not there yet, the name under which it will appear; and the
// requests that still wait in the areafix request file.
void CheckCreatedFiles(Findings* findings, const ConfigSeen& seen) {
  std::vector<ConfigKey> files;
  if (LineOf(seen, ConfigKey::kMailFlag)) files.push_back(ConfigKey::kMailFlag);
  if (settings.logEnabled) files.push_back(ConfigKey::kLogFile);
  if (settings.areafixEnabled) files.push_back(ConfigKey::kAreafix);
  if (LineOf(seen, ConfigKey::kAreafix) && !settings.areafixEnabled)
    Warn(findings, seen.file, LineOf(seen, ConfigKey::kAreafix),
         KeywordName(ConfigKey::kAreafix) + " braucht eine Datei und eine Vorlage");
  for (ConfigKey key : files) {
    const std::string& path = PathOf(key);
    if (!CheckDirectory(findings, seen, key, DirectoryOf(path))) continue;
    FileState state;
    if (!GetFileState(path, &state))
      Hint(findings, seen.file, LineOf(seen, key),
           KeywordName(key) + ": die Datei wird neu als " + HostPath(path) +
               " angelegt (Skripte muessen diesen Namen pruefen)");
  }
  int waiting = settings.areafixEnabled ? WaitingRequests(PathOf(ConfigKey::kAreafix)) : 0;
  if (waiting > 0)
    Hint(findings, seen.file, LineOf(seen, ConfigKey::kAreafix),
         KeywordName(ConfigKey::kAreafix) + ": " +
             (waiting == 1 ? std::string("1 Zeile wartet") : std::to_string(waiting) + " Zeilen warten") +
             " in " + HostPath(PathOf(ConfigKey::kAreafix)) + " darauf, ausgefuehrt zu werden");
}

void CheckAddresses(Findings* findings, const ConfigSeen& seen) {
  Address address;
  if (!WarnIfMissing(findings, seen, ConfigKey::kMainAka, "die Notizen tragen keine Absenderadresse") &&
      !ReadAddress(settings.mainAka, &address))
    Warn(findings, seen.file, LineOf(seen, ConfigKey::kMainAka),
         KeywordName(ConfigKey::kMainAka) + " " + settings.mainAka +
             " ist keine Adresse Zone:Netz/Knoten[.Point]");
  for (const ConfigSeen::Downlink& downlink : seen.downlinks) {
    if (!ReadAddress(downlink.written, &address)) {
      Warn(findings, seen.file, downlink.line,
           KeywordName(ConfigKey::kDownlink) + " " + downlink.written +
               " ist keine Adresse Zone:Netz/Knoten[.Point]");
      continue;
    }
    if (downlink.written.size() < 2 || downlink.written.compare(downlink.written.size() - 2, 2, ".0") != 0)
      continue;
    // An address is held in the poster's one text, without the point 0.
    Hint(findings, seen.file, downlink.line,
         KeywordName(ConfigKey::kDownlink) + " " + downlink.written + " wird als " +
             AddressText(address) + " verglichen, wie ohne '.0'");
  }
}

// The run takes the number at the very start of the value (a sign allowed),
// and 0 days when there is none.
void CheckWaitDays(Findings* findings, const ConfigSeen& seen) {
  const int line = LineOf(seen, ConfigKey::kWaitDays);
  const std::string& value = seen.waitDays;
  size_t first = value.starts_with('+') || value.starts_with('-') ? 1 : 0;
  bool number = first < value.size() && value[first] >= '0' && value[first] <= '9';
  if (line == 0 || number) return;
  Warn(findings, seen.file, line,
       KeywordName(ConfigKey::kWaitDays) + " " + value +
           " beginnt nicht mit einer Zahl: es gelten 0 Tage, jeder Absender bekommt zu jeder Nachricht eine Notiz");
}

bool IsDate(const std::string& text) {
  if (text.size() != 10 || text[2] != '.' || text[5] != '.') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  int day = std::stoi(text.substr(0, 2)), month = std::stoi(text.substr(3, 2));
  return day >= 1 && day <= 31 && month >= 1 && month <= 12;
}

// The dates stand in every notice as written.
void CheckDates(Findings* findings, const ConfigSeen& seen) {
  struct NamedDate {
    ConfigKey key;
    const std::string& value;
  };
  const NamedDate dates[] = {
      {ConfigKey::kChangeover, settings.changeoverDate},
      {ConfigKey::kTransitionEnd, settings.transitionEndDate},
  };
  for (const auto& [key, value] : dates) {
    if (!value.empty() && !IsDate(value))
      Warn(findings, seen.file, LineOf(seen, key),
           KeywordName(key) + " " + value + " ist kein Datum TT.MM.JJJJ; es steht so in jeder Notiz");
  }
}

}  // namespace

bool CheckConfigLines(Findings* findings, const std::string& file, ConfigSeen* seen) {
  seen->file = file;
  settings.configPath = file;
  bool read = ReadConfigForCheck([&](const ConfigLine& line) {
    if (!line.key) {
      CheckUnknownLine(findings, file, line);
      return;
    }
    seen->lineOf[*line.key] = line.number;
    if (line.isSwitch) CheckSwitchLine(findings, file, line);
    if (line.key == ConfigKey::kWaitDays) seen->waitDays = line.value;
    if (line.key == ConfigKey::kDownlink) seen->downlinks.push_back({line.value, line.number});
  });
  if (read) return true;
  FileState state;
  Warn(findings, file, 0,
       GetFileState(file, &state) ? "die Konfiguration kann nicht gelesen werden"
                                  : "die Konfiguration gibt es im Arbeitsverzeichnis nicht");
  return false;
}

int LineOf(const ConfigSeen& seen, ConfigKey keyword) {
  auto found = seen.lineOf.find(keyword);
  return found == seen.lineOf.end() ? 0 : found->second;
}

bool WarnIfMissing(Findings* findings, const ConfigSeen& seen, ConfigKey keyword, const char* consequence) {
  if (LineOf(seen, keyword) != 0) return false;
  Warn(findings, seen.file, 0, KeywordName(keyword) + " fehlt: " + consequence);
  return true;
}

void CheckConfigValues(Findings* findings, const ConfigSeen& seen) {
  CheckDirectories(findings, seen);
  CheckCreatedFiles(findings, seen);
  CheckAddresses(findings, seen);
  CheckWaitDays(findings, seen);
  CheckDates(findings, seen);
}

void ShowConfiguredPaths(const ConfigSeen& seen) {
  // In the order of the lines that name them.
  std::vector<std::pair<int, std::string>> shown;
  for (ConfigKey key : ConfigKeys()) {
    const std::string* path = KeywordPath(key);
    int line = LineOf(seen, key);
    if (path && line != 0 && !path->empty())
      shown.emplace_back(line, KeywordName(key) + " " + *path + " (" + HostPath(*path) + ")");
  }
  std::sort(shown.begin(), shown.end());
  for (const auto& [line, text] : shown) ShowPath(seen.file, line, text);
}
