// The case-blind lookup of held paths on the host, and the directories and
// names it found, held for the run.
#include "os/path_map.h"

// System library.
#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

// Standard library.
#include <algorithm>
#include <string_view>
#include <unordered_map>

// Utility library.
#include "util/text.h"

namespace os {

namespace {

bool Exists(const std::string& hostPath) {  // any entry, links not followed
  struct stat st;
  return lstat(hostPath.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DirTime ModifiedTime(const std::string& hostPath) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return kUnavailable;
  return TakenAt(Nanoseconds(st.st_mtim));
}

// The held path without a leading drive ("C:").
std::string_view WithoutDrive(std::string_view p) {
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
    p.remove_prefix(2);
  return p;
}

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

// The entry of `dir` whose name equals `component` after upper-casing both,
// the first in byte order if several do. `modified` is the directory's
// modification time, just taken.
bool FindCaseless(const std::string& dir, const std::string& component, DirTime modified,
                  std::string* found) {
  std::string key = DirKey(dir);
  if (!MayHoldCaseless(key, component, modified)) return false;
  DIR* d = opendir(key.c_str());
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
      if (FindCaseless(out, component, ModifiedTime(DirKey(out)), &found)) component = found;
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

// `full` is r->Full().
bool LstatInto(Resolved* r, const std::string& full) {
  struct stat st;
  if (lstat(full.c_str(), &st) != 0) return false;
  r->entry = StateOf(st);
  return true;
}

// Looks the last component up in the resolved directory. False when the
// directory itself could not be found.
bool LookUpName(Resolved* r, Lookup lookup) {
  // The host path as held is the key of a name found in another case, and
  // what the lstat looks at.
  std::string full = r->Full();
  auto known = caselessNames.find(full);
  // A name found in another case holds while that entry is there; its lstat
  // is the look that the operation takes anyway.
  if (known != caselessNames.end()) {
    std::string held = std::move(r->name);
    r->name = known->second;
    if (LstatInto(r, r->Full())) {
      r->exists = true;
      return true;
    }
    r->name = std::move(held);
    caselessNames.erase(known);
  }
  // A new name is looked up in the directory's index first, and needs no
  // stat of its own when the index holds nothing like it. The resolved
  // directory is a key of the indexes already (see DirKey).
  if (lookup == Lookup::kNew && IndexTrusted(r->dir)) {
    if (!MayHoldCaseless(r->dir, r->name, kTrusted)) return true;
  } else if (lookup == Lookup::kNew) {
    r->dirModified = ModifiedTime(r->dir);
    if (!r->dirModified.IsTaken()) return false;
    if (!MayHoldCaseless(r->dir, r->name, r->dirModified)) return true;
  }
  if (LstatInto(r, full)) {
    r->exists = true;
    return true;
  }
  if (r->dirModified.kind == DirTime::Kind::kNotTaken) r->dirModified = ModifiedTime(r->dir);
  if (!r->dirModified.IsTaken()) return false;
  std::string found;
  if (FindCaseless(r->dir, r->name, r->dirModified, &found)) {
    caselessNames[full] = found;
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

// Where the last component of `p` begins: after its last slash or
// backslash. The names of hidden files run to over a hundred characters, so
// the separators are looked for with memrchr rather than a character at a
// time.
size_t NameStart(std::string_view p) {
  size_t start = 0;
  if (const void* backslash = memrchr(p.data(), '\\', p.size()))
    start = static_cast<const char*>(backslash) - p.data() + 1;
  if (const void* slash = memrchr(p.data() + start, '/', p.size() - start))
    start = static_cast<const char*>(slash) - p.data() + 1;
  return start;
}

Resolved Resolve(const std::string& path, Lookup lookup, const Resolved* sameDir) {
  // Split at the last slash or backslash; only the directory part can hold
  // backslashes that become slashes, so the whole path is not copied.
  std::string_view p = WithoutDrive(path);
  size_t nameStart = NameStart(p);
  Resolved r;
  if (nameStart == 0) r.heldDir = ".";
  else if (nameStart == 1) r.heldDir = "/";
  else r.heldDir = p.substr(0, nameStart - 1);
  std::replace(r.heldDir.begin(), r.heldDir.end(), '\\', '/');
  r.name = p.substr(nameStart);
  // A held directory that is the working directory itself (".\\") is ".":
  // an empty path stays none.
  // (Assigned as one character: GCC 12 at -O3 warns falsely about the literal.)
  if (r.name.empty() && nameStart > 0 && (r.heldDir == "." || r.heldDir == "./")) r.name.assign(1, '.');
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

Resolved EntryIn(const std::string& hostDir, const std::string& name) {
  Resolved r;
  r.dir = DirKey(hostDir);
  r.name = name;
  r.exists = true;
  return r;
}

bool StatOf(const Resolved& r, FileState* state) {
  if (!r.exists) return false;
  if (r.entry && !r.entry->isLink) {
    *state = *r.entry;
    return true;
  }
  struct stat st;
  if (stat(r.Full().c_str(), &st) != 0) return false;
  *state = StateOf(st);
  return true;
}

}  // namespace os

std::string HostPath(const std::string& path) { return os::Resolve(path).Full(); }

bool GetFileState(const std::string& path, FileState* state) {
  return os::StatOf(os::Resolve(path), state);
}

void ForgetPathLookups() {
  os::ForgetNameIndexes();
  os::resolvedDirectories.clear();
  os::caselessNames.clear();
}

void BeginMessageRound() { os::BeginIndexRound(); }

void EndMessageRound() { os::EndIndexRound(); }
