// File streams over the host's descriptors: opening a held path for a mode,
// the temporary files, and the reads and writes with their translation.
#include "os/streams.h"

// System library.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Standard library.
#include <cerrno>
#include <optional>
#include <utility>

// Platform layer.
#include "os/descriptor.h"
#include "os/entries.h"
#include "os/path_map.h"

namespace {

// The open(2) flags of a mode, and the mode of the stdio stream over it.
// O_NONBLOCK keeps a FIFO from blocking the open; File::Admit refuses it.
// A file opened to be written is never reached through a symbolic link:
// in a directory that others may write, a link planted under the name of
// the log, the flag or the marker would have the program write wherever it
// points, with the program's rights.
struct OpenFlags {
  int flags;
  const char* stream;
};

OpenFlags FlagsOf(OpenMode mode, bool text) {
  const int always = O_CLOEXEC | O_NONBLOCK;
  switch (mode) {
    case OpenMode::kRead:
      return {always | O_RDONLY, "rb"};
    case OpenMode::kWrite:
      return {always | O_NOFOLLOW | O_WRONLY | O_CREAT | O_TRUNC, "wb"};
    case OpenMode::kAppend:
      return {always | O_NOFOLLOW | (text ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND, "ab"};
    case OpenMode::kCreateNew:
      return {always | O_NOFOLLOW | O_WRONLY | O_CREAT | O_EXCL, "wb"};
  }
  return {always | O_RDONLY, "rb"};
}

// A text file to append to is opened for reading too, to find a closing
// Ctrl-Z; one that may not be read is appended to all the same.
int OpenForMode(const os::Resolved& r, int flags, bool appendText) {
  int fd = os::OpenEntry(r, flags);
  if (fd < 0 && appendText && errno == EACCES) fd = os::OpenEntry(r, (flags & ~O_RDWR) | O_WRONLY);
  return fd;
}

// A file to read or append to is opened by its exact name first, and looked
// up in full only when that finds nothing: then a file to append to is made
// when it is missing, and a file to read is opened under the name found.
int OpenExactNameFirst(const std::string& path, int flags, bool append, bool text) {
  os::Resolved r = os::Resolve(path, os::Lookup::kDirectoryOnly);
  int fd = OpenForMode(r, append ? flags & ~O_CREAT : flags, append && text);
  if (fd >= 0 || errno != ENOENT) return fd;
  std::string exact = r.Full();
  r = os::Resolve(path);
  if (append) return OpenForMode(r, flags, text);
  if (r.exists && r.Full() != exact) return OpenForMode(r, flags, false);
  return -1;
}

// Cuts a closing Ctrl-Z off the text file `fd` of `size` bytes. `cut` tells
// whether there was one; false when cutting it failed.
bool DropClosingCtrlZ(int fd, long long size, bool* cut) {
  char last = 0;
  *cut = pread(fd, &last, 1, size - 1) == 1 && last == 26;
  return !*cut || ftruncate(fd, size - 1) == 0;
}

}  // namespace

File::File(File&& other) noexcept
    : fp_(std::exchange(other.fp_, nullptr)),
      fd_(std::exchange(other.fd_, -1)),
      openSize_(other.openSize_),
      openMode_(other.openMode_),
      openStated_(other.openStated_),
      openState_(other.openState_),
      text_(other.text_),
      failed_(other.failed_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fp_) fclose(fp_);
    fp_ = std::exchange(other.fp_, nullptr);
    fd_ = std::exchange(other.fd_, -1);
    openSize_ = other.openSize_;
    openMode_ = other.openMode_;
    openStated_ = other.openStated_;
    openState_ = other.openState_;
    text_ = other.text_;
    failed_ = other.failed_;
  }
  return *this;
}

File::~File() {
  if (fp_) fclose(fp_);
}

// A stream over `fd`, which it then owns; one that did not open when no
// stream could be made, and then the descriptor is closed.
File File::Over(int fd, const char* streamMode, bool text) {
  File file;
  file.text_ = text;
  if (fd < 0) return file;
  file.fp_ = os::StreamOn(fd, streamMode);
  if (!file.fp_) {
    close(fd);
    return file;
  }
  file.fd_ = fd;
  return file;
}

// The stream over a file that an open found: directories, FIFOs and sockets
// are refused, and a text file opened for appending loses a closing Ctrl-Z.
File File::Admit(int fd, OpenMode mode, bool text, const char* streamMode) {
  if (fd < 0) return File();
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;  // the caller's reason
    return File();
  }
  // O_NONBLOCK does nothing to a regular file; anything else gets its
  // ordinary blocking reads and writes back.
  if (!S_ISREG(st.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  bool cut = false;
  if (mode == OpenMode::kAppend && text && S_ISREG(st.st_mode) && st.st_size > 0 &&
      !DropClosingCtrlZ(fd, st.st_size, &cut)) {
    close(fd);
    return File();
  }
  File file = Over(fd, streamMode, text);
  if (!file.IsOpen()) return file;
  file.openSize_ = static_cast<long long>(st.st_size);
  file.openMode_ = st.st_mode & 0777;
  file.openState_ = StateOf(st);
  file.openStated_ = !cut;
  return file;
}

File File::Open(const std::string& path, OpenMode mode, bool text) {
  const OpenFlags how = FlagsOf(mode, text);
  if (mode == OpenMode::kRead || mode == OpenMode::kAppend)
    return Admit(OpenExactNameFirst(path, how.flags, mode == OpenMode::kAppend, text), mode, text,
                 how.stream);
  // A file to write is looked up by its directory's index.
  os::Resolved r = os::Resolve(path, os::Lookup::kNew);
  // One that the lookup found missing is made exclusively: then it is surely
  // a new empty regular file of the mode every new file gets, and needs no
  // look of its own. A file there after all is opened as usual.
  if (mode == OpenMode::kWrite && !r.exists) {
    int fd = os::OpenEntry(r, (how.flags & ~O_TRUNC) | O_EXCL);
    if (fd >= 0) {
      File file = Over(fd, how.stream, text);
      if (file.IsOpen()) {
        file.openSize_ = 0;
        file.openMode_ = os::NewFileMode();
      }
      return file;
    }
  }
  return Admit(OpenForMode(r, how.flags, false), mode, text, how.stream);
}

File File::OpenFound(const std::string& path, const FileState& found) {
  if (!found.isRegular || found.isLink) return File();
  // A message that became a link since the search is not opened: what it
  // points to is no message of the directory.
  const OpenFlags how = FlagsOf(OpenMode::kRead, false);
  int fd = OpenForMode(os::Resolve(path, os::Lookup::kDirectoryOnly), how.flags | O_NOFOLLOW, false);
  if (fd < 0 && errno == ENOENT) fd = OpenForMode(os::Resolve(path), how.flags | O_NOFOLLOW, false);
  if (fd < 0) return File();
  File file = Over(fd, how.stream, false);
  if (!file.IsOpen()) return file;
  file.openSize_ = found.size;
  file.openMode_ = found.permissions & 0777;
  file.openState_ = found;
  file.openStated_ = true;
  return file;
}

File File::CreateFresh(const std::string& path) {
  const OpenFlags how = FlagsOf(OpenMode::kCreateNew, false);
  // The first look asks the directory's index; once an entry was removed or
  // the exclusive open met one after all, the directory itself is asked.
  os::Resolved r = os::Resolve(path, os::Lookup::kNew);
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (attempt > 0) r = os::Resolve(path, os::Lookup::kExisting);
    if (r.exists) {
      if (!os::RemoveAnyEntry(r)) return File();
      continue;
    }
    int fd = os::OpenEntry(r, how.flags);
    if (fd < 0 && errno == EEXIST) continue;
    File file = Over(fd, how.stream, false);
    if (file.IsOpen()) {
      file.openSize_ = 0;
      file.openMode_ = os::NewFileMode();
    }
    return file;
  }
  errno = EEXIST;
  return File();
}

TemporaryFile File::CreateTemporary(const std::string& dir, const std::string& tag) {
  TemporaryFile made;
  std::optional<FileState>& before = made.dirBefore;
  std::string hostDir, name;
  int fd = -1;
  // A directory that is gone since it was looked up is looked up once more
  // (renamed, and another made in another case).
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    hostDir = os::DirKey((attempt == 0 ? os::Resolve(dir) : os::ResolveAnew(dir)).Full());
    before.reset();
    fd = os::MakeHiddenFile(hostDir, os::NewFileMode(), &name, tag, &before);
    if (fd < 0 && errno != ENOENT && errno != ENOTDIR) break;
  }
  made.file = Over(fd, "wb", false);
  if (!made.file.IsOpen()) {
    if (fd >= 0) os::UnlinkEntry(os::EntryIn(hostDir, name));
    return made;
  }
  made.file.openSize_ = 0;
  made.file.openMode_ = os::NewFileMode();
  made.heldPath = dir + name;
  return made;
}

bool File::ReadLine(std::string* line, size_t max) {
  line->clear();
  if (!fp_) return false;
  while (line->size() < max) {
    int c = getc_unlocked(fp_);
    if (c == EOF) break;
    if (text_ && c == '\r') {
      int next = getc_unlocked(fp_);
      if (next == '\n') c = '\n';
      else if (next != EOF) ungetc(next, fp_);
    } else if (text_ && c == 26) {
      int next = getc_unlocked(fp_);
      if (next == EOF) break;  // a closing Ctrl-Z is the end of the file
      ungetc(next, fp_);
    }
    line->push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  // A read error is no end of the file: the caller must not take the lines
  // read so far for the whole file, nor a line cut by the error for a line.
  if (ferror(fp_)) {
    failed_ = true;
    line->clear();
  }
  return !line->empty();
}

size_t File::Read(char* buffer, size_t count) {
  if (!fp_) return 0;
  size_t got = fread(buffer, 1, count, fp_);
  if (got < count && ferror(fp_)) failed_ = true;
  return got;
}

bool File::Seek(long long offset) {
  if (!fp_) return false;
  if (fseeko(fp_, static_cast<off_t>(offset), SEEK_SET) == 0) return true;
  failed_ = true;
  return false;
}

void File::ReadRest(std::string* bytes) {
  char buffer[16384];
  for (size_t got; (got = Read(buffer, sizeof buffer)) > 0;) bytes->append(buffer, got);
}

long long File::Size() const { return fp_ ? openSize_ : -1; }

bool File::OpenState(FileState* state) const {
  if (!fp_ || !openStated_) return false;
  *state = openState_;
  return true;
}

namespace {

// `data` with every "\n" written as CR LF.
std::string WithCrLf(std::string_view data) {
  std::string bytes;
  bytes.reserve(data.size() + 16);
  size_t start = 0;
  for (size_t newline; (newline = data.find('\n', start)) != std::string_view::npos; start = newline + 1) {
    bytes.append(data.substr(start, newline - start));
    bytes += "\r\n";
  }
  bytes.append(data.substr(start));
  return bytes;
}

}  // namespace

bool File::ToBytes(std::string_view* data, std::string* translated) {
  if (!fp_) {
    failed_ = true;
    return false;
  }
  if (text_) {
    *translated = WithCrLf(*data);
    *data = *translated;
  }
  return true;
}

void File::Write(std::string_view data) {
  std::string translated;
  if (ToBytes(&data, &translated) && fwrite(data.data(), 1, data.size(), fp_) != data.size())
    failed_ = true;
}

void File::WriteAtOnce(std::string_view data) {
  std::string translated;
  if (!ToBytes(&data, &translated)) return;
  if (fflush(fp_) != 0 || !os::WriteAll(fd_, data.data(), data.size())) failed_ = true;
}

bool File::TakeModeOf(const File& other) {
  if (!fp_ || other.openSize_ < 0) return false;
  if (openMode_ == other.openMode_) return true;
  if (fchmod(fd_, other.openMode_) != 0) return false;
  openMode_ = other.openMode_;
  return true;
}

bool File::TakeModificationTimeOf(const File& other) {
  if (!fp_ || !other.openStated_) return false;
  long long seconds = other.openState_.modified / 1000000000LL;
  long long nanoseconds = other.openState_.modified % 1000000000LL;
  if (nanoseconds < 0) {  // a time before 1970
    --seconds;
    nanoseconds += 1000000000LL;
  }
  struct timespec times[2] = {{0, UTIME_OMIT},
                              {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
  if (fflush(fp_) != 0) failed_ = true;
  return !failed_ && futimens(fd_, times) == 0;
}

bool File::Sync() {
  if (!fp_) return false;
  if (fflush(fp_) != 0 || fsync(fd_) != 0) failed_ = true;
  return !failed_;
}

bool File::Close() {
  if (!fp_) return false;
  bool ok = !failed_ && !ferror(fp_);
  ok = fclose(fp_) == 0 && ok;
  fp_ = nullptr;
  fd_ = -1;
  return ok;
}

int FileExists(const std::string& path) {
  File file = File::Open(path, OpenMode::kRead, false);
  return file.IsOpen() ? 1 : 0;
}
