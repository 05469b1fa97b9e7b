// The notice list "kandu.snd": the check before a notice, the line after
// it, and the maintenance that moves expired lines to the archive.
#include "files/notice_list.h"

// Standard library.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <unordered_map>

// Utility library.
#include "util/dates.h"
#include "os/platform.h"
#include "util/text.h"

// Records and output.
#include "core/settings.h"
#include "core/console.h"
#include "core/fail.h"
#include "core/log.h"
#include "core/run_state.h"

namespace {

constexpr char kList[] = "kandu.snd";
constexpr char kArchive[] = "kandu.snk";
constexpr char kTemporary[] = "kandu.$$$";

// The waiting rule. A line listed on day `listed` blocks a new notice while
// the waiting time runs, and expires (moves to the archive) once it has
// run. On the day it ends, today == listed + waitDays, a line does neither:
// the poster may be told again, and the line stays in the list one more day.
// Wide arithmetic, so that a huge waiting time cannot wrap round.
bool StillWaiting(int64_t today, int64_t listed) { return today < listed + settings.waitDays; }
bool Expired(int64_t today, int64_t listed) { return today > listed + settings.waitDays; }

// The key of a line's echo and address, unambiguous whatever they hold.
std::string EntryKey(const std::string& echo, const std::string& address) {
  return std::to_string(echo.size()) + ":" + echo + address;
}

// The list's entries, held for the run so that each check does not read the
// whole file again. They stay valid while the file is in the state recorded
// here; any change from outside makes the next check read it anew.
struct ListCache {
  bool valid = false;
  FileState state;
  bool endsWithNewline = true;
  // For every echo and address, the latest day of its lines: the one that
  // blocks longest.
  std::unordered_map<std::string, int32_t> latestDay;
};
ListCache heldNoticeList;

// Where the last line appended stands in the file, so that it can be taken
// back while nothing else changed the list.
struct LastAppend {
  bool valid = false;
  unsigned long long inode = 0;
  long long start = 0, end = 0;
};
LastAppend lastAppend;

bool StatList(FileState* state) { return GetFileState(kList, state) && state->isRegular; }

// The text of a piece of the list as read: up to its first NUL, with the
// piece's line end kept, so that a line cut there stays a line of its own.
std::string TextOf(const std::string& piece) {
  std::string text(UpToNul(piece));
  if (text.size() < piece.size() && piece.back() == '\n') text += '\n';
  return text;
}

// One piece of the list as read (at most 1023 characters).
void AddLine(const std::string& piece) {
  std::string line = TextOf(piece);
  TrimLeft(line);
  if (line.empty()) return;
  ToUpperDe(line);
  int hash = StrPos(line, "#");
  int at = StrPos(line, "@");
  std::string address = StrMid(line, at + 1, 0);
  TrimRight(address);
  int32_t day = DayNumberOfText(line);
  auto [entry, added] = heldNoticeList.latestDay.emplace(EntryKey(StrMid(line, hash + 1, at - hash - 2), address), day);
  if (!added && entry->second < day) entry->second = day;
}

// Brings the cache up to the file. False when there is no list; a list that
// exists but cannot be read ends the run.
bool LoadList() {
  FileState state;
  if (heldNoticeList.valid && StatList(&state) && state == heldNoticeList.state) return true;
  heldNoticeList = ListCache{};
  // The state is taken before reading: a change while reading shows next time.
  bool stated = StatList(&heldNoticeList.state);
  File list = File::Open(kList, OpenMode::kRead, true);
  if (!list.IsOpen()) {
    FileState any;
    if (GetFileState(kList, &any)) EndRunUnreadable(kList);
    return false;
  }
  std::string line;
  bool lastComplete = true;
  while (list.ReadLine(&line)) {
    lastComplete = !line.empty() && line.back() == '\n';
    AddLine(line);
  }
  if (!list.Close()) {
    heldNoticeList = ListCache{};
    EndRunUnreadable(kList);
  }
  heldNoticeList.endsWithNewline = lastComplete;
  heldNoticeList.valid = stated;
  return true;
}

// The pieces in which a reader of the list would take `text` ("\n" counting
// as one character, at most 1023 a piece).
void AddAppended(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && end - start < 1023) {
      if (text[end++] == '\n') break;
    }
    AddLine(text.substr(start, end - start));
    start = end;
  }
}

}  // namespace

void CheckNoticeList(const std::string& address) {
  runState.noticeListDate = NowText(2);
  int64_t today = DayNumberOfText(runState.noticeListDate);
  runState.noticeAllowed = 1;
  if (!LoadList()) return;
  // Any line of this echo and address that is young enough blocks; the
  // latest one does if any does.
  auto entry = heldNoticeList.latestDay.find(EntryKey(runState.currentEcho, address));
  if (entry != heldNoticeList.latestDay.end() && StillWaiting(today, entry->second))
    runState.noticeAllowed = 0;
}

std::string NoticeLineText(const std::string& date, const std::string& echo, const std::string& address) {
  return date + " #" + echo + " @" + address;
}

std::string NoticeTag(const std::string& listLine) {
  if (listLine.size() > 100) {
    // FNV-1a, the same in every build, so that a later version still finds it.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : listLine) hash = (hash ^ c) * 1099511628211ull;
    return Format("C%016llx", static_cast<unsigned long long>(hash));
  }
  static const char kHex[] = "0123456789abcdef";
  std::string tag = "L";
  tag.reserve(1 + 2 * listLine.size());
  for (unsigned char c : listLine) {
    tag += kHex[c >> 4];
    tag += kHex[c & 15];
  }
  return tag;
}

namespace {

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
// is known (not negative).
bool AppendTo(const std::string& line, bool reuse, bool* knownBefore, long long* sizeBefore,
              FileState* after, bool* afterTaken) {
  if (!reuse) {
    appendStream = AppendStream{};
    appendStream.file = File::Open(kList, OpenMode::kAppend, true);
    // The list as the open found it is the one the held entries must match.
    // An open that cut a closing Ctrl-Z took no look: the look after names
    // the file then.
    appendStream.identified = appendStream.file.OpenState(&appendStream.left);
    *knownBefore = *knownBefore && appendStream.identified && appendStream.left == heldNoticeList.state;
    *sizeBefore = appendStream.file.Size();
  }
  appendStream.file.WriteAtOnce(line);
  bool written = appendStream.file.IsOpen() && !appendStream.file.Failed();
  // A line cut short by a full disk would swallow the next one: the list
  // goes back to its whole lines.
  if (!written && *sizeBefore >= 0) TruncateFile(kList, *sizeBefore);
  *afterTaken = written && *sizeBefore >= 0 && StatList(after);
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
  // The held entries match the list as the program last saw it.
  bool knownBefore = heldNoticeList.valid && heldNoticeList.endsWithNewline;
  bool reuse = knownBefore && appendStream.file.IsOpen() && appendStream.identified &&
               appendStream.left == heldNoticeList.state;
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
  if (knownBefore && ours && after.size == sizeBefore + appended) {
    AddAppended(line);
    heldNoticeList.state = after;
  } else {
    heldNoticeList.valid = false;
  }
  return written;
}

bool WithdrawNoticeLine() {
  LastAppend last = std::exchange(lastAppend, LastAppend{});
  FileState now;
  if (!last.valid || !StatList(&now) || now.inode != last.inode || now.size != last.end) return false;
  heldNoticeList.valid = false;
  return TruncateFile(kList, last.start);
}

bool ReadNoticeLines(std::vector<std::string>* lines) {
  lines->clear();
  File list = File::Open(kList, OpenMode::kRead, true);
  if (!list.IsOpen()) {
    FileState any;
    return !GetFileState(kList, &any);
  }
  std::string line;
  while (list.ReadLine(&line)) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines->push_back(line);
  }
  return list.Close();
}

void MaintainNoticeList() {
  int64_t today = DayNumberOfText(NowText(2));
  heldNoticeList.valid = false;
  appendStream = AppendStream{};
  {
    File list = File::Open(kList, OpenMode::kRead, true);
    if (!list.IsOpen()) return;
    std::string first;
    list.ReadLine(&first);
    first = TextOf(first);
    TrimLeft(first);
    // A list whose first line cannot be read is left as it is.
    if (first.empty() || list.Failed()) return;
    if (!Expired(today, DayNumberOfText(first))) {
      ConsoleWrite("Keine Wartung erforderlich...\n");
      return;
    }
    ConsoleWrite("Wartung erforderlich...\n");
  }

  File archive = File::Open(kArchive, OpenMode::kAppend, true);
  File kept = File::Open(kTemporary, OpenMode::kWrite, true);
  File list = File::Open(kList, OpenMode::kRead, true);
  // No line may be lost: unless all three opened and every write succeeded,
  // the list stays as it is.
  bool ok = archive.IsOpen() && kept.IsOpen() && list.IsOpen();
  if (ok) {
    std::string line;
    while (list.ReadLine(&line)) {
      line = TextOf(line);
      TrimLeft(line);
      if (line.empty()) continue;
      (Expired(today, DayNumberOfText(line)) ? archive : kept).Write(line);
    }
    ok = !list.Failed() && kept.Sync() && archive.Sync();
  }
  // A read error, also one that shows only when the list is closed, leaves
  // the list as it is: the kept lines would be a part of it.
  ok = list.Close() && ok;
  bool archived = archive.Close();
  bool keptClosed = kept.Close();
  ok = ok && archived && keptClosed;
  if (ok && MoveFileOver(kTemporary, kList) == 0)
    WriteLog("Wartung der 'kandu.snd' durchgefuehrt", LogKind::kAction);
  RemoveFile(kTemporary);
}

void ForgetNoticeList() {
  heldNoticeList = ListCache{};
  appendStream = AppendStream{};
  lastAppend = LastAppend{};
}
