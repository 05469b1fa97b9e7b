// The input is the notice list "kandu.snd"; its first byte chooses the
// waiting time and is not part of the list. A few (echo, address) pairs are
// checked against the list, a line is appended as for a notice, the pairs
// are checked again, and the list is maintained. Every answer and the files
// left behind are compared with a plain reading of the list.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/run_state.h"
#include "core/settings.h"
#include "files/notice_append.h"
#include "files/notice_list.h"
#include "files/notice_maintenance.h"
#include "fuzz_support.h"
#include "util/dates.h"

namespace {

constexpr char kList[] = "kandu.snd";
constexpr char kArchive[] = "kandu.snk";
constexpr char kTemporary[] = "kandu.$$$";
// 20.07.2012 12:00:00 in the time zone set below.
constexpr std::time_t kNow = 1342785600;
constexpr char kNowText[] = "20.07.2012 12:00:00";

const int kOddWaits[] = {-1,          -14,     365,        3650, 100000, INT_MAX, INT_MIN, INT_MAX - 1,
                         INT_MIN + 1, 1 << 30, -(1 << 30), 7,    14,     30,      0};

int64_t Today() { return DayNumber(20, 7, 2012); }

// A cut of `count` characters from the 1-based `start`: a start outside
// 1 to length + 1 gives nothing, a count of 0 or less, or one reaching past
// the end, takes the rest.
std::string Mid(std::string_view text, long start, long count) {
  long length = static_cast<long>(text.size());
  if (start < 1 || start > length + 1) return std::string();
  if (count <= 0 || start + count - 1 > length) count = length - start + 1;
  return std::string(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}

long Pos(std::string_view text, char c) {
  size_t at = text.find(c);
  return at == std::string_view::npos ? 0 : static_cast<long>(at) + 1;
}

struct Entry {
  std::string echo, address;
  int64_t day;
};

// The entries of a list as its reader takes them: each non-empty piece,
// trimmed at the front and upper-cased; the echo between the first "#" and
// the blank before the first "@", the address behind the first "@".
std::vector<Entry> Entries(std::string_view bytes) {
  std::vector<Entry> entries;
  for (const std::string& piece : fuzz::TextLines(bytes)) {
    std::string line = fuzz::Upper(fuzz::LeftTrimmed(fuzz::LineText(piece)));
    if (line.empty()) continue;
    long hash = Pos(line, '#'), at = Pos(line, '@');
    entries.push_back({Mid(line, hash + 1, at - hash - 2), fuzz::RightTrimmed(Mid(line, at + 1, 0)),
                       DayNumberOfText(line)});
  }
  return entries;
}

bool ExpectedAllowed(const std::vector<Entry>& entries, const std::string& echo,
                     const std::string& address) {
  for (const Entry& entry : entries)
    if (entry.echo == echo && entry.address == address && Today() < int64_t{settings.waitDays} + entry.day)
      return false;
  return true;
}

std::string CurrentList() {
  std::string bytes;
  fuzz::ReadBytes(kList, &bytes);
  return bytes;
}

// `entries` are those of the list as it stands on disk.
void CheckPairs(const std::vector<std::pair<std::string, std::string>>& pairs,
                const std::vector<Entry>& entries, const char* when) {
  for (const auto& pair : pairs) {
    const std::string& echo = pair.first;
    const std::string& address = pair.second;
    runState.currentEcho = echo;
    runState.noticeAllowed = -1;
    runState.noticeListDate.clear();
    CheckNoticeList(address);
    bool expected = ExpectedAllowed(entries, echo, address);
    auto detail = [&] {
      return std::string(when) + ": echo " + fuzz::Shown(echo) + " address " + fuzz::Shown(address) +
             " waitDays " + std::to_string(settings.waitDays) + " gave " +
             std::to_string(runState.noticeAllowed);
    };
    fuzz::Check(runState.noticeAllowed == (expected ? 1 : 0), "noticeAllowed", detail);
    fuzz::Check(runState.noticeListDate == kNowText, "noticeListDate", detail);
  }
}

// What maintenance must leave: the list untouched unless its first line has
// expired; then every line trimmed at the front, the empty ones dropped,
// the expired ones in the archive and the others in the list, in order.
void CheckMaintenance(const std::string& before, bool listExisted) {
  std::string after, archive;
  bool listThere = fuzz::ReadBytes(kList, &after);
  bool archiveThere = fuzz::ReadBytes(kArchive, &archive);
  fuzz::Check(!fuzz::Exists(kTemporary), "the temporary list is left behind");
  if (!listExisted) {
    fuzz::Check(!listThere && !archiveThere, "maintenance without a list created a file");
    return;
  }
  fuzz::Check(listThere, "maintenance lost the list");
  std::vector<std::string> lines = fuzz::TextLines(before);
  auto expired = [](const std::string& line) {
    return Today() > int64_t{settings.waitDays} + DayNumberOfText(line);
  };
  std::string first = lines.empty() ? std::string() : fuzz::LeftTrimmed(fuzz::LineText(lines[0]));
  if (first.empty() || !expired(first)) {
    fuzz::Check(after == before, "a list that needs no maintenance was changed",
                [&] { return fuzz::Shown(before) + " became " + fuzz::Shown(after); });
    fuzz::Check(!archiveThere, "an archive was written without maintenance");
    return;
  }
  std::string kept, archived;
  for (const std::string& piece : lines) {
    std::string line = fuzz::LeftTrimmed(fuzz::LineText(piece));
    if (line.empty()) continue;
    (expired(line) ? archived : kept) += fuzz::TextStreamBytes(line);
  }
  fuzz::Check(after == kept, "lines kept in the list",
              [&] { return "expected " + fuzz::Shown(kept) + "\ngot " + fuzz::Shown(after); });
  fuzz::Check(archive == archived, "lines moved to the archive",
              [&] { return "expected " + fuzz::Shown(archived) + "\ngot " + fuzz::Shown(archive); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Begin(argc, argv);
  setenv("TZ", "UTC0", 1);
  tzset();
  SetClockForTesting(kNow);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  unsigned char choice = data[0];
  std::string_view list(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz::InWorkDir inWorkDir;

  settings = Settings{};
  runState = RunState{};
  settings.waitDays = choice < 0xE0 ? choice % 40 : kOddWaits[(choice - 0xE0) % std::size(kOddWaits)];
  // A one-byte input stands for "no list yet".
  bool listExists = size > 1;
  if (listExists) fuzz::WriteBytes(kList, list);

  // Pairs that the list itself names, and one it is unlikely to name.
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<Entry> entries = Entries(list);
  for (const Entry& entry : entries) {
    if (pairs.size() == 3) break;
    pairs.emplace_back(entry.echo, entry.address);
  }
  pairs.emplace_back("OLD.ECHO", "2:240/5");
  CheckPairs(pairs, entries, "first check");

  // A notice about the first pair, as the bad-mail step records it.
  std::string before(list);
  runState.currentEcho = pairs[0].first;
  AppendNoticeLine(kNowText, pairs[0].first, pairs[0].second);
  std::string expected = before;
  if (!expected.empty() && expected.back() == '\x1a') expected.pop_back();
  expected += fuzz::TextStreamBytes(std::string(kNowText) + " #" + pairs[0].first + " @" +
                                    pairs[0].second + "\n");
  std::string appended = CurrentList();
  fuzz::Check(appended == expected, "the appended notice line",
              [&] { return "expected " + fuzz::Shown(expected) + "\ngot " + fuzz::Shown(appended); });
  CheckPairs(pairs, Entries(appended), "after appending");

  before = appended;
  MaintainNoticeList();
  CheckMaintenance(before, true);

  // And once without any list.
  unlink(kList);
  unlink(kArchive);
  if (!listExists) {
    CheckPairs(pairs, {}, "without a list");
    MaintainNoticeList();
    CheckMaintenance(std::string(), false);
  }
  unlink(kArchive);
  unlink(kTemporary);
  return 0;
}
