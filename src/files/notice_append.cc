// Appending to the notice list (see notice_append.h). The list stays open
// for appending between notices, and the held entries take in the lines
// appended, as long as nothing else changed the list meanwhile.
#include "files/notice_append.h"

// Standard library.
#include <algorithm>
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

// Appends `line` to the list through the held stream, or through a new one
// unless `reuse`, and looks at the list after it. False when the line could
// not be written whole; the list is then cut back to `sizeBefore` when that
// is known (not negative). A new stream clears `knownBefore` unless the
// held entries are those of the list it opened.
bool AppendTo(const std::string& line, bool reuse, bool* knownBefore, long long* sizeBefore,
              FileState* after, bool* afterTaken) {
  if (!reuse) {
    appendStream = AppendStream{};
    appendStream.file = File::Open(kNoticeListFile, OpenMode::kAppend, true);
    // The list as the open found it is the one the held entries must match.
    // An open that cut a closing Ctrl-Z took no look: the look after names
    // the file then.
    appendStream.identified = appendStream.file.OpenState(&appendStream.left);
    *knownBefore = *knownBefore && appendStream.identified && HeldEntriesMatch(appendStream.left);
    *sizeBefore = appendStream.file.Size();
  }
  appendStream.file.WriteAtOnce(line);
  bool written = appendStream.file.IsOpen() && !appendStream.file.Failed();
  // A line cut short by a full disk would swallow the next one: the list
  // goes back to its whole lines.
  if (!written && *sizeBefore >= 0) TruncateFile(kNoticeListFile, *sizeBefore);
  *afterTaken = written && *sizeBefore >= 0 && StatNoticeList(after);
  if (*afterTaken && !appendStream.identified) {
    appendStream.identified = true;
    appendStream.left = *after;
  }
  if (!written) appendStream = AppendStream{};
  return written;
}

}  // namespace

bool AppendNoticeLine(const std::string& date, const std::string& echo, const std::string& address) {
  std::string line = NoticeLineText(date, echo, address) + "\n";
  lastAppend = LastAppend{};
  // Whether the held entries are those of the list as the line finds it;
  // the held stream is used while the list is as it left it.
  bool knownBefore = true;
  bool reuse = appendStream.file.IsOpen() && appendStream.identified &&
               HeldEntriesMatch(appendStream.left);
  long long sizeBefore = reuse ? appendStream.left.size : -1;
  FileState after;
  bool afterTaken = false;
  bool written = AppendTo(line, reuse, &knownBefore, &sizeBefore, &after, &afterTaken);
  // The list replaced or removed since the program last saw it (an editor
  // saving it anew): the line went to a file that is no longer the list,
  // and is written again to the list as it is now.
  if (written && reuse && !(afterTaken && IsStreamFile(after))) {
    knownBefore = false;
    written = AppendTo(line, false, &knownBefore, &sizeBefore, &after, &afterTaken);
  }
  bool ours = written && afterTaken && IsStreamFile(after);
  if (ours) appendStream.left = after;
  else appendStream = AppendStream{};
  if (afterTaken) lastAppend = LastAppend{true, after.inode, sizeBefore, after.size};
  // A file that grew by exactly the bytes we wrote was changed by us alone.
  // Counted from the line itself: a text stream writes each "\n" as CR LF.
  long long appended = static_cast<long long>(line.size() + std::count(line.begin(), line.end(), '\n'));
  if (knownBefore && ours && after.size == sizeBefore + appended) HoldAppendedLines(line, after);
  else DropHeldEntries();
  return written;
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
