// The name indexes of the directories looked into: counts of upper-cased
// names by hash, each with the directory's modification time it holds for.
#include "os/name_index.h"

// System library.
#include <dirent.h>
#include <sys/stat.h>

// Standard library.
#include <cstdint>
#include <unordered_map>

// Utility library.
#include "util/text.h"

namespace os {

namespace {

// The hash of a name upper-cased as by ToUpperDe, made without a copy: every
// name of every directory looked into passes through here.
uint64_t UpperHash(std::string_view name) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : name) hash = (hash ^ UpperDe(static_cast<unsigned char>(c))) * 1099511628211ull;
  return hash;
}

// An index holds while its directory's modification time is `modified`; -2
// marks one to be read anew. Two names equal but for case count twice.
// `checkedIn` is the round in which the index was last found true; within
// that round it is trusted without a look. `afterPending` marks one changed
// in this round whose modification time since is not yet taken.
struct NameIndex {
  long long modified = -2;
  uint64_t checkedIn = 0;
  bool afterPending = false;
  std::unordered_map<uint64_t, uint32_t> countOfHash;
};
std::unordered_map<std::string, NameIndex> namesByDirectory;

// The current round (one message), 0 while none is open.
uint64_t currentRound = 0;
uint64_t lastRound = 0;

bool TrustedNow(const NameIndex& index) {
  return currentRound != 0 && index.checkedIn == currentRound && index.modified != -2;
}

void MarkChecked(NameIndex& index) {
  if (currentRound != 0) index.checkedIn = currentRound;
}

}  // namespace

bool IndexTrusted(const std::string& key) {
  auto index = namesByDirectory.find(key);
  return index != namesByDirectory.end() && TrustedNow(index->second);
}

bool MayHoldCaseless(const std::string& key, std::string_view name, long long modified) {
  if (modified == kTrusted) {
    auto index = namesByDirectory.find(key);
    if (index == namesByDirectory.end() || !TrustedNow(index->second)) return true;
    return index->second.countOfHash.count(UpperHash(name)) != 0;
  }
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
  MarkChecked(index);
  return index.countOfHash.count(UpperHash(name)) != 0;
}

IndexedChange BeginChange(const std::string& key, long long dirModified, std::optional<FileState>* before) {
  IndexedChange change{key, false};
  auto index = namesByDirectory.find(key);
  if (index == namesByDirectory.end()) return change;
  // Found true earlier in this round: the program's own changes since are
  // entered, and another program's are looked for once per round.
  if (TrustedNow(index->second)) {
    change.known = true;
    return change;
  }
  if (dirModified == kNotTaken) {
    struct stat st;
    dirModified = -1;
    if (stat(key.c_str(), &st) == 0) {
      FileState state = StateOf(st);
      dirModified = state.modified;
      if (before) *before = state;
    }
  }
  change.known = dirModified >= 0 && dirModified == index->second.modified;
  if (change.known) MarkChecked(index->second);
  return change;
}

std::optional<FileState> EndChange(const IndexedChange& change, std::string_view added,
                                   std::string_view removed, bool stateWanted) {
  auto index = namesByDirectory.find(change.key);
  if (index == namesByDirectory.end()) return std::nullopt;
  if (!change.known) {
    index->second.modified = -2;
    return std::nullopt;
  }
  auto& counts = index->second.countOfHash;
  if (!added.empty()) ++counts[UpperHash(added)];
  if (!removed.empty()) {
    auto count = counts.find(UpperHash(removed));
    if (count != counts.end() && --count->second == 0) counts.erase(count);
  }
  // Within a round the directory's time is taken once, when the round ends,
  // unless the caller needs the state now.
  if (TrustedNow(index->second) && !stateWanted) {
    index->second.afterPending = true;
    return std::nullopt;
  }
  index->second.afterPending = false;
  struct stat st;
  std::optional<FileState> after;
  if (stat(change.key.c_str(), &st) == 0) after = StateOf(st);
  index->second.modified = after ? after->modified : -2;
  return after;
}

void BeginIndexRound() {
  EndIndexRound();
  currentRound = ++lastRound;
}

void EndIndexRound() {
  if (currentRound == 0) return;
  currentRound = 0;
  for (auto& [key, index] : namesByDirectory) {
    if (!index.afterPending) continue;
    index.afterPending = false;
    struct stat st;
    index.modified = stat(key.c_str(), &st) == 0 ? StateOf(st).modified : -2;
  }
}

void ForgetNameIndexes() {
  namesByDirectory.clear();
  currentRound = 0;
}

}  // namespace os
