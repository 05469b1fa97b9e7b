// Paths as the program holds them, mapped to the host: backslashes become
// slashes, a leading drive letter is dropped, and each existing component is
// found without regard to letter case, as the program's original file system
// finds it. What the lookup learns is held for the run (see the README's
// "State held for a run").
#pragma once

#include <string>

// The case-blind lookup. A component that does not exist keeps the case as
// held, so a new file is created under the name the program gives it.
std::string HostPath(const std::string& path);

// Drops every name and directory index learnt so far (tests, and a caller
// that changed the tree behind the layer's back).
void ForgetPathLookups();

// The pieces that the file services of util/platform.cc build on. Nothing
// outside the platform layer uses them.
namespace host_paths {

// A held path resolved on the host: its directory, its last component, and
// whether an entry of that name exists (in any case).
struct Resolved {
  std::string dir;  // no trailing slash
  std::string name;
  bool exists = false;
  std::string Full() const { return (dir == "/" ? "" : dir) + "/" + name; }
};
Resolved Resolve(const std::string& path);

// A directory's host path as the name indexes know it: no trailing slash.
std::string DirKey(const std::string& dir);

// A change that the platform layer is about to make in a directory. Done()
// brings the directory's name index up to it, unless something else changed
// the directory before.
class IndexedChange {
 public:
  explicit IndexedChange(const std::string& dir);
  void Done(const std::string& added, const std::string& removed);
  const std::string& key() const { return key_; }

 private:
  std::string key_;
  bool known_ = false;
};

}  // namespace host_paths
