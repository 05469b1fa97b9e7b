// The lines of the notice list "kandu.snd", one "dd.mm.yyyy HH:MM:SS #ECHO
// @address" for every notice written: how a line is written, how the list's
// readers take it, and the tag a hidden notice carries for its line.
#pragma once

// Standard library.
#include <cstdint>
#include <string>
#include <vector>

// The list, in the working directory.
inline constexpr char kNoticeListFile[] = "kandu.snd";

// The list's line for a notice, without its line end.
std::string NoticeLineText(const std::string& date, const std::string& echo, const std::string& address);

// The tag a hidden notice's name carries for its list line (see
// WriteNotice): the line's bytes in hex, or for a long line "C" and a hash.
std::string NoticeTag(const std::string& listLine);

// A piece of the list as read (at most 1023 characters), as the check and
// the maintenance take it: up to its first NUL, with the piece's line end
// kept so that a line cut there stays a line of its own, and without the
// blanks, tabs and line ends at its front. Empty for a blank piece.
std::string NoticeLineAsRead(const std::string& piece);

// What the check reads from a line as read (NoticeLineAsRead), upper-cased.
struct NoticeEntry {
  std::string echo;     // behind the first "#", up to the blank before the first "@"
  std::string address;  // behind the first "@", without the blanks at its end
  int32_t day = 0;      // the day number of the date that begins the line
};
NoticeEntry ParseNoticeLine(std::string line);

// The list's lines as written, without line ends, into `lines`; false when
// the list exists but cannot be read (a missing list holds no line).
bool ReadNoticeLines(std::vector<std::string>* lines);
