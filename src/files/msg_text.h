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

// The poster's address from the origin line: of the lines of `text` that
// begin " * Origin: " and whose last "(" ... ")" holds an address (zone:net/
// node or zone:net/node.point, each part 1 to 5 digits and at most 65535,
// an "@domain" allowed behind it), the last one. False when there is none.
bool ReadOriginAddress(std::string_view text, Address* address);
