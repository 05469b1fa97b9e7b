// The replacement-echo table: parsing its lines, holding them for the run,
// and looking an old tag up.
#include "files/echo_table.h"

// Standard library.
#include <algorithm>
#include <cerrno>
#include <limits>
#include <unordered_map>
#include <unordered_set>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/text.h"

// Records and output.
#include "core/fail.h"
#include "core/run_state.h"
#include "core/settings.h"

namespace {

struct TableLine {
  std::string replacement;
  std::string description;
};

// The table as parsed, held while the file keeps its identity, size and
// modification time, so that a lookup need not read it again; an edit takes
// effect with the next lookup all the same.
struct TableCache {
  bool valid = false;
  std::string path;
  FileState state;
  std::vector<TableLine> lines;
  // For every framed word of a line's search text (FramedWords), the last
  // line holding it: a tag without inner blanks matches exactly there.
  std::unordered_map<std::string, size_t> lastLineOfWord;
  // The old tags of all lines (TableOldTags), in byte order, each once.
  std::vector<std::string> oldTags;
};
TableCache heldTable;

bool StatTable(const std::string& path, FileState* state) {
  return GetFileState(path, state) && state->isRegular;
}

// Takes a table line apart. False for a line that is no ECHOAREA line or
// has no blank behind its replacement tag.
bool ParseLine(const std::string& piece, TableLine* parsed, std::string* searchText) {
  const std::string line(UpToNul(piece));
  std::string upper = UpperCopy(line);
  if (upper.compare(0, 9, "ECHOAREA ") != 0) return false;
  std::string rest = StrMid(upper, 9, 0);
  TrimLeft(rest);
  int blank = StrPos(rest, " ");
  if (blank == 0) return false;
  parsed->replacement = StrLeft(rest, blank - 1);
  // From the tag's last character on, so that an old tag right behind the
  // replacement tag has its framing blank.
  *searchText = StrMid(rest, blank - 1, 0);
  int quote = StrPos(line, "\"");
  if (quote > 0) {
    parsed->description = StrMid(line, quote, 0);
    TrimRight(parsed->description);
  } else {
    parsed->description = "Keine Beschreibung gefunden";
  }
  return true;
}

// Opens the table, or ends the run: without its table the robot would pass
// every message as not relevant, and the marker would pass them for good.
// A table that exists but cannot be read ends it with "nicht lesen".
File OpenTable() {
  if (settings.newEchosPath.empty())
    EndRunOnError("\nKeine Tabelle der Ersatzechos (NEUECHOS) !?!\n",
                  "Keine Tabelle der Ersatzechos (NEUECHOS)");
  File table = File::Open(settings.newEchosPath, OpenMode::kRead, true);
  if (table.IsOpen()) return table;
  int openError = errno;
  FileState any;
  if (GetFileState(settings.newEchosPath, &any)) EndRunUnreadable(settings.newEchosPath, openError);
  EndRunOnFile(settings.newEchosPath, "nicht oeffnen", errno);
}

void SetResult(const TableLine& line) {
  runState.echoFound = 1;
  runState.replacementEcho = line.replacement;
  runState.echoDescription = line.description;
}

void LoadTable() {
  FileState state;
  bool stated = StatTable(settings.newEchosPath, &state);
  if (heldTable.valid && stated && heldTable.path == settings.newEchosPath && state == heldTable.state)
    return;
  heldTable = TableCache{};
  File table = OpenTable();
  std::string line, searchText;
  while (table.ReadLine(&line)) {
    TableLine parsed;
    if (!ParseLine(line, &parsed, &searchText)) continue;
    size_t index = heldTable.lines.size();
    heldTable.lines.push_back(std::move(parsed));
    for (std::string_view word : FramedWords(searchText))
      heldTable.lastLineOfWord[std::string(word)] = index;
    for (std::string_view tag : OldTags(searchText)) heldTable.oldTags.emplace_back(tag);
  }
  std::sort(heldTable.oldTags.begin(), heldTable.oldTags.end());
  heldTable.oldTags.erase(std::unique(heldTable.oldTags.begin(), heldTable.oldTags.end()),
                          heldTable.oldTags.end());
  if (!table.Close()) {
    int error = errno;
    heldTable = TableCache{};
    EndRunUnreadable(settings.newEchosPath, error);
  }
  heldTable.path = settings.newEchosPath;
  heldTable.state = state;
  heldTable.valid = stated;
}

// The plain search, line by line, for tags the word index cannot answer.
void SearchFile(const std::string& framedTag) {
  File table = OpenTable();
  std::string line, searchText;
  TableLine parsed;
  while (table.ReadLine(&line))
    if (ParseLine(line, &parsed, &searchText) && StrPos(searchText, framedTag) != 0) SetResult(parsed);
  if (!table.Close()) EndRunUnreadable(settings.newEchosPath, errno);
}

}  // namespace

bool ParseEchoTableLine(const std::string& line, std::string* replacement, std::string* searchText) {
  TableLine parsed;
  if (!ParseLine(line, &parsed, searchText)) return false;
  *replacement = parsed.replacement;
  return true;
}

std::vector<std::string_view> FramedWords(std::string_view searchText) {
  std::vector<std::string_view> words;
  for (size_t blank = searchText.find(' '); blank != std::string_view::npos;) {
    size_t next = searchText.find(' ', blank + 1);
    if (next == std::string_view::npos) break;
    words.push_back(searchText.substr(blank + 1, next - blank - 1));
    blank = next;
  }
  return words;
}

// The old tags stand before the description: a word of it matches, but
// names no echo.
std::vector<std::string_view> OldTags(std::string_view searchText) {
  std::vector<std::string_view> tags = FramedWords(searchText.substr(0, searchText.find('"')));
  std::erase_if(tags, [](std::string_view tag) { return tag.empty(); });
  return tags;
}

void FindReplacementEcho(const std::string& tag) {
  const std::string framedTag = " " + tag + " ";
  runState.echoFound = 0;
  LoadTable();
  // A tag with a blank inside can match across words: the index cannot
  // answer for it.
  if (tag.find(' ') != std::string::npos) {
    SearchFile(framedTag);
    return;
  }
  auto found = heldTable.lastLineOfWord.find(tag);
  if (found != heldTable.lastLineOfWord.end()) SetResult(heldTable.lines[found->second]);
}

std::string TableFault(File* table) {
  constexpr int kNone = std::numeric_limits<int>::max();
  int loneCrLine = kNone;
  std::vector<std::pair<int, std::string>> replacements;  // line number, tag
  std::unordered_set<std::string> oldTags;
  std::string line, searchText;
  TableLine parsed;
  for (int number = 1; table->ReadLine(&line); ++number) {
    // Read as text, a CR LF is one "\n": a CR left is one without an LF.
    if (loneCrLine == kNone && line.find('\r') != std::string::npos) loneCrLine = number;
    if (!ParseLine(line, &parsed, &searchText)) continue;
    replacements.emplace_back(number, parsed.replacement);
    for (std::string_view tag : OldTags(searchText)) oldTags.emplace(tag);
  }
  for (const auto& [number, tag] : replacements) {
    if (number >= loneCrLine) break;
    if (oldTags.contains(tag)) return tag + " ist Ersatz- und altes Echo";
  }
  if (loneCrLine == kNone) return std::string();
  return "Zeile " + std::to_string(loneCrLine) + " hat ein CR ohne LF";
}

void RequireEchoTable() {
  LoadTable();
  File table = OpenTable();
  std::string fault = TableFault(&table);
  if (!table.Close()) EndRunUnreadable(settings.newEchosPath, errno);
  if (!fault.empty()) EndRunAbout("Die Tabelle ", settings.newEchosPath, " ist fehlerhaft: " + fault);
}

std::vector<std::string> TableOldTags() {
  LoadTable();
  return heldTable.oldTags;
}

void ForgetEchoTable() { heldTable = TableCache{}; }
