// The look at a bad message's first chunk before its echo is looked up: the
// area line's tag, and the poster's address as the header and the kludge
// lines give it.
#pragma once

// Standard library.
#include <optional>
#include <string>
#include <string_view>

// Utility library.
#include "util/address.h"

// Records.
#include "files/msg_header.h"

struct FirstLook {
  std::string_view written;  // the chunk up to its first NUL
  // Where "AREA:" stands in the upper-cased chunk, counted from 1; 0 when
  // the message has no area line, and then nothing below is taken.
  int areaPos = 0;
  std::string tag;   // the upper-cased text behind "AREA:" up to the CR, as the lookup takes it
  std::string echo;  // the tag without the blanks around it: the old echo
  // The header's numbers with zone 2 and the point of the FMPT line.
  Address headerAddress;
  // The address of the MSGID line, when it has one.
  std::optional<Address> msgidAddress;
};

// The poster, as one text whichever rule formed the address; `known` is
// false when nothing names the poster's system.
struct Poster {
  std::string address;
  bool known = true;
};

// Looks at `chunk`, the first chunk of the message of `header`. A kludge
// whose value is no address is ignored: no text of the message reaches our
// files or our netmail through the poster's address.
FirstLook LookAtFirstChunk(std::string_view chunk, const MsgHeader& header);

// Whether only the origin line can tell where the poster is: a message
// without a MSGID whose header names no system (a tosser's bad mail, without
// net and node).
bool OnlyOriginNamesPoster(const FirstLook& look, const MsgHeader& header);
