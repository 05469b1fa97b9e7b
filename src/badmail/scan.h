// Selection of the bad messages written since the previous run, by
// comparison with the last-write stamp of the marker file "lastread.eml".
#pragma once

#include <string>

#include "util/platform.h"

void ScanBadDir();

// The marker's stamp; 0 and 0 when it cannot be found.
Stamp GetFileStamp(const std::string& markerPath);
