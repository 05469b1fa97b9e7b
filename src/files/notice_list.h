// The notice list "kandu.snd": a line "dd.mm.yyyy HH:MM:SS #ECHO @address"
// for every notice written, so that a poster is told about an echo only once
// within the waiting time. Expired lines move to the archive "kandu.snk".
#pragma once

// Standard library.
#include <string>
#include <vector>

// Sets runState.noticeListDate and noticeAllowed for a notice about
// runState.currentEcho to `address`. A list that exists but cannot be read
// ends the run: nobody must be told twice because his line went unseen.
void CheckNoticeList(const std::string& address);
// The list's line for a notice, without its line end.
std::string NoticeLineText(const std::string& date, const std::string& echo, const std::string& address);
// The tag a hidden notice's name carries for its list line (see
// WriteNotice): the line's bytes in hex, or for a long line "C" and a hash.
std::string NoticeTag(const std::string& listLine);
// Appends the line for a notice about to be written. False when it could
// not be written whole; then the list is cut back to its whole lines.
bool AppendNoticeLine(const std::string& date, const std::string& echo, const std::string& address);
// Takes back the line just appended, for a notice that then could not be
// placed, so that the poster is told by a later run. False when the list
// changed since, or could not be cut back.
bool WithdrawNoticeLine();
// The list's lines as written, without line ends, into `lines`; false when
// the list exists but cannot be read (a missing list holds no line).
bool ReadNoticeLines(std::vector<std::string>* lines);
// Moves the expired lines to the archive, once the oldest line has expired.
void MaintainNoticeList();

// The list's lines are held for the run and read again only when the file
// changed other than by AppendNoticeLine. This drops them.
void ForgetNoticeList();
