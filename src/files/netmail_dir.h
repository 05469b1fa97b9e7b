// The numbering of a netmail directory: a new message takes one more than
// the highest number there, and appears under it whole or not at all.
#pragma once

// Standard library.
#include <cstdint>
#include <optional>
#include <string>

// Platform layer.
#include "os/platform.h"

// One more than the highest message number in `dir` (a held directory text
// ending in a backslash), at least 1. The highest number is held for the
// run and listed again only when the directory changed otherwise.
// `dirNow`, when given, is the directory's state as the caller just took it
// (as a hidden file was made there), so that it is not taken again.
int64_t NextMsgNumber(const std::string& dir, const std::optional<FileState>& dirNow = std::nullopt);

// "C:\NETMAIL\" and 8 give "C:\NETMAIL\8.msg".
std::string MsgName(const std::string& dir, int64_t number);

// Gives the complete hidden file `tempPath` its number in `dir`, never
// replacing a file: when `number` was taken meanwhile, the next is tried.
// Returns the final path; empty when that failed, and then the hidden file
// is gone.
std::string PlaceAsNumber(const std::string& tempPath, const std::string& dir, int64_t number);

// Drops the highest numbers held for the run.
void ForgetMsgNumbers();
