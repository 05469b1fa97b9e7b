// The working directory (see working_dir.h).
#include "os/working_dir.h"

// System library.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Standard library.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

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

std::string WorkingDirectoryPath() {
  std::vector<char> buffer(4096);
  for (;;) {
    // Doubles the buffer from 4096 bytes while the path does not fit (ERANGE). The limit is tested
    // before growing, so the last attempt uses 2 MiB; after that, or on another error, the result
    // is ".".
    if (getcwd(buffer.data(), buffer.size())) return buffer.data();
    if (errno != ERANGE || buffer.size() > (1u << 20)) return ".";
    buffer.resize(buffer.size() * 2);
  }
}

bool WorkingDirectoryOwner(unsigned* owner) {
  struct stat st;
  if (stat(".", &st) != 0) return false;
  *owner = st.st_uid;
  return true;
}

unsigned EffectiveUser() { return geteuid(); }

std::string UserName(unsigned uid) {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // The lookup returns 0 for an unknown user too, with `found` left null, so both are tested. The
  // name is copied out before `buffer` goes.
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return std::to_string(uid);
}
