// The working directory: where relative paths of the run start, how a
// caller of `kandu -C DIR` moves it before anything else is done, and whose
// it is.
#pragma once

// Standard library.
#include <string>

// Makes `dir` (a host path, as given on the command line) the working
// directory. False, with the system's reason in `reason`, when it cannot be
// entered; then nothing changed. Lookups held for relative paths are
// forgotten, as they named entries of the old directory.
bool EnterDirectory(const std::string& dir, std::string* reason);

// The working directory's host path, absolute; "." when it cannot be told.
std::string WorkingDirectoryPath();
// The user number of the working directory's owner; false when it cannot be
// looked at.
bool WorkingDirectoryOwner(unsigned* owner);
// The effective user number of this process.
unsigned EffectiveUser();
// The name of the user `uid`, or its number where it has none.
std::string UserName(unsigned uid);
