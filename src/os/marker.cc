// The marker: the next one made and waited on until the file system's clock
// has moved past it, put in place at the end of a run, or re-created.
#include "os/marker.h"

// System library.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Standard library.
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

// Platform layer.
#include "os/entries.h"
#include "os/file_state.h"
#include "os/path_map.h"
#include "os/replace_move.h"

namespace {

// Returns once a write to the probe `fd` is stamped later than `stamp`, or
// after two and a half seconds (a file system that stamps in two-second
// steps needs up to two).
void WaitForLaterStamp(int fd, const struct timespec& stamp) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
  struct stat st;
  // A write is stamped by the kernel as it happens, whatever clock the
  // process itself is given.
  while (pwrite(fd, "x", 1, 0) == 1 && fstat(fd, &st) == 0 &&
         Nanoseconds(st.st_mtim) <= Nanoseconds(stamp) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// 1 January 1980 00:00:00 local time, the oldest stamp there is.
time_t OldestStamp() {
  std::tm t{};
  t.tm_year = 80;
  t.tm_mon = 0;
  t.tm_mday = 1;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

}  // namespace

std::string MakeNextMarker(const std::string& dir) {
  std::string hostDir = os::Resolve(dir).dir;
  // The probe, a file of its own, is made before the marker, so that its
  // removal leaves no gap behind the directory's newest entry: on tmpfs such
  // a gap makes every file made there afterwards (the working copies)
  // costlier.
  std::string probe;
  int probeFd = os::MakeHiddenFile(hostDir, 0600, &probe);
  std::string name;
  int fd = os::MakeHiddenFile(hostDir, os::NewFileMode(), &name);
  struct stat st;
  bool stamped = fd >= 0 && fstat(fd, &st) == 0;
  if (fd >= 0) close(fd);
  if (probeFd >= 0) {
    if (stamped) WaitForLaterStamp(probeFd, st.st_mtim);
    close(probeFd);
    os::UnlinkEntry(os::EntryIn(hostDir, probe));
  }
  std::string held = dir + name;
  if (!stamped) {
    if (fd >= 0) RemoveFile(held);
    return "";
  }
  return held;
}

void PutMarkerInPlace(const std::string& next, const std::string& marker) {
  if (next.empty()) {
    RecreateEmptyFile(marker, false);
    return;
  }
  // As when the marker is emptied in place: one that cannot be opened for
  // writing stays as it is.
  // A symbolic link in its place is replaced like a marker, never opened.
  std::string host = HostPath(marker);
  int fd = open(host.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  bool keep = fd < 0 && errno != ENOENT && errno != ELOOP;
  if (fd >= 0) close(fd);
  if (keep || MoveOverTakingTargetMode(next, marker) != 0) RemoveFile(next);
}

void RecreateEmptyFile(const std::string& path, bool oldest) {
  os::Resolved r = os::Resolve(path);
  if (!oldest) {
    int fd = os::OpenEntry(r, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    futimens(fd, now);
    close(fd);
    return;
  }
  // The oldest stamp is given to a temporary file that then takes the
  // name, so that the file never stands there, even for a moment, with the
  // stamp of now: a run ended in that moment would hide every message.
  std::string name;
  int fd = os::MakeHiddenFile(r.dir, os::NewFileMode(), &name);
  if (fd < 0) return;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = OldestStamp();
  times[0].tv_nsec = times[1].tv_nsec = 0;
  os::PlaceHiddenFile(fd, name, r, futimens(fd, times) == 0);
}
