// The run lock: flock on a lock file that stays, waited for in short steps.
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

RunLock LockRunFile(const std::string& path, std::chrono::milliseconds wait, int* handle) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  os::Resolved r = os::Resolve(path);
  // Never through a symbolic link: the lock file is made where it stands.
  int fd = os::OpenEntry(r, O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  // A lock file made by another user may be open to reading only; the lock
  // needs no more.
  if (fd < 0 && errno == EACCES)
    fd = open(r.Full().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) return RunLock::kUnavailable;
  // Nobody removes the file, so the file locked is the one at the path for
  // as long as the lock is held.
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    bool busy = errno == EWOULDBLOCK || errno == EINTR;
    if (!busy || std::chrono::steady_clock::now() >= deadline) {
      close(fd);
      return busy ? RunLock::kBusy : RunLock::kUnavailable;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  *handle = fd;
  return RunLock::kTaken;
}

void UnlockRunFile(int handle) { close(handle); }
