// The German netmail notice that tells a poster which echo replaces the one
// the message was posted to.
#pragma once

// Standard library.
#include <cstdint>
#include <ctime>
#include <string>

// The notice is made durable under a hidden temporary name first. For a
// downlink whose mail is forwarded, with AREAFIX, the request line is then
// appended; with `listed`, the notice's line in the notice list (runState's
// noticeListDate and currentEcho, and `posterAddress`) follows, and only
// then does the notice get its number: a run ended in between leaves the
// line and a hidden file, and never a notice without its line. The hidden
// name carries NoticeTag of that line, so that the next run can finish the
// notice when the line is there. When the request line or the list line
// cannot be written, the notice is withdrawn before it gets a number; when
// the notice cannot be placed, its list line is withdrawn (a request line
// stays). The subscription and the notice are logged once the notice
// stands. True when the notice was sent; otherwise the failure was
// reported, after the notice's "MsgFile :" line.
bool WriteNotice(const std::string& originAddress, const std::string& posterName,
                 const std::string& subject, const std::string& posterAddress,
                 const std::string& postedDate, bool listed = false);

// The console's line for a notice that took its number: "MsgFile : <path>".
void ShowMsgFile(const std::string& fileName);

// The MSGID serial of the next notice: the CRC of the local time
// "%Y%m%d%H%M%S" and the run's notice counter "%02i", as eight hex digits.
// Advances runState.msgidCounter.
std::string MsgidSerial(const std::tm& local);

// The CRC-32 register of the text (upper-cased in the ASCII way, no final
// inversion), folded to 0 .. 0x80000000.
uint32_t TextCrc(std::string_view text);
