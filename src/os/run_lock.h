// The run lock, which keeps two runs in one working directory apart.
#pragma once

// Standard library.
#include <chrono>
#include <string>

// An exclusive lock (flock) on the file `path`, made when it is missing and
// never removed: every run, and anyone who runs `flock kandu.lck COMMAND`,
// locks the same file. The lock is the kernel's, not the file's: it ends
// with the process that holds it, however that ends, so a file left by a
// killed run never blocks. LockRunFile tries for up to `wait`; on kTaken,
// `*handle` holds the lock until UnlockRunFile releases it.
enum class RunLock { kTaken, kBusy, kUnavailable };
RunLock LockRunFile(const std::string& path, std::chrono::milliseconds wait, int* handle);
void UnlockRunFile(int handle);
