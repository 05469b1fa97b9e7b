// The maintenance of the notice list: its expired lines move to the archive
// "kandu.snk".
#pragma once

// The maintenance's temporary file in the working directory: the lines kept,
// renamed over the list once complete. One that a killed run left is
// removed when the next run starts.
inline constexpr char kMaintenanceTemporaryFile[] = "kandu.$$$";

// Moves the expired lines to the archive, once the oldest line has expired.
void MaintainNoticeList();
