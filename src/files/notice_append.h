// Appending a notice's line to the notice list, and taking it back when the
// notice could not be placed.
#pragma once

// Standard library.
#include <string>

// Appends the line for a notice about to be written. False when it could
// not be written whole; then the list is cut back to its whole lines.
bool AppendNoticeLine(const std::string& date, const std::string& echo, const std::string& address);

// Takes back the line just appended, for a notice that then could not be
// placed, so that the poster is told by a later run. False when the list
// changed since, or could not be cut back.
bool WithdrawNoticeLine();

// Drops everything held of the list: its entries, the stream held open for
// appending, and where the last line appended stands.
void ForgetNoticeList();
