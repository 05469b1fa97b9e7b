// The standard streams: one terminal behind both, and a broken pipe ignored.
#include "os/terminal.h"

// System library.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

bool StdoutAndStderrAreOneTerminal() {
  struct stat out, err;
  if (!isatty(1) || !isatty(2) || fstat(1, &out) != 0 || fstat(2, &err) != 0) return false;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

bool StdoutIsTerminal() {
  static const bool terminal = isatty(1) != 0;
  return terminal;
}

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }
