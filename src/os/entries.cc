// The calls that change directory entries, each one change of the name index.
#include "os/entries.h"

// System library.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Standard library.
#include <cerrno>
#include <cstdint>
#include <random>

namespace os {

namespace {

// One change in the directory `key`, made by `call`, which returns whether it
// changed anything; the names it added and removed ("" for none; read once
// the call has made them) then enter the index. Every change this layer
// makes passes here, and nowhere else is the index told of one.
template <typename Call>
bool Change(const std::string& key, DirTime dirModified, const std::string& added,
            const std::string& removed, Call call, std::optional<FileState>* before = nullptr,
            std::optional<FileState>* after = nullptr) {
  IndexedChange change = BeginChange(key, dirModified, before);
  if (!call()) return false;
  std::optional<FileState> state = EndChange(change, added, removed, after != nullptr);
  if (after) *after = state;
  return true;
}

const std::string kNoName;

// A rename that fails with EEXIST when the target name is taken.
bool RenameNoReplace(const std::string& source, const std::string& target) {
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace rename: a hard link fails on a taken
  // name too.
  if (link(source.c_str(), target.c_str()) != 0) return false;
  unlink(source.c_str());
  return true;
}

}  // namespace

// Read once: reading the umask means setting it, twice a file otherwise.
unsigned NewFileMode() {
  static const unsigned mode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return 0666u & ~mask;
  }();
  return mode;
}

int OpenEntry(const Resolved& r, int flags) {
  std::string host = r.Full();
  int fd = -1;
  auto open = [&] {
    fd = ::open(host.c_str(), flags, 0666);
    return fd >= 0;
  };
  // A resolved directory is a key of the indexes already (see DirKey).
  if (!(flags & O_CREAT) || r.exists) open();
  else Change(r.dir, r.dirModified, r.name, kNoName, open);
  return fd;
}

int MakeHiddenFile(const std::string& hostDir, unsigned mode, std::string* name, const std::string& tag,
                   std::optional<FileState>* dirBefore) {
  // The names count up from a random start. mkstemp would draw random bytes
  // for every name and make the file 0600, for a second call to correct.
  static uint64_t next = (static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  int fd = -1;
  // The path is built in place, the name being its end: a tag runs to a
  // hundred characters and more.
  std::string path = hostDir == "/" ? "" : hostDir;
  const size_t nameStart = path.size() + 1;
  path.append("/").append(kHiddenPrefix);
  if (!tag.empty()) path.append(tag).append("-");
  const size_t digitsStart = path.size();
  path.reserve(digitsStart + 6);
  auto make = [&] {
    for (int attempt = 0; attempt < 100; ++attempt) {
      uint64_t value = next++ * 0x9E3779B97F4A7C15ull;
      path.resize(digitsStart);
      for (int i = 0; i < 6; ++i, value /= 62) path += kDigits[value % 62];
      name->assign(path, nameStart);
      // Created 0666 less the umask, which is the mode of every new file.
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        if (mode != NewFileMode()) fchmod(fd, mode);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  };
  Change(hostDir, kNotTaken, *name, kNoName, make, dirBefore);
  return fd;
}

bool UnlinkEntry(const Resolved& r) {
  std::string host = r.Full();
  return Change(r.dir, r.dirModified, kNoName, r.name, [&] { return unlink(host.c_str()) == 0; });
}

bool RemoveAnyEntry(const Resolved& r) {
  std::string host = r.Full();
  return Change(r.dir, r.dirModified, kNoName, r.name, [&] {
    if (unlink(host.c_str()) == 0) return true;
    return (errno == EISDIR || errno == EPERM) && rmdir(host.c_str()) == 0;
  });
}

bool RenameEntry(const Resolved& from, const Resolved& to, bool replace,
                 std::optional<FileState>* toDirAfter) {
  std::string source = from.Full(), target = to.Full();
  auto rename = [&] {
    return replace ? ::rename(source.c_str(), target.c_str()) == 0 : RenameNoReplace(source, target);
  };
  const std::string& added = to.exists ? kNoName : to.name;
  // Resolved directories are keys of the indexes already (see DirKey).
  const std::string &fromKey = from.dir, &toKey = to.dir;
  // One directory: one change, and one look at the directory before and after.
  if (fromKey == toKey)
    return Change(toKey, to.dirModified, added, from.name, rename, nullptr, toDirAfter);
  return Change(fromKey, from.dirModified, kNoName, from.name, [&] {
    return Change(toKey, to.dirModified, added, kNoName, rename, nullptr, toDirAfter);
  });
}

bool PlaceHiddenFile(int fd, const std::string& name, const Resolved& target, bool ok) {
  ok = close(fd) == 0 && ok;
  Resolved hidden = EntryIn(target.dir, name);
  // Making the hidden file changed the directory since the lookup took its time.
  Resolved over = target;
  over.dirModified = kNotTaken;
  ok = ok && RenameEntry(hidden, over, true);
  if (!ok) UnlinkEntry(hidden);
  return ok;
}

}  // namespace os
