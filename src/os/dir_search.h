// Directories: the search for messages with their last-write stamps, the
// listing of a directory's files, and whether a directory may be written.
#pragma once

// Standard library.
#include <climits>
#include <deque>
#include <string>
#include <vector>

// Platform layer.
#include "os/file_state.h"

// A file's last-write stamp: its modification time at the file system's
// full resolution, so that a file written a moment after another is later,
// even within the same second. The stamp of no file is earlier than every
// file's.
struct Stamp {
  long long modified = LLONG_MIN;  // nanoseconds since 1970
};
bool IsLaterThan(const Stamp& a, const Stamp& b);

struct DirEntry {
  std::string name;
  Stamp stamp;
  FileState state;  // what the search saw of the entry itself, taken with the stamp
};

// Regular files named "*.msg" (any case) in `dir` (a directory text ending in
// a backslash), hidden names and symbolic links left out, in the order of their names upper-cased.
// Stamps and states are filled only when asked for. `failed`, when given, tells whether
// the directory exists but could not be read (a missing one is no failure).
// A deque, not a vector: a search of thousands of entries never holds a
// second copy of them while it grows.
using DirEntries = std::deque<DirEntry>;
DirEntries FindMsgFiles(const std::string& dir, bool withStamps, bool* failed = nullptr);

// Stamp of an existing file; false when it cannot be found, and for a
// directory or a symbolic link, whose stamp would be another file's.
bool GetLastWriteStamp(const std::string& path, Stamp* stamp);

// Names of the regular files in `dir` (a held directory text), hidden ones
// included, in byte order.
std::vector<std::string> ListFileNames(const std::string& dir);

// True when this user may create files in the directory `dir` (a held
// directory text).
bool IsWritableDirectory(const std::string& dir);
