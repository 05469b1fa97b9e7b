// The rewrite of a moved message's first chunk: the area line turned to the
// replacement echo, the "## Original posted to" line behind the message's
// leading lines, and the chunk as a packet takes it, without the tosser's block.
#pragma once

// Standard library.
#include <cstddef>
#include <string>
#include <string_view>

// Bookkeeping.
#include "files/msg_text.h"

// The first chunk rewritten, and where it grew.
struct Rewritten {
  std::string chunk;
  long areaGrowth = 0;                  // how much longer the area line became
  size_t insertedAt = 0, inserted = 0;  // where the inserted line stands, and its length
};

// `areaPos` is where "AREA:" stood in the upper-cased chunk, `tag` the tag
// as taken there, `block` the tosser's block behind the area line; the
// echoes are those of the run state. The line naming the old echo goes
// directly behind the area line, the block and the kludge lines that follow
// them.
Rewritten RewriteFirstChunk(std::string_view chunk, int areaPos, const std::string& tag,
                            const TosserBlock& block);

// The rewritten chunk as the packet takes it: without the tosser's block.
std::string WithoutBlock(const Rewritten& rewritten, const TosserBlock& block);
