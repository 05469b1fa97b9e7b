// The old tags known at the last completed search (see known_tags.h).
#include "files/known_tags.h"

// Standard library.
#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string_view>

// Platform layer.
#include "os/platform.h"

// Output.
#include "core/fail.h"

namespace {

// The hidden file that kandu.tab is written as: ".kandu-tab-XXXXXX".
constexpr char kTemporaryTag[] = "tab";

// Removes what a run killed while writing kandu.tab left: only a write can
// leave one, so only a write looks for them.
void RemoveLeftOver() {
  const std::string prefix = std::string(kHiddenPrefix) + kTemporaryTag + "-";
  for (const std::string& name : ListFileNames(""))
    if (name.rfind(prefix, 0) == 0) RemoveFile(name);
}

// The tags of the file's text: a line ends at LF, a CR before it belongs to
// its end, and a Ctrl-Z as the last byte is the end of the text.
std::vector<std::string> TagsOfText(std::string_view text) {
  if (!text.empty() && text.back() == '\x1a') text.remove_suffix(1);
  std::vector<std::string> tags;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) tags.emplace_back(line);
  }
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  return tags;
}

}  // namespace

KnownTags ReadKnownTags() {
  KnownTags known;
  File file = OpenUnlessMissing(kKnownTagsFile, false);
  if (!file.IsOpen()) return known;
  file.ReadRest(&known.bytes);
  if (!file.Close()) EndRunUnreadable(kKnownTagsFile, errno);
  known.exists = true;
  known.tags = TagsOfText(known.bytes);
  return known;
}

std::string KnownTagsText(const std::vector<std::string>& tags) {
  std::string text;
  for (const std::string& tag : tags) text += tag + "\r\n";
  return text;
}

bool WriteKnownTags(const std::string& text) {
  RemoveLeftOver();
  TemporaryFile made = File::CreateTemporary("", kTemporaryTag);
  File& temp = made.file;
  const std::string& tempPath = made.heldPath;
  if (!temp.IsOpen()) {
    ReportNotWritten(kKnownTagsFile, false, errno);
    return false;
  }
  temp.Write(text);
  bool written = temp.Sync();
  written = temp.Close() && written;
  int error = errno;
  if (written && MoveOverTakingTargetMode(tempPath, kKnownTagsFile) == 0) return true;
  if (written) error = errno;
  RemoveFile(tempPath);
  ReportNotWritten(kKnownTagsFile, true, error);
  return false;
}

std::vector<std::string> NewTags(const KnownTags& known, const std::vector<std::string>& now) {
  std::vector<std::string> added;
  if (!known.exists) return added;
  std::set_difference(now.begin(), now.end(), known.tags.begin(), known.tags.end(),
                      std::back_inserter(added));
  return added;
}
