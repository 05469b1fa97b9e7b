// Reading and writing FidoNet address texts (see address.h).
#include "util/address.h"

// Utility library.
#include "util/text.h"

namespace {

// Cuts `text` at the first `separator` into `before` and `after`.
bool SplitAt(std::string_view text, char separator, std::string_view* before, std::string_view* after) {
  // Only the first separator cuts, so a second one stays in `after` and fails the digit check
  // later: "2:240/5/6" leaves "5/6" as the node.
  size_t at = text.find(separator);
  if (at == std::string_view::npos) return false;
  *before = text.substr(0, at);
  *after = text.substr(at + 1);
  return true;
}

}  // namespace

bool ReadAddressPart(std::string_view text, int* value) {
  // The length limit also keeps the sum below within an int: five digits give at most 99999. It
  // counts leading zeros, so "000001" is refused.
  if (text.empty() || text.size() > 5) return false;
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  if (number > 65535) return false;
  *value = number;
  return true;
}

bool ReadAddress(std::string_view text, Address* address) {
  std::string_view zone, net, node, point, rest;
  // `rest` can be both input and output here, because SplitAt takes its text as a view by value.
  if (!SplitAt(text, ':', &zone, &rest) || !SplitAt(rest, '/', &net, &rest)) return false;
  if (!SplitAt(rest, '.', &node, &point)) node = rest;
  Address read;
  if (!ReadAddressPart(zone, &read.zone) || !ReadAddressPart(net, &read.net) ||
      !ReadAddressPart(node, &read.node))
    return false;
  // The sizes differ only when a "." was cut off. "5." therefore has an empty point and is
  // refused, while "5" keeps point 0.
  if (node.size() != rest.size() && !ReadAddressPart(point, &read.point)) return false;
  *address = read;
  return true;
}

std::string AddressText(const Address& address) {
  // Built by appending: GCC 12 at -O3 warns falsely about "." + string.
  std::string text = std::to_string(address.zone);
  text.append(":").append(std::to_string(address.net)).append("/").append(std::to_string(address.node));
  if (address.point > 0) text.append(".").append(std::to_string(address.point));
  return text;
}

ParsedAddress ParseAddress(const std::string& text) {
  ParsedAddress address;
  address.zone = AtoiValue(text);
  size_t colon = text.find(':');
  // A missing separator makes the part read from the start of the text: "240/100" gives zone 240
  // and net 240.
  address.net = AtoiValue(colon == std::string::npos ? text : text.substr(colon + 1));
  size_t slash = text.find('/');
  address.node = AtoiValue(slash == std::string::npos ? text : text.substr(slash + 1));
  size_t dot = text.find('.');
  address.point = dot == std::string::npos ? 0 : AtoiValue(text.substr(dot + 1));
  address.withoutPoint = dot == std::string::npos ? text : text.substr(0, dot);
  return address;
}
