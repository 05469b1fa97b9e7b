// Owners and permission bits for `kandu --check` (see check_access.h).
#include "app/check_access.h"

// Standard library.
#include <set>
#include <utility>

namespace {

// The directories warned of in this check, by device and inode: a directory
// that holds the log, the flag and the request file is named once.
std::set<std::pair<unsigned long long, unsigned long long>> warnedDirs;

constexpr unsigned kOthersWrite = 02;

}  // namespace

void WarnIfOthersMayWrite(Findings* findings, const std::string& file, int line,
                          const std::string& what, const FileState& dir) {
  if (!dir.isDirectory || (dir.permissions & kOthersWrite) == 0) return;
  if (!warnedDirs.insert({dir.device, dir.inode}).second) return;
  Warn(findings, file, line,
       what +
           " darf jeder Benutzer beschreiben: ein Fremder kann dort Dateien und Links unter den "
           "Namen ablegen, die ein Lauf liest und schreibt (chmod o-w)");
}

void CheckRunner(Findings* findings, const std::string& file) {
  unsigned owner = 0;
  if (!WorkingDirectoryOwner(&owner)) return;
  const unsigned runner = EffectiveUser();
  if (owner != runner)
    Warn(findings, file, 0,
         "das Arbeitsverzeichnis gehoert " + UserName(owner) + ", dieser Lauf " + UserName(runner) +
             ": ein Lauf als " + UserName(runner) + " wird abgelehnt (als " + UserName(owner) +
             " starten)");
  FileState here;
  if (GetFileState(".", &here)) WarnIfOthersMayWrite(findings, file, 0, "Arbeitsverzeichnis", here);
}
