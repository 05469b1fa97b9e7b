// The replacement-echo table: "ECHOAREA <new tag> <old tags> "<description>"".
#pragma once

#include <string>

// Looks up `framedTag` (the tag with one blank before and one after, upper
// case) and sets runState.echoFound, replacementEcho and echoDescription.
// The table is read anew for every lookup, so edits take effect at once.
void FindReplacementEcho(const std::string& framedTag);
