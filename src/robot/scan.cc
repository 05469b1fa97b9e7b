// The selection of new bad messages, and the marker that records the run.
#include "robot/scan.h"

// Standard library.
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
#include "files/echo_table.h"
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

// The messages written since `markerStamp`. The list is complete before the
// first message is processed, so that working copies and rewritten messages
// never join it. It holds the names alone; the directory is the same for all.
DirEntries SelectNewMessages(const Stamp& markerStamp) {
  DirEntries selected;
  try {
    bool failed = false;
    selected = FindMsgFiles(settings.badDir, true, &failed);
    // A search that failed must not count as a directory without
    // messages: the marker would pass them.
    if (failed) EndRunUnreadable(settings.badDir, errno);
    std::erase_if(selected, [&](const DirEntry& entry) { return !IsLaterThan(entry.stamp, markerStamp); });
  } catch (const std::bad_alloc&) {
    EndRunOnError("\nSpeicherfehler Ermittle-MSG!\n", "Speicherfehler Ermittle-MSG!");
  }
  return selected;
}

void ProcessSelected(const DirEntries& selected) {
  for (const DirEntry& entry : selected) {
    std::string path = settings.badDir + entry.name;
    ConsoleWrite("Scanne  : " + ShownPath(path) + "\n");
    BeginMessageRound();
    ProcessBadMail(path, &entry.state);
    EndMessageRound();
    // The message is done: its log lines go out together.
    FlushLog();
  }
}

}  // namespace

void ScanBadDir() {
  // Without its table the run touches nothing, the marker included: a run
  // started in the wrong directory must leave every message to the next.
  RequireEchoTable();
  ReportMissingBadDir();
  FinishInterruptedWork();
  std::string marker = settings.badDir + "lastread.eml";
  Stamp markerStamp = TakeMarkerStamp(marker);

  // The next marker is stamped as the search begins, by the file system's
  // own clock: a message written from now on is later than it, and so is
  // selected by the next run even when this one no longer sees it. It takes
  // the marker's place only when this run completes.
  // The marker may wait for the clock to move on: the lines so far go out first.
  FlushLog();
  std::string next = MakeNextMarker(settings.badDir);
  try {
    ProcessSelected(SelectNewMessages(markerStamp));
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
}
