// The German netmail notice that tells a poster which echo replaces the one
// the message was posted to: its header, kludge lines, text and placement.
#include "robot/notice.h"

// Standard library.
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/address.h"
#include "util/dates.h"
#include "util/text.h"

// Records and output.
#include "core/console.h"
#include "core/fail.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/version.h"
#include "files/msg_header.h"

// Notices and bookkeeping.
#include "files/areafix.h"
#include "files/netmail_dir.h"
#include "files/notice_append.h"
#include "files/notice_line.h"

void ShowMsgFile(const std::string& fileName) {
  SetColour(15, 0);
  ConsoleWrite("MsgFile : ");
  SetColour(10, 0);
  ConsoleWrite(ShownPath(fileName) + "\n");
  SetColour(7, 0);
}

namespace {

int16_t Word(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

std::string DateTimeText(const std::tm& t) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return Format("%02d %s %02d  %02d:%02d:%02d", t.tm_mday, kMonths[t.tm_mon % 12], t.tm_year % 100,
                t.tm_hour, t.tm_min, t.tm_sec);
}

// The restructuring's two dates: as configured, or the notice's own.
std::string ChangeoverDate() {
  return settings.changeoverDate.empty() ? "01.07.2012" : settings.changeoverDate;
}
std::string TransitionEndDate() {
  return settings.transitionEndDate.empty() ? "01.09.2012" : settings.transitionEndDate;
}

// True when the poster's message is forwarded into the replacement echo:
// with echo changing on, unless the tosser's refusal keeps it where it is.
bool Forwarded() { return settings.changeEcho && !runState.staysInBad; }

std::string NormalBody(const std::string& posterName, const std::string& postedDate) {
  const std::string& newEcho = runState.replacementEcho;
  std::string body = "Hallo " + posterName + ",\r\r";
  body += "Deine Nachricht vom '" + postedDate + "' im Echo " + runState.currentEcho +
          " wurde dort nicht aufgenommen, da dieses Echo aufgrund einer Umstrukturierung seit dem " +
          ChangeoverDate() + " - mit einer Uebergangsfrist bis zum " + TransitionEndDate() +
          " - nicht mehr existiert.\r\r";
  body += "Empfohlen wird das Ersatzecho: " + newEcho + " \r\r";
  body += "Areatag: " + runState.echoDescription + ". \r\r";
  if (!Forwarded()) {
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

std::string InfoBody(const std::string& posterName, const std::string& postedDate) {
  const std::string& newEcho = runState.replacementEcho;
  std::string body = "Hallo " + posterName + ",\r\r";
  body += "Du hast am '" + postedDate + "' in das Echo " + runState.currentEcho + " gepostet.\r\r";
  body += "Aufgrund einer Umstruckturierung gibt es dieses Echo ab dem " + ChangeoverDate() +
          " - mit einer Uebergangsfrist bis zum " + TransitionEndDate() +
          " - nicht mehr. Empfohlen wird das Ersatzecho: " + newEcho + " \r\r";
  body += "Areatag: " + runState.echoDescription + ". \r\r";
  body +=
      "Vielleicht aenderst Du ggfs. Deine Konfiguration bereits jetzt und verwendest das "
      "Ersatzecho '" +
      newEcho + "'.\r\r";
  return body;
}

MsgHeader NoticeHeader(const ParsedAddress& origin, const ParsedAddress& poster,
                       const std::string& posterName, const std::string& subject, const std::tm& local) {
  MsgHeader header;
  header.fromUserName.fill(' ');
  header.toUserName.fill(' ');
  header.subject.fill(' ');
  SetFieldText(header.fromUserName, "Kandu/2");
  SetFieldText(header.toUserName, posterName);
  SetFieldText(header.subject, subject);
  SetFieldText(header.DateTime, DateTimeText(local));
  header.Attribute = 0x0181;  // Private, Kill/Sent, Local
  header.origZone = Word(origin.zone);
  header.origNet = Word(origin.net);
  header.origNode = Word(origin.node);
  header.origPoint = Word(origin.point);
  header.destZone = Word(poster.zone);
  header.destNet = Word(poster.net);
  header.destNode = Word(poster.node);
  header.destPoint = Word(poster.point);
  return header;
}

std::string KludgeLines(const ParsedAddress& origin, const ParsedAddress& poster,
                        const std::string& serial) {
  std::string lines = "\x01INTL " + poster.withoutPoint + " " + origin.withoutPoint +
                      "\r\x01MSGID: " + origin.withoutPoint + " " + serial + "\r";
  lines += "\x01PID: Kandu/2 V" + std::string(kVersionText) + "\r";
  lines +=
      "\x01"
      "CHRS: IBMPC 2\r";
  if (poster.point > 0) lines += Format("\x01TOPT %d\r", poster.point);
  if (origin.point > 0)
    lines += Format(
        "\x01"
        "FMPT %d\r",
        origin.point);
  return lines;
}

// The poster's name or date as the notice's text shows it: every byte below
// 32 becomes a blank, so that no text of the message can begin a line of its
// own (a kludge line, for one) in a netmail sent under our address.
std::string PlainText(const std::string& text) { return ControlsAsBlanks(text); }

// The text from the greeting to the tear line.
std::string NoticeText(const std::string& originAddress, const std::string& posterName,
                       const std::string& postedDate) {
  std::string text = settings.infoOnly ? InfoBody(posterName, postedDate)
                                       : NormalBody(posterName, postedDate);
  text += "Ciao\rRobot im Einsatz bei " + originAddress + " :-)\r\r\r";
  if (settings.psEnabled) text += settings.psText + "\r\r\r";
  text += "--- Kandu/2 V" + std::string(kVersionText) + kAuthorNotice + "\r\r";
  return text;
}

// A notice written under a hidden name.
struct HiddenNotice {
  std::string path;      // its held path; empty when that failed, and then nothing is left
  bool created = false;  // whether the file could be made at all
  int error = 0;         // why it failed, taken before other calls set errno
  std::optional<FileState> dirBefore;  // as File::CreateTemporary took it
};

// Writes `bytes` as a new hidden file in `dir` and makes them durable.
HiddenNotice WriteHidden(const std::string& dir, const std::string& bytes, const std::string& tag = "") {
  TemporaryFile temp = File::CreateTemporary(dir, tag);
  HiddenNotice hidden{std::string(), temp.file.IsOpen(), 0, std::move(temp.dirBefore)};
  if (hidden.created) {
    temp.file.Write(bytes);
    bool written = temp.file.Sync();
    written = temp.file.Close() && written;
    if (written) {
      hidden.path = std::move(temp.heldPath);
      return hidden;
    }
    RemoveFile(temp.heldPath);
  }
  hidden.error = errno;
  return hidden;
}

// The copy of a notice for the second netmail directory, placed the same
// way. A failed copy leaves the notice sent; it is reported with its name.
void CopyIntoNetmailOut(const std::string& bytes) {
  int64_t number = NextMsgNumber(settings.netmailOutDir);
  HiddenNotice hidden = WriteHidden(settings.netmailOutDir, bytes);
  std::string placed = hidden.path.empty() ? std::string()
                                           : PlaceAsNumber(hidden.path, settings.netmailOutDir, number);
  if (placed.empty())
    ReportNotWritten(MsgName(settings.netmailOutDir, number), hidden.created, hidden.error);
}

// A downlink whose mail is forwarded is subscribed to the echo the notice
// says it now has.
bool SubscriptionDue() {
  return !settings.infoOnly && Forwarded() && runState.senderIsDownlink && settings.areafixEnabled;
}

// The file a notice was not sent for, as ReportNotWritten names it.
struct NotSent {
  std::string path;
  bool created = false;
  int error = 0;
};

// Takes the durable hidden notice `hiddenPath` to its number, in an order in
// which a run ended at any point leaves nobody told of what is not there:
// first the areafix request when `subscribing`, then the list line when
// `listed`, and the number last. A run ended behind the request line and
// before the list line tells the downlink again, and writes its request
// again: the processing of the requests counts a link that already stands
// as done. One ended behind the list line leaves a hidden notice that the
// next run gives its number. Returns the placed path; empty, with `failure`
// set, when the notice was not sent: then nothing of it is left but a
// request line that stands.
std::string Place(const std::string& hiddenPath, int64_t number, const std::string& posterAddress,
                  bool listed, bool subscribing, NotSent* failure) {
  if (subscribing) {
    RequestAppended request = AppendAreafixRequest(posterAddress);
    if (!request.written) {
      RemoveFile(hiddenPath);
      *failure = NotSent{settings.areafixPath, request.created, request.error};
      return std::string();
    }
  }
  if (listed && !AppendNoticeLine(runState.noticeListDate, runState.currentEcho, posterAddress)) {
    RemoveFile(hiddenPath);
    *failure = NotSent{kNoticeListFile, true, 0};
    return std::string();
  }
  std::string placed = PlaceAsNumber(hiddenPath, settings.netmailDir, number);
  // Not sent, so not listed: a later run tells the poster.
  if (placed.empty() && listed) WithdrawNoticeLine();
  return placed;
}

}  // namespace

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

std::string MsgidSerial(const std::tm& local) {
  // Made in place: one is made for every notice.
  char serialText[64];
  size_t n = std::strftime(serialText, 32, "%Y%m%d%H%M%S", &local);
  std::snprintf(serialText + n, sizeof serialText - n, "%02i", runState.msgidCounter);
  runState.msgidCounter = static_cast<int>(static_cast<uint32_t>(runState.msgidCounter) + 1u);
  char serial[16];
  std::snprintf(serial, sizeof serial, "%08x", TextCrc(serialText));
  return serial;
}

bool WriteNotice(const std::string& originAddress, const std::string& posterName,
                 const std::string& subject, const std::string& posterAddress,
                 const std::string& postedDate, bool listed) {
  // One clock reading for the header's date and the serial.
  std::tm local = LocalTime(CurrentTime());
  ParsedAddress origin = ParseAddress(originAddress);
  ParsedAddress poster = ParseAddress(posterAddress);
  std::array<unsigned char, kMsgHeaderSize> header =
      SerializeHeader(NoticeHeader(origin, poster, posterName, subject, local));
  std::string serial = MsgidSerial(local);

  std::string bytes(reinterpret_cast<const char*>(header.data()), header.size());
  bytes += KludgeLines(origin, poster, serial);
  bytes += NoticeText(originAddress, PlainText(posterName), PlainText(postedDate));
  bytes += '\0';

  // The hidden name carries the tag of the notice's list line, by which the
  // next run finishes a notice whose line stands.
  std::string tag =
      listed ? NoticeTag(NoticeLineText(runState.noticeListDate, runState.currentEcho, posterAddress))
             : "";
  // The number follows the directory as the hidden file found it.
  HiddenNotice hidden = WriteHidden(settings.netmailDir, bytes, tag);
  int64_t number = NextMsgNumber(settings.netmailDir, hidden.dirBefore);
  NotSent failure{MsgName(settings.netmailDir, number), hidden.created, hidden.error};
  const bool subscribing = SubscriptionDue();
  std::string placed = hidden.path.empty()
                           ? std::string()
                           : Place(hidden.path, number, posterAddress, listed, subscribing, &failure);
  // The console names the file the notice became (the next number when the
  // chosen one was taken meanwhile).
  ShowMsgFile(placed.empty() ? MsgName(settings.netmailDir, number) : placed);
  if (placed.empty()) {
    ReportNotWritten(failure.path, failure.created, failure.error);
    return false;
  }
  if (subscribing) LogSubscription(posterAddress);
  WriteLog((settings.infoOnly ? "Nur Info-MSG an " : "MSG an ") + posterAddress, LogKind::kAction);
  if (settings.netmailOutEnabled) CopyIntoNetmailOut(bytes);
  return true;
}
