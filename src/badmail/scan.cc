#include "badmail/scan.h"

#include <new>
#include <vector>

#include "badmail/process.h"
#include "config/settings.h"
#include "main/console.h"
#include "main/log.h"
#include "main/run.h"

Stamp GetFileStamp(const std::string& markerPath) {
  Stamp stamp;
  if (!GetLastWriteStamp(markerPath, &stamp)) return Stamp{};
  return stamp;
}

void ScanBadDir() {
  std::string marker = settings.badDir + "lastread.eml";
  Stamp markerStamp;
  if (FileExists(marker)) {
    markerStamp = GetFileStamp(marker);
  } else {
    // A marker made now carries the oldest stamp, so that a run ending early
    // leaves every message present now to be selected again.
    RecreateEmptyFile(marker, true);
  }

  // The list is complete before the first message is processed, so that
  // working copies and rewritten messages never join it.
  std::vector<std::string> selected;
  try {
    for (const DirEntry& entry : FindMsgFiles(settings.badDir, true))
      if (IsLaterThan(entry.stamp, markerStamp)) selected.push_back(settings.badDir + entry.name);
  } catch (const std::bad_alloc&) {
    ConsoleWrite("\nSpeicherfehler Ermittle-MSG!\n");
    WriteLog("Speicherfehler Ermittle-MSG!", kLogError);
    AbortRun();
  }

  for (const std::string& path : selected) {
    ConsoleWrite("Scanne  : " + path + "\n");
    ProcessBadMail(path);
  }
  SleepTenMilliseconds();
  RecreateEmptyFile(marker, false);
}
