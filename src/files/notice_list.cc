// The notice list's check and its held entries (see notice_list.h).
#include "files/notice_list.h"

// Standard library.
#include <cerrno>
#include <unordered_map>
#include <utility>

// Utility library.
#include "util/dates.h"

// Records and output.
#include "core/fail.h"
#include "core/run_state.h"
#include "core/settings.h"

// The list's lines.
#include "files/notice_line.h"

namespace {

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

// One piece of the list as read (at most 1023 characters).
void AddLine(const std::string& piece) {
  std::string line = NoticeLineAsRead(piece);
  if (line.empty()) return;
  NoticeEntry read = ParseNoticeLine(std::move(line));
  auto [entry, added] = heldNoticeList.latestDay.emplace(EntryKey(read.echo, read.address), read.day);
  if (!added && entry->second < read.day) entry->second = read.day;
}

// Brings the held entries up to the file. False when there is no list; a
// list that exists but cannot be read ends the run.
bool LoadList() {
  FileState state;
  if (heldNoticeList.valid && StatNoticeList(&state) && state == heldNoticeList.state) return true;
  heldNoticeList = ListCache{};
  // The state is taken before reading: a change while reading shows next time.
  bool stated = StatNoticeList(&heldNoticeList.state);
  File list = OpenUnlessMissing(kNoticeListFile, true);
  if (!list.IsOpen()) return false;
  std::string line;
  bool lastComplete = true;
  while (list.ReadLine(&line)) {
    lastComplete = !line.empty() && line.back() == '\n';
    AddLine(line);
  }
  if (!list.Close()) {
    int error = errno;
    heldNoticeList = ListCache{};
    EndRunUnreadable(kNoticeListFile, error);
  }
  heldNoticeList.endsWithNewline = lastComplete;
  heldNoticeList.valid = stated;
  return true;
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
  if (entry != heldNoticeList.latestDay.end() && LineBlocks(today, entry->second))
    runState.noticeAllowed = 0;
}

// Wide arithmetic, so that a huge waiting time cannot wrap round.
bool LineBlocks(int64_t today, int64_t listed) { return today < listed + settings.waitDays; }
bool LineExpired(int64_t today, int64_t listed) { return today > listed + settings.waitDays; }

bool StatNoticeList(FileState* state) {
  return GetFileState(kNoticeListFile, state) && state->isRegular;
}

bool HeldEntriesMatch(const FileState& state) {
  return heldNoticeList.valid && heldNoticeList.endsWithNewline && state == heldNoticeList.state;
}

void HoldAppendedLines(const std::string& text, const FileState& state) {
  // The pieces in which a reader of the list would take `text` ("\n"
  // counting as one character, at most 1023 a piece).
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && end - start < 1023) {
      if (text[end++] == '\n') break;
    }
    AddLine(text.substr(start, end - start));
    start = end;
  }
  heldNoticeList.state = state;
}

void DropHeldEntries() { heldNoticeList = ListCache{}; }
