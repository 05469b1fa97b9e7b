// Linking downlinks in the text of crashmail's configuration: the checks of
// a request, and the one place in the text that changes for it.
#include "files/tosser_rewrite.h"

// Standard library.
#include <utility>

// Files.
#include "files/tosser_config.h"

namespace {

LinkOutcome Refused(LinkResult result, std::string reason) { return {result, std::move(reason)}; }

// The checks in the order of the examples' processor: a node linked
// already is done, whatever else holds for it.
LinkOutcome Check(const TosserConfig& config, const LinkRequest& request, const std::string& prefsName,
                  const TosserArea** found) {
  const TosserArea* area = FindArea(config, request.area);
  *found = area;
  if (!area) return Refused(LinkResult::kUnknownArea, "no AREA " + request.area + " in " + prefsName);
  if (area->unconfirmed)
    return Refused(LinkResult::kUnconfirmed, "area " + request.area + " is UNCONFIRMED in " + prefsName +
                                                 " (crashmail treats it as absent; delete that line to "
                                                 "confirm it)");
  if (!area->faults.empty()) {
    const TosserFault& fault = area->faults.front();
    return Refused(LinkResult::kFaultyArea,
                   "line " + std::to_string(fault.line) + " of " + prefsName + " " + fault.what);
  }
  if (FindLink(*area, request.node)) return {LinkResult::kAlreadyLinked, ""};
  const std::string node = AddressText(request.node);
  if (IsBanned(*area, request.node))
    return Refused(LinkResult::kBanned, node + " is BANNED in area " + request.area);
  if (!FindNode(config, request.node))
    return Refused(LinkResult::kUnknownNode, node + " has no NODE line in " + prefsName);
  if (!FindNodeFor(config, *area, request.node))
    return Refused(LinkResult::kUnknownNode, node + " has its NODE line behind area " + request.area +
                                                 " in " + prefsName +
                                                 ", where crashmail does not know it yet");
  return {LinkResult::kLinked, ""};
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view LineEnd(std::string_view text, const TosserLine& line) {
  return text.substr(line.start + line.length, line.end - line.start - line.length);
}

// The line end that the text uses first; "\n" when it has none.
std::string_view FirstLineEnd(std::string_view text, const std::vector<TosserLine>& lines) {
  for (const TosserLine& line : lines)
    if (line.end > line.start + line.length) return LineEnd(text, line);
  return "\n";
}

// Puts `entry` behind the last word of `line`, in place of the blanks
// behind it. False, and nothing changed, when crashmail would not read the
// grown line as its old words and the entry, or not as one line.
bool AppendToLine(std::string* text, const TosserLine& line, const std::string& entry) {
  const std::string_view old(text->data() + line.start, line.length);
  std::string grown(old);
  while (!grown.empty() && IsBlank(grown.back())) grown.pop_back();
  grown.append(" ").append(entry);
  std::vector<std::string> words = TosserWords(old);
  words.push_back(entry);
  const size_t endSize = line.end - line.start - line.length;
  if (grown.size() + endSize > kTosserLineLimit || TosserWords(grown) != words) return false;
  text->replace(line.start, line.length, grown);
  return true;
}

// Inserts `newLine` behind the whole line that holds the read `index`,
// with that line's line end. Behind a last line without one, the new line
// becomes the last line without one.
void InsertLineBehind(std::string* text, const std::vector<TosserLine>& lines, size_t index,
                      const std::string& newLine) {
  while (index + 1 < lines.size() && lines[index].end == lines[index].start + lines[index].length)
    ++index;
  const TosserLine& line = lines[index];
  const std::string end(LineEnd(*text, line));
  if (end.empty()) {
    text->insert(line.end, std::string(FirstLineEnd(*text, lines)) + newLine);
  } else {
    text->insert(line.end, newLine + end);
  }
}

void AddEntry(std::string* text, const TosserConfig& config, const TosserArea& area, const Address& node) {
  std::string entry = area.readOnlyDefault ? "!" : "";
  entry += TosserNodeText(node);
  if (area.exportLines.empty()) {
    InsertLineBehind(text, config.lines, area.areaLine, "EXPORT " + entry);
    return;
  }
  const size_t last = area.exportLines.back();
  if (!AppendToLine(text, config.lines[last], entry))
    InsertLineBehind(text, config.lines, last, "EXPORT " + entry);
}

}  // namespace

LinkedConfig AddLinks(std::string_view text, const std::vector<LinkRequest>& requests,
                      const std::string& prefsName) {
  LinkedConfig result;
  result.text = text;
  TosserConfig config = ParseTosserConfig(result.text);
  for (const LinkRequest& request : requests) {
    const TosserArea* area = nullptr;
    LinkOutcome outcome = Check(config, request, prefsName, &area);
    if (outcome.result == LinkResult::kLinked) {
      AddEntry(&result.text, config, *area, request.node);
      config = ParseTosserConfig(result.text);
    }
    result.outcomes.push_back(std::move(outcome));
  }
  return result;
}
