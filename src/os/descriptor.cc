// Reads and writes on a descriptor, and the stdio stream over one that every
// File of the platform layer uses.
#include "os/descriptor.h"

// System library.
#include <unistd.h>

// Standard library.
#include <cerrno>
#include <cstdint>

namespace os {

long ReadSome(int fd, char* buffer, size_t count) {
  for (;;) {
    ssize_t n = read(fd, buffer, count);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

bool WriteAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

namespace {

// fdopen would ask the descriptor for its flags and the first read or write
// for its block size, two calls for every file; this stream reads and writes
// the descriptor directly, with stdio's own buffer of BUFSIZ bytes.
int DescriptorOf(void* cookie) { return static_cast<int>(reinterpret_cast<intptr_t>(cookie)); }

ssize_t ReadDescriptor(void* cookie, char* buffer, size_t count) {
  return ReadSome(DescriptorOf(cookie), buffer, count);
}

ssize_t WriteDescriptor(void* cookie, const char* data, size_t count) {
  return WriteAll(DescriptorOf(cookie), data, count) ? static_cast<ssize_t>(count) : -1;
}

// For File::Seek. No other stream call the program makes moves the
// descriptor (stdio seeks only on request, or to flush a stream it reads).
int SeekDescriptor(void* cookie, off64_t* offset, int whence) {
  off64_t at = lseek64(DescriptorOf(cookie), *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int CloseDescriptor(void* cookie) { return close(DescriptorOf(cookie)); }

}  // namespace

FILE* StreamOn(int fd, const char* mode) {
  cookie_io_functions_t functions{ReadDescriptor, WriteDescriptor, SeekDescriptor, CloseDescriptor};
  return fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), mode, functions);
}

}  // namespace os
