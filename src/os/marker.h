// The marker of the directory search: a file whose last-write time records
// when a run's search began, made anew so that every file written afterwards
// is later than it.
#pragma once

// Standard library.
#include <string>

// The marker of a run in the making. MakeNextMarker makes an empty hidden
// file in `dir` (a held directory text), stamped by the file system as it is
// made, and returns its held path ("" when it could not be made). It returns
// once the file system stamps a new write later than that file (within about
// two seconds, the coarsest clock of a file system), so that every file
// written afterwards is later than the marker, also within one tick of the
// file system's clock. PutMarkerInPlace renames it over `marker` when the run
// completes; a marker that exists but cannot be opened for writing keeps its
// stamp, and without a next marker `marker` is re-created with the time of
// now, as a last resort.
std::string MakeNextMarker(const std::string& dir);
void PutMarkerInPlace(const std::string& next, const std::string& marker);

// Truncates or creates `path` and sets its last-write time to now, or to the
// oldest stamp there is (1 January 1980 00:00:00 local time).
void RecreateEmptyFile(const std::string& path, bool oldest);
