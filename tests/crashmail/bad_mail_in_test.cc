// Bad mail as a real tosser writes it: crashmail tosses the uplink's echomail
// for echoes it does not know into its BAD area, and the robot works on
// those files: notices, notice list, areafix request and rewritten messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "crashmail/crashmail_support.h"

using namespace crashmail;

namespace {

// The MSGID serial of a notice comes from the clock: masked.
std::string MaskSerial(std::string text) {
  const std::string lead = "\x01MSGID: 2:240/100 ";
  size_t at = text.find(lead);
  if (at == std::string::npos || at + lead.size() + 9 > text.size()) return text;
  at += lead.size();
  if (text.substr(at, 8).find_first_not_of("0123456789abcdef") == std::string::npos && text[at + 8] == '\r')
    text.replace(at, 8, "########");
  return text;
}

// The notice that 2:240/100.1 sends a poster, with echo changing on.
std::string ExpectedNoticeText(const Poster& p) {
  std::string points = p.address.point > 0 ? "\x01TOPT " + std::to_string(p.address.point) + "\r" : "";
  points +=
      "\x01"
      "FMPT 1\r";
  return NoticeKludges(p.address.WithoutPoint(), "2:240/100", "########", points) +
         NoticeText({.name = p.name,
                     .posted = kPostedDate,
                     .oldEcho = p.echo,
                     .newEcho = p.newEcho,
                     .description = DescriptionOf(p.newEcho),
                     .origin = kOwnAka,
                     .request = p.downlink ? NoticeRequest::kMovedDownlink : NoticeRequest::kMoved}) +
         '\0';
}

}  // namespace

// crashmail's bad mail: N.msg from 2 in the order of the packet, the area line
// first, then three lines of the tosser's own (no kludges), then the
// message's kludges; every address word of the header is 0. The robot takes
// the poster from the MSGID (a domain behind "@" cut off), else from the
// header's 0/0 with the point of FMPT; it puts the line naming the old echo
// behind the kludges, not behind the tosser's lines, and leaves the message
// of an echo without replacement alone. A MSGID of the downlink in a post
// that the uplink delivered subscribes nobody.
TEST(BadMailInTest, RobotWorksOnCrashmailsBadArea) {
  REQUIRE_CRASHMAIL();
  BadMailSystem sys;
  ToolRun toss = sys.TossPosters();
  ASSERT_EQ(toss.exitCode, 0) << toss.out;

  const std::vector<Poster>& posters = Posters();
  std::vector<std::string> names;
  for (size_t i = 0; i < posters.size(); ++i) names.push_back(std::to_string(i + 2) + ".msg");
  ASSERT_EQ(MessageFiles(sys / "bad"), names) << toss.out;

  std::vector<std::string> tossed, tosserLines;
  for (size_t i = 0; i < posters.size(); ++i) {
    const Poster& p = posters[i];
    SCOPED_TRACE("bad/" + names[i]);
    std::string message = ReadFile(sys / ("bad/" + names[i]));
    ASSERT_GT(message.size(), size_t{kTextStart});
    EXPECT_EQ(FieldAt(message, kFrom, 36), p.name);
    EXPECT_EQ(FieldAt(message, kTo, 36), "All");
    EXPECT_EQ(FieldAt(message, kSubject, 72), "Umzug");
    EXPECT_EQ(FieldAt(message, kDate, 20), kPostedDate);
    for (size_t offset :
         {kDestNode, kOrigNode, kOrigNet, kDestNet, kDestZone, kOrigZone, kDestPoint, kOrigPoint})
      EXPECT_EQ(WordAt(message, offset), 0) << "header offset " << offset;
    std::string text = TextOf(message);
    const std::string area = "AREA:" + p.echo + "\r";
    ASSERT_EQ(text.substr(0, area.size()), area);
    size_t at = area.size();
    std::string own;
    for (const char* lead : {"PKTORIG:", "PKTDEST:", "ERROR:"}) {
      size_t end = text.find('\r', at);
      ASSERT_NE(end, std::string::npos);
      std::string line = text.substr(at, end + 1 - at);
      EXPECT_EQ(line.substr(0, std::strlen(lead)), lead);
      EXPECT_EQ(line.find('\x01'), std::string::npos) << line;
      own += line;
      at = end + 1;
    }
    ASSERT_EQ(text.substr(at, p.kludges.size() + p.body.size()), p.kludges + p.body);
    tossed.push_back(message);
    tosserLines.push_back(own);
  }

  RunResult run = sys.RunRobot();
  ASSERT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Contains(run.out, "Bad-Mail BAD\\7.msg nicht relevant...\n")) << run.out;
  // The post with the downlink's MSGID came through the uplink.
  EXPECT_FALSE(Contains(run.out, "Downlink:")) << run.out;

  std::vector<std::string> badAfter = names;
  badAfter.push_back("lastread.eml");
  std::sort(badAfter.begin(), badAfter.end());
  EXPECT_EQ(ListDir(sys / "bad"), badAfter);
  std::string noticeList;
  int notices = 0;
  for (size_t i = 0; i < posters.size(); ++i) {
    const Poster& p = posters[i];
    SCOPED_TRACE(p.name);
    std::string now = ReadFile(sys / ("bad/" + names[i]));
    if (p.newEcho.empty()) {
      EXPECT_EQ(now, tossed[i]);
      continue;
    }
    size_t kludgesEnd = kTextStart + ("AREA:" + p.echo + "\r").size() + tosserLines[i].size() +
                        p.kludges.size();
    EXPECT_EQ(now, tossed[i].substr(0, kTextStart) + "AREA:" + p.newEcho + "\r" + tosserLines[i] +
                       p.kludges + "## Original posted to <" + p.echo + ">\r\r" +
                       tossed[i].substr(kludgesEnd));

    noticeList += "dd.mm.yyyy hh:mm:ss #" + p.echo + " @" + p.address.Text() + "\r\n";
    std::string notice = ReadFile(sys / ("netmail/" + std::to_string(2 + notices++) + ".msg"));
    ASSERT_GT(notice.size(), size_t{kTextStart});
    EXPECT_EQ(FieldAt(notice, kFrom, 36), "Kandu/2");
    EXPECT_EQ(FieldAt(notice, kTo, 36), p.name);
    EXPECT_EQ(FieldAt(notice, kSubject, 72), NoticeSubject(p.echo));
    EXPECT_TRUE(std::regex_match(notice.substr(kDate, 20),
                                 std::regex(R"(\d\d [A-Z][a-z][a-z] \d\d  \d\d:\d\d:\d\d\x00)")))
        << notice.substr(kDate, 20);
    EXPECT_EQ(WordAt(notice, kDestZone), p.address.zone);
    EXPECT_EQ(WordAt(notice, kDestNet), p.address.net);
    EXPECT_EQ(WordAt(notice, kDestNode), p.address.node);
    EXPECT_EQ(WordAt(notice, kDestPoint), p.address.point);
    EXPECT_EQ(WordAt(notice, kOrigZone), kOwn.zone);
    EXPECT_EQ(WordAt(notice, kOrigNet), kOwn.net);
    EXPECT_EQ(WordAt(notice, kOrigNode), kOwn.node);
    EXPECT_EQ(WordAt(notice, kOrigPoint), kOwn.point);
    EXPECT_EQ(WordAt(notice, kAttribute), 0x0181);
    EXPECT_EQ(MaskSerial(TextOf(notice)), ExpectedNoticeText(p));
  }
  EXPECT_EQ(MessageFiles(sys / "netmail").size(), size_t(1 + notices));
  static const std::regex kStamp(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d #)");
  EXPECT_EQ(std::regex_replace(ReadFile(sys / "kandu.snd"), kStamp, "dd.mm.yyyy hh:mm:ss #"), noticeList);
  EXPECT_FALSE(PathExists(sys / "areafix.txt"));
}
