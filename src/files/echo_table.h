// The replacement-echo table: lines "ECHOAREA <new tag> <old tags> "<description>"".
#pragma once

// Standard library.
#include <string>

// Looks up the old echo `tag` (upper case, as taken from the AREA line): a
// line names it when the tag, with one blank before and one after, occurs
// behind the line's replacement tag; the last such line wins. Sets
// runState.echoFound, replacementEcho and echoDescription.
void FindReplacementEcho(const std::string& tag);

// Takes one table line apart as the lookup does. False for a line that is
// no ECHOAREA line or has no blank behind its replacement tag; otherwise
// `replacement` is the new tag and `searchText` the upper-cased text in
// which an old tag is looked for with one blank before and one after it.
bool ParseEchoTableLine(const std::string& line, std::string* replacement, std::string* searchText);

// The parsed table is held for the run while the file keeps its identity,
// size and times, so an edit takes effect with the next lookup. This drops it.
void ForgetEchoTable();
