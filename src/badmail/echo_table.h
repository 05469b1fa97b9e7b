// The replacement-echo table: lines "ECHOAREA <new tag> <old tags> "<description>"".
#pragma once

// Standard library.
#include <string>

// Looks up the old echo `tag` (upper case, as taken from the AREA line): a
// line names it when the tag, with one blank before and one after, occurs
// behind the line's replacement tag; the last such line wins. Sets
// runState.echoFound, replacementEcho and echoDescription.
void FindReplacementEcho(const std::string& tag);

// The parsed table is held for the run while the file keeps its identity,
// size and times, so an edit takes effect with the next lookup. This drops it.
void ForgetEchoTable();
