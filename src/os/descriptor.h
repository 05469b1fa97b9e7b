// Reads and writes on an open file descriptor, whole in spite of signals,
// and a stdio stream over a descriptor. For os/ alone.
#pragma once

// Standard library.
#include <cstddef>
#include <cstdio>

namespace os {

// Reads up to `count` bytes, again when a signal interrupted the read: the
// bytes read, 0 at the end of the file, -1 on an error.
long ReadSome(int fd, char* buffer, size_t count);
// Writes all `count` bytes; false on an error.
bool WriteAll(int fd, const char* data, size_t count);
// A stdio stream in `mode` ("rb", "wb", "ab") over `fd`; closing the stream
// closes the descriptor. Null when the stream could not be made, and then
// the descriptor is still open.
FILE* StreamOn(int fd, const char* mode);

}  // namespace os
