// Paths as the program holds them, mapped to the host: backslashes become
// slashes, a leading drive letter is dropped, and each existing component is
// found without regard to letter case, as the program's original file system
// finds it. What the lookup learns is held for the run (see doc/design.md,
// "State held for a run").
#pragma once

// Standard library.
#include <optional>
#include <string>

// Platform layer.
#include "os/file_state.h"
#include "os/name_index.h"

// How the name of every hidden file that the platform layer makes begins:
// ".kandu-XXXXXX", or ".kandu-<tag>-XXXXXX". A file is filled under such a
// name before it takes its real one, and no search for "*.msg" sees it.
inline constexpr char kHiddenPrefix[] = ".kandu-";

// The case-blind lookup. A component that does not exist keeps the case as
// held, so a new file is created under the name the program gives it.
std::string HostPath(const std::string& path);

// The state of the file or directory at `path` (links followed); false
// when there is none.
bool GetFileState(const std::string& path, FileState* state);

// Drops every name and directory lookup learnt so far (tests, and a caller
// that changed the tree behind the layer's back).
void ForgetPathLookups();

// The span of one message: within it, each directory's name index is
// checked against the directory once, at its first use, and the program's
// own changes are entered as it makes them (see os/name_index.h).
void BeginMessageRound();
void EndMessageRound();

// The lookup's pieces, which the rest of os/ builds on. Nothing outside the
// platform layer uses them.
namespace os {

// A held path resolved on the host: its directory, its last component, and
// whether an entry of that name exists (in any case). What the lookup learnt
// on the way is kept, so that the operation it serves need not ask again.
struct Resolved {
  std::string heldDir;  // the directory as held, which `dir` resolves
  std::string dir;      // no trailing slash; "." for the working directory
  std::string name;
  bool exists = false;
  std::optional<FileState> entry;   // the lstat of Full(), when the lookup took one
  DirTime dirModified = kNotTaken;  // of `dir`
  // The host path: relative when the held path is. Built in one allocation:
  // nearly every call on a path builds it.
  std::string Full() const {
    if (dir == ".") return name;
    std::string full;
    full.reserve(dir.size() + 1 + name.size());
    if (dir != "/") full += dir;
    full += '/';
    full += name;
    return full;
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
// The entry `name` in the host directory `hostDir` as a resolved path that
// exists: a file this layer has just made there.
Resolved EntryIn(const std::string& hostDir, const std::string& name);

// A directory's host path as the name indexes know it: no trailing slash.
std::string DirKey(const std::string& dir);

// What stat (links followed) tells of a resolved path: the lookup's own
// lstat when it took one of anything but a link. False when there is nothing.
bool StatOf(const Resolved& r, FileState* state);

}  // namespace os
