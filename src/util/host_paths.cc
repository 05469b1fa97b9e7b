// The case-blind lookup of held paths on the host, and the per-directory
// name indexes that keep it cheap over thousands of messages.
#include "util/host_paths.h"

// System library.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// Standard library.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

// Utility library.
#include "util/text.h"

namespace host_paths {
namespace {

bool Exists(const std::string& hostPath) {  // any entry, links not followed
  struct stat st;
  return lstat(hostPath.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

long long ModifiedNs(const std::string& hostPath) {  // -1 when it cannot be found
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

// "\" to "/", and a leading drive ("C:") dropped.
std::string SlashesWithoutDrive(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
    p.erase(0, 2);
  return p;
}

// The working directory, named once: the program never changes it (a test
// that does calls ForgetPathLookups). Empty when it cannot be named.
bool workingDirectoryKnown = false;
std::string workingDirectory;
const std::string& WorkingDirectory() {
  if (!workingDirectoryKnown) {
    char cwd[4096];
    workingDirectory = getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
    workingDirectoryKnown = !workingDirectory.empty();
  }
  return workingDirectory;
}

uint64_t UpperHash(std::string_view name) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : UpperCopy(name)) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

// Which names, upper-cased, a directory holds: a new file is looked up
// without regard to case before it is created, and listing a directory of
// thousands of messages for every new file would cost the square of the
// work. An index is rebuilt when its directory changed other than through
// this layer, and kept in step with the changes made here.
struct NameIndex {
  long long modified = -2;
  std::unordered_map<uint64_t, uint32_t> countOfHash;
};
std::unordered_map<std::string, NameIndex> namesByDirectory;

// A directory in which a component was found without regard to case, with
// its modification time then: a new entry there may change the answer.
struct CaselessLookup {
  std::string dir;
  long long modified;
};

// Held directories resolved in this run (a bad-mail directory is looked up
// for every message). An entry holds while the directories searched without
// regard to case are unchanged.
struct ResolvedDir {
  std::string hostDir;
  std::vector<CaselessLookup> lookups;
};
std::unordered_map<std::string, ResolvedDir> resolvedDirectories;

// Names found in another case ("NEUECHOS.TXT" on disk as neuechos.txt is
// looked up for every message), while their directory stays as it was.
struct CaselessName {
  std::string name;
  long long modified;
};
std::unordered_map<std::string, CaselessName> caselessNames;

// False only when the directory surely holds no entry equal to `name`
// without regard to case.
bool MayHoldCaseless(const std::string& dir, const std::string& name) {
  std::string key = DirKey(dir);
  long long modified = ModifiedNs(key);
  if (modified < 0) return true;
  NameIndex& index = namesByDirectory[key];
  if (index.modified != modified) {
    index = NameIndex{};
    DIR* d = opendir(key.c_str());
    if (!d) {
      namesByDirectory.erase(key);
      return true;
    }
    while (dirent* entry = readdir(d)) ++index.countOfHash[UpperHash(entry->d_name)];
    closedir(d);
    index.modified = modified;
  }
  return index.countOfHash.count(UpperHash(name)) != 0;
}

// The entry of `dir` whose name equals `component` after upper-casing both,
// the first in byte order if several do.
bool FindCaseless(const std::string& dir, const std::string& component, std::string* found) {
  if (!MayHoldCaseless(dir, component)) return false;
  DIR* d = opendir(DirKey(dir).c_str());
  if (!d) return false;
  std::string wanted = UpperCopy(component);
  bool any = false;
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (UpperCopy(name) != wanted) continue;
    if (!any || name < *found) *found = name;
    any = true;
  }
  closedir(d);
  return any;
}

// Resolves the components of `p` (slashes, no drive) one by one.
std::string ResolveComponents(const std::string& p, bool* allFound,
                              std::vector<CaselessLookup>* lookups) {
  std::string out;
  size_t i = 0;
  while (i < p.size() && p[i] == '/') {
    out += '/';
    ++i;
  }
  bool missing = false;
  while (i < p.size()) {
    size_t slash = p.find('/', i);
    std::string component = p.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
    if (!component.empty() && component != "." && component != ".." && !missing &&
        !Exists(out + component)) {
      std::string found;
      lookups->push_back({DirKey(out), ModifiedNs(DirKey(out))});
      if (FindCaseless(out, component, &found)) component = found;
      else missing = true;
    }
    out += component;
    if (slash == std::string::npos) break;
    out += '/';
    i = slash + 1;
  }
  *allFound = !missing;
  return out;
}

bool StillValid(const ResolvedDir& resolved) {
  // When the last component was found without regard to case, its parent's
  // unchanged modification time says the entry is still there: no rename,
  // removal or creation happened beside it. Otherwise the directory itself
  // must still be one.
  size_t slash = resolved.hostDir.rfind('/');
  std::string parent = slash == 0 ? "/" : resolved.hostDir.substr(0, slash);
  bool lastFoundCaseless = slash != std::string::npos && !resolved.lookups.empty() &&
                           resolved.lookups.back().dir == DirKey(parent);
  if (!lastFoundCaseless && !IsDirectory(resolved.hostDir)) return false;
  for (const CaselessLookup& lookup : resolved.lookups)
    if (ModifiedNs(lookup.dir) != lookup.modified) return false;
  return true;
}

}  // namespace

std::string DirKey(const std::string& dir) {
  if (dir.empty()) return ".";
  if (dir.size() > 1 && dir.back() == '/') return dir.substr(0, dir.size() - 1);
  return dir;
}

IndexedChange::IndexedChange(const std::string& dir) : key_(DirKey(dir)) {
  auto index = namesByDirectory.find(key_);
  if (index != namesByDirectory.end() && ModifiedNs(key_) == index->second.modified) known_ = true;
}

void IndexedChange::Done(const std::string& added, const std::string& removed) {
  auto index = namesByDirectory.find(key_);
  if (index == namesByDirectory.end()) return;
  if (!known_) {
    index->second.modified = -2;
    return;
  }
  auto& counts = index->second.countOfHash;
  if (!added.empty()) ++counts[UpperHash(added)];
  if (!removed.empty()) {
    auto count = counts.find(UpperHash(removed));
    if (count != counts.end() && --count->second == 0) counts.erase(count);
  }
  index->second.modified = ModifiedNs(key_);
}

Resolved Resolve(const std::string& path) {
  std::string p = SlashesWithoutDrive(path);
  size_t lastSlash = p.rfind('/');
  Resolved r;
  std::string dirPart = lastSlash == std::string::npos ? "." : lastSlash == 0 ? "/" : p.substr(0, lastSlash);
  r.name = lastSlash == std::string::npos ? p : p.substr(lastSlash + 1);
  // Relative directories are resolved below the working directory, whose own
  // components exist as they are.
  if (dirPart[0] != '/') {
    std::string cwd = WorkingDirectory();
    if (!cwd.empty()) dirPart = cwd + (dirPart == "." ? "" : "/" + dirPart);
  }
  auto cached = resolvedDirectories.find(dirPart);
  if (cached != resolvedDirectories.end() && StillValid(cached->second)) {
    r.dir = cached->second.hostDir;
  } else {
    bool allFound;
    std::vector<CaselessLookup> lookups;
    r.dir = DirKey(ResolveComponents(dirPart, &allFound, &lookups));
    if (allFound && IsDirectory(r.dir)) resolvedDirectories[dirPart] = ResolvedDir{r.dir, std::move(lookups)};
  }
  if (r.name.empty() || r.name == "." || r.name == "..") {
    r.exists = true;
    return r;
  }
  r.exists = Exists(r.Full());
  if (r.exists) return r;
  std::string key = r.dir + "/" + r.name;
  long long modified = ModifiedNs(r.dir);
  auto known = caselessNames.find(key);
  if (known != caselessNames.end() && known->second.modified == modified &&
      Exists(r.dir + "/" + known->second.name)) {
    r.name = known->second.name;
    r.exists = true;
    return r;
  }
  std::string found;
  if (FindCaseless(r.dir, r.name, &found)) {
    caselessNames[key] = CaselessName{found, modified};
    r.name = found;
    r.exists = true;
  }
  return r;
}

}  // namespace host_paths

std::string HostPath(const std::string& path) {
  std::string full = host_paths::Resolve(path).Full();
  // A relative path stays relative.
  std::string p = host_paths::SlashesWithoutDrive(path);
  if (!p.empty() && p[0] != '/') {
    std::string cwd = host_paths::WorkingDirectory();
    if (!cwd.empty()) {
      std::string prefix = cwd + (cwd == "/" ? "" : "/");
      if (full.compare(0, prefix.size(), prefix) == 0) return full.substr(prefix.size());
    }
  }
  return full;
}

void ForgetPathLookups() {
  host_paths::namesByDirectory.clear();
  host_paths::resolvedDirectories.clear();
  host_paths::caselessNames.clear();
  host_paths::workingDirectoryKnown = false;
}
