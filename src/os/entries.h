// The calls that make, remove and rename directory entries. Each brings the
// name index of the directory it changed up to what it did (os/name_index.h),
// so that no operation built on them can leave an index untrue; nothing else
// in os/ makes, removes or renames an entry. For os/ alone.
//
//   OpenEntry        open(2); a file that O_CREAT makes is entered
//   MakeHiddenFile   a new file of a hidden unique name, entered
//   UnlinkEntry      unlink(2); the name leaves
//   RemoveAnyEntry   unlink(2), or rmdir(2) for a directory; the name leaves
//   RenameEntry      rename(2), or one that replaces nothing; the name moves
//   PlaceHiddenFile  closes a hidden file and renames it over its target
//
// A failed call changes no index, and errno tells why it failed.
#pragma once

// Standard library.
#include <optional>
#include <string>

// Platform layer.
#include "os/file_state.h"
#include "os/path_map.h"

namespace os {

// The mode of a new file: 0666 less the umask.
unsigned NewFileMode();

// open(2) of the resolved path with `flags` (0666 less the umask when it
// makes the file): the descriptor, or -1.
int OpenEntry(const Resolved& r, int flags);

// A new file in the host directory `hostDir` (as DirKey gives it) with a
// hidden unique name, ".kandu-XXXXXX" or ".kandu-<tag>-XXXXXX", and the
// given mode: the descriptor (read and write), or -1. `name` receives the
// name. No search for "*.msg" sees it, so it can be filled before it takes
// its real name. `dirBefore`, when given, receives the directory's state
// just before the file was made, when the index needed that look.
int MakeHiddenFile(const std::string& hostDir, unsigned mode, std::string* name,
                   const std::string& tag = "", std::optional<FileState>* dirBefore = nullptr);

// unlink(2) of the resolved path.
bool UnlinkEntry(const Resolved& r);
// The entry at the resolved path removed whatever it is: a file or a
// symbolic link (the link itself) is unlinked, an empty directory removed.
bool RemoveAnyEntry(const Resolved& r);

// Renames `from` to `to`: over it with `replace`, else only while no entry
// has that name (errno EEXIST when one has). `toDirAfter`, when given,
// receives the target directory's state right after the rename, when the
// index took it.
bool RenameEntry(const Resolved& from, const Resolved& to, bool replace,
                 std::optional<FileState>* toDirAfter = nullptr);

// Closes the hidden file `name` (made by MakeHiddenFile in the directory of
// `target`) and renames it over `target`, so that the target is either
// whole-old or whole-new; when any step failed, or `ok` (the outcome of the
// steps before) is false, the hidden file is removed instead.
bool PlaceHiddenFile(int fd, const std::string& name, const Resolved& target, bool ok);

}  // namespace os
