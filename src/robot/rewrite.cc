// The rewrite of a moved message's first chunk (see rewrite.h).
#include "robot/rewrite.h"

// Records.
#include "core/run_state.h"

namespace {

// Where the line "## Original posted to" goes in the rewritten chunk `out`:
// directly behind the leading lines, which are the area line (starting at
// `at`), the tosser's block behind it (`blockEnd`, already moved with the
// area line; 0 for none) and the run of kludge lines directly behind those.
// npos when the chunk ends before the last leading line's CR; a CR that is
// the chunk's last byte ends the leading lines.
size_t BehindLeadingLines(const std::string& out, size_t at, size_t blockEnd) {
  size_t areaEnd = out.find('\r', at);
  if (areaEnd == std::string::npos) return std::string::npos;
  size_t lead = areaEnd + 1;
  if (blockEnd > lead) {
    // A block whose last line the text cuts off (no CR, whatever line feeds
    // stand there) has no end within it.
    size_t last = blockEnd;
    while (last > lead && out[last - 1] == '\n') --last;
    if (out[last - 1] != '\r') return std::string::npos;
    lead = blockEnd;
  }
  while (lead < out.size() && out[lead] == '\x01') {
    size_t end = out.find('\r', lead);
    if (end == std::string::npos) return std::string::npos;
    lead = end + 1;
  }
  return lead;
}

}  // namespace

Rewritten RewriteFirstChunk(std::string_view chunk, int areaPos, const std::string& tag,
                            const TosserBlock& block) {
  Rewritten result{std::string(chunk)};
  std::string& out = result.chunk;
  std::string oldArea = "AREA:" + runState.currentEcho;
  std::string newArea = "AREA:" + runState.replacementEcho;
  size_t at = static_cast<size_t>(areaPos - 1);
  // A line stored in another case, or with a blank before the tag, is
  // replaced as it was taken; only this line changes, never a later one.
  size_t oldLength = out.compare(at, oldArea.size(), oldArea) == 0 ? oldArea.size() : 5 + tag.size();
  out.replace(at, oldLength, newArea);
  result.areaGrowth = static_cast<long>(newArea.size()) - static_cast<long>(oldLength);

  size_t blockEnd = block.end > block.start
                        ? static_cast<size_t>(static_cast<long>(block.end) + result.areaGrowth)
                        : 0;
  size_t insertAt = BehindLeadingLines(out, at, blockEnd);
  if (insertAt != std::string::npos) {
    std::string line = "## Original posted to <" + runState.currentEcho + ">\r\r";
    out.insert(insertAt, line);
    result.insertedAt = insertAt;
    result.inserted = line.size();
  }
  return result;
}

// The tosser's block lies behind the area line and, when the inserted line
// came first, behind that (a line of the block cut in two by it loses both
// parts).
std::string WithoutBlock(const Rewritten& rewritten, const TosserBlock& block) {
  std::string text = rewritten.chunk;
  if (block.start == block.end) return text;
  size_t start = static_cast<size_t>(static_cast<long>(block.start) + rewritten.areaGrowth);
  size_t end = static_cast<size_t>(static_cast<long>(block.end) + rewritten.areaGrowth);
  size_t at = rewritten.insertedAt, length = rewritten.inserted;
  if (length > 0 && at <= start) {
    start += length;
    end += length;
  } else if (length > 0 && at < end) {
    text.erase(at + length, end - at);
    end = at;
  }
  return text.erase(start, end - start);
}
