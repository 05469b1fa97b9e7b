// Helpers for tests: temporary directories, files, stored messages, and
// runs of the built program with a set clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/msg_header.h"

namespace testing_support {

// Everything a run keeps in the process, back to its state at the start:
// Settings, RunState, the log streams, and the state held for the run (the
// table, the notice list, the netmail numbers, the path lookups).
void ResetGlobals();

// For in-process tests: the globals are reset before and after each test.
class GlobalsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetGlobals(); }
  void TearDown() override { ResetGlobals(); }
};

// Logging as a LOGFILE line leaves it: on, with a stream on `path`.
void StartLog(const std::string& path);
// Closes the log streams and gives the content of `path`.
std::string CloseLogAndRead(const std::string& path);

// A fresh directory, removed at the end unless KANDU_KEEP_TEST_DATA is set.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;  // no trailing slash
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool PathExists(const std::string& path);
void MakeDir(const std::string& path);
// Sets a file's modification time (seconds since the epoch).
void SetMtime(const std::string& path, int64_t when);
// A file's modification time in nanoseconds since the epoch; -1 when there is none.
int64_t ModifiedNs(const std::string& path);
// Names in a directory, sorted, "." and ".." left out.
std::vector<std::string> ListDir(const std::string& path);

// A host path as the program holds it: a drive, backslashes, upper case.
std::string Held(const std::string& hostPath);

// `value` as the two bytes of a little-endian word.
std::string Word(int value);
// The signed little-endian word of `bytes` at `offset`.
int WordAt(const std::string& bytes, size_t offset);
// The text of a stored message: all behind the header, its closing NUL and
// anything behind that included.
std::string TextOf(const std::string& message);
// The text of a stored message up to its closing NUL.
std::string TextBeforeNul(const std::string& message);
bool Contains(const std::string& text, const std::string& part);
bool EndsWith(const std::string& text, const std::string& end);
// How often `part` stands in `text`, one occurrence behind the other.
size_t CountOf(const std::string& text, const std::string& part);
// Upper case in the ASCII way, as held paths of a temporary tree are shown.
std::string Upper(std::string text);

// Seconds since the epoch of a UTC date and time text "YYYY-MM-DD HH:MM:SS".
int64_t UtcSeconds(const std::string& text);

// A stored message: header, text and one closing NUL.
std::string BuildMessage(const MsgHeader& header, const std::string& text);
// A header from a poster at 2:net/node, named `from`, dated `date`.
MsgHeader PosterHeader(const std::string& from, int net, int node,
                       const std::string& date = "05 Jul 12  10:00:00");

// For the life of the object: TZ is UTC and the program's clock reads the
// given UTC time ("YYYY-MM-DD HH:MM:SS"); both are restored afterwards.
class ScopedUtcClock {
 public:
  explicit ScopedUtcClock(const std::string& utc);
  ~ScopedUtcClock();
  ScopedUtcClock(const ScopedUtcClock&) = delete;
  ScopedUtcClock& operator=(const ScopedUtcClock&) = delete;
  // With `tick`, each reading after the first is `tick` seconds later.
  void Set(const std::string& utc, int64_t tick = 0);

 private:
  bool hadTz_ = false;
  std::string oldTz_;
};

// For the life of the object the working directory is `dir`.
class ScopedWorkingDir {
 public:
  explicit ScopedWorkingDir(const std::string& dir);
  ~ScopedWorkingDir();
  ScopedWorkingDir(const ScopedWorkingDir&) = delete;
  ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;

 private:
  std::string old_;
};

struct RunOptions {
  std::string argv0;      // default: the binary's path
  std::string fakeTime;   // "YYYY-MM-DD HH:MM:SS" (UTC) or empty for the real clock
  bool asNobody = false;  // run without root's rights
  // Run by root, the working directory is first given to the user the run
  // runs as (root or nobody), whom the program demands as its owner; a test
  // of that demand keeps the owner as it is.
  bool keepOwner = false;
  int timeoutSeconds = 60;
  std::vector<std::string> env;   // extra "NAME=value"
  std::vector<std::string> args;  // the arguments behind argv[0]
};

struct RunResult {
  int exitCode = -1;  // -1 when killed or timed out
  bool timedOut = false;
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error, byte for byte
};

std::string KanduBinary();
std::string SourceDir();
// Starts the program in `workDir` (the one place where tests start it): TZ
// is UTC, PATH and the locale are plain, the sanitizers' options are passed
// on, and the fake clock is preloaded when asked for. Its standard output
// and error go to `outFd` and `errFd` (-1: inherited). Returns its pid; the
// caller waits for it.
int StartKandu(const std::string& workDir, const RunOptions& options, int outFd, int errFd);
// Runs the program in `workDir` with TZ=UTC.
RunResult RunKandu(const std::string& workDir, const RunOptions& options = {});
bool HaveFaketime();

// The console bytes of the title screen and of the closing line.
std::string TitleBytes();
std::string ClosingBytes();

}  // namespace testing_support
