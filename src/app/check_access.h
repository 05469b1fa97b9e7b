// Who may run the robot and who may write where it writes: the part of
// `kandu --check` that looks at owners and permission bits.
#pragma once

// Standard library.
#include <string>

// Platform layer.
#include "os/platform.h"

// The check's report.
#include "app/check_report.h"

// Warns when users other than the owner and the group of the directory
// `dir` (as looked at, links followed) may write into it: they could plant
// files and links under the names a run reads and writes there. `what`
// names the directory as the warning shows it. One warning per directory.
void WarnIfOthersMayWrite(Findings* findings, const std::string& file, int line,
                          const std::string& what, const FileState& dir);

// Warns, naming the owner, when the user of this check is not the owner of
// the working directory (a run by that user is refused), and when others
// may write into it.
void CheckRunner(Findings* findings, const std::string& file);
