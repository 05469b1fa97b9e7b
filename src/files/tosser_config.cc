// crashmail's configuration: its lines and words as crashmail reads them,
// the areas with their links, the nodes, and the questions asked of them.
#include "files/tosser_config.h"

// Standard library.
#include <algorithm>
#include <cerrno>

// Utility library.
#include "os/platform.h"

namespace {

// Where the lines behind an AREA, NETMAIL or LOCALAREA line belong.
enum class Context { kNone, kArea, kOther };

struct Reader {
  TosserConfig config;
  Context context = Context::kNone;
};

unsigned char AsciiUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(static_cast<unsigned char>(a[i])) != AsciiUpper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The bytes of one word from `at` on, which is no blank; `at` ends behind it.
std::string CutWord(std::string_view line, size_t* at) {
  std::string word;
  size_t i = *at;
  bool quoted = line[i] == '"';
  if (quoted) ++i;
  while (i < line.size() && (quoted ? line[i] != '"' : !IsBlank(line[i]))) {
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    word += line[i++];
  }
  if (quoted && i < line.size()) ++i;  // the closing quote
  *at = i;
  return word;
}

// A number part: digits only, counted modulo 65536; empty is no number.
bool ReadPart(std::string_view digits, int* value) {
  unsigned number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    number = (number * 10 + static_cast<unsigned>(c - '0')) & 0xFFFF;
  }
  *value = static_cast<int>(number);
  return true;
}

// Cuts "<part><separator>" from the front of `rest` when `separator` is in it.
bool CutPart(std::string_view* rest, char separator, std::string_view* part) {
  size_t at = rest->find(separator);
  if (at == std::string_view::npos) return false;
  *part = rest->substr(0, at);
  rest->remove_prefix(at + 1);
  return true;
}

// Takes a part when it is there and not empty; a part that is there must be
// digits, one that is empty or absent keeps what `value` holds.
bool TakePart(bool present, std::string_view part, int* value) {
  if (!present || part.empty()) return true;
  return ReadPart(part, value);
}

void AddFault(Reader* reader, const TosserLine& line, std::string what) {
  TosserFault fault{line.number, std::move(what)};
  if (reader->context == Context::kArea && !reader->config.areas.empty())
    reader->config.areas.back().faults.push_back(fault);
  reader->config.faults.push_back(std::move(fault));
}

// Built by appending: GCC 12 at -O3 warns falsely about "\"" + string.
std::string Quoted(std::string_view word) {
  std::string quoted(1, '"');
  return quoted.append(word).append(1, '"');
}

// The NODE line that a node word stands for, or a fault.
const TosserNode* ResolveNode(Reader* reader, const TosserLine& line, std::string_view word,
                              const Address& previous, Address* written) {
  if (!ReadTosserNode(word, previous, written)) {
    AddFault(reader, line, "holds " + Quoted(word) + ", which is no node");
    return nullptr;
  }
  const TosserNode* node = FindNode(reader->config, *written);
  if (!node)
    AddFault(reader, line,
             "names " + Quoted(word) + " (" + TosserNodeText(*written) +
                 "), which has no NODE line before it");
  return node;
}

// False, with a fault, for a line that belongs to no area: crashmail wants
// an AREA line (or, for these, a NETMAIL or LOCALAREA line) before it.
bool InArea(Reader* reader, const TosserLine& line, std::string_view keyword) {
  if (reader->context != Context::kNone) return true;
  AddFault(reader, line, std::string(keyword) + " stands before any AREA line");
  return false;
}

void ReadExport(Reader* reader, const TosserLine& line, const std::vector<std::string>& words,
                size_t index) {
  if (!InArea(reader, line, "EXPORT")) return;
  if (reader->context == Context::kOther) {
    AddFault(reader, line, "has EXPORT under a NETMAIL or LOCALAREA line");
    return;
  }
  TosserArea& area = reader->config.areas.back();
  area.exportLines.push_back(index);
  // Each line abbreviates from nothing: the first entry names its zone.
  Address previous;
  for (size_t i = 1; i < words.size(); ++i) {
    std::string_view word = words[i];
    LinkMark mark = LinkMark::kNone;
    if (!word.empty() && (word[0] == '!' || word[0] == '@' || word[0] == '%')) {
      mark = word[0] == '!'   ? LinkMark::kReadOnly
             : word[0] == '@' ? LinkMark::kWriteOnly
                              : LinkMark::kFeed;
      word.remove_prefix(1);
    }
    const TosserNode* node = ResolveNode(reader, line, word, previous, &previous);
    if (!node) return;
    area.links.push_back({node->address, mark});
  }
}

// BANNED nodes are read each on its own, without marks or abbreviations.
void ReadBanned(Reader* reader, const TosserLine& line, const std::vector<std::string>& words) {
  if (!InArea(reader, line, "BANNED") || reader->context != Context::kArea) return;
  for (size_t i = 1; i < words.size(); ++i) {
    Address written;
    const TosserNode* node = ResolveNode(reader, line, words[i], Address{}, &written);
    if (!node) return;
    reader->config.areas.back().banned.push_back(node->address);
  }
}

void ReadAreaLine(Reader* reader, const TosserLine& line, const std::vector<std::string>& words,
                  size_t index) {
  TosserArea area;
  if (words.size() > 1) area.tag = words[1].substr(0, kTosserTagLimit);
  area.areaLine = index;
  reader->config.areas.push_back(std::move(area));
  reader->context = Context::kArea;
  if (words.size() < 3) AddFault(reader, line, "is an AREA line without its tag and AKA");
}

void ReadNodeLine(Reader* reader, const TosserLine& line, const std::vector<std::string>& words,
                  size_t index) {
  Address address;
  if (words.size() < 2 || !ReadTosserNode(words[1], Address{}, &address)) {
    AddFault(reader, line, "is a NODE line without a node");
    return;
  }
  reader->config.nodes.push_back({address, index});
  if (words.size() < 4) AddFault(reader, line, "is a NODE line without its packer and password");
}

void ReadFlag(Reader* reader, const TosserLine& line, std::string_view keyword) {
  if (!InArea(reader, line, keyword) || reader->context != Context::kArea) return;
  TosserArea& area = reader->config.areas.back();
  if (keyword == "UNCONFIRMED") area.unconfirmed = true;
  else area.readOnlyDefault = true;
}

void ReadLine(Reader* reader, std::string_view text, size_t index) {
  const TosserLine& line = reader->config.lines[index];
  std::vector<std::string> words = TosserWords(text.substr(line.start, line.length));
  // No word, an empty first word and a first word that begins with ";"
  // make no line.
  if (words.empty() || words[0].empty() || words[0][0] == ';') return;
  const std::string& keyword = words[0];
  if (SameWord(keyword, "AREA")) {
    ReadAreaLine(reader, line, words, index);
  } else if (SameWord(keyword, "NETMAIL") || SameWord(keyword, "LOCALAREA")) {
    reader->context = Context::kOther;
  } else if (SameWord(keyword, "EXPORT")) {
    ReadExport(reader, line, words, index);
  } else if (SameWord(keyword, "BANNED")) {
    ReadBanned(reader, line, words);
  } else if (SameWord(keyword, "UNCONFIRMED")) {
    ReadFlag(reader, line, "UNCONFIRMED");
  } else if (SameWord(keyword, "DEFREADONLY")) {
    ReadFlag(reader, line, "DEFREADONLY");
  } else if (SameWord(keyword, "NODE")) {
    ReadNodeLine(reader, line, words, index);
  }
}

}  // namespace

std::vector<TosserLine> TosserLines(std::string_view text) {
  std::vector<TosserLine> lines;
  for (size_t start = 0; start < text.size();) {
    TosserLine line;
    line.start = start;
    line.number = static_cast<int>(lines.size()) + 1;
    size_t feed = text.find('\n', start);
    size_t limit = start + kTosserLineLimit;
    if (feed != std::string_view::npos && feed < limit) {
      line.end = feed + 1;
      line.length = feed - start - (feed > start && text[feed - 1] == '\r' ? 1 : 0);
    } else {
      line.end = std::min(limit, text.size());
      line.length = line.end - start;
    }
    lines.push_back(line);
    start = line.end;
  }
  return lines;
}

std::vector<std::string> TosserWords(std::string_view line) {
  line = line.substr(0, line.find('\0'));
  std::vector<std::string> words;
  size_t at = 0;
  for (;;) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) return words;
    words.push_back(CutWord(line, &at));
  }
}

bool ReadTosserNode(std::string_view word, const Address& previous, Address* node) {
  std::string_view rest = word, zone, net, point;
  bool hasZone = CutPart(&rest, ':', &zone);
  bool hasNet = CutPart(&rest, '/', &net);
  size_t dot = rest.find('.');
  std::string_view nodePart = rest.substr(0, dot);
  if (dot != std::string_view::npos) point = rest.substr(dot + 1);
  Address read = previous;
  read.point = 0;
  if (!TakePart(hasZone, zone, &read.zone) || !TakePart(hasNet, net, &read.net) ||
      !TakePart(true, nodePart, &read.node) ||
      !TakePart(dot != std::string_view::npos, point, &read.point))
    return false;
  *node = read;
  return true;
}

bool SameTosserNode(const Address& a, const Address& b) {
  return a.net == b.net && a.node == b.node && a.point == b.point &&
         (a.zone == b.zone || a.zone == 0 || b.zone == 0);
}

std::string TosserNodeText(const Address& node) {
  return std::to_string(node.zone) + ":" + std::to_string(node.net) + "/" + std::to_string(node.node) +
         "." + std::to_string(node.point);
}

TosserConfig ParseTosserConfig(std::string_view text) {
  Reader reader;
  reader.config.lines = TosserLines(text);
  const std::vector<TosserLine>& lines = reader.config.lines;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The rest of a line too long for one read is read as a line of its
    // own; only an empty rest does no harm.
    if (i > 0 && lines[i - 1].end == lines[i - 1].start + lines[i - 1].length && lines[i].length > 0)
      AddFault(&reader, lines[i - 1],
               "is longer than the " + std::to_string(kTosserLineLimit) +
                   " bytes that crashmail reads as one line");
    ReadLine(&reader, text, i);
  }
  return std::move(reader.config);
}

TosserFile ReadTosserConfig(const std::string& path) {
  TosserFile result;
  File file = File::Open(path, OpenMode::kRead, false);
  if (!file.IsOpen()) {
    result.error = errno;
    FileState any;
    result.state = GetFileState(path, &any) ? TosserFileState::kUnreadable : TosserFileState::kMissing;
    return result;
  }
  file.ReadRest(&result.text);
  if (!file.Close()) {
    result.error = errno;
    result.state = TosserFileState::kUnreadable;
    result.text.clear();
    return result;
  }
  result.state = TosserFileState::kRead;
  result.config = ParseTosserConfig(result.text);
  return result;
}

const TosserArea* FindArea(const TosserConfig& config, std::string_view tag) {
  tag = tag.substr(0, kTosserTagLimit);
  for (const TosserArea& area : config.areas)
    if (SameWord(area.tag, tag)) return &area;
  return nullptr;
}

const TosserNode* FindNode(const TosserConfig& config, const Address& node) {
  for (const TosserNode& known : config.nodes)
    if (SameTosserNode(known.address, node)) return &known;
  return nullptr;
}

const TosserNode* FindNodeFor(const TosserConfig& config, const TosserArea& area, const Address& node) {
  const size_t entryLine = area.exportLines.empty() ? area.areaLine : area.exportLines.back();
  const TosserNode* known = FindNode(config, node);
  return known && known->line < entryLine ? known : nullptr;
}

const TosserLink* FindLink(const TosserArea& area, const Address& node) {
  for (const TosserLink& link : area.links)
    if (SameTosserNode(link.address, node)) return &link;
  return nullptr;
}

bool IsBanned(const TosserArea& area, const Address& node) {
  for (const Address& banned : area.banned)
    if (SameTosserNode(banned, node)) return true;
  return false;
}

bool MayWrite(const TosserConfig& config, std::string_view area, const Address& link) {
  const TosserArea* found = FindArea(config, area);
  if (!found || found->unconfirmed || !found->faults.empty()) return false;
  const TosserLink* entry = FindLink(*found, link);
  // crashmail itself takes the posts of a BANNED node on an EXPORT line;
  // a sysop who bans a node means to cut it off, so it writes nothing here.
  return entry && entry->mark != LinkMark::kReadOnly && !IsBanned(*found, link);
}

bool MayBeLinked(const TosserConfig& config, std::string_view area, const Address& node) {
  const TosserArea* found = FindArea(config, area);
  if (!found || found->unconfirmed || !found->faults.empty()) return false;
  return FindNodeFor(config, *found, node) && !IsBanned(*found, node);
}
