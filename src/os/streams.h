// File streams: the program's text and byte files, read and written through
// stdio over the host's descriptors, and the two questions answered by
// opening a file (does it exist, how large is it).
#pragma once

// Standard library.
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// Platform layer.
#include "os/file_state.h"

enum class OpenMode { kRead, kWrite, kAppend, kCreateNew };

struct TemporaryFile;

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
  // Opens for reading as bytes a regular file that a directory search has
  // just found, taking `found` (the search's look at it) for its state when
  // opened instead of looking again. A caller that replaces the file later
  // compares with that state first, so a change since the search, before or
  // after this open, keeps the file as it is. A name that is gone is looked
  // up as by Open.
  static File OpenFound(const std::string& path, const FileState& found);
  // A new empty byte file at `path`, made by this open alone: whatever
  // stands under its name in any letter case (a file, a symbolic link, an
  // empty directory) is removed first, and the file is made exclusively, so
  // that no link is followed and no entry that another user planted is
  // written. Does not open when something under the name cannot be removed.
  static File CreateFresh(const std::string& path);
  // A new byte file with a hidden unique name in `dir` (a held directory
  // text): ".kandu-XXXXXX", or ".kandu-<tag>-XXXXXX" when a tag is given.
  static TemporaryFile CreateTemporary(const std::string& dir, const std::string& tag = "");

  bool IsOpen() const { return fp_ != nullptr; }
  // Reads one line of at most `max` characters, its "\n" included when it
  // fits; false at the end of the file. A read error marks the stream failed
  // and ends it like the end of the file: callers ask Failed() or Close().
  bool ReadLine(std::string* line, size_t max = 1023);
  // Reads up to `count` bytes; a read error marks the stream failed.
  size_t Read(char* buffer, size_t count);
  // Appends every byte left in the file to `bytes`; a read error marks the
  // stream failed.
  void ReadRest(std::string* bytes);
  // Sets where the next read starts, `offset` bytes from the file's start
  // (a second pass over a file being read). A failure marks the stream
  // failed and returns false.
  bool Seek(long long offset);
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
  // when it was opened (a working copy made for a file it is to replace):
  // read, write and execute alone, never setuid, setgid or sticky.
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
  static File Over(int fd, const char* streamMode, bool text);
  static File Admit(int fd, OpenMode mode, bool text, const char* streamMode);
  // Points `data` at the bytes it stands for on this stream, kept in
  // `translated` when they differ; false, and the stream failed, when it did
  // not open.
  bool ToBytes(std::string_view* data, std::string* translated);

  FILE* fp_ = nullptr;
  int fd_ = -1;  // the descriptor under fp_
  long long openSize_ = -1;
  unsigned openMode_ = 0;    // permission bits when opened
  bool openStated_ = false;  // openState_ holds the file's look when opened
  FileState openState_;
  bool text_ = false;
  bool failed_ = false;
};

// What File::CreateTemporary made.
struct TemporaryFile {
  File file;
  std::string heldPath;  // `dir` and the hidden name; empty when the file did not open
  // The directory's state just before the file was made, when the making
  // took that look (for the name index).
  std::optional<FileState> dirBefore;
};

// 1 when the path can be opened for reading as a file.
int FileExists(const std::string& path);
