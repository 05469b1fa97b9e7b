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

// The reason a log line and the console show: no byte of it can start a
// line or an escape sequence of its own.
std::string PlainReason(std::string_view text) { return ControlsAsBlanks(text.substr(0, 70)); }

}  // namespace

std::string AreaLineTag(std::string_view chunk) {
  std::string upper = UpperCopy(UpToNul(chunk));
  size_t area = upper.find("AREA:");
  if (area == std::string::npos) return std::string();
  std::string_view tag = std::string_view(upper).substr(area + 5);
  tag = tag.substr(0, tag.find('\r'));
  size_t first = tag.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string();
  return std::string(tag.substr(first, tag.find_last_not_of(' ') + 1 - first));
}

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

namespace {

constexpr std::string_view kOriginLead = " * Origin: ";

// The line ends: when it is an origin line whose last "(" was closed and
// holds an address, that address is the last one found.
void EndOriginLine(OriginScanner* scanner) {
  const OriginScanner::Line& line = scanner->line;
  if (!line.other && line.lead == kOriginLead.size() && line.closed) {
    std::string_view held(line.address, line.kept);
    scanner->found = ReadAddress(held, &scanner->address) || scanner->found;
  }
  scanner->line = OriginScanner::Line();
}

// One byte of an origin line behind its lead: only the text behind the last
// "(" counts, up to the ")" that follows it, and of that only what stands
// before an "@".
void TakeOriginByte(OriginScanner::Line* line, char c) {
  if (c == '(') {
    line->opened = true;
    line->closed = line->domain = false;
    line->kept = 0;
    return;
  }
  if (!line->opened || line->closed) return;
  if (c == ')') {
    line->closed = true;
  } else if (c == '@') {
    line->domain = true;
  } else if (!line->domain && line->kept < OriginScanner::kKeptAddress) {
    line->address[line->kept++] = c;
  }
}

void TakeByte(OriginScanner* scanner, char c) {
  if (scanner->afterCr) {
    if (c == '\n') return;
    scanner->afterCr = false;
  }
  if (c == '\r') {
    EndOriginLine(scanner);
    scanner->afterCr = true;
    return;
  }
  OriginScanner::Line& line = scanner->line;
  if (line.other) return;
  if (line.lead < kOriginLead.size()) {
    if (c == kOriginLead[line.lead]) ++line.lead;
    else line.other = true;
    return;
  }
  TakeOriginByte(&line, c);
}

}  // namespace

void ScanOriginText(OriginScanner* scanner, std::string_view piece) {
  if (scanner->ended) return;
  size_t nul = piece.find('\0');
  scanner->ended = nul != std::string_view::npos;
  piece = piece.substr(0, nul);
  for (size_t at = 0; at < piece.size(); ++at) {
    // A line that is no origin line matters only by where it ends.
    if (scanner->line.other) {
      at = piece.find('\r', at);
      if (at == std::string_view::npos) break;
    }
    TakeByte(scanner, piece[at]);
  }
}

bool ScannedOriginAddress(OriginScanner* scanner, Address* address) {
  EndOriginLine(scanner);
  if (scanner->found) *address = scanner->address;
  return scanner->found;
}
