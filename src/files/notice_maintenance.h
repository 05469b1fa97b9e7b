// The maintenance of the notice list: its expired lines move to the archive
// "kandu.snk".
#pragma once

// Moves the expired lines to the archive, once the oldest line has expired.
void MaintainNoticeList();
