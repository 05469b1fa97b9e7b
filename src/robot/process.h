// Examination of one bad message: its echo tag is looked up in the
// replacement-echo table; for a retired echo the find is logged, the poster
// told (within the notice list's waiting time) and, with echo changing on,
// the message moved into the replacement echo.
#pragma once

#include <string>

// Platform layer.
#include "os/platform.h"

// `found`, when given, is what the directory search saw of the message.
void ProcessBadMail(const std::string& path, const FileState* found = nullptr);
