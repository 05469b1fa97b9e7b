// The maintenance of the notice list (see notice_maintenance.h).
#include "files/notice_maintenance.h"

// Standard library.
#include <cstdint>
#include <string>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/dates.h"

// Records and output.
#include "core/console.h"
#include "core/log.h"

// The list.
#include "files/notice_append.h"
#include "files/notice_line.h"
#include "files/notice_list.h"

namespace {

constexpr char kArchive[] = "kandu.snk";

}  // namespace

void MaintainNoticeList() {
  int64_t today = DayNumberOfText(NowText(2));
  // The list is replaced: nothing held of it stays, its append stream closes.
  ForgetNoticeList();
  {
    File list = File::Open(kNoticeListFile, OpenMode::kRead, true);
    if (!list.IsOpen()) return;
    std::string first;
    list.ReadLine(&first);
    first = NoticeLineAsRead(first);
    // A list whose first line cannot be read is left as it is.
    if (first.empty() || list.Failed()) return;
    if (!LineExpired(today, DayNumberOfText(first))) {
      ConsoleWrite("Keine Wartung erforderlich...\n");
      return;
    }
    ConsoleWrite("Wartung erforderlich...\n");
  }

  File archive = File::Open(kArchive, OpenMode::kAppend, true);
  File kept = File::Open(kMaintenanceTemporaryFile, OpenMode::kWrite, true);
  File list = File::Open(kNoticeListFile, OpenMode::kRead, true);
  // No line may be lost: unless all three opened and every write succeeded,
  // the list stays as it is.
  bool ok = archive.IsOpen() && kept.IsOpen() && list.IsOpen();
  if (ok) {
    std::string line;
    while (list.ReadLine(&line)) {
      line = NoticeLineAsRead(line);
      if (line.empty()) continue;
      (LineExpired(today, DayNumberOfText(line)) ? archive : kept).Write(line);
    }
    ok = !list.Failed() && kept.Sync() && archive.Sync();
  }
  // A read error, also one that shows only when the list is closed, leaves
  // the list as it is: the kept lines would be a part of it.
  ok = list.Close() && ok;
  bool archived = archive.Close();
  bool keptClosed = kept.Close();
  ok = ok && archived && keptClosed;
  if (ok && MoveOverTakingTargetMode(kMaintenanceTemporaryFile, kNoticeListFile) == 0)
    WriteLog(std::string("Wartung der '") + kNoticeListFile + "' durchgefuehrt", LogKind::kAction);
  RemoveFile(kMaintenanceTemporaryFile);
}
