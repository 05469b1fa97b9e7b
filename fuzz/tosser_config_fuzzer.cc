// The input is crashmail's configuration. It is read from a file and from
// memory, and compared with a plain reading of crashmail's rules written
// here; then every area is asked for each node and for one without NODE
// line, and each request is carried out on the text: a link made stands in
// the text read again behind the area's old links, everything else read
// stays as it was, and only blanks behind an EXPORT line's last word go.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/tosser_config.h"
#include "files/tosser_rewrite.h"
#include "fuzz_support.h"

namespace {

// ---- A plain reading --------------------------------------------------------

struct Node {
  long zone = 0, net = 0, node = 0, point = 0;
};

std::string Text(const Node& n) {
  return std::to_string(n.zone) + ":" + std::to_string(n.net) + "/" + std::to_string(n.node) + "." +
         std::to_string(n.point);
}

bool Same(const Node& a, const Node& b) {
  return a.net == b.net && a.node == b.node && a.point == b.point &&
         (a.zone == b.zone || a.zone == 0 || b.zone == 0);
}

// The reads of a stream of 4000-byte buffers: up to and with a line feed,
// or 3999 bytes; the line feed and a CR right before it dropped.
std::vector<std::string> Reads(std::string_view bytes, std::vector<bool>* cut) {
  std::vector<std::string> reads;
  size_t i = 0;
  while (i < bytes.size()) {
    std::string read;
    while (read.size() < 3999 && i < bytes.size()) {
      read += bytes[i++];
      if (read.back() == '\n') break;
    }
    bool whole = read.back() == '\n';
    cut->push_back(!whole && i < bytes.size());
    if (whole) {
      read.pop_back();
      if (!read.empty() && read.back() == '\r') read.pop_back();
    }
    reads.push_back(read);
  }
  return reads;
}

std::vector<std::string> Words(std::string line) {
  line = line.substr(0, line.find('\0'));
  std::vector<std::string> words;
  enum { kBetween, kPlain, kQuoted } state = kBetween;
  std::string word;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (state == kBetween) {
      if (c == ' ' || c == '\t') continue;
      state = c == '"' ? kQuoted : kPlain;
      if (c == '"') continue;
    }
    bool ends = state == kQuoted ? c == '"' : (c == ' ' || c == '\t');
    if (ends) {
      words.push_back(word);
      word.clear();
      state = kBetween;
      continue;
    }
    if (c == '\\' && i + 1 < line.size()) c = line[++i];
    word += c;
  }
  if (state != kBetween) words.push_back(word);
  return words;
}

// "zone:net/node.point" scanned from the left: runs of digits, each ended
// by the separator of its part; a part left out or empty is the one of
// `previous`, but the point, which is 0 then.
bool ReadNode(const std::string& word, const Node& previous, Node* out) {
  auto digitsEnd = [&](size_t from) {
    while (from < word.size() && word[from] >= '0' && word[from] <= '9') ++from;
    return from;
  };
  auto value = [&](size_t from, size_t to, long kept) {
    if (from == to) return kept;
    long v = 0;
    for (size_t i = from; i < to; ++i) v = (v * 10 + (word[i] - '0')) % 65536;
    return v;
  };
  Node n = previous;
  n.point = 0;
  size_t at = 0, end = digitsEnd(0);
  if (end < word.size() && word[end] == ':') {
    n.zone = value(at, end, n.zone);
    at = end + 1;
    end = digitsEnd(at);
  }
  if (end < word.size() && word[end] == '/') {
    n.net = value(at, end, n.net);
    at = end + 1;
    end = digitsEnd(at);
  }
  n.node = value(at, end, n.node);
  at = end;
  if (at < word.size() && word[at] == '.') {
    end = digitsEnd(at + 1);
    n.point = value(at + 1, end, 0);
    at = end;
  }
  *out = n;
  return at == word.size();
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

struct Area {
  std::string tag, links, banned;
  bool unconfirmed = false, readOnly = false, faulty = false;
};

struct Reading {
  std::vector<Node> nodes;
  std::vector<Area> areas;
  std::vector<int> faultLines;
};

struct Plain {
  Reading r;
  int context = 0;  // 0 none, 1 an area, 2 NETMAIL or LOCALAREA
  int line = 0;

  void Fault() {
    r.faultLines.push_back(line);
    if (context == 1) r.areas.back().faulty = true;
  }
  const Node* Known(const std::string& word, const Node& previous, Node* read) {
    if (!ReadNode(word, previous, read)) return Fault(), nullptr;
    for (const Node& n : r.nodes)
      if (Same(n, *read)) return &n;
    return Fault(), nullptr;
  }
  void Nodes(const std::vector<std::string>& w, bool exported) {
    Node previous;
    for (size_t i = 1; i < w.size(); ++i) {
      std::string word = w[i], mark;
      if (exported && !word.empty() && std::string_view("!@%").find(word[0]) != std::string_view::npos)
        mark = word.substr(0, 1), word.erase(0, 1);
      Node read;
      const Node* known = Known(word, exported ? previous : Node{}, &read);
      if (!known) return;
      previous = read;
      (exported ? r.areas.back().links : r.areas.back().banned) += " " + mark + Text(*known);
    }
  }
  void Line(const std::vector<std::string>& w) {
    if (w.empty() || w[0].empty() || w[0][0] == ';') return;
    std::string key = Upper(w[0]);
    if (key == "AREA") {
      r.areas.emplace_back();
      if (w.size() > 1) r.areas.back().tag = w[1].substr(0, 79);
      context = 1;
      if (w.size() < 3) Fault();
    } else if (key == "NETMAIL" || key == "LOCALAREA") {
      context = 2;
    } else if (key == "NODE") {
      Node n;
      if (w.size() < 2 || !ReadNode(w[1], Node{}, &n)) return Fault();
      r.nodes.push_back(n);
      if (w.size() < 4) Fault();
    } else if (key == "EXPORT" || key == "BANNED" || key == "UNCONFIRMED" || key == "DEFREADONLY") {
      if (context == 0 || (context == 2 && key == "EXPORT")) return Fault();
      if (context == 2) return;
      if (key == "EXPORT" || key == "BANNED") Nodes(w, key == "EXPORT");
      if (key == "UNCONFIRMED") r.areas.back().unconfirmed = true;
      if (key == "DEFREADONLY") r.areas.back().readOnly = true;
    }
  }
};

Reading ReadPlainly(std::string_view bytes) {
  std::vector<bool> cut;
  std::vector<std::string> reads = Reads(bytes, &cut);
  Plain plain;
  for (size_t i = 0; i < reads.size(); ++i) {
    if (i > 0 && cut[i - 1] && !reads[i].empty()) {
      plain.line = static_cast<int>(i);
      plain.Fault();
    }
    plain.line = static_cast<int>(i) + 1;
    plain.Line(Words(reads[i]));
  }
  return plain.r;
}

// ---- The program's reading, in the same terms -------------------------------

std::string Shown(const Reading& r) {
  std::string out = "nodes";
  for (const Node& n : r.nodes) out += " " + Text(n);
  for (const Area& a : r.areas)
    out += "\n<" + a.tag + ">" + a.links + " /" + a.banned + (a.unconfirmed ? " U" : "") +
           (a.readOnly ? " R" : "") + (a.faulty ? " F" : "");
  out += "\nfaults";
  for (int line : r.faultLines) out += " " + std::to_string(line);
  return out;
}

Node Of(const Address& a) { return {a.zone, a.net, a.node, a.point}; }

Reading AsRead(const TosserConfig& config) {
  Reading r;
  for (const TosserNode& n : config.nodes) r.nodes.push_back(Of(n.address));
  for (const TosserArea& a : config.areas) {
    Area area;
    area.tag = a.tag;
    const char* marks[] = {"", "!", "@", "%"};
    for (const TosserLink& link : a.links)
      area.links += " " + std::string(marks[static_cast<int>(link.mark)]) + Text(Of(link.address));
    for (const Address& b : a.banned) area.banned += " " + Text(Of(b));
    area.unconfirmed = a.unconfirmed;
    area.readOnly = a.readOnlyDefault;
    area.faulty = !a.faults.empty();
    r.areas.push_back(area);
  }
  for (const TosserFault& fault : config.faults) r.faultLines.push_back(fault.line);
  return r;
}

// ---- The rewrite --------------------------------------------------------------

// The text changed at one place only: the bytes that went are blanks or
// TABs, and those that came are the entry behind a blank (which may be one
// of those that were there) or on an EXPORT line of its own. Where the
// bytes around the place repeat, it shows only as a rotation of the bytes
// that came: they are compared as a set.
void CheckOnePlace(const std::string& before, const std::string& after, const std::string& entry) {
  size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  const std::string gone = before.substr(head, before.size() - head - tail);
  std::string came = after.substr(head, after.size() - head - tail);
  std::sort(came.begin(), came.end());
  bool fits = false;
  for (std::string shape : {" " + entry, entry, "EXPORT " + entry + "\n", "EXPORT " + entry + "\r\n"}) {
    std::sort(shape.begin(), shape.end());
    fits = fits || shape == came;
  }
  fuzz::Check(gone.find_first_not_of(" \t") == std::string::npos && fits,
              "the link changed more than its place", [&] {
                return "gone " + fuzz::Shown(gone) + ", came " + fuzz::Shown(came) + ", entry " + entry;
              });
}

std::string Detail(const Reading& was, const Reading& now) {
  return Shown(was) + "\n--- now:\n" + Shown(now);
}

// A request carried out on the text: refused or done already, it changes
// nothing; linked, the area's links read again are the old ones and the
// new one, and everything else read stays.
void CheckLink(const std::string& text, const TosserConfig& config, const TosserArea& area,
               const Address& node) {
  LinkedConfig linked = AddLinks(text, {{node, area.tag}}, "crashmail.prefs");
  const LinkResult result = linked.outcomes.at(0).result;
  auto detail = [&] { return "area " + fuzz::Shown(area.tag) + " node " + TosserNodeText(node); };
  const TosserArea* found = FindArea(config, area.tag);
  const bool may = MayBeLinked(config, area.tag, node);
  fuzz::Check(!may || result == LinkResult::kLinked || result == LinkResult::kAlreadyLinked,
              "a node that may be linked was refused", detail);
  if (result != LinkResult::kLinked) {
    fuzz::Check(linked.text == text, "a request not linked changed the text", detail);
    fuzz::Check(result != LinkResult::kAlreadyLinked || FindLink(*found, node),
                "linked already, but not there", detail);
    return;
  }
  fuzz::Check(may, "linked a node that may not be linked", detail);
  Reading was = AsRead(config);
  const Reading now = AsRead(ParseTosserConfig(linked.text));
  const size_t index = static_cast<size_t>(found - config.areas.data());
  const std::string mark = found->readOnlyDefault ? "!" : "";
  was.areas[index].links += " " + mark + Text(Of(FindNode(config, node)->address));
  // Faults keep their count; their line numbers move behind a new line.
  if (was.faultLines.size() == now.faultLines.size()) was.faultLines = now.faultLines;
  fuzz::Check(Shown(was) == Shown(now), "the link changed more of the reading than the area's links",
              [&] { return detail() + "\n" + Detail(was, now); });
  CheckOnePlace(text, linked.text, mark + TosserNodeText(node));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Begin(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::InWorkDir inWorkDir;
  fuzz::WriteBytes("crashmail.prefs", text);
  TosserFile file = ReadTosserConfig("crashmail.prefs");
  fuzz::Check(file.state == TosserFileState::kRead && file.text == text, "the file was not read whole");

  const TosserConfig& config = file.config;
  const std::string expected = Shown(ReadPlainly(text)), got = Shown(AsRead(config));
  fuzz::Check(got == expected, "the reading differs from the plain one",
              [&] { return "program:\n" + got + "\nplain:\n" + expected; });

  std::vector<Address> nodes;
  for (size_t i = 0; i < config.nodes.size() && i < 3; ++i) nodes.push_back(config.nodes[i].address);
  nodes.push_back({2, 240, 99, 0});
  for (size_t i = 0; i < config.areas.size() && i < 3; ++i) {
    const TosserArea& area = config.areas[i];
    const TosserArea* first = FindArea(config, Upper(area.tag));
    fuzz::Check(first && first <= &area, "an area's tag does not find the first area of that tag");
    for (const Address& node : nodes) CheckLink(text, config, area, node);
  }
  return 0;
}
