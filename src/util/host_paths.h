// How the platform layer finds a path as the program holds it on the host:
// backslashes, a drive letter and any letter case, resolved component by
// component, with what is learnt held for the run.
#pragma once

#include <string>

bool Exists(const std::string& hostPath);  // any entry, links not followed
bool IsDirectory(const std::string& hostPath);
long long ModifiedNs(const std::string& hostPath);  // -1 when it cannot be found
// A directory's host path as the name indexes know it: no trailing slash.
std::string DirKey(const std::string& dir);

// A path as the host finds it: its directory, its last component, and
// whether an entry of that name exists (in any case).
struct Resolved {
  std::string dir;  // no trailing slash
  std::string name;
  bool exists = false;
  std::string Full() const { return (dir == "/" ? "" : dir) + "/" + name; }
};
Resolved Resolve(const std::string& path);

// A change that the platform layer is about to make in a directory. Done()
// brings the directory's name index up to it, unless something else changed
// the directory before.
class OwnChange {
 public:
  explicit OwnChange(const std::string& dir);
  void Done(const std::string& added, const std::string& removed);
  std::string key;

 private:
  bool known_ = false;
};
