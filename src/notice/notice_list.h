// The notice list "kandu.snd": a line "dd.mm.yyyy HH:MM:SS #ECHO @address"
// for every notice written, so that a poster is told about an echo only once
// within the waiting time. Expired lines move to the archive "kandu.snk".
#pragma once

// Standard library.
#include <string>

// Sets runState.noticeListDate and noticeAllowed for a notice about
// runState.currentEcho to `address`.
void CheckNoticeList(const std::string& address);
// Appends the line for a notice about to be written.
void AppendNoticeLine(const std::string& date, const std::string& echo, const std::string& address);
// Moves the expired lines to the archive, once the oldest line has expired.
void MaintainNoticeList();

// The list's lines are held for the run and read again only when the file
// changed other than by AppendNoticeLine. This drops them.
void ForgetNoticeList();
