// The selection of new bad messages, and the marker that records the run.
#include "robot/scan.h"

// Standard library.
#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

// Platform layer.
#include "os/platform.h"
#include "util/text.h"

// Records and output.
#include "core/console.h"
#include "core/fail.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/settings.h"

// Bad-mail handling.
#include "files/config.h"
#include "files/echo_table.h"
#include "files/known_tags.h"
#include "files/msg_header.h"
#include "files/msg_text.h"
#include "robot/process.h"
#include "robot/recovery.h"

Stamp GetFileStamp(const std::string& markerPath) {
  Stamp stamp;
  if (!GetLastWriteStamp(markerPath, &stamp)) return Stamp{};
  return stamp;
}

namespace {

// A bad-mail directory that is not there makes a run do nothing without a
// word on the console: the caller hears of it on standard error.
void ReportMissingBadDir() {
  FileState state;
  if (!settings.badDir.empty() && (!GetFileState(settings.badDir, &state) || !state.isDirectory))
    ReportFileToStderr("Das Verzeichnis ", settings.badDir, " (BADVERZEICHNIS) gibt es nicht");
}

// The tag of the area line of a message older than the marker, read from
// its first chunk alone; empty without one, or when the message is gone
// since the search. One that cannot be read ends the run, as a message does.
std::string AreaTagOfOlder(const DirEntry& entry) {
  const std::string path = settings.badDir + entry.name;
  File message = File::OpenFound(path, entry.state);
  if (!message.IsOpen()) {
    if (errno == ENOENT) return std::string();
    EndRunUnreadable(path, errno);
  }
  char bytes[kMsgHeaderSize + 1024];
  size_t n = message.Read(bytes, sizeof bytes);
  if (!message.Close()) EndRunUnreadable(path, errno);
  if (n <= kMsgHeaderSize) return std::string();
  return AreaLineTag(std::string_view(bytes + kMsgHeaderSize, n - kMsgHeaderSize));
}

// Keeps of the search's messages, in its order, those written since the
// marker and those older ones whose area line names a tag new to the table:
// passed by as not relevant before the table knew it, they are due now.
// Without new tags no older message is read.
void KeepSelected(DirEntries* found, const Stamp& markerStamp, const std::vector<std::string>& newTags) {
  std::erase_if(*found, [&](const DirEntry& entry) {
    if (IsLaterThan(entry.stamp, markerStamp)) return false;
    return newTags.empty() || !std::binary_search(newTags.begin(), newTags.end(), AreaTagOfOlder(entry));
  });
}

// The table's old tags as a search begins, with kandu.tab as the last
// completed search left it and the tags it lacks.
struct SearchTags {
  KnownTags known;
  std::vector<std::string> table;
  std::vector<std::string> added;
};

SearchTags TagsAsTheSearchBegins() {
  SearchTags tags;
  tags.known = ReadKnownTags();
  tags.table = TableOldTags();
  tags.added = NewTags(tags.known, tags.table);
  return tags;
}

// Records the table's old tags as the search found them, once the marker
// stands for it; a file that holds them already is left as it is, which
// spares a run over an unchanged table the write.
void RecordKnownTags(const SearchTags& tags) {
  std::string text = KnownTagsText(tags.table);
  if (!tags.known.exists || tags.known.bytes != text) WriteKnownTags(text);
}

// The marker's stamp; a marker that is missing is made, with the oldest
// stamp. A marker that is a symbolic link counts as none: the stamp of what
// it points to could hide every message older than that.
Stamp TakeMarkerStamp(const std::string& marker) {
  Stamp markerStamp;
  if (!FileExists(marker) || !GetLastWriteStamp(marker, &markerStamp)) {
    // A marker made now carries the oldest stamp, so that a run ending early
    // leaves every message present now to be selected again.
    markerStamp = Stamp{};
    RecreateEmptyFile(marker, true);
  }
  return markerStamp;
}

// The messages written since `markerStamp`, and the older ones of a tag in
// `newTags`. The list is complete before the first message is processed, so
// that working copies and rewritten messages never join it. It holds the
// names alone; the directory is the same for all.
DirEntries SelectMessages(const Stamp& markerStamp, const std::vector<std::string>& newTags) {
  DirEntries selected;
  try {
    bool failed = false;
    selected = FindMsgFiles(settings.badDir, true, &failed);
    // A search that failed must not count as a directory without
    // messages: the marker would pass them.
    if (failed) EndRunUnreadable(settings.badDir, errno);
    KeepSelected(&selected, markerStamp, newTags);
  } catch (const std::bad_alloc&) {
    EndRunOnError("\nSpeicherfehler Ermittle-MSG!\n", "Speicherfehler Ermittle-MSG!");
  }
  return selected;
}

// Once the run has written as many notices as NOTIZGRENZE allows, the
// messages not yet examined are left for the next run: each is stamped now,
// later than the marker this run puts in place, so that the next run
// selects it (and only the messages like it). A message whose stamp cannot
// be set keeps the marker where it was.
void LeaveTheRest(DirEntries::const_iterator from, DirEntries::const_iterator end) {
  const std::string text = Format("Notizgrenze %i erreicht, der Rest folgt im naechsten Lauf.",
                                  settings.noticeLimit);
  ConsoleWrite("\n" + text + "\n");
  WriteLog(text, LogKind::kDecision);
  for (; from != end; ++from)
    if (!SetModifiedNow(settings.badDir + from->name)) runState.messageLeft = 1;
}

void ProcessOne(const DirEntry& entry) {
  std::string path = settings.badDir + entry.name;
  ConsoleWrite("Scanne  : " + ShownPath(path) + "\n");
  BeginMessageRound();
  ProcessBadMail(path, &entry.state);
  EndMessageRound();
  // The message is done: its log lines go out together.
  FlushLog();
}

bool NoticeLimitReached() {
  return settings.noticeLimit > 0 && runState.noticesSent >= settings.noticeLimit;
}

void ProcessSelected(const DirEntries& selected) {
  for (auto entry = selected.begin(); entry != selected.end(); ++entry) {
    if (NoticeLimitReached()) {
      LeaveTheRest(entry, selected.end());
      return;
    }
    ProcessOne(*entry);
  }
}

}  // namespace

void ScanBadDir() {
  // Without its configuration understood and its table the run touches
  // nothing, the marker included: a run started in the wrong directory, or
  // on a mistyped line, must leave every message to the next.
  RequireConfiguration();
  RequireEchoTable();
  ReportMissingBadDir();
  FinishInterruptedWork();
  std::string marker = settings.badDir + "lastread.eml";
  Stamp markerStamp = TakeMarkerStamp(marker);

  // The table's old tags as the search begins, against those that the last
  // completed search recorded: a tag new since then reaches older mail.
  const SearchTags tags = TagsAsTheSearchBegins();

  // The next marker is stamped as the search begins, by the file system's
  // own clock: a message written from now on is later than it, and so is
  // selected by the next run even when this one no longer sees it. It takes
  // the marker's place only when this run completes.
  // The marker may wait for the clock to move on: the lines so far go out first.
  FlushLog();
  std::string next = MakeNextMarker(settings.badDir);
  try {
    ProcessSelected(SelectMessages(markerStamp, tags.added));
  } catch (...) {
    EndMessageRound();
    // A run that ends early keeps the old marker, so that the next run
    // selects the same messages again.
    if (!next.empty()) RemoveFile(next);
    throw;
  }
  // A message left for the next run keeps the marker where it was, so that
  // the next run selects it again even where its new stamp could not be set.
  if (runState.messageLeft) {
    if (!next.empty()) RemoveFile(next);
    return;
  }
  PutMarkerInPlace(next, marker);
  RecordKnownTags(tags);
}
