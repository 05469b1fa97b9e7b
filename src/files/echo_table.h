// The replacement-echo table: lines "ECHOAREA <new tag> <old tags> "<description>"".
#pragma once

// Standard library.
#include <string>
#include <string_view>
#include <vector>

class File;

// Looks up the old echo `tag` (upper case, as taken from the AREA line): a
// line names it when the tag, with one blank before and one after, occurs
// behind the line's replacement tag; the last such line wins. Sets
// runState.echoFound, replacementEcho and echoDescription. A table that is
// gone or cannot be read ends the run, as RequireEchoTable says.
void FindReplacementEcho(const std::string& tag);

// Reads the table for the run's lookups. Ends the run (console, log kind 5,
// AbortRun) when NEUECHOS named no table ("Keine Tabelle der Ersatzechos
// (NEUECHOS)"), a file that is not there ("Ich kann die Datei %s nicht
// oeffnen") or one that cannot be read ("... nicht lesen"): without its
// table the robot would take every message for one that needs nothing.
// It ends the run as well on a table that TableFault finds fault with
// ("Die Tabelle %s ist fehlerhaft: %s").
void RequireEchoTable();

// What makes the table read from `table` move mail in circles or into a
// wrong echo: the first line, in the order of the file (a piece of a line
// longer than one read counts as a line, numbered from 1), that holds a CR
// without an LF behind it ("Zeile %i hat ein CR ohne LF"), or whose
// replacement tag is an old tag of any line, its own included ("%s ist
// Ersatz- und altes Echo"); the CR is told before the tag of one line.
// Empty for a sound table.
std::string TableFault(File* table);

// Takes one table line apart as the lookup does. False for a line that is
// no ECHOAREA line or has no blank behind its replacement tag; otherwise
// `replacement` is the new tag and `searchText` the upper-cased text in
// which an old tag is looked for with one blank before and one after it.
bool ParseEchoTableLine(const std::string& line, std::string* replacement, std::string* searchText);

// The words of a search text that an old tag can match: each run of
// characters with a blank before it and a blank behind it, in order, and an
// empty one where two blanks stand together. A tag without a blank inside
// matches a line exactly where it is one of its words.
std::vector<std::string_view> FramedWords(std::string_view searchText);

// The old tags of a line's search text: its framed words, not empty, that
// stand before its first double quote (the description's words aside).
std::vector<std::string_view> OldTags(std::string_view searchText);
// The old tags of the whole table as it stands now, in byte order, each
// once: of every line, the framed words (FramedWords) of its search text
// before its first double quote, empty ones left out. Reads the table as
// RequireEchoTable does.
std::vector<std::string> TableOldTags();

// The parsed table is held for the run while the file keeps its identity,
// size and times, so an edit takes effect with the next lookup. This drops it.
void ForgetEchoTable();
