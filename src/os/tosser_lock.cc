// crashmail's lock: its busy file, made only as a new file and waited for
// in short steps.
#include "os/tosser_lock.h"

// System library.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

// Standard library.
#include <cerrno>
#include <optional>
#include <thread>

// Platform layer.
#include "os/entries.h"
#include "os/path_map.h"

namespace {

// crashmail names its lock by its configuration's path and this ending.
constexpr char kBusyEnding[] = ".busy";

// The lock this process holds, and the signal mask before it was taken.
struct HeldLock {
  os::Resolved file;
  sigset_t oldMask;
};
std::optional<HeldLock> held;

// The lock file beside the configuration, named as crashmail names it: the
// configuration's own name and the ending, whatever case the name has.
os::Resolved BusyFile(const std::string& configPath) {
  os::Resolved busy = os::Resolve(configPath);
  busy.name += kBusyEnding;
  busy.exists = false;
  busy.entry.reset();
  busy.dirModified = os::kNotTaken;
  return busy;
}

sigset_t Interrupts() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

std::string TosserLockPath(const std::string& configPath) { return BusyFile(configPath).Full(); }

TosserLock LockTosser(const std::string& configPath, std::chrono::milliseconds wait) {
  if (held) return TosserLock::kUnavailable;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const os::Resolved busy = BusyFile(configPath);
  // Held back from before the file is made, so that no interrupt falls
  // between making it and noting it.
  const sigset_t interrupts = Interrupts();
  sigset_t oldMask;
  sigprocmask(SIG_BLOCK, &interrupts, &oldMask);
  for (;;) {
    os::Resolved attempt = busy;
    int fd = os::OpenEntry(attempt, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      attempt.exists = true;
      held = HeldLock{attempt, oldMask};
      return TosserLock::kTaken;
    }
    const bool busyNow = errno == EEXIST;
    if (!busyNow || std::chrono::steady_clock::now() >= deadline) {
      const int error = errno;
      sigprocmask(SIG_SETMASK, &oldMask, nullptr);
      errno = error;
      return busyNow ? TosserLock::kBusy : TosserLock::kUnavailable;
    }
    // An interrupt during the wait ends the wait, and the process.
    sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sigprocmask(SIG_BLOCK, &interrupts, nullptr);
  }
}

bool UnlockTosser() {
  if (!held) return true;
  HeldLock lock = *held;
  held.reset();
  lock.file.dirModified = os::kNotTaken;
  const bool removed = os::UnlinkEntry(lock.file);
  const int error = errno;
  // An interrupt that came meanwhile ends the process here.
  sigprocmask(SIG_SETMASK, &lock.oldMask, nullptr);
  errno = error;
  return removed;
}
