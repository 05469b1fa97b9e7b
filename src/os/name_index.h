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

// A directory's modification time that the caller did not take.
constexpr long long kNotTaken = -3;

// False only when the directory `key` (a host directory without a trailing
// slash), whose modification time `modified` the caller has just taken,
// surely holds no entry equal to `name` without regard to case. An index is
// read anew when its directory changed other than through this layer.
bool MayHoldCaseless(const std::string& key, std::string_view name, long long modified);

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
IndexedChange BeginChange(const std::string& key, long long dirModified, std::optional<FileState>* before);
// Enters the names the change added and removed ("" for none) and gives the
// directory's state after it (stat, links followed), when it has an index.
// An index that was not true when the change began is read anew when next asked.
std::optional<FileState> EndChange(const IndexedChange& change, std::string_view added, std::string_view removed);

// Drops every index (tests, and a caller that changed a tree behind the
// layer's back).
void ForgetNameIndexes();

}  // namespace os
