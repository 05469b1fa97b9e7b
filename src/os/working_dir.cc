// The working directory (see working_dir.h).
#include "os/working_dir.h"

// System library.
#include <unistd.h>

// Standard library.
#include <cerrno>
#include <cstring>

// Platform layer.
#include "os/path_map.h"

bool EnterDirectory(const std::string& dir, std::string* reason) {
  if (chdir(dir.c_str()) != 0) {
    *reason = std::strerror(errno);
    return false;
  }
  ForgetPathLookups();
  return true;
}
