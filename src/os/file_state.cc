// The stat record of the platform layer, filled from the system's stat buffer.
#include "os/file_state.h"

// System library.
#include <sys/stat.h>

long long Nanoseconds(const struct timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

FileState StateOf(const struct stat& st) {
  FileState state;
  state.device = st.st_dev;
  state.inode = st.st_ino;
  state.size = st.st_size;
  state.modified = Nanoseconds(st.st_mtim);
  state.changed = Nanoseconds(st.st_ctim);
  state.permissions = st.st_mode & 07777;
  state.owner = st.st_uid;
  state.group = st.st_gid;
  state.isDirectory = S_ISDIR(st.st_mode);
  state.isRegular = S_ISREG(st.st_mode);
  state.isLink = S_ISLNK(st.st_mode);
  return state;
}
