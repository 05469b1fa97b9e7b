// The name index: which names, upper-cased, each directory holds. A new file
// is looked up without regard to case before it is made, and listing a
// directory of thousands of messages for every new file would cost the square
// of the work. For os/ alone: the path lookup asks it, and the calls of
// os/entries.h bring it up to every change they make.
#pragma once

// Standard library.
#include <optional>
#include <string>
#include <string_view>

// Platform layer.
#include "os/file_state.h"

namespace os {

// A directory's modification time as a caller hands it to the index, or
// why it hands none.
struct DirTime {
  enum class Kind {
    kTaken,        // `ns` is the time, just taken
    kNotTaken,     // the caller did not take it
    kUnavailable,  // the caller could not take it: the directory cannot be looked at
    kTrusted,      // none is needed: the index was found true in this round
                   // (see BeginIndexRound), and is asked without a look at the directory
  };
  Kind kind = Kind::kNotTaken;
  long long ns = 0;  // with kTaken alone

  bool IsTaken() const { return kind == Kind::kTaken; }
};
constexpr DirTime TakenAt(long long ns) { return DirTime{DirTime::Kind::kTaken, ns}; }
inline constexpr DirTime kNotTaken{DirTime::Kind::kNotTaken, 0};
inline constexpr DirTime kUnavailable{DirTime::Kind::kUnavailable, 0};
inline constexpr DirTime kTrusted{DirTime::Kind::kTrusted, 0};

// Whether the index of `key` was found true in the current round, so that a
// lookup needs no look at the directory.
bool IndexTrusted(const std::string& key);

// False only when the directory `key` (a host directory without a trailing
// slash), whose modification time `modified` the caller has just taken (or
// kTrusted), surely holds no entry equal to `name` without regard to case.
// An index is read anew when its directory changed other than through this
// layer, as far as the directory's time tells (see BeginIndexRound).
bool MayHoldCaseless(const std::string& key, std::string_view name, DirTime modified);

// A change that this layer is about to make in the directory `key`, begun
// before the change and ended after it. `known` tells whether the index was
// true when the change began.
struct IndexedChange {
  std::string key;
  bool known = false;
};
// `dirModified` is the directory's modification time as the caller took it
// just now, or kNotTaken; then the directory is looked at here, into
// `before` when given, if it has an index.
IndexedChange BeginChange(const std::string& key, DirTime dirModified, std::optional<FileState>* before);
// Enters the names the change added and removed ("" for none) and gives the
// directory's state after it (stat, links followed), when it has an index.
// Within a round that state is taken only when `stateWanted`; otherwise once
// as the round ends. An index that was not true when the change began is
// read anew when next asked.
std::optional<FileState> EndChange(const IndexedChange& change, std::string_view added,
                                   std::string_view removed, bool stateWanted = true);

// A round: the span of one message. An index is checked against its
// directory at its first use in a round and trusted for the rest of it, the
// program's own changes entered as they are made. After a change the index
// takes the directory's time: at once when EndChange is asked for the state,
// else when the round ends, which takes the time of each directory whose
// time is still pending. The index then holds for that time, so a name that
// another program made in that directory within the round, before the time
// was taken, is not in it (MayHoldCaseless may say false for it) until the
// directory's time moves other than through this layer. What another program
// changes in a directory the program did not change in the round, or after
// the time was taken, is seen at the next round's first use. Outside a round,
// each change looks at its directory before and after.
void BeginIndexRound();
void EndIndexRound();

// Drops every index (tests, and a caller that changed a tree behind the
// layer's back).
void ForgetNameIndexes();

}  // namespace os
