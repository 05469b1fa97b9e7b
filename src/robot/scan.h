// Selection of the bad messages written since the previous run, by
// comparison with the last-write stamp of the marker file "lastread.eml".
#pragma once

// Standard library.
#include <string>

// Platform layer.
#include "os/platform.h"

// Selects the messages written since the marker was made and processes
// each; when all are done, the marker made as the search began takes the
// old one's place.
void ScanBadDir();

// The marker's stamp; 0 and 0 when it cannot be found.
Stamp GetFileStamp(const std::string& markerPath);
