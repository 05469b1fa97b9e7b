// The run lock: flock on a lock file, waited for in short steps.
#include "os/run_lock.h"

// System library.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Standard library.
#include <cerrno>
#include <thread>

// Platform layer.
#include "os/entries.h"
#include "os/path_map.h"

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

RunLock LockRunFile(const std::string& path, std::chrono::milliseconds wait, int* handle) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    os::Resolved r = os::Resolve(path);
    std::string host = r.Full();
    int fd = os::OpenEntry(r, O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC);
    // A lock file made by another user may be open to reading only; the
    // lock needs no more.
    if (fd < 0 && errno == EACCES) fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
  os::Resolved r = os::Resolve(path);
  struct stat held, now;
  // Removed while it is locked, so that a run waiting for it locks a new one.
  if (fstat(handle, &held) == 0 && stat(r.Full().c_str(), &now) == 0 && SameFile(held, now)) os::UnlinkEntry(r);
  close(handle);
}
