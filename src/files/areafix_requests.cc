// The request file's lines, read and written back (see areafix_requests.h).
#include "files/areafix_requests.h"

// Standard library.
#include <algorithm>
#include <utility>

// Utility library.
#include "util/address.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The line's words without its line end, CR and Ctrl-Z bytes, and the
// blanks around them.
std::string WordsOf(std::string_view bytes) {
  std::string text;
  for (char c : bytes)
    if (c != '\n' && c != '\r' && c != '\x1a') text += c;
  size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  size_t end = text.size();
  while (end > first && IsBlank(text[end - 1])) --end;
  return text.substr(first, end - first);
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  for (size_t at = 0; at < text.size();) {
    if (IsBlank(text[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// "ADDRESS +AREA": two words, a full address (zone:net/node, with a point
// or without) and a tag behind one "+".
bool ReadRequest(const std::string& text, LinkRequest* request) {
  const std::vector<std::string> words = SplitWords(text);
  if (words.size() != 2 || !ReadAddress(words[0], &request->node)) return false;
  const std::string& area = words[1];
  if (area.size() < 2 || area[0] != '+' || area[1] == '+') return false;
  request->area = area.substr(1);
  // As crashmail compares tags: A-Z and a-z alike, every other byte as it is.
  for (char& c : request->area)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return true;
}

}  // namespace

std::vector<RequestLine> ReadRequestLines(std::string_view fileText) {
  if (!fileText.empty() && fileText.back() == '\x1a') fileText.remove_suffix(1);
  std::vector<RequestLine> lines;
  while (!fileText.empty()) {
    const size_t end = std::min(fileText.find('\n'), fileText.size() - 1) + 1;
    RequestLine line;
    line.number = static_cast<int>(lines.size()) + 1;
    line.bytes = fileText.substr(0, end);
    line.text = WordsOf(line.bytes);
    line.blank = line.text.empty();
    line.isRequest = !line.blank && ReadRequest(line.text, &line.request);
    lines.push_back(std::move(line));
    fileText.remove_prefix(end);
  }
  return lines;
}

bool HoldsRequests(const std::vector<RequestLine>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const RequestLine& line) { return !line.blank; });
}

std::string KeptRequestsText(const std::vector<RequestLine>& lines, const std::vector<bool>& stays) {
  std::string lineEnd = "\r\n";
  for (const RequestLine& line : lines) {
    if (line.bytes.back() != '\n') continue;
    lineEnd = line.bytes.size() > 1 && line.bytes[line.bytes.size() - 2] == '\r' ? "\r\n" : "\n";
    break;
  }
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!stays[i]) continue;
    text += lines[i].bytes;
    if (lines[i].bytes.back() != '\n') text += lineEnd;
  }
  return text;
}
