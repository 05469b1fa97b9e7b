// The directory search for "*.msg", stamps of last writes, the listing of a
// directory's files, and the test of a directory's write permission.
#include "os/dir_search.h"

// System library.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Standard library.
#include <algorithm>
#include <cerrno>
#include <utility>

// Utility library.
#include "util/text.h"

// Platform layer.
#include "os/file_state.h"
#include "os/path_map.h"

namespace {

Stamp StampOf(const struct timespec& when) { return Stamp{Nanoseconds(when)}; }

// The held directory `dir` opened on the host; `host` receives its host path
// with a trailing slash ("" for the working directory).
DIR* OpenHeldDir(const std::string& dir, std::string* host) {
  *host = HostPath(dir);
  if (!host->empty() && host->back() != '/') *host += '/';
  return opendir(host->empty() ? "." : host->c_str());
}

// True when `a` comes before `b` upper-cased by ToUpperDe, and equal so in
// plain byte order.
bool UpperFirstLess(const std::string& a, const std::string& b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    unsigned char x = UpperDe(static_cast<unsigned char>(a[i]));
    unsigned char y = UpperDe(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

bool IsLaterThan(const Stamp& a, const Stamp& b) { return a.modified > b.modified; }

DirEntries FindMsgFiles(const std::string& dir, bool withStamps, bool* failed) {
  DirEntries entries;
  if (failed) *failed = false;
  std::string host;
  DIR* d = OpenHeldDir(dir, &host);
  if (!d) {
    if (failed) *failed = errno != ENOENT && errno != ENOTDIR;
    return entries;
  }
  for (;;) {
    errno = 0;
    dirent* entry = readdir(d);
    if (!entry) {
      if (errno != 0 && failed) *failed = true;
      break;
    }
    std::string name = entry->d_name;
    if (name.empty() || name[0] == '.' || name.size() < 4) continue;
    if (UpperCopy(std::string_view(name).substr(name.size() - 4)) != ".MSG") continue;
    DirEntry found{name, Stamp{}, FileState{}};
    // A symbolic link is no message, whatever it points to: a link planted
    // in the directory would have the program copy, rewrite and pack a file
    // from anywhere the program may read.
    if (entry->d_type == DT_LNK) continue;
    if (withStamps || entry->d_type != DT_REG) {
      struct stat st;
      if (fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        continue;
      found.stamp = StampOf(st.st_mtim);
      found.state = StateOf(st);
    }
    entries.push_back(std::move(found));
  }
  closedir(d);
  // Sorted in place, each comparison upper-casing as it goes: no second
  // copy of a list of thousands of entries.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return UpperFirstLess(a.name, b.name); });
  return entries;
}

bool GetLastWriteStamp(const std::string& path, Stamp* stamp) {
  struct stat st;
  if (lstat(HostPath(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))
    return false;
  *stamp = StampOf(st.st_mtim);
  return true;
}

std::vector<std::string> ListFileNames(const std::string& dir) {
  std::vector<std::string> names;
  std::string host;
  DIR* d = OpenHeldDir(dir, &host);
  if (!d) return names;
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (entry->d_type != DT_REG &&
        (lstat(((host.empty() ? "./" : host) + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
      continue;
    names.push_back(std::move(name));
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsWritableDirectory(const std::string& dir) {
  return access(HostPath(dir).c_str(), W_OK | X_OK) == 0;
}
