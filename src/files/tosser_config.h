// crashmail's configuration (crashmail.prefs), read as crashmail reads it,
// for what the robot needs of it: the echo areas with their links, the
// nodes, and the lines crashmail would refuse. The robot only reads it.
#pragma once

// Standard library.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Utility library.
#include "util/address.h"

// crashmail reads its configuration in pieces of at most this many bytes,
// the line end included; the rest of a longer line is read as a line of
// its own.
inline constexpr size_t kTosserLineLimit = 3999;
// crashmail keeps the first 79 bytes of an area tag, in its configuration
// and in a message alike.
inline constexpr size_t kTosserTagLimit = 79;

// One line as crashmail reads it: up to a line feed, or a piece of
// kTosserLineLimit bytes of a longer line.
struct TosserLine {
  size_t start = 0;   // offset of its first byte in the text
  size_t length = 0;  // its bytes without the line end
  size_t end = 0;     // offset behind it: behind "\n" or "\r\n", or start + length without one
  int number = 0;     // from 1, as crashmail counts in its messages
};

// The mark in front of a node on an EXPORT line.
enum class LinkMark {
  kNone,
  kReadOnly,   // "!": receives the area, may not write into it
  kWriteOnly,  // "@": writes, receives nothing
  kFeed,       // "%": the area's feed
};

struct TosserLink {
  Address address;  // as the NODE line that the entry stands for has it
  LinkMark mark = LinkMark::kNone;
};

// A line that crashmail would refuse: it does not start with it.
struct TosserFault {
  int line = 0;      // as crashmail counts
  std::string what;  // e.g. "holds \"7x\", which is no node"
};

// An AREA line and the lines behind it up to the next AREA, NETMAIL or
// LOCALAREA line.
struct TosserArea {
  std::string tag;                  // the first kTosserTagLimit bytes, quotes and escapes resolved
  std::vector<TosserLink> links;    // the entries of its EXPORT lines, in order
  std::vector<Address> banned;      // its BANNED nodes, as their NODE lines have them
  bool unconfirmed = false;         // UNCONFIRMED: crashmail takes the area for absent
  bool readOnlyDefault = false;     // DEFREADONLY: new links are read-only
  std::vector<TosserFault> faults;  // its lines that crashmail would refuse
  size_t areaLine = 0;              // index in TosserConfig::lines
  std::vector<size_t> exportLines;  // the same, of its EXPORT lines
};

struct TosserNode {
  Address address;
  size_t line = 0;  // index in TosserConfig::lines
};

struct TosserConfig {
  std::vector<TosserArea> areas;    // in the order of their AREA lines
  std::vector<TosserNode> nodes;    // in the order of their NODE lines
  std::vector<TosserLine> lines;    // every line as crashmail reads it
  std::vector<TosserFault> faults;  // every line crashmail would refuse, those of areas included
};

enum class TosserFileState { kRead, kMissing, kUnreadable };

struct TosserFile {
  TosserFileState state = TosserFileState::kMissing;
  int error = 0;        // errno of the open or read that failed
  std::string text;     // the file's bytes, when read
  TosserConfig config;  // read from them; empty unless read
};

// Reads the configuration at `path`. A file that is not there is kMissing,
// one that is there but cannot be opened or read whole (a directory, no
// permission, a read error) kUnreadable; an empty file is read and empty.
TosserFile ReadTosserConfig(const std::string& path);

// Reads a configuration's text.
TosserConfig ParseTosserConfig(std::string_view text);

// The lines of `text` as crashmail reads them (see TosserLine).
std::vector<TosserLine> TosserLines(std::string_view text);

// The words of one line's bytes (without its line end) as crashmail takes
// them apart: the line ends at a NUL; words are separated by blanks and
// TABs; a word that begins with a double quote runs to the next one (or
// the line's end), and the word behind it starts right there; a backslash
// takes the byte behind it as it is, a backslash at the end stays.
std::vector<std::string> TosserWords(std::string_view line);

// Reads a node as crashmail reads one on an EXPORT line (without its mark):
// "zone:net/node.point", where each part may be left out or empty and is
// then taken from `previous` (the point becomes 0 unless it is given), so
// that after 2:240/5.3 "7" is 2:240/7, ".4" 2:240/5.4 and "241/1" 2:241/1.
// Numbers count modulo 65536. False for anything but digits in that form.
bool ReadTosserNode(std::string_view word, const Address& previous, Address* node);

// Two nodes as crashmail compares them: net, node and point equal, and the
// zones equal or one of them 0.
bool SameTosserNode(const Address& a, const Address& b);

// "2:240/5.0": a node as crashmail writes it, always with its point.
std::string TosserNodeText(const Address& node);

// The first area whose tag is `tag` as crashmail compares tags: their first
// kTosserTagLimit bytes, A-Z and a-z taken alike. Null when there is none.
const TosserArea* FindArea(const TosserConfig& config, std::string_view tag);
// The first NODE line of `node`; null when there is none.
const TosserNode* FindNode(const TosserConfig& config, const Address& node);
// The NODE line of `node` that a new entry of `area` can name: crashmail
// knows a node from its NODE line on, and the entry goes onto the area's
// last EXPORT line or behind it (behind the AREA line when there is none).
// Null when the node has no NODE line before that line.
const TosserNode* FindNodeFor(const TosserConfig& config, const TosserArea& area, const Address& node);
// The first entry of `node` on the area's EXPORT lines; null when there is none.
const TosserLink* FindLink(const TosserArea& area, const Address& node);
bool IsBanned(const TosserArea& area, const Address& node);

// `link` may write into `area`: the area is there, not UNCONFIRMED and
// without a refused line, the link stands in its EXPORT lines without "!"
// (its first entry counts, as for crashmail), and it is not BANNED there.
bool MayWrite(const TosserConfig& config, std::string_view area, const Address& link);
// `node` may be linked to `area`: it has a NODE line before the area's
// last EXPORT line (FindNodeFor) and is not BANNED there, and the area is
// there, not UNCONFIRMED and without a refused line.
bool MayBeLinked(const TosserConfig& config, std::string_view area, const Address& node);
