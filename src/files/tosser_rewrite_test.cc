// Unit tests of linking downlinks in crashmail's configuration: where each
// link goes, which requests are done already or refused and why, and that
// nothing else of the text changes.
#include "files/tosser_rewrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/tosser_config.h"

namespace {

const char kPrefs[] = "crashmail.prefs";

// TECHNIK.GER names its links in each way crashmail allows: the feed with
// "%", a node in full, one abbreviated, and an abbreviated point of it.
// PLAUDER.GER has no links yet, FIDO.GER makes new links read-only,
// HARDWARE.GER was auto-added by crashmail, KAPUTT.GER holds a word that
// is no node, and the last node comes too late for every area.
const char kAreas[] =
    "; crashmail.prefs of 2:240/100\n"
    "NODE 2:240/1.0 \"\" \"\"\n"
    "NODE 2:240/5.0 \"\" \"\"\n"
    "NODE 2:240/7.0 \"\" \"\"\n"
    "NODE 2:240/7.3 \"\" \"\"\n"
    "NODE 2:240/8.0 \"\" \"\"\n"
    "NODE 2:240/9.0 \"\" \"\"\n"
    "NETMAIL \"NETMAIL\" 2:240/100.0 MSG \"/fido/netmail\"\n"
    "AREA \"BAD\" 2:240/100.0 MSG \"/fido/bad\"\n"
    "AREA \"TECHNIK.GER\" 2:240/100.0 MSG \"/fido/technik\"\n"
    "EXPORT %2:240/1.0 2:240/8.0 7 .3\n"
    "BANNED 2:240/9.0\n"
    "AREA \"PLAUDER.GER\" 2:240/100.0 MSG \"/fido/plauder\"\n"
    "AREA \"FIDO.GER\" 2:240/100.0 MSG \"/fido/fido\"\n"
    "EXPORT %2:240/1.0\n"
    "DEFREADONLY\n"
    "AREA \"HARDWARE.GER\" 2:240/100.0\n"
    "EXPORT %2:240/5.0\n"
    "UNCONFIRMED\n"
    "AREA \"TECHNIK.GER X\" 2:240/100.0 MSG \"/fido/technik-x\"\n"
    "EXPORT %2:240/1.0\t \n"
    "DESCRIPTION \"Technik, mit Blank\"\n"
    "AREA \"KAPUTT.GER\" 2:240/100.0\n"
    "EXPORT %2:240/1.0 x\n"
    "NODE 2:240/4.0 \"\" \"\"\n";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// A request that links its node: `before` in the text becomes `after`. A
// node linked already leaves the text as it is (`before` empty).
struct Link {
  const char* what;
  Address node;
  const char* area;
  const char* before;
  const char* after;
};

// A request refused: the text stays as it is.
struct Refusal {
  const char* what;
  Address node;
  const char* area;
  LinkResult result;
  const char* reason;
};

void ExpectRequest(const std::string& text, const LinkRequest& request, const std::string& expected,
                   LinkResult result, const std::string& reason) {
  LinkedConfig linked = AddLinks(text, {request}, kPrefs);
  EXPECT_EQ(linked.text, expected);
  ASSERT_EQ(linked.outcomes.size(), 1u);
  EXPECT_EQ(linked.outcomes[0].result, result);
  EXPECT_EQ(linked.outcomes[0].reason, reason);
}

void ExpectLink(const std::string& text, const Link& c) {
  SCOPED_TRACE(c.what);
  if (!*c.before) return ExpectRequest(text, {c.node, c.area}, text, LinkResult::kAlreadyLinked, "");
  const size_t at = text.find(c.before);
  ASSERT_NE(at, std::string::npos) << c.before;
  ASSERT_EQ(at, text.rfind(c.before)) << "more than once in the text: " << c.before;
  std::string expected = text;
  expected.replace(at, std::string(c.before).size(), c.after);
  ExpectRequest(text, {c.node, c.area}, expected, LinkResult::kLinked, "");
}

TEST(TosserRewriteTest, EachNodeIsLinkedOnce) {
  const Link links[] = {
      {"a new link goes to the end of the EXPORT line",
       {2, 240, 5, 0},
       "TECHNIK.GER",
       "EXPORT %2:240/1.0 2:240/8.0 7 .3\n",
       "EXPORT %2:240/1.0 2:240/8.0 7 .3 2:240/5.0\n"},
      {"the tag in another letter case",
       {2, 240, 5, 0},
       "technik.ger",
       "EXPORT %2:240/1.0 2:240/8.0 7 .3\n",
       "EXPORT %2:240/1.0 2:240/8.0 7 .3 2:240/5.0\n"},
      {"an area without links gets an EXPORT line",
       {2, 240, 5, 0},
       "PLAUDER.GER",
       "/plauder\"\n",
       "/plauder\"\nEXPORT 2:240/5.0\n"},
      {"an area of read-only subscribers",
       {2, 240, 7, 0},
       "FIDO.GER",
       "EXPORT %2:240/1.0\nDEFREADONLY",
       "EXPORT %2:240/1.0 !2:240/7.0\nDEFREADONLY"},
      {"a quoted tag with a blank; the blanks behind the last entry go",
       {2, 240, 5, 0},
       "TECHNIK.GER X",
       "EXPORT %2:240/1.0\t \n",
       "EXPORT %2:240/1.0 2:240/5.0\n"},
      {"linked in full", {2, 240, 8, 0}, "TECHNIK.GER", "", ""},
      {"linked as the feed", {2, 240, 1, 0}, "TECHNIK.GER", "", ""},
      {"linked abbreviated", {2, 240, 7, 0}, "TECHNIK.GER", "", ""},
      {"linked as an abbreviated point", {2, 240, 7, 3}, "TECHNIK.GER", "", ""},
  };
  for (const Link& c : links) ExpectLink(kAreas, c);
}

TEST(TosserRewriteTest, ARefusedRequestKeepsTheTextAndSaysWhy) {
  const Refusal refusals[] = {
      {"BANNED in the area",
       {2, 240, 9, 0},
       "TECHNIK.GER",
       LinkResult::kBanned,
       "2:240/9 is BANNED in area TECHNIK.GER"},
      {"an area the prefs do not have",
       {2, 240, 5, 0},
       "NIX.GER",
       LinkResult::kUnknownArea,
       "no AREA NIX.GER in crashmail.prefs"},
      {"a netmail area is no area to link",
       {2, 240, 5, 0},
       "NETMAIL",
       LinkResult::kUnknownArea,
       "no AREA NETMAIL in crashmail.prefs"},
      {"a node without a NODE line",
       {2, 240, 10, 0},
       "TECHNIK.GER",
       LinkResult::kUnknownNode,
       "2:240/10 has no NODE line in crashmail.prefs"},
      {"a point of a linked node is another node",
       {2, 240, 8, 1},
       "TECHNIK.GER",
       LinkResult::kUnknownNode,
       "2:240/8.1 has no NODE line in crashmail.prefs"},
      {"a NODE line behind the area",
       {2, 240, 4, 0},
       "TECHNIK.GER",
       LinkResult::kUnknownNode,
       "2:240/4 has its NODE line behind area TECHNIK.GER in crashmail.prefs, where crashmail does not know "
       "it yet"},
      {"an UNCONFIRMED area, though the node is its feed",
       {2, 240, 5, 0},
       "HARDWARE.GER",
       LinkResult::kUnconfirmed,
       "area HARDWARE.GER is UNCONFIRMED in crashmail.prefs (crashmail treats it as absent; delete that "
       "line to confirm it)"},
      {"an area with a word that is no node",
       {2, 240, 5, 0},
       "KAPUTT.GER",
       LinkResult::kFaultyArea,
       "line 24 of crashmail.prefs holds \"x\", which is no node"},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.what);
    ExpectRequest(kAreas, {c.node, c.area}, kAreas, c.result, c.reason);
  }
}

// Links into texts of other shapes: the new bytes take the line ends of
// the file, and an EXPORT line that cannot take one more word as crashmail
// reads it gets a new EXPORT line behind it.
TEST(TosserRewriteTest, TheLinkFitsTheShapeOfTheText) {
  const std::string crlf = ReplaceAll(kAreas, "\n", "\r\n");
  const std::string atTheEnd = "NODE 2:240/5.0 \"\" \"\"\r\nAREA \"LETZTE.GER\" 2:240/100.0";
  const std::string quote =
      "NODE 2:240/1.0 \"\" \"\"\nNODE 2:240/5.0 \"\" \"\"\nAREA A 2:240/100.0\nEXPORT \"2:240/5.0\n";
  // 3988 bytes and the line end: an entry of ten bytes still fits.
  std::string ones;
  for (int i = 0; i < 1986; ++i) ones += " 1";
  const std::string fits =
      "NODE 2:240/1.0 \"\" \"\"\nNODE 2:240/5.0 \"\" \"\"\nAREA A 2:240/100.0\n"
      "EXPORT 2:240/1.0" +
      ones + "\nDESCRIPTION \"Voll\"\n";
  const std::string full = ReplaceAll(fits, "EXPORT ", "EXPORT  ");
  struct Shaped {
    std::string text;
    Link c;
  };
  const Shaped cases[] = {
      {crlf,
       {"CR LF: the entry goes before the CR", {2, 240, 5, 0}, "TECHNIK.GER", "7 .3\r\n", "7 .3 2:240/5.0\r\n"}},
      {crlf,
       {"CR LF: a new EXPORT line ends with CR LF",
        {2, 240, 5, 0},
        "PLAUDER.GER",
        "/plauder\"\r\n",
        "/plauder\"\r\nEXPORT 2:240/5.0\r\n"}},
      {atTheEnd,
       {"behind a last line without its line end",
        {2, 240, 5, 0},
        "LETZTE.GER",
        "2:240/100.0",
        "2:240/100.0\r\nEXPORT 2:240/5.0"}},
      {quote,
       {"an open quote would take the entry in: a new EXPORT line",
        {2, 240, 1, 0},
        "A",
        "EXPORT \"2:240/5.0\n",
        "EXPORT \"2:240/5.0\nEXPORT 2:240/1.0\n"}},
      {fits,
       {"a line as long as crashmail reads it whole",
        {2, 240, 5, 0},
        "A",
        "1\nDESCRIPTION",
        "1 2:240/5.0\nDESCRIPTION"}},
      {full,
       {"one byte more: a new EXPORT line",
        {2, 240, 5, 0},
        "A",
        "1\nDESCRIPTION",
        "1\nEXPORT 2:240/5.0\nDESCRIPTION"}},
  };
  for (const Shaped& shaped : cases) ExpectLink(shaped.text, shaped.c);
}

// Requests of one call see the links made before them; a second call with
// the same requests changes nothing.
TEST(TosserRewriteTest, RequestsSeeTheLinksMadeBeforeThem) {
  const std::vector<LinkRequest> requests = {
      {{2, 240, 5, 0}, "TECHNIK.GER"}, {{2, 240, 9, 0}, "TECHNIK.GER"}, {{2, 240, 5, 0}, "TECHNIK.GER"},
      {{2, 240, 7, 0}, "PLAUDER.GER"}, {{2, 240, 5, 0}, "PLAUDER.GER"}, {{2, 240, 7, 3}, "plauder.ger"},
  };
  std::string expected = ReplaceAll(kAreas, "7 .3\n", "7 .3 2:240/5.0\n");
  expected = ReplaceAll(expected, "/plauder\"\n", "/plauder\"\nEXPORT 2:240/7.0 2:240/5.0 2:240/7.3\n");
  LinkedConfig first = AddLinks(kAreas, requests, kPrefs);
  EXPECT_EQ(first.text, expected);
  std::vector<LinkResult> results;
  for (const LinkOutcome& outcome : first.outcomes) results.push_back(outcome.result);
  EXPECT_EQ(results,
            (std::vector<LinkResult>{LinkResult::kLinked, LinkResult::kBanned, LinkResult::kAlreadyLinked,
                                     LinkResult::kLinked, LinkResult::kLinked, LinkResult::kLinked}));

  LinkedConfig second = AddLinks(first.text, requests, kPrefs);
  EXPECT_EQ(second.text, first.text);
  for (size_t i = 0; i < requests.size(); ++i)
    EXPECT_EQ(second.outcomes[i].result, i == 1 ? LinkResult::kBanned : LinkResult::kAlreadyLinked) << i;
}

}  // namespace
