// Linking downlinks to areas in the text of crashmail's configuration: each
// node goes onto its area's EXPORT line, and every other byte of the text
// stays as it was.
#pragma once

// Standard library.
#include <string>
#include <string_view>
#include <vector>

// Utility library.
#include "util/address.h"

struct LinkRequest {
  Address node;
  std::string area;  // the tag
};

enum class LinkResult {
  kLinked,
  kAlreadyLinked,  // an entry of the node stands there already, in any form
  kUnknownArea,
  kUnconfirmed,
  kFaultyArea,  // a line of the area is one crashmail refuses
  kBanned,
  kUnknownNode,  // no NODE line before the entry's place: crashmail would refuse the entry
};

struct LinkOutcome {
  LinkResult result = LinkResult::kLinked;
  std::string reason;  // why it was refused; empty when linked or linked already
};

struct LinkedConfig {
  std::string text;
  std::vector<LinkOutcome> outcomes;  // one per request, in their order
};

// Carries out `requests` in order on the configuration `text`, each seeing
// the links made before it. A node is linked behind the last entry of the
// area's last EXPORT line, read-only ("!") where the area is DEFREADONLY,
// written as crashmail writes nodes (2:240/5.0); an area without an EXPORT
// line gets one right behind its AREA line. Where the last EXPORT line
// would not take it as one more word, or would grow beyond what crashmail
// reads as one line, a new EXPORT line behind it takes the node. The
// reasons name the configuration as `prefsName`.
LinkedConfig AddLinks(std::string_view text, const std::vector<LinkRequest>& requests,
                      const std::string& prefsName);
