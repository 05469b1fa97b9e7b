// The case-blind lookup of held paths on the host, and the per-directory
// name indexes that keep it cheap over thousands of messages.
#include "os/host_paths.h"

// System library.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// Standard library.
#include <algorithm>
#include <cstdint>
#include <unordered_map>

// Utility library.
#include "util/text.h"

namespace host_paths {

long long Nanoseconds(const struct ::timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

EntryStat EntryOf(const struct ::stat& st) {
  EntryStat entry;
  entry.mode = st.st_mode;
  entry.device = st.st_dev;
  entry.inode = st.st_ino;
  entry.size = st.st_size;
  entry.modified = Nanoseconds(st.st_mtim);
  entry.changed = Nanoseconds(st.st_ctim);
  return entry;
}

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
  return Nanoseconds(st.st_mtim);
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

// The hash of a name upper-cased as by ToUpperDe, made without a copy: every
// name of every directory looked into passes through here.
uint64_t UpperHash(std::string_view name) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : name) hash = (hash ^ UpperDe(static_cast<unsigned char>(c))) * 1099511628211ull;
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

// Held directories resolved in this run (a bad-mail directory is looked up
// for every message). A resolution holds while the directory it found is
// there: a directory that is gone is resolved anew. A new entry beside one
// found in another case does not change the answer within a run, as on the
// program's original file system, where two names equal but for case cannot
// stand side by side.
std::unordered_map<std::string, std::string> resolvedDirectories;

// Names found in another case ("NEUECHOS.TXT" on disk as neuechos.txt is
// looked up for every message), while the entry found is there.
std::unordered_map<std::string, std::string> caselessNames;

// False only when the directory, whose modification time the caller has
// just taken, surely holds no entry equal to `name` without regard to case.
bool MayHoldCaseless(const std::string& dir, const std::string& name, long long modified) {
  if (modified < 0) return true;
  std::string key = DirKey(dir);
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
bool FindCaseless(const std::string& dir, const std::string& component, long long modified,
                  std::string* found) {
  if (!MayHoldCaseless(dir, component, modified)) return false;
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
std::string ResolveComponents(const std::string& p, bool* allFound) {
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
      if (FindCaseless(out, component, ModifiedNs(DirKey(out)), &found)) component = found;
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

std::string ResolveDirectory(const std::string& heldDir, bool* fromCache) {
  auto cached = resolvedDirectories.find(heldDir);
  *fromCache = cached != resolvedDirectories.end();
  if (*fromCache) return cached->second;
  bool allFound;
  std::string dir = DirKey(ResolveComponents(heldDir, &allFound));
  if (allFound && IsDirectory(dir)) resolvedDirectories[heldDir] = dir;
  else resolvedDirectories.erase(heldDir);
  return dir;
}

bool LstatInto(Resolved* r) {
  struct stat st;
  if (lstat(r->Full().c_str(), &st) != 0) return false;
  r->stated = true;
  r->entry = EntryOf(st);
  return true;
}

// Looks the last component up in the resolved directory. False when the
// directory itself could not be found.
bool LookUpName(Resolved* r, Lookup lookup) {
  std::string key = r->dir + "/" + r->name;
  auto known = caselessNames.find(key);
  // A name found in another case holds while that entry is there; its lstat
  // is the look that the operation takes anyway.
  if (known != caselessNames.end()) {
    Resolved found = *r;
    found.name = known->second;
    if (LstatInto(&found)) {
      *r = std::move(found);
      r->exists = true;
      return true;
    }
    caselessNames.erase(known);
  }
  // A new name is looked up in the directory's index first, and needs no
  // stat of its own when the index holds nothing like it.
  if (lookup == Lookup::kNew) {
    r->dirModified = ModifiedNs(r->dir);
    if (r->dirModified < 0) return false;
    if (!MayHoldCaseless(r->dir, r->name, r->dirModified)) return true;
  }
  if (LstatInto(r)) {
    r->exists = true;
    return true;
  }
  if (r->dirModified == kNotTaken) r->dirModified = ModifiedNs(r->dir);
  if (r->dirModified < 0) return false;
  std::string found;
  if (FindCaseless(r->dir, r->name, r->dirModified, &found)) {
    caselessNames[key] = found;
    r->name = found;
    r->exists = true;
  }
  return true;
}

}  // namespace

std::string DirKey(const std::string& dir) {
  if (dir.empty()) return ".";
  if (dir.size() > 1 && dir.back() == '/') return dir.substr(0, dir.size() - 1);
  return dir;
}

IndexedChange::IndexedChange(const Resolved& resolved) : key_(DirKey(resolved.dir)) {
  auto index = namesByDirectory.find(key_);
  if (index == namesByDirectory.end()) return;
  long long modified = resolved.dirModified;
  if (modified == kNotTaken) {
    struct stat st;
    beforeTaken_ = stat(key_.c_str(), &st) == 0;
    if (beforeTaken_) before_ = EntryOf(st);
    modified = beforeTaken_ ? before_.modified : -1;
  }
  known_ = modified >= 0 && modified == index->second.modified;
}

IndexedChange::IndexedChange(const std::string& hostDir) : IndexedChange([&] {
  Resolved r;
  r.dir = DirKey(hostDir);
  return r;
}()) {}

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
  struct stat st;
  afterTaken_ = stat(key_.c_str(), &st) == 0;
  if (afterTaken_) after_ = EntryOf(st);
  index->second.modified = afterTaken_ ? after_.modified : -2;
}

Resolved Resolve(const std::string& path, Lookup lookup, const Resolved* sameDir) {
  std::string p = SlashesWithoutDrive(path);
  size_t lastSlash = p.rfind('/');
  Resolved r;
  r.heldDir = lastSlash == std::string::npos ? "." : lastSlash == 0 ? "/" : p.substr(0, lastSlash);
  r.name = lastSlash == std::string::npos ? p : p.substr(lastSlash + 1);
  // A relative directory stays relative: the program never changes its
  // working directory, and the kernel then walks only the held components.
  bool fromCache = false;
  if (sameDir && sameDir->heldDir == r.heldDir) r.dir = sameDir->dir;
  else r.dir = ResolveDirectory(r.heldDir, &fromCache);
  if (r.name.empty() || r.name == "." || r.name == "..") {
    r.exists = true;
    return r;
  }
  if (lookup == Lookup::kDirectoryOnly) return r;
  if (!LookUpName(&r, lookup) && fromCache) {
    // The held resolution is out of date: the directory is gone.
    resolvedDirectories.erase(r.heldDir);
    return Resolve(path, lookup);
  }
  return r;
}

Resolved ResolveAnew(const std::string& path, Lookup lookup) {
  Resolved r = Resolve(path, Lookup::kDirectoryOnly);
  resolvedDirectories.erase(r.heldDir);
  return Resolve(path, lookup);
}

}  // namespace host_paths

std::string HostPath(const std::string& path) { return host_paths::Resolve(path).Full(); }

void ForgetPathLookups() {
  host_paths::namesByDirectory.clear();
  host_paths::resolvedDirectories.clear();
  host_paths::caselessNames.clear();
}
