// The one record of what the file system tells of a file or directory: its
// identity, size, times, type and permission bits. Every look the platform
// layer takes (stat, lstat, fstat) is given in it.
#pragma once

struct stat;
struct timespec;

// Two states are equal only while nothing changed the entry: a write moves
// the modification time, a rename or a change of mode the change time.
struct FileState {
  unsigned long long device = 0, inode = 0;
  long long size = 0;
  long long modified = 0, changed = 0;  // nanoseconds since 1970
  unsigned permissions = 0;             // the mode's low twelve bits (07777)
  unsigned owner = 0, group = 0;        // user and group numbers
  bool isDirectory = false, isRegular = false;
  bool isLink = false;  // only an lstat tells of a link
  bool operator==(const FileState&) const = default;
};

// The state that a stat buffer holds (the caller chose stat, lstat or fstat).
FileState StateOf(const struct stat& st);
// A file time in nanoseconds since 1970.
long long Nanoseconds(const struct timespec& t);
