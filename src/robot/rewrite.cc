// The rewrite of a moved message's first chunk (see rewrite.h).
#include "robot/rewrite.h"

// Records.
#include "core/run_state.h"

Rewritten RewriteFirstChunk(std::string_view chunk, int areaPos, const std::string& tag) {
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

  // The first byte is never looked at: a kludge block starts behind the area line.
  bool kludgeSeen = false;
  for (size_t i = 1; i < out.size(); ++i) {
    if (out[i] == '\x01') kludgeSeen = true;
    if (kludgeSeen && out[i] == '\r' && (i + 1 >= out.size() || out[i + 1] != '\x01')) {
      std::string line = "## Original posted to <" + runState.currentEcho + ">\r\r";
      out.insert(i + 1, line);
      result.insertedAt = i + 1;
      result.inserted = line.size();
      break;
    }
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
