// Unit tests of the reader of crashmail's configuration: its lines, words
// and node abbreviations as crashmail reads them, the areas, links and
// nodes read from whole texts, the lines crashmail refuses, and the
// questions asked of the result.
#include "files/tosser_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using namespace std::string_literals;

using testing_support::MakeDir;
using testing_support::TempDir;
using testing_support::WriteFile;

// What the reader made of a text, one line per area ("<tag>", its links
// with their marks, then its flags, BANNED nodes and faults), behind a line
// of the nodes and before the faults outside areas.
// Built by appending: GCC 12 at -O3 warns falsely about "<" + string.
std::string Summary(const TosserConfig& config) {
  // The line of nodes comes first and ends in a line feed even without nodes, so the tests can
  // split the summary at the first "\n": what is before it is about nodes, what is behind it about
  // areas and faults.
  std::string out = "nodes:";
  for (const TosserNode& node : config.nodes) out.append(" ").append(TosserNodeText(node.address));
  out += "\n";
  // Sums the faults of the areas, to be held against the length of the whole list further down.
  size_t areaFaults = 0;
  for (const TosserArea& area : config.areas) {
    out.append("<").append(area.tag).append(">");
    for (const TosserLink& link : area.links) {
      // Indexed by the value of LinkMark, so the order has to follow the enumerators: kNone 0,
      // kReadOnly 1, kWriteOnly 2, kFeed 3. A new enumerator needs its entry here, or the index
      // runs past the end.
      const char* marks[] = {"", "!", "@", "%"};
      out.append(" ").append(marks[static_cast<int>(link.mark)]).append(TosserNodeText(link.address));
    }
    if (area.unconfirmed) out += " UNCONFIRMED";
    if (area.readOnlyDefault) out += " DEFREADONLY";
    for (const Address& banned : area.banned) out.append(" BANNED ").append(TosserNodeText(banned));
    for (const TosserFault& fault : area.faults)
      out.append(" | line ").append(std::to_string(fault.line)).append(" ").append(fault.what);
    areaFaults += area.faults.size();
    out += "\n";
  }
  // Every fault is listed for the whole configuration too; those outside
  // any area only there.
  if (config.faults.size() < areaFaults) out += "(area faults missing from the list)\n";
  for (const TosserFault& listed : config.faults) {
    // A fault carries nothing that says which area it belongs to, so it is matched by line number
    // and text. "EXPORT stands before any AREA line" is in no area's list and therefore gets a
    // line of its own in the summary.
    bool inArea = false;
    for (const TosserArea& area : config.areas)
      for (const TosserFault& fault : area.faults)
        inArea = inArea || (fault.line == listed.line && fault.what == listed.what);
    if (!inArea)
      out.append("line ").append(std::to_string(listed.line)).append(" ").append(listed.what).append("\n");
  }
  return out;
}

const char kNodes[] =
    "NODE 2:240/1.0 \"\" \"\"\n"
    "NODE 2:240/5 \"\" \"\"\n"
    "NODE 2:240/5.3 \"\" \"\"\n"
    "NODE 2:241/7 \"\" \"\"\n";

TEST(TosserConfigTest, WordsAreTakenApartAsCrashmailDoes) {
  struct Case {
    // A std::string rather than a char pointer, because one case has a NUL inside the line and has
    // to hand over the bytes behind it as well.
    std::string line;
    std::vector<std::string> words;
  };
  // In the fourth case the quote behind A closes the word, so B begins a new one without a blank
  // between them. The pair of quotes then gives an empty word, and C is a word again: four in all.
  // An empty word is thus not the same as no word, which is what a line of blanks gives.
  const Case cases[] = {
      {"AREA \"TECHNIK.GER X\" 2:240/100.0", {"AREA", "TECHNIK.GER X", "2:240/100.0"}},
      {"  EXPORT\t%2:240/1   5  ", {"EXPORT", "%2:240/1", "5"}},
      // A quote opens a word only at its start; the closing one ends it.
      {"AREA A\"B C\"D", {"AREA", "A\"B", "C\"D"}},
      {"\"A\"B \"\"C", {"A", "B", "", "C"}},
      {"\"unterminated quote runs on", {"unterminated quote runs on"}},
      // A backslash takes the next byte as it is, in quotes or not.
      {"\"A\\\"B\" A\\ B \\\"C \"D\\\\\" E\\F", {"A\"B", "A B", "\"C", "D\\", "EF"}},
      {"END\\", {"END\\"}},
      // CR, vertical tab and form feed are no blanks.
      {"A\rB\vC\fD", {"A\rB\vC\fD"}},
      {"AREA X\0Y 2:240/100.0"s, {"AREA", "X"}},
      {"", {}},
      {" \t ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TosserWords(c.line), c.words);
  }
}

TEST(TosserConfigTest, NodesAreAbbreviatedFromTheOneBefore) {
  // Four different numbers, so the expected text shows which part was taken over. The point 3
  // turns up in no result: "7" gives 2:240/7.0 and an empty word 2:240/5.0.
  const Address previous{2, 240, 5, 3};
  struct Case {
    const char* word;
    const char* node;  // "" when it is no node
  };
  // Leading zeros do not make a number octal: 0240 is 240. For the modulus, 65541 - 65536 = 5, and
  // 18446744073709551616 is 2 to the power of 64, a multiple of 65536, so it comes out as 0
  // although it does not fit into 64 bits.
  const Case cases[] = {
      {"2:241/7.1", "2:241/7.1"},
      {"7", "2:240/7.0"},
      {".4", "2:240/5.4"},
      {"241/1", "2:241/1.0"},
      {"3:", "3:240/5.0"},
      {":241/1", "2:241/1.0"},
      {"/9", "2:240/9.0"},
      {"241/", "2:241/5.0"},
      {"", "2:240/5.0"},
      {".", "2:240/5.0"},
      {"2:240/7.", "2:240/7.0"},
      {"2:0240/0007", "2:240/7.0"},
      // Numbers count modulo 65536.
      {"2:240/65541", "2:240/5.0"},
      {"2:240/18446744073709551616", "2:240/0.0"},
      {"2:240/7@fidonet", ""},
      {"2:240/7.0.0", ""},
      {"2:240/7:1", ""},
      {"2:240/7/1", ""},
      {".5.6", ""},
      {"./", ""},
      {"-5", ""},
      {"+5", ""},
      {"0x5", ""},
      {"*", ""},
      {"!7", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // Starts with values foreign to `previous`, so a part that a successful read leaves unset
    // shows as a 9 where another number is expected.
    Address node{9, 9, 9, 9};
    bool read = ReadTosserNode(c.word, previous, &node);
    EXPECT_EQ(read, *c.node != '\0');
    // The node is compared after a successful read only; what it holds after a refusal is left
    // open.
    if (read) {
      EXPECT_EQ(TosserNodeText(node), c.node);
    }
  }
}

TEST(TosserConfigTest, LinesEndAtALineFeedOrWhereAReadStops) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::vector<size_t>> lines;  // start, length, end of each
  };
  // Exactly as many bytes as one read takes, so a line end put behind it falls into the next read.
  const std::string longLine(kTosserLineLimit, 'x');
  const Case cases[] = {
      {"LF, CR LF, and a last line without one", "ab\ncd\r\nef", {{0, 2, 3}, {3, 2, 7}, {7, 2, 9}}},
      {"only the CR right before the LF goes", "a\r\r\nb\r", {{0, 2, 4}, {4, 2, 6}}},
      {"blank lines", "\n\r\n", {{0, 0, 1}, {1, 0, 3}}},
      {"a line that fills a read leaves its line end to the next",
       longLine + "\r\n" + "b",
       {{0, kTosserLineLimit, kTosserLineLimit},
        {kTosserLineLimit, 0, kTosserLineLimit + 2},
        {kTosserLineLimit + 2, 1, kTosserLineLimit + 3}}},
      {"a line one byte shorter ends with its CR",
       longLine.substr(1) + "\r\n",
       {{0, kTosserLineLimit, kTosserLineLimit}, {kTosserLineLimit, 0, kTosserLineLimit + 1}}},
      {"the text without a byte", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TosserLine> lines = TosserLines(c.text);
    // Has to stop the test here, since the loop uses the same index for both lists.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      // Blank lines and the rest of a long line count too, so the number is the index plus one
      // throughout.
      EXPECT_EQ(lines[i].number, static_cast<int>(i) + 1);
      // The parentheses around the vector keep the preprocessor from taking the commas in its
      // braces for separators of macro arguments.
      EXPECT_EQ((std::vector<size_t>{lines[i].start, lines[i].length, lines[i].end}), c.lines[i]) << i;
    }
  }
}

TEST(TosserConfigTest, AreasLinksAndNodesAreRead) {
  struct Case {
    const char* what;
    std::string text;   // behind kNodes
    const char* areas;  // the summary behind the nodes' line
  };
  // In the case of the missing zone, "241/7" has nothing before it and is read with zone 0, which
  // fits both 2:241/7 from kNodes and 3:241/7 behind it; the earlier line wins and gives the link
  // its zone. In the case of the comments, a quoted ";" or an empty first word also makes
  // crashmail skip the line, whereas "\EXPORT" is the keyword EXPORT once its backslash is
  // resolved. Lines such as BANNED behind NETMAIL change neither the area before it nor the list
  // of faults.
  const Case cases[] = {
      {"the manual's abbreviations",
       "NODE 2:2/2 \"\" \"\"\nNODE 2:2/1 \"\" \"\"\nNODE 2:2/1.5 \"\" \"\"\nNODE 2:3/2 \"\" \"\"\n"
       "NODE 2:3/2.22 \"\" \"\"\nNODE 2:3/3 \"\" \"\"\nNODE 2:3/3.33 \"\" \"\"\n"
       "AREA \"A\" 2:240/100.0\nEXPORT 2:2/2 1 .5 3/2 .22 3 .33\n",
       "<A> 2:2/2.0 2:2/1.0 2:2/1.5 2:3/2.0 2:3/2.22 2:3/3.0 2:3/3.33\n"},
      {"marks, several EXPORT lines, each abbreviating anew",
       "AREA \"TECHNIK.GER\" 2:240/100.0 MSG \"/fido/technik\"\n"
       "EXPORT %2:240/1 !5 .3\nDESCRIPTION \"Technik\"\nEXPORT @2:241/7 2:240/5\n",
       "<TECHNIK.GER> %2:240/1.0 !2:240/5.0 2:240/5.3 @2:241/7.0 2:240/5.0\n"},
      {"a quoted tag with a blank, BANNED, UNCONFIRMED, DEFREADONLY",
       "AREA \"TECHNIK.GER X\" 2:240/100.0\nEXPORT %2:240/1\nBANNED 2:240/5 2:240/5.3\n"
       "UNCONFIRMED\nDEFREADONLY\nAREA PLAUDER.GER 2:240/100.0\n",
       "<TECHNIK.GER X> %2:240/1.0 UNCONFIRMED DEFREADONLY BANNED 2:240/5.0 BANNED 2:240/5.3\n"
       "<PLAUDER.GER>\n"},
      {"keywords in any case, comments, blank lines, CR LF",
       "; AREA \"COMMENT\" 2:240/100.0\r\n   ;EXPORT 2:240/9\r\n\";\" EXPORT 2:240/9\r\n"
       "\"\" EXPORT 2:240/9\r\n\r\n \t\r\narea a.b 2:240/100.0\r\nExPoRt 2:240/1\t \r\n"
       "\\EXPORT 2:240/5\r\nUnConfirmed\r\n",
       "<a.b> 2:240/1.0 2:240/5.0 UNCONFIRMED\n"},
      {"quotes and escapes in a tag", "AREA \"A\\\"B\" 2:240/100.0\nAREA C\\ D 2:240/100.0\n",
       "<A\"B>\n<C D>\n"},
      {"NETMAIL and LOCALAREA end an area",
       "AREA A 2:240/100.0\nEXPORT 2:240/1\nNETMAIL \"NETMAIL\" 2:240/100.0\nBANNED 2:240/5\n"
       "UNCONFIRMED\nAREA B 2:240/100.0\nLOCALAREA L 2:240/100.0\nDEFREADONLY\n",
       "<A> 2:240/1.0\n<B>\n"},
      {"a node without its zone is the first NODE line that fits any zone",
       "NODE 3:241/7 \"\" \"\"\nAREA A 2:240/100.0\nEXPORT 241/7 .0\nBANNED 241/7\n",
       "<A> 2:241/7.0 2:241/7.0 BANNED 2:241/7.0\n"},
      {"duplicate tags are both read",
       "AREA A 2:240/100.0\nUNCONFIRMED\nAREA a 2:240/100.0\nEXPORT 2:240/1\n",
       "<A> UNCONFIRMED\n<a> 2:240/1.0\n"},
      {"the tag's first 79 bytes", "AREA " + std::string(100, 'T') + " 2:240/100.0\n", nullptr},
      {"a NUL ends the line", "AREA A 2:240/100.0\nEXPORT 2:240/1\0 2:240/5\nUNCONFIRMED\0\n"s,
       "<A> 2:240/1.0 UNCONFIRMED\n"},
      {"the last line without line end", "AREA A 2:240/100.0\nEXPORT 2:240/1", "<A> 2:240/1.0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A null stands for the one expectation that is computed: of 100 bytes of tag the first
    // kTosserTagLimit remain.
    std::string areas = c.areas ? c.areas : "<" + std::string(kTosserTagLimit, 'T') + ">\n";
    TosserConfig config = ParseTosserConfig(kNodes + c.text);
    std::string summary = Summary(config);
    // The nodes' line is cut off because some cases bring NODE lines of their own.
    EXPECT_EQ(summary.substr(summary.find('\n') + 1), areas);
    EXPECT_TRUE(config.faults.empty()) << summary;
  }
}

// NODE lines are kept in their order, each with its address as written;
// the first that fits a node is the one found.
TEST(TosserConfigTest, NodeLinesAreRead) {
  // The three lines behind kNodes test a node without zone, kept with zone 0; a keyword in lower
  // case with a quoted node whose point is empty; and a second line for 2:240/1.
  TosserConfig config = ParseTosserConfig(std::string(kNodes) +
                                          "NODE 240/9 \"\" \"\"\n"
                                          "node \"2:240/10.\" \"ZIP\" \"geheim\" PASSIVE\n"
                                          "NODE 2:240/1 \"\" \"\"\n");
  std::string summary = Summary(config);
  EXPECT_EQ(summary.substr(0, summary.find('\n')),
            "nodes: 2:240/1.0 2:240/5.0 2:240/5.3 2:241/7.0 0:240/9.0 2:240/10.0 2:240/1.0");
  // The last NODE line, at index 6, names the same node, but the first one is to be found.
  EXPECT_EQ(FindNode(config, {2, 240, 1, 0}), &config.nodes[0]);
  // Zone 3 finds the line written as "240/9", since its zone 0 fits any zone. The next check fails
  // on the point: 1 against 0.
  EXPECT_EQ(FindNode(config, {3, 240, 9, 0}), &config.nodes[4]);
  EXPECT_EQ(FindNode(config, {2, 240, 10, 1}), nullptr);
  EXPECT_EQ(config.nodes[5].line, 5u);
}

TEST(TosserConfigTest, LinesCrashmailRefusesAreFaults) {
  struct Case {
    const char* what;
    std::string text;   // behind kNodes, whose four lines come first
    const char* areas;  // the summary behind the nodes' line
  };
  const std::string tooLong = "EXPORT 2:240/1" + std::string(kTosserLineLimit, ' ') + "5\n";
  const Case cases[] = {
      {"a word that is no node ends its line",
       "AREA A 2:240/100.0\nEXPORT 2:240/1 5x 2:240/5\nBANNED %2:240/5 2:240/1\n",
       "<A> 2:240/1.0 | line 6 holds \"5x\", which is no node | line 7 holds \"%2:240/5\", which is no node\n"},
      {"a node without a NODE line before it",
       "AREA A 2:240/100.0\nEXPORT 2:240/1 .3\nBANNED 2:240/9\nNODE 2:240/1.3 \"\" \"\"\n",
       "<A> 2:240/1.0 | line 6 names \".3\" (2:240/1.3), which has no NODE line before it"
       " | line 7 names \"2:240/9\" (2:240/9.0), which has no NODE line before it\n"},
      {"BANNED abbreviates nothing", "AREA A 2:240/100.0\nBANNED 2:240/1 5\n",
       "<A> BANNED 2:240/1.0 | line 6 names \"5\" (0:0/5.0), which has no NODE line before it\n"},
      {"an EXPORT line starts from no node", "AREA A 2:240/100.0\nEXPORT 2:240/1\nEXPORT 5\n",
       "<A> 2:240/1.0 | line 7 names \"5\" (0:0/5.0), which has no NODE line before it\n"},
      {"lines before any area",
       "EXPORT 2:240/1\nBANNED 2:240/1\nUNCONFIRMED\nDEFREADONLY\nAREA A 2:240/100.0\n",
       "<A>\nline 5 EXPORT stands before any AREA line\nline 6 BANNED stands before any AREA line\n"
       "line 7 UNCONFIRMED stands before any AREA line\nline 8 DEFREADONLY stands before any AREA line\n"},
      {"EXPORT under NETMAIL", "AREA A 2:240/100.0\nNETMAIL N 2:240/100.0\nEXPORT 2:240/1\n",
       "<A>\nline 7 has EXPORT under a NETMAIL or LOCALAREA line\n"},
      {"an AREA line without its AKA", "AREA \"A B\"\n",
       "<A B> | line 5 is an AREA line without its tag and AKA\n"},
      {"NODE lines without what crashmail needs", "NODE 2:240/9\nNODE x \"\" \"\"\nNODE\n",
       "line 5 is a NODE line without its packer and password\nline 6 is a NODE line without a node\n"
       "line 7 is a NODE line without a node\n"},
      {"a CR before the CR LF stays in the last word", "AREA A 2:240/100.0\nEXPORT 2:240/1\r\r\n",
       "<A> | line 6 holds \"2:240/1\r\", which is no node\n"},
      {"a line longer than a read", "AREA A 2:240/100.0\n" + tooLong,
       "<A> 2:240/1.0 | line 6 is longer than the 3999 bytes that crashmail reads as one line\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TosserConfig config = ParseTosserConfig(kNodes + c.text);
    std::string summary = Summary(config);
    // Faults of an area stand behind its tag after " | ", the others on lines of their own at the
    // end, so the comparison also checks where each fault was filed.
    EXPECT_EQ(summary.substr(summary.find('\n') + 1), c.areas);
    EXPECT_FALSE(config.faults.empty());
  }
}

TEST(TosserConfigTest, AreasAreFoundAsCrashmailComparesTags) {
  // The areas get the indexes 0 to 4 in this order. The last tag is 80 bytes long and loses its
  // "U". The hex escape in the second ends because "M" is no hex digit; a letter from A to F there
  // would become part of it.
  TosserConfig config = ParseTosserConfig(
      "AREA \"TECHNIK.GER X\" 2:240/100.0\nAREA KR\x9aMEL.GER 2:240/100.0\nAREA Dup 2:240/100.0\n"
      "AREA DUP 2:240/100.0\nAREA " +
      std::string(kTosserTagLimit, 'T') + "U 2:240/100.0\n");
  struct Case {
    std::string tag;
    int area;  // index, -1 for none
  };
  // "DUP" finds index 2, written "Dup", although index 3 has the very same spelling: case does not
  // count and the first area wins. A longer tag is cut before it is compared, so 79 letters and
  // "anything" fit the last area, while 78 letters do not.
  const Case cases[] = {
      {"TECHNIK.GER X", 0},
      {"technik.ger x", 0},
      {"TECHNIK.GER", -1},
      {"TECHNIK.GER X ", -1},
      {"KR\x9aMEL.GER", 1},
      {"kr\x9amel.ger", 1},
      // Umlauts are no letters to crashmail.
      {"KR\x81MEL.GER", -1},
      {"DUP", 2},
      {std::string(kTosserTagLimit, 'T'), 4},
      {std::string(kTosserTagLimit, 't') + "anything", 4},
      {std::string(kTosserTagLimit - 1, 'T'), -1},
      {"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const TosserArea* found = FindArea(config, c.tag);
    // FindArea returns a pointer into config.areas, so the distance from its first element is the
    // index. This holds as long as the vector is not changed in between.
    EXPECT_EQ(found ? static_cast<int>(found - config.areas.data()) : -1, c.area);
  }
}

TEST(TosserConfigTest, WhoMayWriteAndWhoMayBeLinked) {
  // The order of the lines matters. 2:240/5 stands twice on the first EXPORT line, first with "!"
  // and then, as the final "5", without a mark. "LEER GER" has no EXPORT line, so its AREA line is
  // the limit for NODE lines, and 2:240/8 comes behind it but before SPAET.GER.
  TosserConfig config = ParseTosserConfig(std::string(kNodes) +
                                          "NODE 3:240/9 \"\" \"\"\n"
                                          "AREA TECHNIK.GER 2:240/100.0\n"
                                          "EXPORT %2:240/1 !5 @2:241/7 2:240/5.3 5\n"
                                          "BANNED 2:241/7\n"
                                          "AREA UNBESTAETIGT.GER 2:240/100.0\nEXPORT %2:240/1\nUNCONFIRMED\n"
                                          "AREA KAPUTT.GER 2:240/100.0\nEXPORT %2:240/1 2:240/9\n"
                                          "AREA \"LEER GER\" 2:240/100.0\n"
                                          "NODE 2:240/8 \"\" \"\"\n"
                                          "AREA SPAET.GER 2:240/100.0\n");
  struct Case {
    const char* area;
    Address node;
    bool mayWrite, mayBeLinked;
  };
  // Node 9 of net 240 has its NODE line in zone 3 only. Asked for as 3:240/9 it may be linked; as
  // 2:240/9 it is unknown, since the zones differ and neither is 0. That is also why the EXPORT
  // line of KAPUTT.GER is refused, and one refused line closes the area for both questions, even
  // to its valid feed 2:240/1.
  const Case cases[] = {
      {"TECHNIK.GER", {2, 240, 1, 0}, true, true},  // the feed
      {"technik.ger", {2, 240, 1, 0}, true, true},
      {"TECHNIK.GER", {0, 240, 1, 0}, true, true},    // zone 0 fits any zone
      {"TECHNIK.GER", {3, 240, 1, 0}, false, false},  // no NODE line in zone 3
      {"TECHNIK.GER", {2, 240, 5, 0}, false, true},   // read-only: its first entry counts
      {"TECHNIK.GER", {2, 240, 5, 3}, true, true},
      {"TECHNIK.GER", {2, 241, 7, 0}, false, false},  // write-only, but BANNED
      {"TECHNIK.GER", {3, 240, 9, 0}, false, true},   // a node not linked yet
      {"TECHNIK.GER", {2, 240, 9, 0}, false, false},  // a node without NODE line
      {"UNBESTAETIGT.GER", {2, 240, 1, 0}, false, false},
      {"KAPUTT.GER", {2, 240, 1, 0}, false, false},  // its EXPORT line names an unknown node
      {"LEER GER", {2, 240, 5, 0}, false, true},
      {"NIX.GER", {2, 240, 1, 0}, false, false},
      // crashmail knows a node from its NODE line on.
      {"LEER GER", {2, 240, 8, 0}, false, false},
      {"SPAET.GER", {2, 240, 8, 0}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.area) + " " + TosserNodeText(c.node));
    // Neither answer stands in for the other: 2:240/5 may be linked to TECHNIK.GER and yet may not
    // write there.
    EXPECT_EQ(MayWrite(config, c.area, c.node), c.mayWrite);
    EXPECT_EQ(MayBeLinked(config, c.area, c.node), c.mayBeLinked);
  }
}

// The example configuration of a node is read whole, as the robot will
// read a sysop's.
TEST(TosserConfigTest, TheExampleConfigurationIsRead) {
  // The expected text below follows this file, so a change to its nodes, areas or links has to be
  // made in both places.
  TosserFile file = ReadTosserConfig(testing_support::SourceDir() + "/doc/examples/crashmail.prefs");
  ASSERT_EQ(file.state, TosserFileState::kRead);
  std::string summary = Summary(file.config);
  // The whole summary is compared, so a single refused line in the example would show as
  // additional text.
  EXPECT_EQ(summary,
            "nodes: 2:240/1.0 2:240/5.0 2:240/7.0\n"
            "<BAD>\n"
            "<TECHNIK.GER> %2:240/1.0 2:240/7.0\n"
            "<PLAUDER.GER> %2:240/1.0\n"
            "<FIDO.GER> %2:240/1.0 2:240/5.0 2:240/7.0\n");
  // 2:240/5 is not among the links of PLAUDER.GER, but its NODE line comes early enough for a new
  // entry.
  EXPECT_TRUE(MayBeLinked(file.config, "PLAUDER.GER", {2, 240, 5, 0}));
}

// A failed read is told apart from an empty configuration.
TEST(TosserConfigTest, AFileThatCannotBeReadIsNoEmptyConfiguration) {
  TempDir dir;
  WriteFile(dir / "empty.prefs", "");
  // Written with CR LF, so that the comparison of the text below notices any conversion of line
  // ends.
  WriteFile(dir / "crashmail.prefs", std::string(kNodes) + "AREA A 2:240/100.0\r\nEXPORT 2:240/1\r\n");
  // On Linux a directory can be opened for reading and fails only at the read, so this case
  // reaches further than a failed open.
  MakeDir(dir / "a-directory.prefs");
  struct Case {
    const char* name;
    TosserFileState state;
    size_t areas;
  };
  const Case cases[] = {
      {"crashmail.prefs", TosserFileState::kRead, 1},
      {"empty.prefs", TosserFileState::kRead, 0},
      {"missing.prefs", TosserFileState::kMissing, 0},
      {"a-directory.prefs", TosserFileState::kUnreadable, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TosserFile file = ReadTosserConfig(dir / c.name);
    EXPECT_EQ(file.state, c.state);
    // An empty file and a failed read both give no areas; only the state and the error tell them
    // apart.
    EXPECT_EQ(file.config.areas.size(), c.areas);
    EXPECT_EQ(file.error != 0, c.state != TosserFileState::kRead);
    if (c.areas) {
      // The lines hold offsets into the text, so it has to be the file byte for byte, CRs
      // included.
      EXPECT_EQ(file.text, testing_support::ReadFile(dir / c.name));
    }
  }
}

}  // namespace
