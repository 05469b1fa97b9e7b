// The working values that pass between the steps of a run. Rather than
// handing a dozen values from step to step, the steps share this one record.
//
// Besides this record and Settings, a few units keep what they learnt
// beside the code that uses it; every piece of state held from one call to
// the next is listed, with what drops it, in doc/design.md ("State held for
// a run").
#pragma once

// Standard library.
#include <string>

// Values of the message being processed. ProcessBadMail resets them all
// together (StartMessage) before it looks at a message.
struct MessageState {
  // The old echo tag from the message's AREA line, upper case, no blanks
  // around it. Set by ProcessBadMail; read by the notice list check and
  // append, the notice text and the log lines.
  std::string currentEcho;
  // 1 when the replacement-echo table names a replacement for currentEcho.
  // Set by FindReplacementEcho; read by ProcessBadMail.
  int echoFound = 0;
  // The replacement tag and the table line's description (or "Keine
  // Beschreibung gefunden"). Set by FindReplacementEcho; read by the
  // message rewrite, the notice text and the areafix request.
  std::string replacementEcho;
  std::string echoDescription;
  // 1 when the poster's address is one of the DOWNLINK values, the message
  // came from that downlink (its tosser's block names it or its boss node
  // as the delivering link, or names none) and, with the tosser's
  // configuration, the downlink can be linked to the replacement echo. Set by
  // ProcessBadMail; read by the notice text and the areafix decision.
  int senderIsDownlink = 0;
  // 1 when the tosser refused the message for another reason than its echo
  // (its block holds such an "ERROR:" line), or, with the tosser's
  // configuration, the link that delivered it may not write into the
  // replacement echo, so that the message stays in the bad-mail directory
  // and the poster is asked to post it again. Set by ProcessBadMail; read
  // by the notice text and the areafix decision.
  int staysInBad = 0;
  // 1 when the notice list allows a notice to this poster about this echo
  // now, and the date text its list line will carry. Set by
  // CheckNoticeList; read by ProcessBadMail.
  int noticeAllowed = 0;
  std::string noticeListDate;
};

// What ReadConfig found that must stop the run before it examines
// anything (RequireConfiguration): a typo would otherwise be passed over
// without a word, and the run go on without the setting the sysop meant.
struct ConfigFindings {
  int unknownLine = 0;           // the first line no keyword matched, from 1; 0: none
  std::string unknownText;       // that line as it is shown (cut, control bytes made visible)
  bool badDirGiven = false;      // the last BADVERZEICHNIS line has a value
  bool netmailDirGiven = false;  // the last NETMAILDIR line has a value
};

struct RunState : MessageState {
  // Set by ReadConfig (and ReadConfigForCheck); read by
  // RequireConfiguration and the check.
  ConfigFindings configFindings;
  // 1 when the run must leave the notice list as it is: its configuration
  // was refused (a typo's WARTEZEIT may read as 0), or it holds no lock.
  // Set by RequireConfiguration and the run frame; read by EndRun.
  int keepNoticeList = 0;
  // 1 once a message of a retired echo passed the notice-list check. Set by
  // ProcessBadMail; read by EndRun, which then creates the mail flag.
  int mailFlagDue = 0;
  // The notices of the run that stand. Counted by ProcessBadMail; read by
  // ScanBadDir, which stops at settings.noticeLimit of them.
  int noticesSent = 0;
  // Counts the notices of the run into their MSGID serials. Advanced by
  // WriteNotice (MsgidSerial).
  int msgidCounter = 1;
  // 1 once a message's handling could not be completed (its notice, its
  // list line or its rewrite failed), so that the next run must examine it
  // again. Set by ProcessBadMail; read by ScanBadDir, which then keeps the
  // marker as it was.
  int messageLeft = 0;
  // 1 once a failure was reported (ReportFailure, ReportToStderr): the run
  // then ends with exit code 3, so that a caller sees it failed. Read by the
  // run frame.
  int failureReported = 0;
};

extern RunState runState;

// Resets the values of the message being processed, keeping the run's own.
inline void StartMessage() { static_cast<MessageState&>(runState) = MessageState{}; }
