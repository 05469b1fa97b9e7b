// Selection of the bad messages written since the previous run, by
// comparison with the last-write stamp of the marker file "lastread.eml".
#pragma once

// Standard library.
#include <string>

// Utility library.
#include "util/platform.h"

// Selects the new messages and processes each, then re-creates the marker.
void ScanBadDir();

// The marker's stamp; 0 and 0 when it cannot be found.
Stamp GetFileStamp(const std::string& markerPath);
