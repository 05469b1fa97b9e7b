// The reader of crashmail's configuration judged by crashmail itself: for
// configurations in every form the reader knows, crashmail starts, takes
// exactly the posts of the links that the reader says it takes, never
// refuses one that the reader lets write, and sends an area's mail to
// exactly the links the reader names; and after the rewrite has linked
// downlinks, crashmail starts again and the new links write and receive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "crashmail/crashmail_support.h"
#include "files/tosser_config.h"
#include "files/tosser_rewrite.h"

namespace {

using crashmail::Contains;
using crashmail::ToolRun;
using crashmail::Tosser;
using testing_support::MakeDir;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

const crashmail::Address kHub{2, 240, 100, 0};

// Every configuration knows these nodes. The posts come from each of them
// and from one without NODE line.
const char kNodes[] =
    "NODE 2:240/1.0 \"\" \"\"\n"
    "NODE 2:240/5.0 \"\" \"\"\n"
    "NODE 2:240/5.3 \"\" \"\"\n"
    "NODE 2:240/7.0 \"\" \"\"\n"
    "NODE 2:240/7.3 \"\" \"\"\n"
    "NODE 2:240/8.0 \"\" \"\"\n"
    "NODE 2:240/9.0 \"\" \"\"\n"
    "NODE 2:241/7.0 \"\" \"\"\n"
    "NODE 3:240/1.0 \"\" \"\"\n";
const std::vector<Address> kSenders = {{2, 240, 1, 0}, {2, 240, 5, 0}, {2, 240, 5, 3}, {2, 240, 7, 0},
                                       {2, 240, 7, 3}, {2, 240, 8, 0}, {2, 240, 9, 0}, {2, 241, 7, 0},
                                       {3, 240, 1, 0}, {2, 240, 99, 0}};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

crashmail::Address Peer(const Address& a) { return {a.zone, a.net, a.node, a.point}; }

// What one toss did: the tags of the posts that crashmail put into BAD (the
// first 79 bytes, as it keeps them, with how often), and the nodes it sent
// mail to.
struct Toss {
  std::map<std::string, int> refused;
  std::vector<std::string> sentTo;
};

// A hub's crashmail with `areas` behind the known nodes; "@DIR" in them
// stands for a message base of its own.
struct Hub {
  TempDir dir;
  Tosser tosser{dir / "tosser"};
  std::string prefs;
  int serial = 0;

  explicit Hub(const std::string& areas) {
    std::string expanded = std::string(kNodes) + "AREA \"BAD\" 2:240/100.0 MSG \"" + tosser.root +
                           "/bad\"\n";
    MakeDir(tosser.root + "/bad");
    int n = 0;
    for (size_t from = 0;;) {
      size_t found = areas.find("@DIR", from);
      expanded += areas.substr(from, found - from);
      if (found == std::string::npos) break;
      const std::string base = tosser.root + "/area" + std::to_string(++n);
      MakeDir(base);
      expanded += "MSG \"" + base + "\"";
      from = found + 4;
    }
    tosser.Configure(kHub, expanded);
    // From log level 4 on, crashmail names every packet it sends.
    SetPrefs(ReplaceAll(ReadFile(tosser.Prefs()), "LOGLEVEL 3\n", "LOGLEVEL 4\n"));
  }

  void SetPrefs(const std::string& text) {
    prefs = text;
    WriteFile(tosser.Prefs(), prefs);
  }

  // crashmail starts with the configuration as it is.
  void ExpectCrashmailStarts() const {
    ToolRun scan = tosser.Run({"SCAN"});
    EXPECT_EQ(scan.exitCode, 0) << scan.out;
    EXPECT_FALSE(Contains(scan.out, "Configuration error")) << scan.out;
  }

  // A packet from `sender` with one post for each of `tags`, tossed. The
  // configuration is put back afterwards: crashmail adds an unknown area.
  Toss TossFrom(const Address& sender, const std::vector<std::string>& tags) {
    const std::vector<std::string> before = crashmail::MessageFiles(tosser.root + "/bad");
    std::vector<crashmail::PacketMessage> posts;
    for (const std::string& tag : tags) {
      const std::string from = AddressText(sender);
      posts.push_back(crashmail::EchoMessage(Peer(sender), kHub, "Testschreiber", "Test",
                                             "AREA:" + tag + "\r\x01MSGID: " + from + " " + Hex8(++serial) +
                                                 "\rHallo\r--- Test\r * Origin: Test (" + from + ")\r"));
    }
    tosser.Deliver(Hex8(serial), crashmail::Packet(Peer(sender), kHub, posts));
    ToolRun run = tosser.Run({"TOSS"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    WriteFile(tosser.Prefs(), prefs);
    Toss toss;
    for (const std::string& name : crashmail::MessageFiles(tosser.root + "/bad")) {
      if (std::find(before.begin(), before.end(), name) != before.end()) continue;
      std::string text = crashmail::TextBeforeNul(ReadFile(tosser.root + "/bad/" + name));
      toss.refused[text.substr(5, text.find('\r') - 5)]++;
    }
    for (size_t at = 0; (at = run.out.find(" unpacked to ", at)) != std::string::npos;) {
      at += 13;
      toss.sentTo.push_back(run.out.substr(at, run.out.find('\n', at) - at));
    }
    std::sort(toss.sentTo.begin(), toss.sentTo.end());
    return toss;
  }

 private:
  static std::string Hex8(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08x", value);
    return buffer;
  }
};

// What crashmail does with a post by the reader's reading: the area is
// there and confirmed, and the sender's first entry on its EXPORT lines is
// not read-only. BANNED does not keep crashmail from taking it.
bool CrashmailTakes(const TosserConfig& config, const std::string& tag, const Address& sender) {
  const TosserArea* area = FindArea(config, tag);
  if (!area || area->unconfirmed) return false;
  const TosserLink* link = FindLink(*area, sender);
  return link && link->mark != LinkMark::kReadOnly;
}

// Whom crashmail sends a post of `sender` to, by the reader's reading: the
// links that are not write-only, but the sender, once each.
std::vector<std::string> Receivers(const TosserArea& area, const Address& sender) {
  std::vector<std::string> nodes;
  for (const TosserLink& link : area.links)
    if (link.mark != LinkMark::kWriteOnly && !SameTosserNode(link.address, sender))
      nodes.push_back(TosserNodeText(link.address));
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

// crashmail, run on the hub's configuration as it is now, agrees with the
// reader for each post of each sender into each of `tags`; and an area's
// post from the first sender it takes one of goes to the links the reader
// names.
void ExpectCrashmailAgrees(Hub& hub, const std::vector<std::string>& tags,
                           const std::vector<Address>& senders = kSenders) {
  const TosserConfig config = ParseTosserConfig(hub.prefs);
  for (const TosserFault& fault : config.faults)
    ADD_FAILURE() << "line " << fault.line << " " << fault.what;
  hub.ExpectCrashmailStarts();
  std::map<std::string, Address> writer;
  for (const Address& sender : senders) {
    SCOPED_TRACE("posts of " + AddressText(sender));
    std::map<std::string, int> refused;
    for (const std::string& tag : tags) {
      if (!CrashmailTakes(config, tag, sender)) {
        refused[tag.substr(0, kTosserTagLimit)]++;
      } else {
        writer.emplace(tag, sender);
      }
      // What the robot lets a link write, crashmail takes.
      EXPECT_TRUE(!MayWrite(config, tag, sender) || CrashmailTakes(config, tag, sender)) << tag;
    }
    EXPECT_EQ(hub.TossFrom(sender, tags).refused, refused);
  }
  for (const auto& [tag, sender] : writer) {
    SCOPED_TRACE("a post into " + tag + " from " + AddressText(sender));
    EXPECT_EQ(hub.TossFrom(sender, {tag}).sentTo, Receivers(*FindArea(config, tag), sender));
  }
}

TEST(TosserConfigCrashmailTest, CrashmailReadsTheAreasAsTheReaderDoes) {
  REQUIRE_CRASHMAIL();
  struct Case {
    const char* what;
    std::string areas;
    std::vector<std::string> tags;  // as posted
  };
  const Case cases[] = {
      {"abbreviations, marks, several EXPORT lines, BANNED",
       "AREA \"TECHNIK.GER\" 2:240/100.0 @DIR\n"
       "EXPORT %2:240/1 5 .3 !7 @8 241/7\n"
       "DESCRIPTION \"Technik\"\n"
       "EXPORT 2:240/9 3:240/1.\n"
       "BANNED 2:240/9 2:240/5.3\n"
       "AREA NODES.GER 2:240/100.0 @DIR\n"
       "EXPORT 2:0240/0001 65541 @.3 :241/7\n",
       {"TECHNIK.GER", "technik.ger", "NODES.GER"}},
      {"a quoted tag with a blank, UNCONFIRMED, DEFREADONLY, no links",
       "AREA \"TECHNIK.GER X\" 2:240/100.0 @DIR\nEXPORT %2:240/1.0 2:240/5.0\n"
       "AREA \"HARDWARE.GER\" 2:240/100.0\nEXPORT %2:240/5.0\nUNCONFIRMED\n"
       "AREA \"PLAUDER.GER\" 2:240/100.0 @DIR\n"
       "AREA \"FIDO.GER\" 2:240/100.0 @DIR\nEXPORT %2:240/1.0 !8\nDEFREADONLY\n",
       {"TECHNIK.GER X", "TECHNIK.GER", "HARDWARE.GER", "PLAUDER.GER", "FIDO.GER"}},
      {"keywords in any case, comments, escapes, CR LF",
       ReplaceAll("; AREA \"COMMENT.GER\" 2:240/100.0\n"
                  "   ;export 2:240/99\n"
                  "area \"A\\\"B.GER\" 2:240/100.0 @DIR\n"
                  "\";\" EXPORT 2:240/99\n"
                  "\n \t\n"
                  "ExPoRt %2:240/1\t 7 \n"
                  "\\EXPORT 2:240/8\n"
                  "Area C\\ D.GER 2:240/100.0 @DIR\n"
                  "eXpOrT \"%2:240/5\"\n"
                  "bAnNeD 2:240/5\n",
                  "\n", "\r\n"),
       {"A\"B.GER", "a\"b.ger", "C D.GER", "COMMENT.GER"}},
      {"the first of two tags, a NETMAIL area between, nodes without their zone",
       "AREA \"DUP.GER\" 2:240/100.0 @DIR\nEXPORT 240/1 5 .3\n"
       "AREA \"dup.ger\" 2:240/100.0 @DIR\nEXPORT %2:240/7\n"
       "NETMAIL \"NETMAIL\" 2:240/100.0 @DIR\nBANNED 2:240/1\nUNCONFIRMED\n"
       "AREA \"ZONE.GER\" 2:240/100.0 @DIR\nEXPORT %3:240/1 2:241/7 240/5\n",
       {"DUP.GER", "ZONE.GER"}},
      {"a tag longer than crashmail keeps",
       "AREA " + std::string(100, 'T') + " 2:240/100.0 @DIR\nEXPORT %2:240/1 5\n",
       {std::string(100, 'T'), std::string(kTosserTagLimit, 'T'), std::string(kTosserTagLimit - 1, 'T')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hub hub(c.areas);
    ExpectCrashmailAgrees(hub, c.tags);
  }
}

// The areas of the examples' processor test, and one whose tag holds a
// blank.
std::string ProcessorAreas() {
  return "NETMAIL \"NETMAIL\" 2:240/100.0 @DIR\n"
         "AREA \"TECHNIK.GER\" 2:240/100.0 @DIR\n"
         "EXPORT %2:240/1.0 2:240/8.0 7 .3\n"
         "BANNED 2:240/9.0\n"
         "AREA \"PLAUDER.GER\" 2:240/100.0 @DIR\n"
         "AREA \"FIDO.GER\" 2:240/100.0 @DIR\n"
         "EXPORT %2:240/1.0\n"
         "DEFREADONLY\n"
         "AREA \"HARDWARE.GER\" 2:240/100.0\n"
         "EXPORT %2:240/5.0\n"
         "UNCONFIRMED\n"
         "AREA \"TECHNIK.GER X\" 2:240/100.0 @DIR\n"
         "EXPORT %2:240/1.0\n";
}

TEST(TosserConfigCrashmailTest, CrashmailTakesTheLinksTheRewriteMakes) {
  REQUIRE_CRASHMAIL();
  std::string ones;
  for (int i = 0; i < 1986; ++i) ones += " 1";
  struct Case {
    const char* what;
    std::string areas;
    std::vector<LinkRequest> requests;
  };
  const Case cases[] = {
      {"a new link at the end of the EXPORT line", ProcessorAreas(), {{{2, 240, 5, 0}, "TECHNIK.GER"}}},
      {"an area without links gets an EXPORT line",
       ProcessorAreas(),
       {{{2, 240, 7, 0}, "PLAUDER.GER"}, {{2, 240, 5, 3}, "plauder.ger"}}},
      {"an area of read-only subscribers", ProcessorAreas(), {{{2, 240, 7, 0}, "FIDO.GER"}}},
      {"a quoted tag with a blank", ProcessorAreas(), {{{3, 240, 1, 0}, "TECHNIK.GER X"}}},
      {"CR LF",
       ReplaceAll(ProcessorAreas(), "\n", "\r\n"),
       {{{2, 240, 5, 0}, "TECHNIK.GER"}, {{2, 240, 5, 0}, "PLAUDER.GER"}}},
      {"behind a last line without line end",
       "AREA \"LETZTE.GER\" 2:240/100.0 @DIR",
       {{{2, 240, 5, 0}, "LETZTE.GER"}, {{2, 240, 8, 0}, "LETZTE.GER"}}},
      {"an EXPORT line as long as crashmail reads it",
       "AREA \"VOLL.GER\" 2:240/100.0 @DIR\nEXPORT 2:240/1.0" + ones +
           "\nDESCRIPTION \"Voll\"\n"
           "AREA \"UEBERVOLL.GER\" 2:240/100.0 @DIR\nEXPORT  2:240/1.0" +
           ones + "\nDESCRIPTION \"Voll\"\n",
       {{{2, 240, 5, 0}, "VOLL.GER"}, {{2, 240, 5, 0}, "UEBERVOLL.GER"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hub hub(c.areas);
    LinkedConfig linked = AddLinks(hub.prefs, c.requests, hub.tosser.Prefs());
    hub.SetPrefs(linked.text);
    const TosserConfig config = ParseTosserConfig(linked.text);
    std::vector<std::string> tags;
    std::vector<Address> senders = {{2, 240, 1, 0}};
    for (size_t i = 0; i < c.requests.size(); ++i) {
      const LinkRequest& request = c.requests[i];
      EXPECT_EQ(linked.outcomes[i].result, LinkResult::kLinked) << i;
      const TosserArea* area = FindArea(config, request.area);
      ASSERT_TRUE(area);
      EXPECT_TRUE(FindLink(*area, request.node)) << i;
      tags.push_back(request.area);
      senders.push_back(request.node);
    }
    ExpectCrashmailAgrees(hub, tags, senders);
  }
}

}  // namespace
