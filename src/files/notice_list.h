// The notice list's check before a notice, so that a poster is told about
// an echo only once within the waiting time: the waiting rule, and the
// list's entries held for the run.
#pragma once

// Standard library.
#include <cstdint>
#include <string>

// Platform layer.
#include "os/platform.h"

// Sets runState.noticeListDate and noticeAllowed for a notice about
// runState.currentEcho to `address`. A list that exists but cannot be read
// ends the run: nobody must be told twice because his line went unseen.
void CheckNoticeList(const std::string& address);

// The waiting rule, by day numbers. A line listed on day `listed` blocks a
// new notice while the waiting time runs, and expires (moves to the
// archive) once it has run. On the day it ends, today == listed + waitDays,
// a line does neither: the poster may be told again, and the line stays in
// the list one more day.
bool LineBlocks(int64_t today, int64_t listed);
bool LineExpired(int64_t today, int64_t listed);

// Looks at the list; false when there is none, or not as a plain file.
bool StatNoticeList(FileState* state);

// The list's entries are held for the run and read again only when the file
// changed other than by the program's own append (see notice_append), which
// keeps them up to date through these three.
//
// Whether the held entries are those of the list in `state`, with its last
// line whole, so that a line appended now stands as a line of its own.
bool HeldEntriesMatch(const FileState& state);
// Adds the lines of `text`, just appended, to the held entries, which then
// stand for the list in `state`.
void HoldAppendedLines(const std::string& text, const FileState& state);
// Drops the held entries: the next check reads the list anew.
void DropHeldEntries();
