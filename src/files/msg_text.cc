// The tosser's block and the origin line of a message's text (see msg_text.h).
#include "files/msg_text.h"

// Utility library.
#include "util/text.h"

namespace {

bool BeginsWith(std::string_view text, std::string_view lead) {
  return text.substr(0, lead.size()) == lead;
}

// Where the line that starts at `start` ends: its CR, or the end of the text.
size_t LineEnd(std::string_view text, size_t start) {
  size_t cr = text.find('\r', start);
  return cr == std::string_view::npos ? text.size() : cr;
}

// Where the line behind the one ending at `end` starts.
size_t NextLine(std::string_view text, size_t end) {
  if (end >= text.size()) return text.size();
  size_t next = end + 1;
  while (next < text.size() && text[next] == '\n') ++next;
  return next;
}

// An address, with an "@domain" allowed behind it.
bool ReadAddressBeforeDomain(std::string_view text, Address* address) {
  return ReadAddress(text.substr(0, text.find('@')), address);
}

std::string_view WithoutBlanksAround(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string_view();
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// The reason a log line and the console show: no byte of it can start a
// line or an escape sequence of its own.
std::string PlainReason(std::string_view text) {
  return ControlsAsBlanks(text.substr(0, 70));
}

}  // namespace

TosserBlock ReadTosserBlock(std::string_view text, size_t areaAt) {
  TosserBlock block;
  size_t areaEnd = LineEnd(text, areaAt);
  if (areaEnd >= text.size()) return block;
  size_t at = NextLine(text, areaEnd);
  block.start = block.end = at;
  while (at < text.size()) {
    size_t end = LineEnd(text, at);
    std::string_view line = text.substr(at, end - at);
    if (BeginsWith(line, "PKTORIG:")) {
      if (!block.hasOrigin)
        block.hasOrigin = ReadAddressBeforeDomain(WithoutBlanksAround(line.substr(8)), &block.origin);
    } else if (BeginsWith(line, "ERROR:")) {
      std::string_view reason = line.substr(6);
      if (!block.rejected && !BeginsWith(reason, "Unknown area")) {
        block.rejected = true;
        block.reason = PlainReason(reason);
      }
    } else if (!BeginsWith(line, "PKTDEST:")) {
      break;
    }
    at = NextLine(text, end);
    block.end = at;
  }
  return block;
}

bool ReadOriginAddress(std::string_view text, Address* address) {
  bool found = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = LineEnd(text, at);
    std::string_view line = text.substr(at, end - at);
    if (BeginsWith(line, " * Origin: ")) {
      size_t open = line.rfind('(');
      size_t close = open == std::string_view::npos ? open : line.find(')', open);
      if (close != std::string_view::npos)
        found = ReadAddressBeforeDomain(line.substr(open + 1, close - open - 1), address) || found;
    }
    at = NextLine(text, end);
  }
  return found;
}
