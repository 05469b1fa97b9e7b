// The host's file services in place of those the program was designed for:
// file streams, directory searches, stamps, copies and renames. This file and
// util/host_paths.cc are the only ones that speak to the operating system.
//
// Every path stays in the form in which the program holds and shows it
// (backslashes, a drive letter, upper case); only when a path reaches the
// file system is it mapped, by HostPath in util/host_paths.h.
#pragma once

// Standard library.
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// What tells whether a file or directory changed since it was last seen:
// its identity, size and modification and change times.
struct FileState {
  unsigned long long device = 0, inode = 0;
  long long size = 0;
  long long modified = 0, changed = 0;  // nanoseconds
  bool isDirectory = false, isRegular = false;
  bool operator==(const FileState&) const = default;
};
bool GetFileState(const std::string& path, FileState* state);

// Last-write date and time as numbers: yyyymmdd and hhmmss, local time,
// seconds rounded down to even. Stamps compare by `modified`, the
// modification time at the file system's full resolution, so that a file
// written a moment after another is later, even within two seconds. The
// stamp of no file is earlier than every file's.
struct Stamp {
  long date = 0;
  long time = 0;
  long long modified = LLONG_MIN;  // nanoseconds since 1970
};
bool IsLaterThan(const Stamp& a, const Stamp& b);

struct DirEntry {
  std::string name;
  Stamp stamp;
};

// Regular files named "*.msg" (any case) in `dir` (a directory text ending in
// a backslash), hidden names left out, in the order of their names upper-cased.
// Stamps are filled only when asked for. `failed`, when given, tells whether
// the directory exists but could not be read (a missing one is no failure).
std::vector<DirEntry> FindMsgFiles(const std::string& dir, bool withStamps, bool* failed = nullptr);

// Stamp of an existing file; false when it cannot be found.
bool GetLastWriteStamp(const std::string& path, Stamp* stamp);
// Truncates or creates `path` and sets its last-write time to now, or to the
// oldest stamp there is (1 January 1980 00:00:00 local time).
void RecreateEmptyFile(const std::string& path, bool oldest);

// The marker of a run in the making. MakeNextMarker makes an empty hidden
// file in `dir` (a held directory text), stamped by the file system as it is
// made, and returns its held path ("" when it could not be made). It returns
// once the file system stamps a new write later than that file (within about
// two seconds, the coarsest clock of a file system), so that every file
// written afterwards is later than the marker, also within one tick of the
// file system's clock. PutMarkerInPlace renames it over `marker` when the run
// completes; a marker that exists but cannot be opened for writing keeps its
// stamp, and without a next marker `marker` is re-created with the time of
// now, as a last resort.
std::string MakeNextMarker(const std::string& dir);
void PutMarkerInPlace(const std::string& next, const std::string& marker);

// 1 when the path can be opened for reading as a file.
int FileExists(const std::string& path);
// Size of a file that can be opened for reading, -1 otherwise.
long long FileSize(const std::string& path);
bool RemoveFile(const std::string& path);
// Sets the last-write time of an existing file to now. False when that failed.
bool SetModifiedNow(const std::string& path);
// Names of the regular files in `dir` (a held directory text), hidden ones
// included, in byte order.
std::vector<std::string> ListFileNames(const std::string& dir);
// Cuts a file back to `size` bytes.
bool TruncateFile(const std::string& path, long long size);

// Copies `source` over `target` through a temporary file in the target's
// directory and a rename, so the target is either whole-old or whole-new.
// 0 on success; on failure the target is untouched and nothing is left.
int CopyFileOver(const std::string& source, const std::string& target);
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
// Gives `source` the name `target` only if no file has that name (in any
// case). The target directory's state right after the move fills `targetDir`
// when `*targetDirTaken` says it was taken (the look that kept the name index).
MoveOutcome MoveFileNoReplace(const std::string& source, const std::string& target, FileState* targetDir = nullptr,
                              bool* targetDirTaken = nullptr);

// True when this user may create files in the directory `dir` (a held
// directory text).
bool IsWritableDirectory(const std::string& dir);

// True when standard output and standard error are one and the same
// terminal, so that a line written to both would be seen twice.
bool StdoutAndStderrAreOneTerminal();

// The run lock: an exclusive lock (flock) on the file `path`, made when it is
// missing. The lock is the kernel's, not the file's: it ends with the process
// that holds it, however that ends, so a file left by a killed run never
// blocks. LockRunFile tries for up to `wait`; on kTaken, `*handle` holds the
// lock until UnlockRunFile, which removes the file and releases it.
enum class RunLock { kTaken, kBusy, kUnavailable };
RunLock LockRunFile(const std::string& path, std::chrono::milliseconds wait, int* handle);
void UnlockRunFile(const std::string& path, int handle);

// A reader that went away (`kandu | head`) must not end the run: writes to a
// closed pipe fail instead of killing the process.
void IgnoreBrokenPipe();

enum class OpenMode { kRead, kWrite, kAppend, kCreateNew };

// A file stream. Text streams write "\n" as CR LF and read CR LF as "\n"; a
// Ctrl-Z as the last byte of a text file reads as its end and is removed when
// the file is opened for appending. Byte streams are never translated.
// Directories, FIFOs and sockets never open. A stream that did not open
// takes writes silently, as the program expects of it.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  static File Open(const std::string& path, OpenMode mode, bool text);
  // A new file with a hidden unique name in `dir` (a held directory text):
  // ".kandu-XXXXXX", or ".kandu-<tag>-XXXXXX" when a tag is given.
  // `dirBefore`, when given, receives the directory's state just before the
  // file was made, when `*dirBeforeTaken` says the making took it.
  static File CreateTemporary(const std::string& dir, std::string* heldPath,
                              const std::string& tag = "", FileState* dirBefore = nullptr,
                              bool* dirBeforeTaken = nullptr);

  bool IsOpen() const { return fp_ != nullptr; }
  // Reads one line of at most `max` characters, its "\n" included when it
  // fits; false at the end of the file. A read error marks the stream failed
  // and ends it like the end of the file: callers ask Failed() or Close().
  bool ReadLine(std::string* line, size_t max = 1023);
  // Reads up to `count` bytes; a read error marks the stream failed.
  size_t Read(char* buffer, size_t count);
  // Size of the file as it was when opened, -1 when it did not open.
  long long Size() const;
  // The state of the file as it was when opened; false when the open took
  // none (a file it made itself) or did not open.
  bool OpenState(FileState* state) const;
  void Write(std::string_view data);
  // Writes `data` (translated as by Write) with one write to the file, behind
  // whatever Write left buffered: on a stream opened for appending it lands
  // whole at the end of the file, whoever else writes there.
  void WriteAtOnce(std::string_view data);
  // Gives this stream's file the permission bits that `other`'s file had
  // when it was opened (a working copy made for a file it is to replace).
  // False when that failed.
  bool TakeModeOf(const File& other);
  // Writes what is buffered and gives the file the modification time that
  // `other`'s file had when it was opened; nothing may be written after it.
  // False when that failed.
  bool TakeModificationTimeOf(const File& other);
  // Flushes and makes the content durable.
  bool Sync();
  bool Failed() const { return failed_; }
  // Closes the stream; false when it failed to open, any read or write
  // failed, or the close itself failed.
  bool Close();

 private:
  FILE* fp_ = nullptr;
  int fd_ = -1;  // the descriptor under fp_
  long long openSize_ = -1;
  unsigned openMode_ = 0;     // permission bits when opened
  bool openStated_ = false;   // openState_ holds the file's look when opened
  FileState openState_;
  bool text_ = false;
  bool failed_ = false;
};
