// The messages that the robot moved into a replacement echo are echomail
// that crashmail accepts: packed again as they lie in bad/, they are tossed
// into the replacement echoes, now known, with the line naming the old echo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crashmail/crashmail_support.h"

using namespace crashmail;

namespace {

// A stored message as a packed message: header fields and text as stored.
PacketMessage Packed(const std::string& message) {
  PacketMessage m;
  m.origNode = WordAt(message, kOrigNode);
  m.destNode = WordAt(message, kDestNode);
  m.origNet = WordAt(message, kOrigNet);
  m.destNet = WordAt(message, kDestNet);
  m.attribute = WordAt(message, kAttribute);
  m.date = FieldAt(message, kDate, 20);
  m.to = FieldAt(message, kTo, 36);
  m.from = FieldAt(message, kFrom, 36);
  m.subject = FieldAt(message, kSubject, 72);
  std::string text = TextOf(message);
  m.text = text.substr(0, text.find('\0'));
  return m;
}

}  // namespace

// Nothing lands in BAD: the rewritten area line names a known echo, and the
// inserted line stands in the text between the kludges and the poster's text.
TEST(MovedMessagesTest, CrashmailTossesThemIntoTheReplacementEcho) {
  REQUIRE_CRASHMAIL();
  BadMailSystem sys;
  ToolRun toss = sys.TossPosters();
  ASSERT_EQ(toss.exitCode, 0) << toss.out;
  ASSERT_EQ(sys.RunRobot().exitCode, 1);

  // The same point once its tosser knows the replacement echoes.
  Tosser later(sys / "later");
  KnowReplacementEchoes(later);

  // Each moved message as the robot left it, packed again as it lies there.
  struct Moved {
    const Poster* poster;
    std::string text;
  };
  std::vector<Moved> moved;
  std::vector<PacketMessage> messages;
  for (size_t i = 0; i < Posters().size(); ++i) {
    const Poster& p = Posters()[i];
    if (p.newEcho.empty()) continue;
    messages.push_back(Packed(ReadFile(sys / ("bad/" + std::to_string(i + 2) + ".msg"))));
    moved.push_back({&p, messages.back().text});
  }
  later.Deliver("4d2e0003", Packet(kUplink, kOwn, messages));
  ToolRun retoss = later.Run({"TOSS"});
  ASSERT_EQ(retoss.exitCode, 0) << retoss.out;
  EXPECT_EQ(MessageFiles(later.root + "/bad"), std::vector<std::string>{}) << retoss.out;

  for (const char* echo : {"NEW.TECHNIK", "PLAUDER.GER"}) {
    SCOPED_TRACE(echo);
    std::vector<std::string> files = MessageFiles(later.root + "/" + echo);
    size_t index = 0;
    for (const Moved& m : moved) {
      const Poster& p = *m.poster;
      if (p.newEcho != echo) continue;
      SCOPED_TRACE(p.name);
      ASSERT_LT(index, files.size()) << retoss.out;
      std::string imported = ReadFile(later.root + "/" + echo + "/" + files[index++]);
      EXPECT_EQ(FieldAt(imported, kFrom, 36), p.name);
      EXPECT_EQ(FieldAt(imported, kTo, 36), "All");
      EXPECT_EQ(FieldAt(imported, kSubject, 72), "Umzug");
      EXPECT_EQ(FieldAt(imported, kDate, 20), kPostedDate);
      // The area line goes into the area, the text keeps what the robot
      // wrote up to the PATH line that crashmail extends.
      const std::string area = "AREA:" + p.newEcho + "\r";
      ASSERT_EQ(m.text.substr(0, area.size()), area);
      std::string kept = m.text.substr(area.size(), m.text.find("\x01PATH:") - area.size());
      std::string importedText = TextOf(imported);
      EXPECT_EQ(importedText.substr(0, kept.size()), kept);
      EXPECT_TRUE(Contains(importedText, p.kludges + "## Original posted to <" + p.echo + ">\r\r" + p.body))
          << importedText;
    }
    EXPECT_EQ(files.size(), index) << retoss.out;
  }
}
