// The notice as the robot writes it: its subject, its kludge lines and its
// text from the greeting to the tear line, made from what a case varies.
// Every test that checks the words of a notice, and the benchmark's floor,
// take them from here, so that a change of wording is made here once.
// Plain C++ without the test framework, so that the floor can include it.
#pragma once

#include <string>

#include "core/version.h"

namespace testing_support {

// What the notice asks of the poster, behind the paragraph on the new echo.
enum class NoticeRequest {
  kNotMoved,          // the message stays: order the echo from the uplink and post it there
  kNotMovedDownlink,  // the same to a downlink: order the echo and post it there
  kMoved,             // the message was moved: order the echo from the uplink and use it
  kMovedDownlink,     // moved, to a downlink: the echo was subscribed, use it
};

// What a notice says, as far as it differs from one notice to the next.
struct ExpectedNotice {
  std::string name;                            // the poster, as greeted
  std::string posted = "05 Jul 12  10:00:00";  // the message's date field
  std::string oldEcho;
  std::string newEcho;
  std::string description;  // as the table gives it, quotes and all
  std::string origin;       // the address the notice comes from
  NoticeRequest request = NoticeRequest::kNotMoved;
  bool infoOnly = false;  // the information notice (NURINFO), which asks for nothing
  // The restructuring's dates: the notice's own unless configured.
  std::string changeover = "01.07.2012";
  std::string transitionEnd = "01.09.2012";
  std::string postscript;  // MSGPS, empty for none
};

inline std::string NoticeSubject(const std::string& oldEcho) { return "Deine Mail in: " + oldEcho; }

// The kludge lines that open a notice's text: INTL with both addresses
// without points, MSGID, PID and CHRS, then `pointLines` (TOPT, FMPT).
inline std::string NoticeKludges(const std::string& intlPoster, const std::string& intlOrigin,
                                 const std::string& serial, const std::string& pointLines = "") {
  return "\x01INTL " + intlPoster + " " + intlOrigin + "\r\x01MSGID: " + intlOrigin + " " + serial +
         "\r\x01PID: Kandu/2 V" + kVersionText +
         "\r\x01"
         "CHRS: IBMPC 2\r" +
         pointLines;
}

inline std::string NoticeGreeting(const std::string& name) { return "Hallo " + name + ",\r\r"; }

inline std::string NoticeAreatag(const std::string& description) {
  return "Areatag: " + description + ". \r\r";
}

// From the greeting's end to the line on the echo's description.
inline std::string NoticeOpening(const ExpectedNotice& n) {
  if (n.infoOnly)
    return "Du hast am '" + n.posted + "' in das Echo " + n.oldEcho +
           " gepostet.\r\r"
           "Aufgrund einer Umstruckturierung gibt es dieses Echo ab dem " +
           n.changeover + " - mit einer Uebergangsfrist bis zum " + n.transitionEnd +
           " - nicht mehr. Empfohlen wird das Ersatzecho: " + n.newEcho + " \r\r" +
           NoticeAreatag(n.description);
  return "Deine Nachricht vom '" + n.posted + "' im Echo " + n.oldEcho +
         " wurde dort nicht aufgenommen, da dieses Echo aufgrund einer Umstrukturierung seit dem " +
         n.changeover + " - mit einer Uebergangsfrist bis zum " + n.transitionEnd +
         " - nicht mehr existiert.\r\r"
         "Empfohlen wird das Ersatzecho: " +
         n.newEcho + " \r\r" + NoticeAreatag(n.description);
}

// What the poster is asked to do (the information notice's suggestion).
inline std::string NoticeRequestText(const ExpectedNotice& n) {
  const std::string& echo = n.newEcho;
  if (n.infoOnly)
    return "Vielleicht aenderst Du ggfs. Deine Konfiguration bereits jetzt und verwendest das "
           "Ersatzecho '" +
           echo + "'.\r\r";
  const std::string moved = "Deine Mail wurde in das Ersatzecho '" + echo + "' weitergeleitet.\r\r";
  switch (n.request) {
    case NoticeRequest::kNotMoved:
      return "Bitte bestelle - falls erforderlich - das Echo '" + echo +
             "' bei Deinem Uplink und erstelle die Mail in diesem Echo.\r\r";
    case NoticeRequest::kNotMovedDownlink:
      return "Bitte bestelle - falls erforderlich - das Echo '" + echo +
             "' und erstelle die Mail in diesem Echo.\r\r";
    case NoticeRequest::kMoved:
      return moved + "Bitte bestelle - sofern noch nicht erfolgt - das Echo '" + echo +
             "' bei Deinem Uplink und benutze kuenftig dieses Echo.\r\r";
    case NoticeRequest::kMovedDownlink:
      return moved + "Sofern das Echo '" + echo +
             "' von Dir noch nicht geordert ist, wurde es Dir jetzt aufgeschaltet. Bitte passe Deine "
             "Konfiguration ggfs. entsprechend an und verwende kuenftig das Ersatzecho.\r\r";
  }
  return std::string();
}

inline std::string NoticeTearLine() {
  return std::string("--- Kandu/2 V") + kVersionText + kAuthorNotice + "\r\r";
}

// The farewell, the postscript and the tear line.
inline std::string NoticeClosing(const std::string& origin, const std::string& postscript = "") {
  return "Ciao\rRobot im Einsatz bei " + origin + " :-)\r\r\r" +
         (postscript.empty() ? std::string() : postscript + "\r\r\r") + NoticeTearLine();
}

// The text from the greeting to the tear line, without the closing NUL.
inline std::string NoticeText(const ExpectedNotice& n) {
  return NoticeGreeting(n.name) + NoticeOpening(n) + NoticeRequestText(n) +
         NoticeClosing(n.origin, n.postscript);
}

}  // namespace testing_support
