// FidoNet addresses as texts: the strict reading of an address that a
// message or the configuration names, the one text an address is written
// as, and the lenient reading of an address text the notice is sent to.
#pragma once

// Standard library.
#include <string>
#include <string_view>

struct Address {
  int zone = 0;
  int net = 0;
  int node = 0;
  int point = 0;
};

// One part of an address: 1 to 5 decimal digits with a value of at most
// 65535, and nothing else (no sign, no blank). False otherwise.
bool ReadAddressPart(std::string_view text, int* value);
// "zone:net/node" or "zone:net/node.point", every part as ReadAddressPart
// takes it. False for anything else; `address` is then left as it was.
bool ReadAddress(std::string_view text, Address* address);

// "%d:%d/%d", followed by ".%d" when the point is above 0: the one text of
// an address, so that two texts of one address are never two posters.
std::string AddressText(const Address& address);

// The numbers of "zone:net/node.point" as atoi reads each part, and the text
// before the first ".". Any text is taken: the system's own address is
// written as the configuration holds it.
struct ParsedAddress {
  int zone = 0;
  int net = 0;
  int node = 0;
  int point = 0;
  std::string withoutPoint;
};
ParsedAddress ParseAddress(const std::string& text);
