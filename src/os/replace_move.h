// Whole files replaced, moved and removed, each so that a file is either
// whole-old or whole-new; and the two changes made to a file in place, of
// its length and of its time.
#pragma once

// Standard library.
#include <optional>
#include <string>

// Platform layer.
#include "os/file_state.h"

// Renames `source` over `target` (replacing it), giving it the target's
// permission bits. 0 on success.
int MoveOverTakingTargetMode(const std::string& source, const std::string& target);
// Renames `source` over `target` (replacing it), keeping its own permission
// bits: a copy that already has the target's (File::TakeModeOf). With
// `unchangedTarget`, only while the target is still that file with that size
// and modification time: a copy of a file that another program is still
// writing must not cut off what it wrote since. 0 on success.
int MoveOverKeepingOwnMode(const std::string& source, const std::string& target,
                           const FileState* unchangedTarget = nullptr);

enum class MoveOutcome { kMoved, kNameTaken, kFailed };
struct NoReplaceMove {
  MoveOutcome outcome = MoveOutcome::kFailed;
  // The target directory's state right after the move, when it was taken
  // (the look that kept the name index).
  std::optional<FileState> targetDir;
};
// Gives `source` the name `target` only if no file has that name (in any
// case).
NoReplaceMove MoveFileNoReplace(const std::string& source, const std::string& target);

bool RemoveFile(const std::string& path);

// Cuts a file back to `size` bytes.
bool TruncateFile(const std::string& path, long long size);
// Sets the last-write time of an existing file to now. False when that failed.
bool SetModifiedNow(const std::string& path);
