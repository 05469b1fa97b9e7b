// The working directory: where relative paths of the run start, and how a
// caller of `kandu -C DIR` moves it before anything else is done.
#pragma once

// Standard library.
#include <string>

// Makes `dir` (a host path, as given on the command line) the working
// directory. False, with the system's reason in `reason`, when it cannot be
// entered; then nothing changed. Lookups held for relative paths are
// forgotten, as they named entries of the old directory.
bool EnterDirectory(const std::string& dir, std::string* reason);
