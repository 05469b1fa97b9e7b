// crashmail's lock, which keeps every other crashmail off its configuration
// while the robot changes it.
#pragma once

// Standard library.
#include <chrono>
#include <string>

// crashmail holds its lock as the empty file "<configuration>.busy" beside
// its configuration, made when it starts and removed when it ends; a
// crashmail that finds the file waits for it to go. LockTosser makes that
// file (only as a new file, never over one that stands) for the
// configuration at `configPath` (a held path of a file that exists),
// trying for up to `wait`. On kTaken the lock is this process's until
// UnlockTosser removes the file; meanwhile SIGINT, SIGTERM and SIGHUP are
// held back and take effect once it is removed, so that an interrupt never
// leaves the lock behind with half the work done. A lock that is not
// released (the process was killed) stays until `crashmail SETTINGS
// <configuration> UNLOCK` removes it, as one of a killed crashmail does.
enum class TosserLock { kTaken, kBusy, kUnavailable };
TosserLock LockTosser(const std::string& configPath, std::chrono::milliseconds wait);
// False when the lock file could not be removed.
bool UnlockTosser();

// The host path of the lock file of the configuration at `configPath`.
std::string TosserLockPath(const std::string& configPath);
