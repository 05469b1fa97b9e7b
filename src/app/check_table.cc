// The replacement-echo table's part of `kandu --check` (see check_table.h).
// A line is taken apart as the lookup takes it, and its old tags are the
// lookup's framed words, so that what is reported as never matching never
// matches a lookup either; what stops a run is found as the run finds it.
#include "app/check_table.h"

// Standard library.
#include <map>
#include <string_view>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/text.h"

// What is checked.
#include "files/config.h"
#include "files/echo_table.h"

namespace {

// The old tags already seen: tag, the last line naming it.
using LineOfTag = std::map<std::string, int>;

// Checks an ECHOAREA line `text` (its line number `here` in the table at
// `path`) that the lookup takes apart.
void CheckOldTags(Findings* findings, const std::string& path, int here, const std::string& text,
                  const std::string& searchText, LineOfTag* lineOfTag) {
  // The old tags stand before the description; each matches only with a
  // blank before and behind it.
  std::string tags = searchText.substr(1, searchText.find('"') == std::string::npos
                                              ? std::string::npos
                                              : searchText.find('"') - 1);
  bool tabbed = text.substr(0, text.find('"')).find('\t') != std::string::npos;
  if (tabbed)
    Warn(findings, path, here, "Tabulator zwischen den Tags: Tags muessen durch Leerzeichen getrennt sein");
  // What follows the last blank has no blank behind it.
  std::string last = tags.substr(tags.rfind(' ') + 1);
  while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.pop_back();
  if (!last.empty() && last.find('\t') == std::string::npos)
    Warn(findings, path, here,
         "das letzte alte Tag " + last + " hat kein Leerzeichen dahinter: es passt nie");
  bool anyTag = false;
  for (std::string_view tag : FramedWords(tags)) {
    if (tag.empty() || tag.find_first_of("\t\r\n") != std::string_view::npos) continue;
    anyTag = true;
    auto [earlier, first] = lineOfTag->try_emplace(std::string(tag), here);
    if (!first && earlier->second != here) {
      Warn(findings, path, here,
           "das alte Tag " + std::string(tag) + " steht schon in Zeile " +
               std::to_string(earlier->second) + "; es gilt diese spaetere Zeile");
      earlier->second = here;
    }
  }
  if (!tabbed && !anyTag && tags.find_first_not_of(" \r\n") == std::string::npos)
    Warn(findings, path, here, "die Zeile nennt kein altes Tag");
}

// What stops every run at its start: a table that would move mail in
// circles or into a wrong echo.
void CheckTableFault(Findings* findings, const std::string& path) {
  File table = File::Open(path, OpenMode::kRead, true);
  std::string fault = table.IsOpen() ? TableFault(&table) : std::string();
  if (!fault.empty()) Error(findings, path, 0, fault + ": ein Lauf bricht ab, bevor er etwas tut");
}

}  // namespace

void CheckTable(Findings* findings, const std::string& configFile, int configLine) {
  const std::string& path = *KeywordPath(ConfigKey::kNewEchos);
  const std::string keyword = KeywordName(ConfigKey::kNewEchos);
  FileState state;
  if (!GetFileState(path, &state)) {
    Warn(findings, configFile, configLine,
         keyword + ": die Tabelle " + path + " gibt es nicht (" + HostPath(path) +
             "): keine Nachricht ist relevant");
    return;
  }
  File table = File::Open(path, OpenMode::kRead, true);
  if (!table.IsOpen()) {
    Warn(findings, configFile, configLine,
         keyword + ": die Tabelle " + path + " kann nicht gelesen werden");
    return;
  }
  LineOfTag lineOfTag;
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
      Warn(findings, path, here, "hinter ECHOAREA fehlt das Leerzeichen: die Zeile passt nie");
      continue;
    }
    if (!ParseEchoTableLine(text, &replacement, &searchText)) {
      Warn(findings, path, here, "hinter dem Ersatz-Tag fehlt ein Leerzeichen: die Zeile passt nie");
      continue;
    }
    CheckOldTags(findings, path, here, text, searchText, &lineOfTag);
  }
  if (table.Failed()) Warn(findings, path, 0, "Lesefehler");
  if (echoLines == 0) Warn(findings, path, 0, "keine ECHOAREA-Zeile: keine Nachricht ist relevant");
  CheckTableFault(findings, path);
}
