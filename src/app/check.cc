// The check of a system before its first run (see check.h). It reads the
// configuration through the same keyword table as a run, in the mode that
// opens no log and removes no file, and then looks at every directory and
// file the configuration names, without writing any of them.
#include "app/check.h"

// Standard library.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <vector>

// Utility library.
#include "util/address.h"
#include "os/host_paths.h"
#include "os/platform.h"
#include "util/text.h"

// Records and output.
#include "core/settings.h"

// What is checked.
#include "files/echo_table.h"
#include "files/config.h"

namespace {

struct Findings {
  int warnings = 0;
  int hints = 0;
};

// Plain ASCII: code page 437 letters and control characters become '?'.
std::string Ascii(std::string_view text) {
  std::string plain(text);
  for (char& ch : plain)
    if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) > 126) ch = '?';
  return plain;
}

void Say(Findings* findings, bool warning, const std::string& file, int line, const std::string& text) {
  std::string where = line > 0 ? file + ":" + std::to_string(line) : file;
  std::string out = Ascii(where + ": " + (warning ? "Warnung: " : "Hinweis: ") + text) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  ++(warning ? findings->warnings : findings->hints);
}

// The Levenshtein distance, for the keyword a typo probably meant.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

void CheckUnknownLine(Findings* findings, const std::string& file, const ConfigLine& line) {
  std::string word = UpperCopy(line.text.substr(0, line.text.find_first_of(" \t")));
  std::string nearest;
  size_t best = 3;
  for (const std::string& keyword : ConfigKeywords()) {
    if (word == keyword) {
      Say(findings, true, file, line.number,
          keyword + " ohne Leerzeichen und Wert dahinter: die Zeile wird nicht verstanden");
      return;
    }
    size_t distance = Distance(word, keyword);
    if (distance < best) {
      best = distance;
      nearest = keyword;
    }
  }
  std::string text = "unbekanntes Schluesselwort '" + word + "', die Zeile wird uebergangen";
  if (!nearest.empty()) text += " (gemeint: " + nearest + "?)";
  Say(findings, true, file, line.number, text);
}

// The directory part of a held file path ("" for the working directory).
std::string DirectoryOf(const std::string& path) {
  size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Whether the held directory `dir` is there as a directory this user may
// write to. False (after a warning) when it is not.
bool CheckDirectory(Findings* findings, const std::string& file, int line, const std::string& keyword,
                    const std::string& dir) {
  std::string probe = dir.empty() ? "." : dir;
  std::string shown = dir.empty() ? "Arbeitsverzeichnis" : "Verzeichnis " + dir;
  FileState state;
  if (!GetFileState(probe, &state)) {
    Say(findings, true, file, line, keyword + ": " + shown + " gibt es nicht (" + HostPath(probe) + ")");
    return false;
  }
  if (!state.isDirectory) {
    Say(findings, true, file, line, keyword + ": " + dir + " ist kein Verzeichnis (" + HostPath(probe) + ")");
    return false;
  }
  if (!IsWritableDirectory(probe)) {
    Say(findings, true, file, line, keyword + ": " + shown + " ist fuer diesen Benutzer nicht beschreibbar");
    return false;
  }
  return true;
}

void CheckNetmailDir(Findings* findings, const std::string& file, int line, const std::string& keyword,
                     const std::string& dir) {
  if (!CheckDirectory(findings, file, line, keyword, dir)) return;
  if (FindMsgFiles(dir, false).empty())
    Say(findings, true, file, line,
        keyword + ": " + (dir.empty() ? std::string("das Arbeitsverzeichnis") : dir) +
            " enthaelt keine *.msg: die erste Notiz wuerde 1.msg, die Tosser als Hochwassermarke"
            " nie versenden; eine leere 1.msg anlegen");
}

// The name under which a file the run creates will appear.
void HintNewFile(Findings* findings, const std::string& file, int line, const std::string& keyword,
                 const std::string& path) {
  FileState state;
  if (GetFileState(path, &state)) return;
  Say(findings, false, file, line,
      keyword + ": die Datei wird neu als " + HostPath(path) + " angelegt (Skripte muessen diesen Namen pruefen)");
}

bool IsDate(const std::string& text) {
  if (text.size() != 10 || text[2] != '.' || text[5] != '.') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  int day = std::stoi(text.substr(0, 2)), month = std::stoi(text.substr(3, 2));
  return day >= 1 && day <= 31 && month >= 1 && month <= 12;
}

void CheckTable(Findings* findings, const std::string& configFile, int configLine) {
  const std::string& path = settings.newEchosPath;
  FileState state;
  if (!GetFileState(path, &state)) {
    Say(findings, true, configFile, configLine,
        "NEUECHOS: die Tabelle " + path + " gibt es nicht (" + HostPath(path) + "): keine Nachricht ist relevant");
    return;
  }
  File table = File::Open(path, OpenMode::kRead, true);
  if (!table.IsOpen()) {
    Say(findings, true, configFile, configLine, "NEUECHOS: die Tabelle " + path + " kann nicht gelesen werden");
    return;
  }
  std::map<std::string, int> lineOfTag;
  int echoLines = 0;
  std::string line, replacement, searchText;
  for (int number = 1; table.ReadLine(&line);) {
    int here = number;
    if (!line.empty() && line.back() == '\n') ++number;
    // As for the lookup, a line's text ends at its first NUL.
    const std::string text(UpToNul(line));
    std::string upper = UpperCopy(text);
    if (upper.compare(0, 8, "ECHOAREA") != 0) continue;
    ++echoLines;
    if (upper.compare(0, 9, "ECHOAREA ") != 0) {
      Say(findings, true, path, here, "hinter ECHOAREA fehlt das Leerzeichen: die Zeile passt nie");
      continue;
    }
    if (!ParseEchoTableLine(text, &replacement, &searchText)) {
      Say(findings, true, path, here, "hinter dem Ersatz-Tag fehlt ein Leerzeichen: die Zeile passt nie");
      continue;
    }
    // The old tags stand before the description; each matches only with a
    // blank before and behind it.
    std::string tags = searchText.substr(1, searchText.find('"') == std::string::npos
                                                ? std::string::npos
                                                : searchText.find('"') - 1);
    bool tabbed = text.substr(0, text.find('"')).find('\t') != std::string::npos;
    if (tabbed)
      Say(findings, true, path, here, "Tabulator zwischen den Tags: Tags muessen durch Leerzeichen getrennt sein");
    std::vector<std::string> words;
    for (size_t start = 0; start < tags.size();) {
      size_t end = tags.find(' ', start);
      if (end == std::string::npos) {
        std::string last = tags.substr(start);
        while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.pop_back();
        if (!last.empty() && last.find('\t') == std::string::npos)
          Say(findings, true, path, here,
              "das letzte alte Tag " + last + " hat kein Leerzeichen dahinter: es passt nie");
        break;
      }
      if (end > start) words.push_back(tags.substr(start, end - start));
      start = end + 1;
    }
    bool anyTag = false;
    for (const std::string& tag : words) {
      if (tag.find_first_of("\t\r\n") != std::string::npos) continue;
      anyTag = true;
      auto [earlier, first] = lineOfTag.try_emplace(tag, here);
      if (!first && earlier->second != here) {
        Say(findings, true, path, here,
            "das alte Tag " + tag + " steht schon in Zeile " + std::to_string(earlier->second) +
                "; es gilt diese spaetere Zeile");
        earlier->second = here;
      }
    }
    if (!tabbed && !anyTag && tags.find_first_not_of(" \r\n") == std::string::npos)
      Say(findings, true, path, here, "die Zeile nennt kein altes Tag");
  }
  if (table.Failed()) Say(findings, true, path, 0, "Lesefehler");
  if (echoLines == 0) Say(findings, true, path, 0, "keine ECHOAREA-Zeile: keine Nachricht ist relevant");
}

}  // namespace

int CheckSystem(const std::string& configPath) {
  Findings findings;
  const std::string& file = configPath;
  settings.configPath = configPath;
  std::map<std::string, int> lineOf;  // keyword: the line that counts (the last)
  struct Downlink {
    std::string written;
    int line;
  };
  std::vector<Downlink> downlinks;
  bool read = ReadConfigForCheck([&](const ConfigLine& line) {
    if (line.keyword.empty()) {
      CheckUnknownLine(&findings, file, line);
      return;
    }
    lineOf[line.keyword] = line.number;
    if (line.keyword == "DOWNLINK") downlinks.push_back({line.value, line.number});
  });
  if (!read) {
    FileState state;
    Say(&findings, true, file, 0,
        GetFileState(file, &state) ? "die Konfiguration kann nicht gelesen werden"
                                   : "die Konfiguration gibt es im Arbeitsverzeichnis nicht");
  } else {
    auto where = [&](const char* keyword) {
      auto found = lineOf.find(keyword);
      return found == lineOf.end() ? 0 : found->second;
    };
    auto missing = [&](const char* keyword, const char* consequence) {
      if (where(keyword) != 0) return false;
      Say(&findings, true, file, 0, std::string(keyword) + " fehlt: " + consequence);
      return true;
    };

    if (!missing("NEUECHOS", "ohne Tabelle ist keine Nachricht relevant")) CheckTable(&findings, file, where("NEUECHOS"));
    missing("BADVERZEICHNIS", "es wird das Arbeitsverzeichnis durchsucht");
    CheckDirectory(&findings, file, where("BADVERZEICHNIS"), "BADVERZEICHNIS", settings.badDir);
    missing("NETMAILDIR", "die Notizen entstehen im Arbeitsverzeichnis");
    CheckNetmailDir(&findings, file, where("NETMAILDIR"), "NETMAILDIR", settings.netmailDir);
    if (settings.netmailOutEnabled)
      CheckNetmailDir(&findings, file, where("NETMAILOUT"), "NETMAILOUT", settings.netmailOutDir);

    struct NamedFile {
      const char* keyword;
      const std::string& path;
    };
    std::vector<NamedFile> files;
    if (where("MAILFLAG")) files.push_back({"MAILFLAG", settings.mailFlagPath});
    if (settings.logEnabled) files.push_back({"LOGFILE", settings.logPath});
    if (settings.areafixEnabled) files.push_back({"AREAFIX", settings.areafixPath});
    if (where("AREAFIX") && !settings.areafixEnabled)
      Say(&findings, true, file, where("AREAFIX"), "AREAFIX braucht eine Datei und eine Vorlage");
    for (const NamedFile& named : files) {
      if (CheckDirectory(&findings, file, where(named.keyword), named.keyword, DirectoryOf(named.path)))
        HintNewFile(&findings, file, where(named.keyword), named.keyword, named.path);
    }

    Address address;
    if (!missing("MAINAKA", "die Notizen tragen keine Absenderadresse") && !ReadAddress(settings.mainAka, &address))
      Say(&findings, true, file, where("MAINAKA"),
          "MAINAKA " + settings.mainAka + " ist keine Adresse Zone:Netz/Knoten[.Point]");
    for (size_t i = 0; i < downlinks.size(); ++i) {
      const Downlink& downlink = downlinks[i];
      if (!ReadAddress(downlink.written, &address)) {
        Say(&findings, true, file, downlink.line,
            "DOWNLINK " + downlink.written + " ist keine Adresse Zone:Netz/Knoten[.Point]");
        continue;
      }
      if (downlink.written.size() < 2 || downlink.written.compare(downlink.written.size() - 2, 2, ".0") != 0)
        continue;
      // An address is held in the poster's one text, without the point 0.
      Say(&findings, false, file, downlink.line,
          "DOWNLINK " + downlink.written + " wird als " + AddressText(address) + " verglichen, wie ohne '.0'");
    }

    for (const char* keyword : {"UMSTELLUNG", "UEBERGANGSFRIST"}) {
      const std::string& value =
          std::string_view(keyword) == "UMSTELLUNG" ? settings.changeoverDate : settings.transitionEndDate;
      if (!value.empty() && !IsDate(value))
        Say(&findings, true, file, where(keyword),
            std::string(keyword) + " " + value + " ist kein Datum TT.MM.JJJJ; es steht so in jeder Notiz");
    }
  }

  std::string summary = findings.warnings == 0 ? "keine Warnungen" : std::to_string(findings.warnings) + " Warnung(en)";
  summary = Ascii(file + ": Pruefung beendet, " + summary + ", " + std::to_string(findings.hints) + " Hinweis(e)") + "\n";
  std::fwrite(summary.data(), 1, summary.size(), stdout);
  std::fflush(stdout);
  return findings.warnings == 0 ? 0 : 1;
}
