// Unit tests of the notice: its bytes, its number and its serial.
#include "robot/notice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "core/settings.h"
#include "files/msg_header.h"
#include "os/platform.h"
#include "support/harness.h"
#include "support/notice_text.h"
#include "util/text.h"

namespace {

using testing_support::ExpectedNotice;
using testing_support::ListDir;
using testing_support::MakeDir;
using testing_support::NoticeKludges;
using testing_support::NoticeRequest;
using testing_support::NoticeText;
using testing_support::PathExists;
using testing_support::ReadFile;
using testing_support::ScopedUtcClock;
using testing_support::TempDir;
using testing_support::WriteFile;

// The register of the usual reflected CRC-32, bit by bit, without the final
// inversion: the reference the lookup-table version must agree with.
uint32_t ReferenceRegister(const std::string& bytes, uint32_t reg = 0xFFFFFFFFu) {
  // Each byte enters at the low end of the register and is shifted out bit by bit, lowest bit
  // first. Passing an earlier result as `reg` goes on where that text ended; a single byte from
  // register 0 gives its entry in the lookup table, which ForgeBytes relies on.
  for (unsigned char c : bytes) {
    reg ^= c;
    for (int k = 0; k < 8; ++k) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
  return reg;
}

// The register taken as a signed number and made non-negative.
uint32_t Folded(uint32_t reg) { return reg < 0x80000000u ? reg : 0u - reg; }

// The folded register of "2012071512345601": date, time and the counter 1 as two digits. The
// register 0xC717A7F8 has its top bit set, so it is negated: 0x100000000 - 0xC717A7F8 =
// 0x38E85808. A test that expects this serial needs the fixture's clock and a counter of 1.
const char kFirstSerial[] = "38e85808";  // 15.07.2012 12:34:56, first notice of the run

// The notice of the fixture's run state, from 2:240/100 unless `origin` is
// given.
ExpectedNotice Expected(const std::string& origin = "2:240/100") {
  // Members left out keep their defaults; a test that wants a request, an info-only notice,
  // configured dates or a postscript sets them on the result.
  return {.name = "Test User",
          .oldEcho = "OLD.ECHO",
          .newEcho = "NEW.ECHO",
          .description = "\"Das neue Echo\"",
          .origin = origin};
}
// Its text behind the kludge lines of the run's first notice to 2:240/5678.9.
std::string ExpectedText(const ExpectedNotice& notice) {
  // The point of 2:240/5678.9 is not part of the address here, it travels in the TOPT line. The
  // closing NUL is made by count, since appending the literal "\0" would add nothing.
  return NoticeKludges("2:240/5678", "2:240/100", kFirstSerial, "\x01TOPT 9\r") + NoticeText(notice) +
         std::string(1, '\0');
}

// The expected header field by field: 36 bytes for the sender, 36 for the recipient, 72 for the
// subject, 20 for the date and 26 of binary numbers, 190 in all. A text ends in a NUL and is
// padded with spaces: "Kandu/2" takes 7 + 1 + 28 = 36.
std::string WorkedExampleHeader() {
  std::string b;
  b += std::string("Kandu/2") + '\0' + std::string(28, ' ');
  b += std::string("Test User") + '\0' + std::string(26, ' ');
  b += testing_support::NoticeSubject("OLD.ECHO") + '\0' + std::string(48, ' ');
  b += std::string("15 Jul 12  12:34:56") + '\0';
  // The numbers are little-endian words: 2E 16 is 0x162E = 5678, the poster's node, 64 00 is the
  // origin's node 100, F0 00 is net 240 and 09 00 the poster's point. The length must be given, or
  // the string would end at the first NUL.
  b += std::string(
      "\x00\x00\x2E\x16\x64\x00\x00\x00\xF0\x00\xF0\x00\x02\x00\x02\x00"
      "\x09\x00\x00\x00\x00\x00\x81\x01\x00\x00",
      26);
  return b;
}

std::string Colours(const std::string& path) {
  // A bright white label, the path in bright green, and plain white again only behind the line
  // break, so a failure message that follows starts in the plain colour.
  return "\x1b[1;37;40mMsgFile : \x1b[1;32;40m" + path + "\n\x1b[0;37;40m";
}

class NoticeTest : public testing_support::GlobalsTest {
 protected:
  void SetUp() override {
    GlobalsTest::SetUp();
    MakeDir(dir / "netmail");
    // The expected paths are this value with the file name put straight behind it, so it has to
    // end in a slash.
    settings.netmailDir = dir.path + "/netmail/";
    settings.areafixPath = dir / "areafix.txt";
    // The two placeholders become the poster's address, point included, and the replacement echo:
    // "2:240/5678.9 +NEW.ECHO".
    settings.areafixTemplate = "@DOWNLINK +@ERSATZECHO";
    runState.currentEcho = "OLD.ECHO";
    runState.replacementEcho = "NEW.ECHO";
    runState.echoDescription = "\"Das neue Echo\"";
    testing_support::StartLog(logPath);
  }
  // Writes a notice and gives the console text.
  static std::string Write(const std::string& poster = "2:240/5678.9",
                           const std::string& origin = "2:240/100", const std::string& name = "Test User",
                           const std::string& subject = testing_support::NoticeSubject("OLD.ECHO")) {
    testing::internal::CaptureStdout();
    // WriteNotice takes the origin first and the poster fourth, while this helper starts with the
    // poster. The result is dropped here; a test that checks it calls WriteNotice itself.
    WriteNotice(origin, name, subject, poster, "05 Jul 12  10:00:00");
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  // Reading the log closes it, so a test calls this once, after its last notice.
  std::string Log() { return testing_support::CloseLogAndRead(logPath); }
  std::string Netmail(const std::string& name) { return ReadFile(dir / ("netmail/" + name)); }
  // substr throws std::out_of_range when the message is shorter than its header, so a missing
  // notice cannot pass as one with an empty text.
  static std::string Text(const std::string& message) { return message.substr(kMsgHeaderSize); }

  ScopedUtcClock clock_{"2012-07-15 12:34:56"};
  TempDir dir;
  TempDir logDir;
  // Built from `logDir`, so it must stay declared below it: members are initialised in the order
  // of their declaration.
  std::string logPath = logDir / "kandu.log";
};

TEST_F(NoticeTest, WorkedExample) {
  // Seven messages are there already, so the notice has to become 8.msg.
  for (int n = 1; n <= 7; ++n) WriteFile(dir / ("netmail/" + std::to_string(n) + ".msg"), "x");
  std::string console = Write();
  EXPECT_EQ(console, Colours(settings.netmailDir + "8.msg"));
  std::string message = Netmail("8.msg");
  ASSERT_GE(message.size(), kMsgHeaderSize);
  EXPECT_EQ(message.substr(0, kMsgHeaderSize), WorkedExampleHeader());
  EXPECT_EQ(Text(message), ExpectedText(Expected()));
  EXPECT_EQ(Log(), "+ 15.07.12 12:34:56 - MSG an 2:240/5678.9\r\n");
  EXPECT_EQ(ListDir(dir / "netmail"), (std::vector<std::string>{"1.msg", "2.msg", "3.msg", "4.msg",
                                                                "5.msg", "6.msg", "7.msg", "8.msg"}));
  EXPECT_EQ(runState.msgidCounter, 2);
}

TEST_F(NoticeTest, BodyFollowsEchoChangingAndDownlink) {
  const struct {
    int changeEcho;
    int downlink;
    int areafix;
    // What the notice's text asks of the poster, whether or not a request is written for him: the
    // last two cases differ in `areafix` alone and expect the same text.
    NoticeRequest asked;
    bool request;   // an areafix request is written
    int stays = 0;  // the tosser's refusal keeps the message where it is
  } cases[] = {
      {0, 0, 1, NoticeRequest::kNotMoved, false},
      {0, 1, 1, NoticeRequest::kNotMovedDownlink, false},
      // Not forwarded: asked to post again, and not subscribed.
      {1, 0, 1, NoticeRequest::kNotMoved, false, 1},
      {1, 1, 1, NoticeRequest::kNotMovedDownlink, false, 1},
      {1, 0, 1, NoticeRequest::kMoved, false},
      {1, 1, 1, NoticeRequest::kMovedDownlink, true},
      {1, 1, 0, NoticeRequest::kMovedDownlink, false},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "changeEcho " << c.changeEcho << " downlink " << c.downlink
                                    << " areafix " << c.areafix << " stays " << c.stays);
    settings.changeEcho = c.changeEcho;
    runState.senderIsDownlink = c.downlink;
    runState.staysInBad = c.stays;
    settings.areafixEnabled = c.areafix;
    // With the clock standing still, only the counter could change the serial; putting it back to
    // 1 lets each case expect kFirstSerial.
    runState.msgidCounter = 1;
    // A request left by an earlier case would otherwise pass for one written by this case.
    std::remove(settings.areafixPath.c_str());
    Write();
    // The notices of earlier cases stay in the directory, so the cases find theirs in 1.msg, 2.msg
    // and so on.
    std::string message = Netmail(std::to_string(++number) + ".msg");
    ExpectedNotice expected = Expected();
    expected.request = c.asked;
    EXPECT_EQ(Text(message), ExpectedText(expected));
    if (c.request) EXPECT_EQ(ReadFile(settings.areafixPath), "2:240/5678.9 +NEW.ECHO\r\n");
    else EXPECT_FALSE(PathExists(settings.areafixPath));
  }
}

// A notice whose request cannot be written is not sent (see NotSentWhenItsRequestCannotBeWritten),
// so the request is settled, and logged, first.
TEST_F(NoticeTest, AreafixRequestIsLoggedBeforeTheNotice) {
  settings.changeEcho = 1;
  runState.senderIsDownlink = 1;
  settings.areafixEnabled = 1;
  Write();
  EXPECT_EQ(Log(),
            "! 15.07.12 12:34:56 - Echo: NEW.ECHO fuer 2:240/5678.9 aufgeschaltet.\r\n"
            "+ 15.07.12 12:34:56 - MSG an 2:240/5678.9\r\n");
}

TEST_F(NoticeTest, InfoOnlyNotice) {
  // The other settings are those that make AreafixRequestIsLoggedBeforeTheNotice write a request,
  // so its absence here comes from this one alone.
  settings.infoOnly = 1;
  settings.changeEcho = 1;
  runState.senderIsDownlink = 1;
  settings.areafixEnabled = 1;
  Write();
  ExpectedNotice expected = Expected();
  expected.infoOnly = true;
  EXPECT_EQ(Text(Netmail("1.msg")), ExpectedText(expected));
  EXPECT_FALSE(PathExists(settings.areafixPath));
  EXPECT_EQ(Log(), "+ 15.07.12 12:34:56 - Nur Info-MSG an 2:240/5678.9\r\n");
}

TEST_F(NoticeTest, RestructuringDatesFromTheConfiguration) {
  const struct {
    bool infoOnly;
    // An empty string stands for a date that is not configured; the notice then shows 01.07.2012
    // for the changeover and 01.09.2012 for the end of the transition.
    std::string changeover, transitionEnd;            // as configured
    std::string changeoverShown, transitionEndShown;  // as the notice gives them
  } cases[] = {
      {false, "01.02.2027", "31.03.2027", "01.02.2027", "31.03.2027"},
      {true, "01.02.2027", "31.03.2027", "01.02.2027", "31.03.2027"},
      // Each date stands alone; a value is written as it stands.
      {false, "01.02.2027", "", "01.02.2027", "01.09.2012"},
      {true, "", "Ende M\x84rz", "01.07.2012", "Ende M\x84rz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.changeover + " / " + c.transitionEnd);
    settings.infoOnly = c.infoOnly;
    settings.changeoverDate = c.changeover;
    settings.transitionEndDate = c.transitionEnd;
    // Emptied for each case, so that the notice is 1.msg every time.
    for (const std::string& name : ListDir(dir / "netmail"))
      std::remove((dir / ("netmail/" + name)).c_str());
    runState.msgidCounter = 1;
    Write();
    ExpectedNotice expected = Expected();
    expected.infoOnly = c.infoOnly;
    expected.changeover = c.changeoverShown;
    expected.transitionEnd = c.transitionEndShown;
    EXPECT_EQ(Text(Netmail("1.msg")), ExpectedText(expected));
  }
}

TEST_F(NoticeTest, PostscriptAndOutsideTextsAreWrittenAsData) {
  settings.psEnabled = 1;
  // The percent signs here, in the description and in the name would be taken for conversions if
  // one of these texts were used as a format string; they must come out unchanged.
  settings.psText = "PS: 100% Echo %s";
  runState.echoDescription = "\"%n%s\"";
  Write("2:240/5678.9", "2:240/100", "%s %d User");
  ExpectedNotice expected = Expected();
  expected.name = "%s %d User";
  expected.description = "\"%n%s\"";
  expected.postscript = "PS: 100% Echo %s";
  EXPECT_EQ(Text(Netmail("1.msg")), ExpectedText(expected));
}

TEST_F(NoticeTest, AddressesWithAndWithoutPoints) {
  const struct {
    const char* origin;
    const char* poster;
    const char* intlPoster;
    const char* intlOrigin;
    // The literals are split before "FMPT" because F is a hex digit: "\x01FMPT" would be read as
    // the escape \x01F. A point of 0 gives no line, just as an address without a point does.
    const char* points;
    std::string headerNumbers;  // bytes 166 to 183
  } cases[] = {
      {"2:240/100.5", "2:240/5678.9", "2:240/5678", "2:240/100",
       "\x01TOPT 9\r\x01"
       "FMPT 5\r",
       std::string("\x2E\x16\x64\x00\x00\x00\xF0\x00\xF0\x00\x02\x00\x02\x00\x09\x00\x05\x00", 18)},
      {"2:240/100", "2:240/5678.0", "2:240/5678", "2:240/100", "",
       std::string("\x2E\x16\x64\x00\x00\x00\xF0\x00\xF0\x00\x02\x00\x02\x00\x00\x00\x00\x00", 18)},
      {"2:240/100", "2:240/5678", "2:240/5678", "2:240/100", "",
       std::string("\x2E\x16\x64\x00\x00\x00\xF0\x00\xF0\x00\x02\x00\x02\x00\x00\x00\x00\x00", 18)},
      // Numbers beyond 16 bits keep their low word in the header, the lines
      // carry them whole.
      {"1:65536/40000.70000", "3:65535/65537.1", "3:65535/65537", "1:65536/40000",
       "\x01TOPT 1\r\x01"
       "FMPT 70000\r",
       std::string("\x01\x00\x40\x9C\x00\x00\x00\x00\xFF\xFF\x03\x00\x01\x00\x01\x00\x70\x11", 18)},
  };
  int number = 0;
  std::string expectedLog;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " -> " + c.poster);
    runState.msgidCounter = 1;
    Write(c.poster, c.origin);
    std::string message = Netmail(std::to_string(++number) + ".msg");
    ASSERT_GE(message.size(), kMsgHeaderSize);
    // Nine words: poster's node, origin's node, a zero, origin's net, poster's net, poster's zone,
    // origin's zone, poster's point, origin's point. In the last case point 70000 keeps 70000 -
    // 65536 = 4464 = 0x1170, stored as 70 11, and net 65536 becomes 0.
    EXPECT_EQ(message.substr(166, 18), c.headerNumbers);
    EXPECT_EQ(Text(message), NoticeKludges(c.intlPoster, c.intlOrigin, kFirstSerial, c.points) +
                                 NoticeText(Expected(c.origin)) + std::string(1, '\0'));
    // The log gives the poster's address as it was passed in, so "2:240/5678.0" keeps its ".0".
    expectedLog += std::string("+ 15.07.12 12:34:56 - MSG an ") + c.poster + "\r\n";
  }
  EXPECT_EQ(Log(), expectedLog);
}

TEST_F(NoticeTest, LongNameAndSubjectAreCutToTheirFields) {
  std::string name = "Maximilian Mustermann-Testnutzerling";  // 36 characters
  std::string subject = "Deine Mail in: " + std::string(70, 'E');
  Write("2:240/5678.9", "2:240/100", name, subject);
  std::string message = Netmail("1.msg");
  MsgHeader header = ParseHeader(message);
  // The name fills its field to the last byte, which leaves no room for a NUL; the subject has 15
  // + 70 = 85 characters and loses 13.
  EXPECT_EQ(message.substr(36, 36), name);
  EXPECT_EQ(message.substr(72, 72), subject.substr(0, 72));
  // The date begins right behind the subject at byte 144 and ends with the NUL at 163: a subject
  // written past its field would show here.
  EXPECT_EQ(FieldText(header.DateTime), "15 Jul 12  12:34:56");
  EXPECT_EQ(message[163], '\0');
  EXPECT_NE(Text(message).find(testing_support::NoticeGreeting(name)), std::string::npos);
}

TEST_F(NoticeTest, DateFieldOnNewYear) {
  clock_.Set("2000-01-01 00:05:00");
  Write();
  // The year 2000 is shown as "00", and the field's 20 bytes include the closing NUL.
  EXPECT_EQ(Netmail("1.msg").substr(144, 20), std::string("01 Jan 00  00:05:00") + '\0');
}

TEST_F(NoticeTest, SerialCarriesTheCounter) {
  const struct {
    int counter;
    std::string serial;
  } cases[] = {
      {1, kFirstSerial},
      {2, "5e1ef642"},
      {100, Format("%08x", Folded(ReferenceRegister("20120715123456100")))},
  };
  runState.msgidCounter = 1;
  Write();
  // This notice gets counter 2 from the one before it; only the third has its counter set by hand.
  Write();
  runState.msgidCounter = 100;
  Write();
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].counter);
    EXPECT_NE(Text(Netmail(std::to_string(i + 1) + ".msg"))
                  .find("\x01MSGID: 2:240/100 " + cases[i].serial + "\r"),
              std::string::npos);
  }
  EXPECT_EQ(runState.msgidCounter, 101);
}

TEST_F(NoticeTest, MissingNetmailDirectory) {
  settings.netmailDir = dir.path + "/nonexistent/";
  settings.changeEcho = 1;
  runState.senderIsDownlink = 1;
  settings.areafixEnabled = 1;
  std::string console = Write();
  std::string path = settings.netmailDir + "1.msg";
  // The path is announced before the file is opened, so the "MsgFile :" line appears even for a
  // notice that cannot be made.
  EXPECT_EQ(console, Colours(path) + "\nIch kann die Datei " + path + " nicht oeffnen !?!\n");
  EXPECT_FALSE(PathExists(dir / "nonexistent"));
  // The settings ask for a request, but none may be written for a notice that could not be
  // created.
  EXPECT_FALSE(PathExists(settings.areafixPath));
  // The failed notice has used up its number all the same.
  EXPECT_EQ(runState.msgidCounter, 2);
  EXPECT_EQ(Log(), "? 15.07.12 12:34:56 - Ich kann die Datei " + path + " nicht oeffnen \r\n");
}

// A notice whose line the notice list does not take is not sent: nothing
// of it is left, and the failure is reported. The downlink's request line,
// written before the list line, stays: the next run writes it again, and
// the processing of the requests counts a link that stands as done.
TEST_F(NoticeTest, NotSentWhenItsListLineCannotBeAppended) {
  // The notice list is named without a directory, so the test has to work inside its temporary
  // one.
  testing_support::ScopedWorkingDir inDir(dir.path);
  MakeDir(dir / "kandu.snd");  // the list as a directory: it takes no line
  settings.changeEcho = 1;
  runState.senderIsDownlink = 1;
  settings.areafixEnabled = 1;
  // ProcessBadMail's road has CheckNoticeList set this before a notice is written; a test that
  // calls WriteNotice directly sets it itself.
  runState.noticeListDate = "15.07.2012 12:34:56";
  testing::internal::CaptureStdout();
  bool sent = WriteNotice("2:240/100", "Test User", testing_support::NoticeSubject("OLD.ECHO"),
                          "2:240/5678.9", "05 Jul 12  10:00:00", /*listed=*/true);
  fflush(stdout);
  std::string console = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(sent);
  EXPECT_EQ(console, Colours(settings.netmailDir + "1.msg") +
                         "\nIch kann die Datei kandu.snd nicht schreiben !?!\n");
  EXPECT_EQ(ListDir(dir / "netmail"), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(settings.areafixPath), "2:240/5678.9 +NEW.ECHO\r\n");
  EXPECT_EQ(runState.failureReported, 1);
  EXPECT_EQ(Log(), "? 15.07.12 12:34:56 - Ich kann die Datei kandu.snd nicht schreiben \r\n");
}

// A downlink's notice whose request line cannot be written is not sent:
// the failure names the request file behind the notice's "MsgFile :" line,
// and there is no notice, no list line and no "aufgeschaltet".
TEST_F(NoticeTest, NotSentWhenItsRequestCannotBeWritten) {
  testing_support::ScopedWorkingDir inDir(dir.path);
  settings.changeEcho = 1;
  runState.senderIsDownlink = 1;
  settings.areafixEnabled = 1;
  runState.noticeListDate = "15.07.2012 12:34:56";
  // The two ways to fail: a path whose directory does not exist cannot be opened, while /dev/full
  // opens but refuses every write as a full disk would.
  const struct {
    std::string path;
    const char* failure;
  } cases[] = {
      {dir / "no-such-dir/areafix.txt", "nicht oeffnen"},
      {"/dev/full", "nicht schreiben"},
  };
  // Both cases write to the same log, which is read once at the end, so the expected lines are
  // collected.
  std::string log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    settings.areafixPath = c.path;
    testing::internal::CaptureStdout();
    bool sent = WriteNotice("2:240/100", "Test User", testing_support::NoticeSubject("OLD.ECHO"),
                            "2:240/5678.9", "05 Jul 12  10:00:00", /*listed=*/true);
    fflush(stdout);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(sent);
    // Still 1.msg in the second case, because the first left nothing behind.
    EXPECT_EQ(console, Colours(settings.netmailDir + "1.msg") + "\nIch kann die Datei " + c.path + " " +
                           c.failure + " !?!\n");
    EXPECT_EQ(ListDir(dir / "netmail"), std::vector<std::string>{});
    EXPECT_FALSE(PathExists(dir / "kandu.snd"));
    log += "? 15.07.12 12:34:56 - Ich kann die Datei " + c.path + " " + c.failure + " \r\n";
  }
  // A flag and not a count: two failures leave it at 1.
  EXPECT_EQ(runState.failureReported, 1);
  EXPECT_EQ(Log(), log);
}

TEST_F(NoticeTest, CopyGoesToTheSecondDirectory) {
  MakeDir(dir / "out");
  WriteFile(dir / "out/3.msg", "x");
  settings.netmailOutDir = dir.path + "/out/";
  settings.netmailOutEnabled = 1;
  WriteFile(dir / "netmail/5.msg", "x");
  std::string console = Write();
  EXPECT_EQ(console, Colours(settings.netmailDir + "6.msg"));
  std::string message = Netmail("6.msg");
  ASSERT_GT(message.size(), kMsgHeaderSize);
  EXPECT_EQ(ReadFile(dir / "out/4.msg"), message);
  EXPECT_EQ(ListDir(dir / "out"), (std::vector<std::string>{"3.msg", "4.msg"}));
  EXPECT_EQ(ListDir(dir / "netmail"), (std::vector<std::string>{"5.msg", "6.msg"}));
}

TEST_F(NoticeTest, NeverReplacesAnExistingFile) {
  // A directory named like the next message is not listed as a message, so
  // its name is chosen; the notice must take the next free one.
  MakeDir(dir / "netmail/1.msg");
  WriteFile(dir / "netmail/1.msg/keep", "keep");
  Write();
  EXPECT_EQ(ReadFile(dir / "netmail/1.msg/keep"), "keep");
  std::string message = Netmail("2.msg");
  ASSERT_GT(message.size(), kMsgHeaderSize);
  // The recipient's field starts at byte 36, behind the sender's.
  EXPECT_EQ(message.substr(0, kMsgHeaderSize).substr(36, 10), std::string("Test User") + '\0');
  EXPECT_EQ(ListDir(dir / "netmail"), (std::vector<std::string>{"1.msg", "2.msg"}));
}

TEST_F(NoticeTest, SuccessiveNoticesTakeSuccessiveNumbers) {
  // The next number is one above the highest in the directory, and gaps are not filled: 7 leads to
  // 8 and 9, and 20 then leads to 21.
  WriteFile(dir / "netmail/7.msg", "x");
  Write();
  Write();
  // A file put there by someone else between two notices is seen.
  WriteFile(dir / "netmail/20.msg", "x");
  Write();
  // The names are compared as text, which puts "20.msg" before "7.msg".
  EXPECT_EQ(ListDir(dir / "netmail"),
            (std::vector<std::string>{"20.msg", "21.msg", "7.msg", "8.msg", "9.msg"}));
}

// Four bytes that take the register from `start` to `target`.
std::string ForgeBytes(uint32_t start, uint32_t target) {
  // One step of the table version is reg = (reg >> 8) ^ table[(reg ^ byte) & 0xFF]. The first half
  // finds the four table indices backwards from `target`, the second turns them into bytes
  // forwards from `start`.
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i)
    table[i] = ReferenceRegister(std::string(1, static_cast<char>(i)), 0);
  // Each step's table index is fixed by the top byte of the register behind it.
  int index[4];
  uint32_t reg = target;
  for (int k = 3; k >= 0; --k) {
    for (int i = 0; i < 256; ++i) {
      // The shifted register has a zero top byte, so the new top byte comes from the table entry
      // alone. The 256 entries differ in their top bytes, so exactly one matches.
      if ((table[i] >> 24) == (reg >> 24)) {
        index[k] = i;
        break;
      }
    }
    // Undoes the step except for the low byte, which is unknown and left 0. The gap grows by a
    // byte each round, yet after three rounds the top byte, the only one looked at, is still
    // exact.
    reg = (reg ^ table[index[k]]) << 8;
  }
  std::string bytes;
  reg = start;
  for (int k = 0; k < 4; ++k) {
    // The index is the register's low byte xor the text byte, so xor with the low byte gives the
    // text byte back.
    unsigned char b = static_cast<unsigned char>(index[k] ^ (reg & 0xFF));
    bytes += static_cast<char>(b);
    reg = (reg >> 8) ^ table[index[k]];
  }
  return bytes;
}

TEST(TextCrcTest, Examples) {
  // Checks the reference itself against a fixed number before other results are compared with it.
  ASSERT_EQ(ReferenceRegister("2012071512345601"), 0xC717A7F8u);
  EXPECT_EQ(TextCrc("2012071512345601"), 0x38E85808u);
  EXPECT_EQ(TextCrc("2012071512345602"), 0x5E1EF642u);
  // This register is below 0x80000000 and is returned unchanged, unlike the two above.
  EXPECT_EQ(TextCrc("abc"), 0x5C7CFCB7u);
  EXPECT_EQ(TextCrc("ABC"), 0x5C7CFCB7u);
  EXPECT_EQ(TextCrc(""), 1u);  // register 0xFFFFFFFF
  // Only a to z are upper-cased; the text ends at its NUL.
  EXPECT_NE(TextCrc("\x84"), TextCrc("\x8E"));
  EXPECT_EQ(TextCrc("\x84"), Folded(ReferenceRegister("\x84")));
  // The length 5 keeps the NUL and "cd" inside the view, so it is TextCrc that has to stop there.
  EXPECT_EQ(TextCrc(std::string_view("AB\0cd", 5)), TextCrc("AB"));
}

TEST(TextCrcTest, FoldsEveryRegisterIntoTheNonNegativeRange) {
  // The values around the fold: 0x7FFFFFFF stays, 0x80000001 becomes 0x7FFFFFFF as well, and
  // 0x80000000 is its own negative, which is why the bound checked below includes it.
  const uint32_t targets[] = {0x80000000u, 0x7FFFFFFFu, 0x80000001u, 0xFFFFFFFFu, 0u, 0x12345678u};
  for (uint32_t target : targets) {
    SCOPED_TRACE(testing::Message() << std::hex << target);
    // A prefix whose forged tail holds no NUL and no lower-case letter.
    std::string text;
    for (char p = 'A'; p <= 'Z'; ++p) {
      std::string prefix(1, p);
      std::string tail = ForgeBytes(ReferenceRegister(prefix), target);
      bool usable = true;
      // TextCrc would stop at a NUL and upper-case a letter from a to z, and either would miss the
      // target register.
      for (char c : tail) usable = usable && c != '\0' && !(c >= 'a' && c <= 'z');
      if (usable) {
        text = prefix + tail;
        break;
      }
    }
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(ReferenceRegister(text), target);
    EXPECT_EQ(TextCrc(text), Folded(target));
    EXPECT_LE(TextCrc(text), 0x80000000u);
  }
}

}  // namespace
