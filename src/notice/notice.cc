/*
 * Writes the netmail that tells a poster that his echo has been replaced, and optionally a second
 * copy to another directory. WriteNotice builds header, control lines and body in memory, stores
 * them in a hidden temporary file and then moves that file to a free message number. Only after
 * that move does it request a subscription and write the log entry. The texts depend on settings
 * and on the echo values in runState, which have to be filled in before the call. The message
 * numbers found are shared between calls through dirStates.
 */
#include "notice/notice.h"

#include <array>
#include <ctime>
#include <functional>
#include <map>

#include "badmail/msg_header.h"
#include "config/settings.h"
#include "main/console.h"
#include "main/log.h"
#include "main/run_state.h"
#include "main/version.h"
#include "notice/areafix.h"
#include "util/dates.h"
#include "util/platform.h"
#include "util/text.h"

namespace {

// The highest message number of each netmail directory, held for the run.
// The directory is listed again only when its state shows that something
// else changed it since.
struct DirState {
  // The directory's state when `highest` was found; a different state now means that the number
  // can no longer be relied on.
  FileState state;
  int64_t highest = 0;
};
std::map<std::string, DirState> dirStates;

bool StatDir(const std::string& dir, FileState* state) {
  return GetFileState(dir, state) && state->isDirectory;
}

// One more than the highest number in use: 3.msg and 12.msg give 13, an empty directory gives 1.
// The number is not reserved, so another program can still take it before GiveNumber moves a file
// there.
int64_t NextMsgNumber(const std::string& dir) {
  FileState state;
  // Taken before the listing, so that a file arriving during it leaves the held state outdated and
  // the next call lists again.
  bool stated = StatDir(dir, &state);
  auto known = dirStates.find(dir);
  if (stated && known != dirStates.end() && known->second.state == state)
    return known->second.highest + 1;
  int64_t number = 1;
  for (const DirEntry& entry : FindMsgFiles(dir, false)) {
    int64_t value = AtoiValue(entry.name.substr(0, entry.name.find('.')));
    if (value >= number) number = value + 1;
  }
  // Holds the highest number in use, 12 where 13 is returned. Without a state to compare, an old
  // entry could not be checked, so it is dropped.
  if (stated) dirStates[dir] = DirState{state, number - 1};
  else dirStates.erase(dir);
  return number;
}

std::string MsgName(const std::string& dir, int64_t number) {
  return dir + std::to_string(number) + ".msg";
}

// Writes `bytes` into `temp`, a hidden temporary file, and makes them
// durable. False when that failed; the temporary file is then gone.
bool WriteTemporary(File temp, const std::string& tempPath, const std::string& bytes) {
  temp.Write(bytes);
  bool written = temp.Sync();
  // Close comes first in the condition so that the file is closed even when Sync failed.
  written = temp.Close() && written;
  if (!written) RemoveFile(tempPath);
  return written;
}

// Gives the temporary file its message number in `dir` without replacing
// any file (the next number when the chosen one was taken meanwhile).
// Returns the final path, empty when that failed.
std::string GiveNumber(const std::string& tempPath, const std::string& dir, int64_t number) {
  // Result 1 means that the name is taken and the next number is tried; 0 means moved; anything
  // else ends the attempts. After 1000 taken names it gives up as well.
  for (int attempt = 0; attempt < 1000; ++attempt, ++number) {
    int result = MoveFileNoReplace(tempPath, MsgName(dir, number));
    if (result == 1) continue;
    if (result != 0) break;
    // The move has itself changed the directory. Taking the state again spares the next call of
    // NextMsgNumber a listing caused by this program's own file.
    FileState state;
    if (StatDir(dir, &state)) dirStates[dir] = DirState{state, number};
    return MsgName(dir, number);
  }
  RemoveFile(tempPath);
  return std::string();
}

void ShowMsgFile(const std::string& fileName) {
  SetColour(15, 0);
  ConsoleWrite("MsgFile : ");
  SetColour(10, 0);
  ConsoleWrite(fileName + "\n");
  SetColour(7, 0);
}

void SetBlankField(std::array<char, 36>& field) { field.fill(' '); }

// Keeps the low 16 bits, so 65535 becomes -1 with the same two bytes.
int16_t Word(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

// Gives 19 characters, such as "15 Jul 12  12:34:56". The month names are spelled out here so that
// they stay English in any locale.
std::string DateTimeText(const std::tm& t) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return Format("%02d %s %02d  %02d:%02d:%02d", t.tm_mday, kMonths[t.tm_mon % 12],
                t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec);
}

std::string NormalBody(const std::string& posterName, const std::string& postedDate) {
  const std::string& newEcho = runState.replacementEcho;
  std::string body = "Hallo " + posterName + ",\r\r";
  body += "Deine Nachricht vom '" + postedDate + "' im Echo " + runState.currentEcho +
          " wurde dort nicht aufgenommen, da dieses Echo aufgrund einer Umstrukturierung seit dem "
          "01.07.2012 - mit einer Uebergangsfrist bis zum 01.09.2012 - nicht mehr existiert.\r\r";
  body += "Empfohlen wird das Ersatzecho: " + newEcho + " \r\r";
  body += "Areatag: " + runState.echoDescription + ". \r\r";
  // Without changeEcho the poster is asked to write the mail again in the new echo; with it he is
  // told that the mail was forwarded. In both cases senderIsDownlink decides whether the text
  // sends him to his uplink for the order.
  if (!settings.changeEcho) {
    if (!runState.senderIsDownlink)
      body += "Bitte bestelle - falls erforderlich - das Echo '" + newEcho +
              "' bei Deinem Uplink und erstelle die Mail in diesem Echo.\r\r";
    else
      body += "Bitte bestelle - falls erforderlich - das Echo '" + newEcho +
              "' und erstelle die Mail in diesem Echo.\r\r";
  } else if (runState.senderIsDownlink) {
    body += "Deine Mail wurde in das Ersatzecho '" + newEcho + "' weitergeleitet.\r\r";
    body += "Sofern das Echo '" + newEcho +
            "' von Dir noch nicht geordert ist, wurde es Dir jetzt aufgeschaltet. Bitte passe "
            "Deine Konfiguration ggfs. entsprechend an und verwende kuenftig das Ersatzecho.\r\r";
  } else {
    body += "Deine Mail wurde in das Ersatzecho '" + newEcho + "' weitergeleitet.\r\r";
    body += "Bitte bestelle - sofern noch nicht erfolgt - das Echo '" + newEcho +
            "' bei Deinem Uplink und benutze kuenftig dieses Echo.\r\r";
  }
  return body;
}

// The text for infoOnly: it announces the change and mentions neither a forwarded mail nor a
// subscription, and WriteNotice requests none in that mode.
std::string InfoBody(const std::string& posterName, const std::string& postedDate) {
  const std::string& newEcho = runState.replacementEcho;
  std::string body = "Hallo " + posterName + ",\r\r";
  body += "Du hast am '" + postedDate + "' in das Echo " + runState.currentEcho + " gepostet.\r\r";
  body += "Aufgrund einer Umstruckturierung gibt es dieses Echo ab dem 01.07.2012 - mit einer "
          "Uebergangsfrist bis zum 01.09.2012 - nicht mehr. Empfohlen wird das Ersatzecho: " +
          newEcho + " \r\r";
  body += "Areatag: " + runState.echoDescription + ". \r\r";
  body += "Vielleicht aenderst Du ggfs. Deine Konfiguration bereits jetzt und verwendest das "
          "Ersatzecho '" + newEcho + "'.\r\r";
  return body;
}

}  // namespace

// Each number is read from behind its separator up to the next character that is no digit:
// "2:240/1.3" gives zone 2, net 240, node 1, point 3 and "2:240/1" without the point. A missing
// dot gives point 0; a missing colon or slash makes net or node start from the beginning of the
// text.
ParsedAddress ParseAddress(const std::string& text) {
  ParsedAddress address;
  address.zone = AtoiValue(text);
  size_t colon = text.find(':');
  address.net = AtoiValue(colon == std::string::npos ? text : text.substr(colon + 1));
  size_t slash = text.find('/');
  address.node = AtoiValue(slash == std::string::npos ? text : text.substr(slash + 1));
  size_t dot = text.find('.');
  address.point = dot == std::string::npos ? 0 : AtoiValue(text.substr(dot + 1));
  address.withoutPoint = dot == std::string::npos ? text : text.substr(0, dot);
  return address;
}

// A table-driven CRC-32 that treats a to z as capitals, stops at a NUL and leaves out the usual
// final inversion. Results from 0x80000000 up are negated: an empty text leaves 0xFFFFFFFF, which
// is returned as 1.
uint32_t TextCrc(std::string_view text) {
  static const auto kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return table;
  }();
  uint32_t reg = 0xFFFFFFFFu;
  for (char ch : text) {
    if (ch == '\0') break;
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    reg = (reg >> 8) ^ kTable[(reg ^ c) & 0xFF];
  }
  // Taken as a signed number and made non-negative.
  return reg < 0x80000000u ? reg : static_cast<uint32_t>(0x100000000ull - reg);
}

std::string NextMsgName(const std::string& dir) { return MsgName(dir, NextMsgNumber(dir)); }

// `record` may be empty; otherwise it runs exactly once, whether or not the notice could be
// written.
void WriteNotice(const std::string& originAddress, const std::string& posterName,
                 const std::string& subject, const std::string& posterAddress,
                 const std::string& postedDate, const std::function<void()>& record) {
  MsgHeader header;
  SetBlankField(header.fromUserName);
  SetBlankField(header.toUserName);
  header.subject.fill(' ');
  SetFieldText(header.fromUserName, "Kandu/2");
  SetFieldText(header.toUserName, posterName);
  SetFieldText(header.subject, subject);
  header.Attribute = 0x0181;  // Private, Kill/Sent, Local

  // One clock reading for both time texts.
  std::time_t now = CurrentTime();
  std::tm local = LocalTime(now);
  ParsedAddress origin = ParseAddress(originAddress);
  ParsedAddress poster = ParseAddress(posterAddress);
  header.origZone = Word(origin.zone);
  header.origNet = Word(origin.net);
  header.origNode = Word(origin.node);
  header.origPoint = Word(origin.point);
  header.destZone = Word(poster.zone);
  header.destNet = Word(poster.net);
  header.destNode = Word(poster.node);
  header.destPoint = Word(poster.point);
  SetFieldText(header.DateTime, DateTimeText(local));

  int64_t number = NextMsgNumber(settings.netmailDir);
  std::string fileName = MsgName(settings.netmailDir, number);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  // The counter keeps notices of the same second apart: with 1 the text is 2012071512345601, with
  // 2 it ends in 02. Its checksum becomes the MSGID serial.
  std::string serialText = Format("%s%02i", stamp, runState.msgidCounter);
  // Added as unsigned, because overflowing a signed int would be undefined.
  runState.msgidCounter = static_cast<int>(static_cast<uint32_t>(runState.msgidCounter) + 1u);
  std::string serial = Format("%08x", TextCrc(serialText));

  std::string tempPath;
  File temp = File::CreateTemporary(settings.netmailDir, &tempPath);
  if (!temp.IsOpen()) {
    if (record) record();
    ShowMsgFile(fileName);
    ConsoleWrite("\nIch kann die Datei " + fileName + " nicht oeffnen !?!\n");
    return;
  }

  std::array<unsigned char, kMsgHeaderSize> headerBytes = SerializeHeader(header);
  std::string bytes(reinterpret_cast<const char*>(headerBytes.data()), headerBytes.size());
  // Control lines start with byte 1 and end with a carriage return. INTL names the destination
  // before the origin, both without points; those follow in TOPT and FMPT when they are not 0.
  bytes += "\x01INTL " + poster.withoutPoint + " " + origin.withoutPoint + "\r\x01MSGID: " +
           origin.withoutPoint + " " + serial + "\r";
  bytes += "\x01PID: Kandu/2 V" + std::string(kVersionText) + "\r";
  // The literal is split because C is a hex digit and would otherwise be read as part of the
  // escape; the F of FMPT needs the same.
  bytes += "\x01" "CHRS: IBMPC 2\r";
  if (poster.point > 0) bytes += Format("\x01TOPT %d\r", poster.point);
  if (origin.point > 0) bytes += Format("\x01" "FMPT %d\r", origin.point);
  std::string logLine;
  if (!settings.infoOnly) {
    bytes += NormalBody(posterName, postedDate);
    logLine = "MSG an " + posterAddress;
  } else {
    bytes += InfoBody(posterName, postedDate);
    logLine = "Nur Info-MSG an " + posterAddress;
  }
  bytes += "Ciao\rRobot im Einsatz bei " + originAddress + " :-)\r\r\r";
  if (settings.psEnabled) bytes += settings.psText + "\r\r\r";
  bytes += "--- Kandu/2 V" + std::string(kVersionText) + kAuthorNotice + "\r\r";
  bytes += '\0';

  // The notice appears whole under its number or not at all; the console
  // names the file it became (the next number when the chosen one was taken
  // meanwhile). Once it is there, a downlink is subscribed to the echo the
  // notice says it now has, and the notice is logged.
  bool durable = WriteTemporary(std::move(temp), tempPath, bytes);
  // Runs while the notice is still hidden under its temporary name, and also when writing it
  // failed.
  if (record) record();
  std::string written = durable ? GiveNumber(tempPath, settings.netmailDir, number) : std::string();
  ShowMsgFile(written.empty() ? fileName : written);
  if (written.empty()) {
    ConsoleWrite("\nIch kann die Datei " + fileName + " nicht oeffnen !?!\n");
    return;
  }
  if (!settings.infoOnly && settings.changeEcho && runState.senderIsDownlink &&
      settings.areafixEnabled)
    WriteAreafixRequest(posterAddress);
  WriteLog(logLine, kLogAction);
  // The copy carries the same bytes, MSGID included, but takes its number from its own directory.
  // If it fails, nothing is reported and the first notice stays in place.
  if (settings.netmailOutEnabled) {
    std::string outTempPath;
    File outTemp = File::CreateTemporary(settings.netmailOutDir, &outTempPath);
    if (outTemp.IsOpen() && WriteTemporary(std::move(outTemp), outTempPath, bytes))
      GiveNumber(outTempPath, settings.netmailOutDir, NextMsgNumber(settings.netmailOutDir));
  }
}
