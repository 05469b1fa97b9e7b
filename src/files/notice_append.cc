// Appending to the notice list (see notice_append.h). The list stays open
// for appending between notices, and the held entries take in the lines
// appended, as long as nothing else changed the list meanwhile.
#include "files/notice_append.h"

// Standard library.
#include <algorithm>
#include <optional>
#include <utility>

// Platform layer.
#include "os/platform.h"

// The list.
#include "files/notice_line.h"
#include "files/notice_list.h"

namespace {

// Where the last line appended stands in the file, so that it can be taken
// back while nothing else changed the list.
struct LastAppend {
  bool valid = false;
  unsigned long long inode = 0;
  long long start = 0, end = 0;
};
LastAppend lastAppend;

// The list held open for appending: while the list is as this stream left
// it, a notice's line needs no open, look and close of its own.
struct AppendStream {
  File file;
  bool identified = false;  // `left` holds the file's identity and state
  FileState left;
};
AppendStream appendStream;

bool IsStreamFile(const FileState& state) {
  return appendStream.identified && state.device == appendStream.left.device &&
         state.inode == appendStream.left.inode;
}

// One append of a line: whether it went in whole, and what the caller learns
// of the list around it.
struct Appended {
  bool written = false;
  // Whether the held entries are those of the list as the line found it.
  bool knownBefore = false;
  // The list's size before the line; negative when it is not known.
  long long sizeBefore = -1;
  // The look at the list after the line; none when the line was not written
  // or the size before it is not known.
  std::optional<FileState> after;
};

// Appends `line` to the list through the held stream when `reuse` (which
// then left the list with the held entries when `knownBefore`), or through a
// new one. When the line could not be written whole, the list is cut back to
// its size before, when that is known.
Appended AppendTo(const std::string& line, bool reuse, bool knownBefore) {
  Appended appended;
  if (reuse) {
    appended.knownBefore = knownBefore;
    appended.sizeBefore = appendStream.left.size;
  } else {
    appendStream = AppendStream{};
    appendStream.file = File::Open(kNoticeListFile, OpenMode::kAppend, true);
    // The list as the open found it is the one the held entries must match.
    // An open that cut a closing Ctrl-Z took no look: the look after names
    // the file then.
    appendStream.identified = appendStream.file.OpenState(&appendStream.left);
    appended.knownBefore = knownBefore && appendStream.identified && HeldEntriesMatch(appendStream.left);
    appended.sizeBefore = appendStream.file.Size();
  }
  appendStream.file.WriteAtOnce(line);
  appended.written = appendStream.file.IsOpen() && !appendStream.file.Failed();
  // A line cut short by a full disk would swallow the next one: the list
  // goes back to its whole lines.
  if (!appended.written && appended.sizeBefore >= 0) TruncateFile(kNoticeListFile, appended.sizeBefore);
  FileState after;
  if (appended.written && appended.sizeBefore >= 0 && StatNoticeList(&after)) appended.after = after;
  if (appended.after && !appendStream.identified) {
    appendStream.identified = true;
    appendStream.left = after;
  }
  if (!appended.written) appendStream = AppendStream{};
  return appended;
}

}  // namespace

bool AppendNoticeLine(const std::string& date, const std::string& echo, const std::string& address) {
  std::string line = NoticeLineText(date, echo, address) + "\n";
  lastAppend = LastAppend{};
  // The held stream is used while the list is as it left it.
  bool reuse = appendStream.file.IsOpen() && appendStream.identified &&
               HeldEntriesMatch(appendStream.left);
  Appended appended = AppendTo(line, reuse, true);
  // The list replaced or removed since the program last saw it (an editor
  // saving it anew): the line went to a file that is no longer the list,
  // and is written again to the list as it is now.
  if (appended.written && reuse && !(appended.after && IsStreamFile(*appended.after)))
    appended = AppendTo(line, false, false);
  const std::optional<FileState>& after = appended.after;
  bool ours = appended.written && after && IsStreamFile(*after);
  if (ours) appendStream.left = *after;
  else appendStream = AppendStream{};
  if (after) lastAppend = LastAppend{true, after->inode, appended.sizeBefore, after->size};
  // A file that grew by exactly the bytes we wrote was changed by us alone.
  // Counted from the line itself: a text stream writes each "\n" as CR LF.
  long long added = static_cast<long long>(line.size() + std::count(line.begin(), line.end(), '\n'));
  if (appended.knownBefore && ours && after->size == appended.sizeBefore + added)
    HoldAppendedLines(line, *after);
  else DropHeldEntries();
  return appended.written;
}

bool WithdrawNoticeLine() {
  LastAppend last = std::exchange(lastAppend, LastAppend{});
  FileState now;
  if (!last.valid || !StatNoticeList(&now) || now.inode != last.inode || now.size != last.end)
    return false;
  DropHeldEntries();
  return TruncateFile(kNoticeListFile, last.start);
}

void ForgetNoticeList() {
  DropHeldEntries();
  appendStream = AppendStream{};
  lastAppend = LastAppend{};
}
