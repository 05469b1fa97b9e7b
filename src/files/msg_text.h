// Lines of a bad message's text that tell where it came from and why it was
// not tossed: the block a tosser (crashmail) writes directly behind the area
// line, and the origin line. A line ends at a CR; line feeds directly behind
// the CR belong to its end, as a tosser that writes CR LF leaves them.
#pragma once

// Standard library.
#include <cstddef>
#include <string>
#include <string_view>

// Utility library.
#include "util/address.h"

// The echo tag of the area line of a first chunk `chunk` (as read, at most
// the first 1024 bytes of the text): in the chunk upper-cased and ended at
// its first NUL, the text behind the first "AREA:" up to the next CR (or the
// end), blanks around it removed. Empty when there is no area line.
std::string AreaLineTag(std::string_view chunk);

// The tosser's block: the run of lines directly behind the line holding the
// area line, each beginning (as written) with "PKTORIG:", "PKTDEST:" or
// "ERROR:".
struct TosserBlock {
  // Where its lines lie in the text, their line ends included; start ==
  // end when there is no block.
  size_t start = 0, end = 0;
  // The address of its first "PKTORIG:" line (the system the packet came
  // from), when that line holds one.
  bool hasOrigin = false;
  Address origin;
  // True when an "ERROR:" line's text does not begin with "Unknown area":
  // the tosser refused the message for another reason than its echo (a
  // duplicate, a sender not linked to the echo). `reason` is that line's
  // text behind "ERROR:" up to the CR, every byte below 32 as a blank, cut
  // to 70 bytes.
  bool rejected = false;
  std::string reason;
};

// The block behind the line in which "AREA:" stands at the 0-based
// position `areaAt` of `text` (the text as written, up to its first NUL).
// The block ends where `text` ends: a line cut there counts by what it
// begins with.
TosserBlock ReadTosserBlock(std::string_view text, size_t areaAt);

// The poster's address from the origin line, found as the text streams
// past piece by piece: of the lines that begin " * Origin: " and whose last
// "(" ... ")" holds an address (zone:net/node or zone:net/node.point, each
// part 1 to 5 digits and at most 65535, an "@domain" allowed behind it), the
// last one. The text ends at its first NUL. Of the current line only what
// the rule needs is kept: how much of " * Origin: " it begins with, and what
// stands behind its last "(" so far, cut where it can no longer be an
// address; memory stays the same however long a line or a text is.
struct OriginScanner {
  // The longest address is "65535:65535/65535.65535"; one byte more tells
  // that the text between the parentheses is longer.
  static constexpr size_t kKeptAddress = 24;
  struct Line {
    size_t lead = 0;                  // bytes of " * Origin: " it began with so far
    bool other = false;               // it began otherwise: no origin line
    bool opened = false;              // a "(" stood behind the lead
    bool closed = false;              // a ")" stood behind the last "("
    bool domain = false;              // an "@" stood between them: the rest is ignored
    size_t kept = 0;                  // bytes of `address` in use
    char address[kKeptAddress] = {};  // behind the last "(", up to "@" or ")"
  };
  Line line;
  bool afterCr = false;  // line feeds directly behind a CR belong to its end
  bool ended = false;    // the NUL was seen: nothing behind it counts
  bool found = false;    // an origin line with an address ended
  Address address;       // the address of the last such line
};

// Scans `piece`, the text behind what the scanner has seen; after the text's
// NUL (then `ended`) nothing more is scanned.
void ScanOriginText(OriginScanner* scanner, std::string_view piece);

// Ends the text where the scanner stands (a last line without its CR
// counts) and gives the address of its last origin line. False, `address`
// left as it was, when there is none.
bool ScannedOriginAddress(OriginScanner* scanner, Address* address);
