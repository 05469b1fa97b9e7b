// File streams and file operations on the host (see platform.h).
#include "os/platform.h"

// System library.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>
#include <thread>
#include <utility>

// Utility library.
#include "util/dates.h"
#include "os/host_paths.h"
#include "util/text.h"

using host_paths::EntryOf;
using host_paths::EntryStat;
using host_paths::Lookup;
using host_paths::Nanoseconds;
using host_paths::IndexedChange;
using host_paths::Resolve;
using host_paths::Resolved;

namespace {

Stamp StampOf(const struct timespec& when) {
  std::tm t = LocalTime(when.tv_sec);
  Stamp stamp;
  stamp.date = (t.tm_year + 1900L) * 10000 + (t.tm_mon + 1L) * 100 + t.tm_mday;
  stamp.time = t.tm_hour * 10000L + t.tm_min * 100L + (t.tm_sec & ~1);
  stamp.modified = Nanoseconds(when);
  return stamp;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string BaseName(const std::string& hostPath) { return hostPath.substr(hostPath.rfind('/') + 1); }

// The mode of a new file, from the umask read once: reading it means
// setting it, twice a file otherwise.
mode_t NewFileMode() {
  static const mode_t mode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
  }();
  return mode;
}

// A new file with a hidden unique name in the host directory `hostDir` and
// the given mode; -1 when it could not be made. No search for "*.msg" sees
// it, so it can be filled before it takes its real name.
int MakeHiddenFile(const std::string& hostDir, mode_t mode, std::string* tempPath,
                   const std::string& tag = "") {
  // The names count up from a random start. mkstemp would draw random bytes
  // for every name and make the file 0600, for a second call to correct.
  static uint64_t next = (static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t value = next++ * 0x9E3779B97F4A7C15ull;
    std::string name = ".kandu-" + (tag.empty() ? "" : tag + "-");
    for (int i = 0; i < 6; ++i, value /= 62) name += kDigits[value % 62];
    *tempPath = (hostDir == "/" ? "" : hostDir) + "/" + name;
    // Created 0666 less the umask, which is the mode of every new file.
    int fd = open(tempPath->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (mode != NewFileMode()) fchmod(fd, mode);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Closes a hidden file and renames it over `hostTarget`; removes it when
// any step failed. `ok` carries the outcome of the steps before.
bool CloseAndRename(int fd, const std::string& tempPath, const std::string& hostTarget, bool ok) {
  ok = close(fd) == 0 && ok;
  ok = ok && rename(tempPath.c_str(), hostTarget.c_str()) == 0;
  if (!ok) unlink(tempPath.c_str());
  return ok;
}

bool WriteAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// A stdio stream over an open descriptor. fdopen would ask the descriptor
// for its flags and the first read or write for its block size, two calls
// for every file; this stream reads and writes the descriptor directly, with
// stdio's own buffer of BUFSIZ bytes. Closing the stream closes the descriptor.
int DescriptorOf(void* cookie) { return static_cast<int>(reinterpret_cast<intptr_t>(cookie)); }

ssize_t ReadDescriptor(void* cookie, char* buffer, size_t count) {
  for (;;) {
    ssize_t n = read(DescriptorOf(cookie), buffer, count);
    if (n >= 0 || errno != EINTR) return n;
  }
}

ssize_t WriteDescriptor(void* cookie, const char* data, size_t count) {
  return WriteAll(DescriptorOf(cookie), data, count) ? static_cast<ssize_t>(count) : -1;
}

int CloseDescriptor(void* cookie) { return close(DescriptorOf(cookie)); }

FILE* StreamOn(int fd, const char* mode) {
  cookie_io_functions_t functions{ReadDescriptor, WriteDescriptor, nullptr, CloseDescriptor};
  return fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), mode, functions);
}

}  // namespace

namespace {

// What stat (links followed) tells of a resolved path: the lookup's own
// lstat when it took one of anything but a link.
bool StatOf(const Resolved& r, EntryStat* entry) {
  if (!r.exists) return false;
  if (r.stated && !S_ISLNK(r.entry.mode)) {
    *entry = r.entry;
    return true;
  }
  struct stat st;
  if (stat(r.Full().c_str(), &st) != 0) return false;
  *entry = EntryOf(st);
  return true;
}

void FillState(const EntryStat& entry, FileState* state) {
  state->device = entry.device;
  state->inode = entry.inode;
  state->size = entry.size;
  state->modified = entry.modified;
  state->changed = entry.changed;
  state->isDirectory = S_ISDIR(entry.mode);
  state->isRegular = S_ISREG(entry.mode);
}

}  // namespace

bool GetFileState(const std::string& path, FileState* state) {
  EntryStat entry;
  if (!StatOf(Resolve(path), &entry)) return false;
  FillState(entry, state);
  return true;
}

bool IsWritableDirectory(const std::string& dir) {
  return access(HostPath(dir).c_str(), W_OK | X_OK) == 0;
}

bool StdoutAndStderrAreOneTerminal() {
  struct stat out, err;
  if (!isatty(1) || !isatty(2) || fstat(1, &out) != 0 || fstat(2, &err) != 0) return false;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

bool IsLaterThan(const Stamp& a, const Stamp& b) { return a.modified > b.modified; }

std::vector<DirEntry> FindMsgFiles(const std::string& dir, bool withStamps, bool* failed) {
  std::vector<DirEntry> entries;
  if (failed) *failed = false;
  std::string host = HostPath(dir);
  if (!host.empty() && host.back() != '/') host += '/';
  DIR* d = opendir(host.empty() ? "." : host.c_str());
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
    DirEntry found{name, Stamp{}};
    if (withStamps || entry->d_type != DT_REG) {
      struct stat st;
      if (fstatat(dirfd(d), name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
      found.stamp = StampOf(st.st_mtim);
    }
    entries.push_back(std::move(found));
  }
  closedir(d);
  // Each name is upper-cased once, not at every comparison.
  std::vector<std::pair<std::string, DirEntry>> keyed;
  keyed.reserve(entries.size());
  for (DirEntry& entry : entries) keyed.emplace_back(UpperCopy(entry.name), std::move(entry));
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
  });
  for (size_t i = 0; i < keyed.size(); ++i) entries[i] = std::move(keyed[i].second);
  return entries;
}

bool GetLastWriteStamp(const std::string& path, Stamp* stamp) {
  struct stat st;
  if (stat(HostPath(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  *stamp = StampOf(st.st_mtim);
  return true;
}

void RecreateEmptyFile(const std::string& path, bool oldest) {
  Resolved r = Resolve(path);
  IndexedChange change(r);
  if (!oldest) {
    int fd = open(r.Full().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    change.Done(fd >= 0 && !r.exists ? r.name : "", "");
    if (fd < 0) return;
    struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    futimens(fd, now);
    close(fd);
    return;
  }
  // The oldest stamp is given to a temporary file that then takes the
  // name, so that the file never stands there, even for a moment, with the
  // stamp of now: a run ended in that moment would hide every message.
  std::string temp;
  int fd = MakeHiddenFile(r.dir, NewFileMode(), &temp);
  if (fd < 0) return;
  std::tm t{};
  t.tm_year = 80;
  t.tm_mon = 0;
  t.tm_mday = 1;
  t.tm_isdst = -1;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::mktime(&t);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  bool ok = CloseAndRename(fd, temp, r.Full(), futimens(fd, times) == 0);
  change.Done(ok && !r.exists ? r.name : "", "");
}

namespace {
// Returns once a write to a new file in `hostDir` is stamped later than
// `stamp`, or after two and a half seconds (a file system that stamps in
// two-second steps needs up to two). The probe file is removed again.
void WaitForLaterStamp(const std::string& hostDir, const struct timespec& stamp) {
  IndexedChange change(hostDir);
  std::string probe;
  int fd = MakeHiddenFile(hostDir, 0600, &probe);
  if (fd >= 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    struct stat st;
    // A write is stamped by the kernel as it happens, whatever clock the
    // process itself is given.
    while (fstat(fd, &st) == 0 && Nanoseconds(st.st_mtim) <= Nanoseconds(stamp) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (pwrite(fd, "x", 1, 0) != 1) break;
    }
    close(fd);
    unlink(probe.c_str());
  }
  change.Done("", "");
}
}  // namespace

std::string MakeNextMarker(const std::string& dir) {
  std::string hostDir = Resolve(dir).dir;
  IndexedChange change(hostDir);
  std::string temp;
  int fd = MakeHiddenFile(hostDir, NewFileMode(), &temp);
  change.Done(fd >= 0 ? BaseName(temp) : "", "");
  if (fd < 0) return "";
  struct stat st;
  bool stamped = fstat(fd, &st) == 0;
  close(fd);
  std::string held = dir + BaseName(temp);
  if (!stamped) {
    RemoveFile(held);
    return "";
  }
  WaitForLaterStamp(hostDir, st.st_mtim);
  return held;
}

void PutMarkerInPlace(const std::string& next, const std::string& marker) {
  if (next.empty()) {
    RecreateEmptyFile(marker, false);
    return;
  }
  // As when the marker is emptied in place: one that cannot be opened for
  // writing stays as it is.
  std::string host = HostPath(marker);
  int fd = open(host.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  bool keep = fd < 0 && errno != ENOENT;
  if (fd >= 0) close(fd);
  if (keep || MoveOverTakingTargetMode(next, marker) != 0) RemoveFile(next);
}

int FileExists(const std::string& path) {
  File file = File::Open(path, OpenMode::kRead, false);
  return file.IsOpen() ? 1 : 0;
}

long long FileSize(const std::string& path) {
  File file = File::Open(path, OpenMode::kRead, false);
  if (!file.IsOpen()) return -1;
  struct stat st;
  if (stat(HostPath(path).c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

bool RemoveFile(const std::string& path) {
  Resolved r = Resolve(path);
  if (!r.exists) return false;
  IndexedChange change(r);
  bool removed = unlink(r.Full().c_str()) == 0;
  change.Done("", removed ? r.name : "");
  return removed;
}

bool SetModifiedNow(const std::string& path) {
  struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  return utimensat(AT_FDCWD, HostPath(path).c_str(), now, 0) == 0;
}

std::vector<std::string> ListFileNames(const std::string& dir) {
  std::vector<std::string> names;
  std::string host = HostPath(dir);
  if (!host.empty() && host.back() != '/') host += '/';
  DIR* d = opendir(host.empty() ? "." : host.c_str());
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

bool TruncateFile(const std::string& path, long long size) {
  return truncate(HostPath(path).c_str(), static_cast<off_t>(size)) == 0;
}

int CopyFileOver(const std::string& source, const std::string& target) {
  int in = open(HostPath(source).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return 1;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return 1;
  }
  Resolved r = Resolve(target);
  std::string hostTarget = r.Full();
  IndexedChange change(r);
  EntryStat targetStat;
  std::string temp;
  int out = MakeHiddenFile(r.dir, StatOf(r, &targetStat) ? (targetStat.mode & 07777) : NewFileMode(),
                           &temp);
  if (out < 0) {
    close(in);
    return 1;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out, buffer, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  close(in);
  ok = CloseAndRename(out, temp, hostTarget, fsync(out) == 0 && ok);
  change.Done(ok && !r.exists ? r.name : "", "");
  return ok ? 0 : 1;
}

namespace {
// Renames `source` to `target` and keeps the name indexes of both
// directories in step. `targetDir`, when given, receives the target
// directory's state right after the rename, when it was taken.
int Rename(const std::string& source, const std::string& target, bool replace, bool keepTargetMode,
           FileState* targetDir, bool* targetDirTaken, const FileState* unchangedTarget = nullptr) {
  // The source is tried by its exact name, and looked up in full only when
  // that finds nothing.
  Resolved from = Resolve(source, Lookup::kDirectoryOnly);
  Resolved to = Resolve(target, replace ? Lookup::kExisting : Lookup::kNew, &from);
  bool fromLookedUp = false;
  auto lookUpSource = [&] {
    if (fromLookedUp) return false;
    fromLookedUp = true;
    std::string held = from.Full();
    from = Resolve(source, Lookup::kExisting, &to);
    return from.exists && from.Full() != held;
  };
  std::string hostTarget = to.Full();
  if (unchangedTarget) {
    // The lookup's own look at the target tells; a link is followed.
    EntryStat now;
    if (!StatOf(to, &now) || now.device != unchangedTarget->device || now.inode != unchangedTarget->inode ||
        now.size != unchangedTarget->size || now.modified != unchangedTarget->modified)
      return 1;
  }
  if (replace && keepTargetMode) {
    EntryStat targetStat;
    if (StatOf(to, &targetStat)) {
      mode_t mode = targetStat.mode & 07777;
      if (chmod(from.Full().c_str(), mode) != 0 && errno == ENOENT && lookUpSource())
        chmod(from.Full().c_str(), mode);
    }
  } else if (!replace && to.exists) {
    return 1;
  }
  // One directory: one change, and one look at the directory before and after.
  bool oneDir = host_paths::DirKey(from.dir) == host_paths::DirKey(to.dir);
  std::optional<IndexedChange> fromChange;
  if (!oneDir) fromChange.emplace(from);
  IndexedChange toChange(to);
  auto attempt = [&] {
    std::string hostSource = from.Full();
    if (replace) return rename(hostSource.c_str(), hostTarget.c_str()) == 0 ? 0 : 2;
    if (renameat2(AT_FDCWD, hostSource.c_str(), AT_FDCWD, hostTarget.c_str(), RENAME_NOREPLACE) == 0)
      return 0;
    int result = errno == EEXIST ? 1 : 2;
    if (errno == EINVAL || errno == ENOSYS) {
      // File systems without the no-replace rename: a hard link fails on a
      // taken name too.
      result = link(hostSource.c_str(), hostTarget.c_str()) == 0 ? 0 : errno == EEXIST ? 1 : 2;
      if (result == 0) unlink(hostSource.c_str());
    }
    return result;
  };
  int result = attempt();
  if (result == 2 && errno == ENOENT && lookUpSource()) result = attempt();
  std::string added = result == 0 && !to.exists ? to.name : "";
  std::string removed = result == 0 ? from.name : "";
  if (oneDir) {
    toChange.Done(added, removed);
  } else {
    fromChange->Done("", removed);
    toChange.Done(added, "");
  }
  if (targetDirTaken) {
    *targetDirTaken = result == 0 && toChange.After();
    if (*targetDirTaken) FillState(*toChange.After(), targetDir);
  }
  return result;
}
}  // namespace

int MoveOverTakingTargetMode(const std::string& source, const std::string& target) {
  return Rename(source, target, true, true, nullptr, nullptr) == 0 ? 0 : 1;
}

int MoveOverKeepingOwnMode(const std::string& source, const std::string& target, const FileState* unchangedTarget) {
  return Rename(source, target, true, false, nullptr, nullptr, unchangedTarget) == 0 ? 0 : 1;
}

MoveOutcome MoveFileNoReplace(const std::string& source, const std::string& target, FileState* targetDir,
                              bool* targetDirTaken) {
  int result = Rename(source, target, false, false, targetDir, targetDirTaken);
  return result == 0 ? MoveOutcome::kMoved : result == 1 ? MoveOutcome::kNameTaken : MoveOutcome::kFailed;
}

RunLock LockRunFile(const std::string& path, std::chrono::milliseconds wait, int* handle) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    Resolved r = Resolve(path);
    std::string host = r.Full();
    IndexedChange change(r);
    int fd = open(host.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    // A lock file made by another user may be open to reading only; the
    // lock needs no more.
    if (fd < 0 && errno == EACCES) fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    change.Done(fd >= 0 && !r.exists ? r.name : "", "");
    struct stat held;
    if (fd >= 0 && (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode))) {
      close(fd);
      fd = -1;
    }
    if (fd < 0) return RunLock::kUnavailable;
    for (;;) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
      if (errno != EWOULDBLOCK && errno != EINTR) {
        close(fd);
        return RunLock::kUnavailable;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        close(fd);
        return RunLock::kBusy;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The run that held the lock removes the file before it lets go: a lock
    // on the removed file holds nobody off, so the file at the path is
    // locked anew.
    struct stat now;
    if (stat(host.c_str(), &now) == 0 && SameFile(now, held)) {
      *handle = fd;
      return RunLock::kTaken;
    }
    close(fd);
  }
}

void UnlockRunFile(const std::string& path, int handle) {
  Resolved r = Resolve(path);
  std::string host = r.Full();
  struct stat held, now;
  // Removed while it is locked, so that a run waiting for it locks a new one.
  if (fstat(handle, &held) == 0 && stat(host.c_str(), &now) == 0 && SameFile(held, now)) {
    IndexedChange change(r);
    bool removed = unlink(host.c_str()) == 0;
    change.Done("", removed ? r.name : "");
  }
  close(handle);
}

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

File::File(File&& other) noexcept
    : fp_(std::exchange(other.fp_, nullptr)),
      fd_(std::exchange(other.fd_, -1)),
      openSize_(other.openSize_),
      openMode_(other.openMode_),
      openStated_(other.openStated_),
      openState_(other.openState_),
      text_(other.text_),
      failed_(other.failed_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fp_) fclose(fp_);
    fp_ = std::exchange(other.fp_, nullptr);
    fd_ = std::exchange(other.fd_, -1);
    openSize_ = other.openSize_;
    openMode_ = other.openMode_;
    openStated_ = other.openStated_;
    openState_ = other.openState_;
    text_ = other.text_;
    failed_ = other.failed_;
  }
  return *this;
}

File::~File() {
  if (fp_) fclose(fp_);
}

File File::Open(const std::string& path, OpenMode mode, bool text) {
  File file;
  file.text_ = text;
  // A file to read or append to is opened by its exact name first, and
  // looked up in full only when that finds nothing; a file to write by its
  // directory's index.
  const bool exactFirst = mode == OpenMode::kRead || mode == OpenMode::kAppend;
  Resolved r = Resolve(path, exactFirst ? Lookup::kDirectoryOnly : Lookup::kNew);
  std::string host = r.Full();
  bool creates = !exactFirst && !r.exists;
  std::optional<IndexedChange> change;
  if (creates) change.emplace(r);
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
  int flags = O_CLOEXEC | O_NONBLOCK;
  const char* fmode = "rb";
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kWrite: flags |= O_WRONLY | O_CREAT | O_TRUNC; fmode = "wb"; break;
    case OpenMode::kAppend: flags |= (text ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; fmode = "ab"; break;
    case OpenMode::kCreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; fmode = "wb"; break;
  }
  // A file to write that the lookup found missing is made exclusively: then
  // it is surely a new empty regular file of the mode every new file gets,
  // and needs no look of its own. A file there after all is opened as usual.
  if (mode == OpenMode::kWrite && creates) {
    int fd = open(host.c_str(), (flags & ~O_TRUNC) | O_EXCL, 0666);
    if (fd >= 0) {
      change->Done(r.name, "");
      file.fp_ = StreamOn(fd, fmode);
      if (!file.fp_) {
        close(fd);
        return file;
      }
      file.fd_ = fd;
      file.openSize_ = 0;
      file.openMode_ = NewFileMode();
      return file;
    }
  }
  // A text file to append to that may not be read is appended to all the same.
  auto openAs = [&](int asFlags) {
    int opened = open(host.c_str(), asFlags, 0666);
    if (opened < 0 && mode == OpenMode::kAppend && text && errno == EACCES)
      opened = open(host.c_str(), (asFlags & ~O_RDWR) | O_WRONLY, 0666);
    return opened;
  };
  int fd = openAs(mode == OpenMode::kAppend ? flags & ~O_CREAT : flags);
  if (fd < 0 && exactFirst && errno == ENOENT) {
    r = Resolve(path);
    bool elsewhere = r.exists && r.Full() != host;
    host = r.Full();
    if (mode == OpenMode::kAppend) {
      creates = !r.exists;
      if (creates) change.emplace(r);
      fd = openAs(flags);
    } else if (elsewhere) {
      fd = openAs(flags);
    }
  }
  if (change) change->Done(fd >= 0 ? r.name : "", "");
  if (fd < 0) return file;
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;  // the caller's reason
    return file;
  }
  // O_NONBLOCK does nothing to a regular file; anything else gets its
  // ordinary blocking reads and writes back.
  if (!S_ISREG(st.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  bool truncated = false;
  if (mode == OpenMode::kAppend && text && S_ISREG(st.st_mode) && st.st_size > 0) {
    char last = 0;
    if (pread(fd, &last, 1, st.st_size - 1) == 1 && last == 26) {
      if (ftruncate(fd, st.st_size - 1) != 0) {
        close(fd);
        return file;
      }
      truncated = true;
    }
  }
  file.fp_ = StreamOn(fd, fmode);
  if (!file.fp_) {
    close(fd);
    return file;
  }
  file.fd_ = fd;
  file.openSize_ = static_cast<long long>(st.st_size);
  file.openMode_ = st.st_mode & 07777;
  FillState(EntryOf(st), &file.openState_);
  file.openStated_ = !truncated;
  return file;
}

File File::CreateTemporary(const std::string& dir, std::string* heldPath, const std::string& tag,
                           FileState* dirBefore, bool* dirBeforeTaken) {
  File file;
  std::string temp;
  int fd = -1;
  // A directory that is gone since it was looked up is looked up once more
  // (renamed, and another made in another case).
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    Resolved r = attempt == 0 ? Resolve(dir) : host_paths::ResolveAnew(dir);
    std::string host = r.Full();
    if (!host.empty() && host.back() != '/') host += '/';
    Resolved inside = r;
    if (!r.name.empty()) inside.dir = host_paths::DirKey(host);
    IndexedChange change(inside);
    if (dirBeforeTaken) {
      *dirBeforeTaken = change.Before() != nullptr;
      if (*dirBeforeTaken) FillState(*change.Before(), dirBefore);
    }
    fd = MakeHiddenFile(host_paths::DirKey(host), NewFileMode(), &temp, tag);
    bool gone = fd < 0 && (errno == ENOENT || errno == ENOTDIR);
    change.Done(fd >= 0 ? temp.substr(temp.rfind('/') + 1) : "", "");
    if (!gone) break;
  }
  if (fd < 0) return file;
  file.fp_ = StreamOn(fd, "wb");
  file.fd_ = fd;
  file.openSize_ = 0;
  if (!file.fp_) {
    close(fd);
    RemoveFile(dir + temp.substr(temp.rfind('/') + 1));
    return file;
  }
  *heldPath = dir + temp.substr(temp.rfind('/') + 1);
  return file;
}

bool File::ReadLine(std::string* line, size_t max) {
  line->clear();
  if (!fp_) return false;
  while (line->size() < max) {
    int c = getc_unlocked(fp_);
    if (c == EOF) break;
    if (text_ && c == '\r') {
      int next = getc_unlocked(fp_);
      if (next == '\n') c = '\n';
      else if (next != EOF) ungetc(next, fp_);
    } else if (text_ && c == 26) {
      int next = getc_unlocked(fp_);
      if (next == EOF) break;  // a closing Ctrl-Z is the end of the file
      ungetc(next, fp_);
    }
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  // A read error is no end of the file: the caller must not take the lines
  // read so far for the whole file, nor a line cut by the error for a line.
  if (ferror(fp_)) {
    failed_ = true;
    line->clear();
  }
  return !line->empty();
}

size_t File::Read(char* buffer, size_t count) {
  if (!fp_) return 0;
  size_t got = fread(buffer, 1, count, fp_);
  if (got < count && ferror(fp_)) failed_ = true;
  return got;
}

long long File::Size() const { return fp_ ? openSize_ : -1; }

bool File::OpenState(FileState* state) const {
  if (!fp_ || !openStated_) return false;
  *state = openState_;
  return true;
}

void File::Write(std::string_view data) {
  if (!fp_) {
    failed_ = true;
    return;
  }
  if (!text_) {
    if (fwrite(data.data(), 1, data.size(), fp_) != data.size()) failed_ = true;
    return;
  }
  size_t start = 0;
  while (start < data.size()) {
    size_t newline = data.find('\n', start);
    size_t end = newline == std::string_view::npos ? data.size() : newline;
    if (fwrite(data.data() + start, 1, end - start, fp_) != end - start) failed_ = true;
    if (newline == std::string_view::npos) break;
    if (fwrite("\r\n", 1, 2, fp_) != 2) failed_ = true;
    start = newline + 1;
  }
}

void File::WriteAtOnce(std::string_view data) {
  if (!fp_) {
    failed_ = true;
    return;
  }
  std::string bytes;
  if (text_) {
    bytes.reserve(data.size() + 16);
    size_t start = 0;
    for (size_t newline; (newline = data.find('\n', start)) != std::string_view::npos; start = newline + 1) {
      bytes.append(data.substr(start, newline - start));
      bytes += "\r\n";
    }
    bytes.append(data.substr(start));
    data = bytes;
  }
  if (fflush(fp_) != 0 || !WriteAll(fd_, data.data(), data.size())) failed_ = true;
}

bool File::TakeModeOf(const File& other) {
  if (!fp_ || other.openSize_ < 0) return false;
  if (openMode_ == other.openMode_) return true;
  if (fchmod(fd_, other.openMode_) != 0) return false;
  openMode_ = other.openMode_;
  return true;
}

bool File::TakeModificationTimeOf(const File& other) {
  if (!fp_ || !other.openStated_) return false;
  long long seconds = other.openState_.modified / 1000000000LL;
  long long nanoseconds = other.openState_.modified % 1000000000LL;
  if (nanoseconds < 0) {  // a time before 1970
    --seconds;
    nanoseconds += 1000000000LL;
  }
  struct timespec times[2] = {{0, UTIME_OMIT},
                              {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
  if (fflush(fp_) != 0) failed_ = true;
  return !failed_ && futimens(fd_, times) == 0;
}

bool File::Sync() {
  if (!fp_) return false;
  if (fflush(fp_) != 0 || fsync(fd_) != 0) failed_ = true;
  return !failed_;
}

bool File::Close() {
  if (!fp_) return false;
  bool ok = !failed_ && !ferror(fp_);
  ok = fclose(fp_) == 0 && ok;
  fp_ = nullptr;
  fd_ = -1;
  return ok;
}
