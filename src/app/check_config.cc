// The configuration's part of `kandu --check` (see check_config.h). It reads
// the configuration through the same keyword table as a run, in the mode
// that opens no log and removes no file, and then looks at every directory
// and file it names, without writing any of them.
#include "app/check_config.h"

// Standard library.
#include <algorithm>
#include <string_view>
#include <utility>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/address.h"
#include "util/text.h"

// Records.
#include "core/settings.h"

// What is checked.
#include "files/config.h"

// The check's parts before this one.
#include "app/check_access.h"

namespace {

// A line that named no keyword: a keyword without its value, or a word that
// is none, with the keyword it probably meant.
void CheckUnknownLine(Findings* findings, const std::string& file, const ConfigLine& line) {
  std::string word = UpperCopy(line.text.substr(0, line.text.find_first_of(" \t")));
  std::string nearest;
  size_t best = 3;
  for (const std::string& keyword : ConfigKeywords()) {
    if (word == keyword) {
      Warn(findings, file, line.number,
           keyword + " ohne Leerzeichen und Wert dahinter: die Zeile wird nicht verstanden");
      return;
    }
    size_t distance = EditDistance(word, keyword);
    if (distance < best) {
      best = distance;
      nearest = keyword;
    }
  }
  std::string text = "unbekanntes Schluesselwort '" + word + "', die Zeile wird uebergangen";
  if (!nearest.empty()) text += " (gemeint: " + nearest + "?)";
  Warn(findings, file, line.number, text);
}

// A switch is on by its line alone: a value behind it ("ECHOAENDERN NEIN")
// switches it on as well.
void CheckSwitchLine(Findings* findings, const std::string& file, const ConfigLine& line) {
  std::string behind = line.text.substr(line.keyword.size());
  TrimLeft(behind);
  if (behind.empty()) return;
  Warn(findings, file, line.number,
       line.keyword + " ist ein Schalter ohne Wert: die Zeile schaltet ihn ein, '" + behind +
           "' dahinter wird uebergangen (ausschalten: ';' vor die Zeile)");
}

// The directory part of a held file path ("" for the working directory); the
// file system takes a slash for a backslash.
std::string DirectoryOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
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

// Whether the held directory `dir` of `keyword` is there as a directory
// this user may write to. False (after a warning) when it is not.
bool CheckDirectory(Findings* findings, const ConfigSeen& seen, const char* keyword,
                    const std::string& dir) {
  const int line = LineOf(seen, keyword);
  std::string probe = DirectoryProbe(dir);
  std::string shown = dir.empty() ? "Arbeitsverzeichnis" : "Verzeichnis " + dir;
  FileState state;
  if (!GetFileState(probe, &state)) {
    Warn(findings, seen.file, line,
         std::string(keyword) + ": " + shown + " gibt es nicht (" + HostPath(dir.empty() ? "." : dir) +
             ")");
    return false;
  }
  if (!state.isDirectory) {
    Warn(findings, seen.file, line,
         std::string(keyword) + ": " + dir + " ist kein Verzeichnis (" + HostPath(probe) + ")");
    return false;
  }
  if (!IsWritableDirectory(probe)) {
    Warn(findings, seen.file, line,
         std::string(keyword) + ": " + shown + " ist fuer diesen Benutzer nicht beschreibbar");
    return false;
  }
  WarnIfOthersMayWrite(findings, seen.file, line, std::string(keyword) + ": " + shown, state);
  return true;
}

// A netmail directory without a *.msg: a tosser that takes the highest
// number for its high-water mark would never send the first notice.
void CheckNetmailDir(Findings* findings, const ConfigSeen& seen, const char* keyword,
                     const std::string& dir) {
  if (!CheckDirectory(findings, seen, keyword, dir)) return;
  if (FindMsgFiles(dir, false).empty())
    Warn(findings, seen.file, LineOf(seen, keyword),
         std::string(keyword) + ": " + (dir.empty() ? std::string("das Arbeitsverzeichnis") : dir) +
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
  if (settings.changeEcho && !settings.infoOnly && settings.packetDir.empty())
    Warn(findings, seen.file, LineOf(seen, "ECHOAENDERN"),
         "ECHOAENDERN ohne PAKETVERZEICHNIS: die verschobenen Nachrichten bleiben in BAD liegen, ein Tosser wie"
         " crashmail tosst BAD nicht noch einmal");
  if (settings.packetDir.empty() || !CheckDirectory(findings, seen, "PAKETVERZEICHNIS", settings.packetDir))
    return;
  struct NamedDir {
    const char* keyword;
    const std::string& dir;
    bool used;
  };
  const NamedDir others[] = {
      {"BADVERZEICHNIS", settings.badDir, true},
      {"NETMAILDIR", settings.netmailDir, true},
      {"NETMAILOUT", settings.netmailOutDir, settings.netmailOutEnabled != 0},
  };
  for (const NamedDir& other : others) {
    if (!other.used || !SameDirectory(settings.packetDir, other.dir)) continue;
    std::string shown = other.dir.empty() ? std::string("(Arbeitsverzeichnis)") : other.dir;
    Warn(findings, seen.file, LineOf(seen, "PAKETVERZEICHNIS"),
         "PAKETVERZEICHNIS " + settings.packetDir + " ist dasselbe Verzeichnis wie " + other.keyword +
             " " + shown +
             ": die Pakete brauchen ein Verzeichnis fuer sich, aus dem nur der Tosser sie nimmt");
  }
}

void CheckDirectories(Findings* findings, const ConfigSeen& seen) {
  WarnIfMissing(findings, seen, "BADVERZEICHNIS", "es wird das Arbeitsverzeichnis durchsucht");
  CheckDirectory(findings, seen, "BADVERZEICHNIS", settings.badDir);
  WarnIfMissing(findings, seen, "NETMAILDIR", "die Notizen entstehen im Arbeitsverzeichnis");
  CheckNetmailDir(findings, seen, "NETMAILDIR", settings.netmailDir);
  if (settings.netmailOutEnabled) CheckNetmailDir(findings, seen, "NETMAILOUT", settings.netmailOutDir);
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
  struct NamedFile {
    const char* keyword;
    const std::string& path;
  };
  std::vector<NamedFile> files;
  if (LineOf(seen, "MAILFLAG")) files.push_back({"MAILFLAG", settings.mailFlagPath});
  if (settings.logEnabled) files.push_back({"LOGFILE", settings.logPath});
  if (settings.areafixEnabled) files.push_back({"AREAFIX", settings.areafixPath});
  if (LineOf(seen, "AREAFIX") && !settings.areafixEnabled)
    Warn(findings, seen.file, LineOf(seen, "AREAFIX"), "AREAFIX braucht eine Datei und eine Vorlage");
  for (const NamedFile& named : files) {
    if (!CheckDirectory(findings, seen, named.keyword, DirectoryOf(named.path))) continue;
    FileState state;
    if (!GetFileState(named.path, &state))
      Hint(findings, seen.file, LineOf(seen, named.keyword),
           std::string(named.keyword) + ": die Datei wird neu als " + HostPath(named.path) +
               " angelegt (Skripte muessen diesen Namen pruefen)");
  }
  int waiting = settings.areafixEnabled ? WaitingRequests(settings.areafixPath) : 0;
  if (waiting > 0)
    Hint(findings, seen.file, LineOf(seen, "AREAFIX"),
         "AREAFIX: " +
             (waiting == 1 ? std::string("1 Zeile wartet") : std::to_string(waiting) + " Zeilen warten") +
             " in " + HostPath(settings.areafixPath) + " darauf, ausgefuehrt zu werden");
}

void CheckAddresses(Findings* findings, const ConfigSeen& seen) {
  Address address;
  if (!WarnIfMissing(findings, seen, "MAINAKA", "die Notizen tragen keine Absenderadresse") &&
      !ReadAddress(settings.mainAka, &address))
    Warn(findings, seen.file, LineOf(seen, "MAINAKA"),
         "MAINAKA " + settings.mainAka + " ist keine Adresse Zone:Netz/Knoten[.Point]");
  for (const ConfigSeen::Downlink& downlink : seen.downlinks) {
    if (!ReadAddress(downlink.written, &address)) {
      Warn(findings, seen.file, downlink.line,
           "DOWNLINK " + downlink.written + " ist keine Adresse Zone:Netz/Knoten[.Point]");
      continue;
    }
    if (downlink.written.size() < 2 || downlink.written.compare(downlink.written.size() - 2, 2, ".0") != 0)
      continue;
    // An address is held in the poster's one text, without the point 0.
    Hint(findings, seen.file, downlink.line,
         "DOWNLINK " + downlink.written + " wird als " + AddressText(address) +
             " verglichen, wie ohne '.0'");
  }
}

// The run takes the number at the very start of the value (a sign allowed),
// and 0 days when there is none.
void CheckWaitDays(Findings* findings, const ConfigSeen& seen) {
  const int line = LineOf(seen, "WARTEZEIT");
  const std::string& value = seen.waitDays;
  size_t first = value.starts_with('+') || value.starts_with('-') ? 1 : 0;
  bool number = first < value.size() && value[first] >= '0' && value[first] <= '9';
  if (line == 0 || number) return;
  Warn(findings, seen.file, line,
       "WARTEZEIT " + value +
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
  for (const char* keyword : {"UMSTELLUNG", "UEBERGANGSFRIST"}) {
    const std::string& value = std::string_view(keyword) == "UMSTELLUNG" ? settings.changeoverDate
                                                                         : settings.transitionEndDate;
    if (!value.empty() && !IsDate(value))
      Warn(findings, seen.file, LineOf(seen, keyword),
           std::string(keyword) + " " + value + " ist kein Datum TT.MM.JJJJ; es steht so in jeder Notiz");
  }
}

}  // namespace

bool CheckConfigLines(Findings* findings, const std::string& file, ConfigSeen* seen) {
  seen->file = file;
  settings.configPath = file;
  bool read = ReadConfigForCheck([&](const ConfigLine& line) {
    if (line.keyword.empty()) {
      CheckUnknownLine(findings, file, line);
      return;
    }
    seen->lineOf[line.keyword] = line.number;
    if (line.isSwitch) CheckSwitchLine(findings, file, line);
    if (line.keyword == "WARTEZEIT") seen->waitDays = line.value;
    if (line.keyword == "DOWNLINK") seen->downlinks.push_back({line.value, line.number});
  });
  if (read) return true;
  FileState state;
  Warn(findings, file, 0,
       GetFileState(file, &state) ? "die Konfiguration kann nicht gelesen werden"
                                  : "die Konfiguration gibt es im Arbeitsverzeichnis nicht");
  return false;
}

int LineOf(const ConfigSeen& seen, const char* keyword) {
  auto found = seen.lineOf.find(keyword);
  return found == seen.lineOf.end() ? 0 : found->second;
}

bool WarnIfMissing(Findings* findings, const ConfigSeen& seen, const char* keyword,
                   const char* consequence) {
  if (LineOf(seen, keyword) != 0) return false;
  Warn(findings, seen.file, 0, std::string(keyword) + " fehlt: " + consequence);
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
  struct NamedPath {
    const char* keyword;
    const std::string& path;
  };
  const NamedPath named[] = {
      {"NEUECHOS", settings.newEchosPath},    {"BADVERZEICHNIS", settings.badDir},
      {"MAILFLAG", settings.mailFlagPath},    {"NETMAILDIR", settings.netmailDir},
      {"NETMAILOUT", settings.netmailOutDir}, {"LOGFILE", settings.logPath},
      {"AREAFIX", settings.areafixPath},      {"PAKETVERZEICHNIS", settings.packetDir},
  };
  // In the order of the lines that name them.
  std::vector<std::pair<int, std::string>> shown;
  for (const NamedPath& path : named) {
    int line = LineOf(seen, path.keyword);
    if (line != 0 && !path.path.empty())
      shown.emplace_back(line,
                         std::string(path.keyword) + " " + path.path + " (" + HostPath(path.path) + ")");
  }
  std::sort(shown.begin(), shown.end());
  for (const auto& [line, text] : shown) ShowPath(seen.file, line, text);
}
