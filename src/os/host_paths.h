// Paths as the program holds them, mapped to the host: backslashes become
// slashes, a leading drive letter is dropped, and each existing component is
// found without regard to letter case, as the program's original file system
// finds it. What the lookup learns is held for the run (see the README's
// "State held for a run").
#pragma once

#include <string>

// The case-blind lookup. A component that does not exist keeps the case as
// held, so a new file is created under the name the program gives it.
std::string HostPath(const std::string& path);

// Drops every name and directory index learnt so far (tests, and a caller
// that changed the tree behind the layer's back).
void ForgetPathLookups();

struct stat;
struct timespec;

// The pieces that the file services of util/platform.cc build on. Nothing
// outside the platform layer uses them.
namespace host_paths {

// What lstat told of an entry (a symbolic link is described as the link).
struct EntryStat {
  unsigned mode = 0;  // type and permission bits
  unsigned long long device = 0, inode = 0;
  long long size = 0, modified = 0, changed = 0;  // nanoseconds
};

// The entry as a stat buffer describes it (the caller chooses stat or lstat).
EntryStat EntryOf(const struct ::stat& st);
// A file time in nanoseconds.
long long Nanoseconds(const struct ::timespec& t);

// A directory's modification time that the lookup did not take.
constexpr long long kNotTaken = -3;

// A held path resolved on the host: its directory, its last component, and
// whether an entry of that name exists (in any case). What the lookup learnt
// on the way is kept, so that the operation it serves need not ask again.
struct Resolved {
  std::string heldDir;  // the directory as held, which `dir` resolves
  std::string dir;      // no trailing slash; "." for the working directory
  std::string name;
  bool exists = false;
  bool stated = false;  // `entry` holds the lstat of Full()
  EntryStat entry;
  long long dirModified = kNotTaken;  // of `dir`, when taken; -1 when it could not be
  // The host path: relative when the held path is.
  std::string Full() const {
    if (dir == ".") return name;
    return (dir == "/" ? "" : dir) + "/" + name;
  }
};

// How the last component is looked up first, chosen by what the caller is
// about to do with the path: an existing entry by its exact name, a new one
// by the directory's name index. kDirectoryOnly resolves the directory
// alone and keeps the name as held, for a caller that tries the exact name
// itself and, when its operation finds no such entry, resolves the path
// again in full.
enum class Lookup { kExisting, kNew, kDirectoryOnly };
// `sameDir`, when given and holding the same directory text, lends its
// resolved directory (two paths of one rename).
Resolved Resolve(const std::string& path, Lookup lookup = Lookup::kExisting,
                 const Resolved* sameDir = nullptr);
// The same with the directory looked up anew, for a caller whose operation
// found the directory that the lookup held gone.
Resolved ResolveAnew(const std::string& path, Lookup lookup = Lookup::kExisting);

// A directory's host path as the name indexes know it: no trailing slash.
std::string DirKey(const std::string& dir);

// A change that the platform layer is about to make in the directory of a
// resolved path. Done() brings the directory's name index up to it, unless
// something else changed the directory before; it then holds the
// directory's state after the change.
class IndexedChange {
 public:
  explicit IndexedChange(const Resolved& resolved);
  // A directory given by its host path, whose time the change takes itself.
  explicit IndexedChange(const std::string& hostDir);
  void Done(const std::string& added, const std::string& removed);
  const std::string& key() const { return key_; }
  // The directory after Done(), when Done() took it (stat, links followed).
  const EntryStat* After() const { return afterTaken_ ? &after_ : nullptr; }
  // The directory before the change, when the change took it itself.
  const EntryStat* Before() const { return beforeTaken_ ? &before_ : nullptr; }

 private:
  std::string key_;
  bool known_ = false;
  bool afterTaken_ = false, beforeTaken_ = false;
  EntryStat after_, before_;
};

}  // namespace host_paths
