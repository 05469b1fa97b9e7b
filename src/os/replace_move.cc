// Moving over and without replacing, removing; truncating and touching a
// file in place.
#include "os/replace_move.h"

// System library.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Standard library.
#include <cerrno>
#include <optional>

// Platform layer.
#include "os/entries.h"
#include "os/path_map.h"

namespace {

// True while the target is the file `asRead` describes, by the lookup's own
// look at it (a link is followed).
bool StillTheSame(const os::Resolved& target, const FileState& asRead) {
  FileState now;
  return os::StatOf(target, &now) && now.device == asRead.device && now.inode == asRead.inode &&
         now.size == asRead.size && now.modified == asRead.modified;
}

// Renames `source` to `target`, over it with `replace`. The source is tried
// by its exact name, and looked up in full only when that finds nothing.
MoveOutcome Move(const std::string& source, const std::string& target, bool replace, bool takeTargetMode,
                 const FileState* unchangedTarget, std::optional<FileState>* targetDirAfter) {
  os::Resolved from = os::Resolve(source, os::Lookup::kDirectoryOnly);
  os::Resolved to = os::Resolve(target, replace ? os::Lookup::kExisting : os::Lookup::kNew, &from);
  // Once, and true when the full lookup found the source under another name.
  bool fromLookedUp = false;
  auto lookUpSource = [&] {
    if (fromLookedUp) return false;
    fromLookedUp = true;
    std::string held = from.Full();
    from = os::Resolve(source, os::Lookup::kExisting, &to);
    return from.exists && from.Full() != held;
  };
  if (unchangedTarget && !StillTheSame(to, *unchangedTarget)) return MoveOutcome::kFailed;
  if (!replace && to.exists) return MoveOutcome::kNameTaken;
  FileState targetState;
  if (takeTargetMode && os::StatOf(to, &targetState)) {
    // The permission bits alone: a file the program makes is never setuid,
    // setgid or sticky, whatever it replaces.
    const unsigned mode = targetState.permissions & 0777;
    if (chmod(from.Full().c_str(), mode) != 0 && errno == ENOENT && lookUpSource())
      chmod(from.Full().c_str(), mode);
  }
  bool moved = os::RenameEntry(from, to, replace, targetDirAfter);
  if (!moved && errno == ENOENT && lookUpSource())
    moved = os::RenameEntry(from, to, replace, targetDirAfter);
  if (moved) return MoveOutcome::kMoved;
  return !replace && errno == EEXIST ? MoveOutcome::kNameTaken : MoveOutcome::kFailed;
}

}  // namespace

int MoveOverTakingTargetMode(const std::string& source, const std::string& target) {
  return Move(source, target, true, true, nullptr, nullptr) == MoveOutcome::kMoved ? 0 : 1;
}

int MoveOverKeepingOwnMode(const std::string& source, const std::string& target,
                           const FileState* unchangedTarget) {
  return Move(source, target, true, false, unchangedTarget, nullptr) == MoveOutcome::kMoved ? 0 : 1;
}

NoReplaceMove MoveFileNoReplace(const std::string& source, const std::string& target) {
  NoReplaceMove move;
  move.outcome = Move(source, target, false, false, nullptr, &move.targetDir);
  if (move.outcome != MoveOutcome::kMoved) move.targetDir.reset();
  return move;
}

bool RemoveFile(const std::string& path) {
  os::Resolved r = os::Resolve(path);
  return r.exists && os::UnlinkEntry(r);
}

bool TruncateFile(const std::string& path, long long size) {
  // Through a descriptor that no link reaches, as every file written.
  int fd = open(HostPath(path).c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool cut = ftruncate(fd, static_cast<off_t>(size)) == 0;
  return close(fd) == 0 && cut;
}

bool SetModifiedNow(const std::string& path) {
  struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  // A link in the message's place is not followed: its target is no file of
  // the program's.
  return utimensat(AT_FDCWD, HostPath(path).c_str(), now, AT_SYMLINK_NOFOLLOW) == 0;
}
