// The name indexes of the directories looked into: counts of upper-cased
// names by hash, each with the directory's modification time it holds for.
#include "os/name_index.h"

// System library.
#include <dirent.h>
#include <sys/stat.h>

// Standard library.
#include <array>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

// Utility library.
#include "util/text.h"

namespace os {

namespace {

// UpperDe of every byte: a name is hashed with one load per character rather
// than UpperDe's compares, and the names of the hidden files run to over a
// hundred characters.
constexpr std::array<unsigned char, 256> kUpperOf = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = UpperDe(static_cast<unsigned char>(c));
  return table;
}();

// The hash of a name upper-cased as by ToUpperDe, made without a copy: every
// name of every directory looked into passes through here.
uint64_t UpperHash(std::string_view name) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : name) hash = (hash ^ kUpperOf[static_cast<unsigned char>(c)]) * 1099511628211ull;
  return hash;
}

// How many names of a directory have the hash `hash`; a slot whose count is
// 0 is free.
struct HashCount {
  uint64_t hash = 0;
  uint32_t count = 0;
};

// The counts of a directory's names by hash, in one array probed from a
// slot given by the hash onwards (open addressing). A table of nodes costs a
// division and a cache miss for every node it passes, and the index of a
// directory of thousands of messages has left the cache by the time the
// next message asks it. The size is 0 or a power of two, at most three
// quarters used.
struct HashCounts {
  std::vector<HashCount> slots;
  size_t used = 0;
};

// The first slot to try for `hash`: the high half of a multiplication, since
// the low bits of FNV-1a are poorly mixed.
size_t HomeSlot(const HashCounts& counts, uint64_t hash) {
  return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> 32) & (counts.slots.size() - 1);
}

// The slot holding `hash`, or the free one where it would go. The table must
// have slots.
size_t SlotOf(const HashCounts& counts, uint64_t hash) {
  size_t mask = counts.slots.size() - 1;
  size_t i = HomeSlot(counts, hash);
  while (counts.slots[i].count != 0 && counts.slots[i].hash != hash) i = (i + 1) & mask;
  return i;
}

bool Holds(const HashCounts& counts, uint64_t hash) {
  return !counts.slots.empty() && counts.slots[SlotOf(counts, hash)].count != 0;
}

// Makes room for `more` hashes beyond those held, doubling the size as often
// as that needs.
void Reserve(HashCounts& counts, size_t more) {
  size_t size = counts.slots.empty() ? 16 : counts.slots.size();
  while (4 * (counts.used + more) > 3 * size) size *= 2;
  if (size == counts.slots.size()) return;
  std::vector<HashCount> old(size);
  old.swap(counts.slots);
  for (const HashCount& entry : old)
    if (entry.count != 0) counts.slots[SlotOf(counts, entry.hash)] = entry;
}

void AddHash(HashCounts& counts, uint64_t hash) {
  Reserve(counts, 1);
  HashCount& slot = counts.slots[SlotOf(counts, hash)];
  if (slot.count++ == 0) {
    slot.hash = hash;
    ++counts.used;
  }
}

void RemoveHash(HashCounts& counts, uint64_t hash) {
  if (counts.slots.empty()) return;
  size_t mask = counts.slots.size() - 1;
  size_t hole = SlotOf(counts, hash);
  if (counts.slots[hole].count == 0 || --counts.slots[hole].count != 0) return;
  --counts.used;
  // The slot is freed. An entry further on that was placed past it moves
  // into it, so that no search stops at the gap short of that entry: one may
  // move when the gap lies between its home slot and where it stands.
  for (size_t i = (hole + 1) & mask; counts.slots[i].count != 0; i = (i + 1) & mask) {
    if (((i - HomeSlot(counts, counts.slots[i].hash)) & mask) < ((i - hole) & mask)) continue;
    counts.slots[hole] = counts.slots[i];
    counts.slots[i].count = 0;
    hole = i;
  }
}

// An index holds while its directory's modification time is `modified`; none
// marks one to be read anew. Two names equal but for case count twice.
// `checkedIn` is the round in which the index was last found true; within
// that round it is trusted without a look. `afterPending` marks one changed
// in this round whose modification time since is not yet taken.
struct NameIndex {
  std::optional<long long> modified;
  uint64_t checkedIn = 0;
  bool afterPending = false;
  HashCounts countOfHash;
};
std::unordered_map<std::string, NameIndex> namesByDirectory;

// The last name a change entered, and its hash. Most names entered are
// removed again by a later change (a hidden file renamed to its real name, a
// working copy renamed over its message), and the names of hidden files run
// to over a hundred characters.
std::string lastAdded;
uint64_t lastAddedHash = 0;

// The current round (one message), 0 while none is open.
uint64_t currentRound = 0;
uint64_t lastRound = 0;

bool TrustedNow(const NameIndex& index) {
  return currentRound != 0 && index.checkedIn == currentRound && index.modified.has_value();
}

void MarkChecked(NameIndex& index) {
  if (currentRound != 0) index.checkedIn = currentRound;
}

}  // namespace

bool IndexTrusted(const std::string& key) {
  auto index = namesByDirectory.find(key);
  return index != namesByDirectory.end() && TrustedNow(index->second);
}

bool MayHoldCaseless(const std::string& key, std::string_view name, DirTime modified) {
  if (modified.kind == DirTime::Kind::kTrusted) {
    auto index = namesByDirectory.find(key);
    if (index == namesByDirectory.end() || !TrustedNow(index->second)) return true;
    return Holds(index->second.countOfHash, UpperHash(name));
  }
  if (!modified.IsTaken()) return true;
  NameIndex& index = namesByDirectory[key];
  if (index.modified != modified.ns) {
    index = NameIndex{};
    DIR* d = opendir(key.c_str());
    if (!d) {
      namesByDirectory.erase(key);
      return true;
    }
    // The table is made once in its size: grown a step at a time, the index
    // of a directory of ten thousand messages would leave arrays of hundreds
    // of kilobytes behind in the heap. The hashes wait in a deque, whose
    // blocks are small.
    std::deque<uint64_t> hashes;
    while (dirent* entry = readdir(d)) hashes.push_back(UpperHash(entry->d_name));
    closedir(d);
    Reserve(index.countOfHash, hashes.size());
    for (uint64_t hash : hashes) AddHash(index.countOfHash, hash);
    index.modified = modified.ns;
  }
  MarkChecked(index);
  return Holds(index.countOfHash, UpperHash(name));
}

IndexedChange BeginChange(const std::string& key, DirTime dirModified, std::optional<FileState>* before) {
  IndexedChange change{key, false};
  auto index = namesByDirectory.find(key);
  if (index == namesByDirectory.end()) return change;
  // Found true earlier in this round: the program's own changes since are
  // entered, and another program's are looked for once per round.
  if (TrustedNow(index->second)) {
    change.known = true;
    return change;
  }
  if (dirModified.kind == DirTime::Kind::kNotTaken) {
    struct stat st;
    dirModified = kUnavailable;
    if (stat(key.c_str(), &st) == 0) {
      FileState state = StateOf(st);
      dirModified = TakenAt(state.modified);
      if (before) *before = state;
    }
  }
  change.known = dirModified.IsTaken() && index->second.modified == dirModified.ns;
  if (change.known) MarkChecked(index->second);
  return change;
}

std::optional<FileState> EndChange(const IndexedChange& change, std::string_view added,
                                   std::string_view removed, bool stateWanted) {
  auto index = namesByDirectory.find(change.key);
  if (index == namesByDirectory.end()) return std::nullopt;
  if (!change.known) {
    index->second.modified.reset();
    return std::nullopt;
  }
  auto& counts = index->second.countOfHash;
  // The removed name's hash is taken before `added` replaces the last one
  // entered (see lastAdded).
  uint64_t removedHash = 0;
  if (!removed.empty()) removedHash = removed == lastAdded ? lastAddedHash : UpperHash(removed);
  if (!added.empty()) {
    lastAdded = added;
    lastAddedHash = UpperHash(added);
    AddHash(counts, lastAddedHash);
  }
  if (!removed.empty()) RemoveHash(counts, removedHash);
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
  index->second.modified.reset();
  if (after) index->second.modified = after->modified;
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
    index.modified.reset();
    if (stat(key.c_str(), &st) == 0) index.modified = StateOf(st).modified;
  }
}

void ForgetNameIndexes() {
  namesByDirectory.clear();
  currentRound = 0;
}

}  // namespace os
