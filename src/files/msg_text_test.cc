// Unit tests of the tosser's block behind the area line and of the origin
// line's address.
#include "files/msg_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

// Runs the two text readers over tables of message texts. Each case gives a text and the expected
// result as strings: the block is compared byte for byte, and an address is compared as
// AddressText writes it, with an empty string for none found. The block tests put this area line
// in front or build their own, since ReadTosserBlock starts from the position of the area line,
// while ReadOriginAddress gets the whole text and looks at every line. SCOPED_TRACE names the
// failing case.
const char kArea[] = "AREA:OLD.ECHO\r";

// The tag of the area line as the examination takes it, blanks around it
// removed: what the selection of older mail compares with the table.
TEST(AreaLineTagTest, TagOfTheFirstChunk) {
  const struct {
    std::string chunk;
    std::string tag;
  } cases[] = {
      {"AREA:OLD.ECHO\r\x01MSGID: 2:240/5 1\rHallo\r", "OLD.ECHO"},
      {"area:old.\x84\x94\x81\rHallo\r", "OLD.\x8E\x99\x9A"},  // upper-cased, umlauts too
      {"AREA:  OLD.ECHO  \r", "OLD.ECHO"},
      {"AREA:OLD.ECHO\t\r", "OLD.ECHO\t"},  // only blanks go
      {"AREA:OLD.ECHO", "OLD.ECHO"},        // no CR: up to the end
      {"Hallo\rAREA:FIRST\rAREA:SECOND\r", "FIRST"},
      {"AREA:\r", ""},
      {"AREA:   \r", ""},
      {"Hallo\r", ""},
      {"\0AREA:OLD.ECHO\r"s, ""},  // behind the NUL the text has ended
      {"AREA:OLD\0.ECHO\r"s, "OLD"},
  };
  for (const auto& c : cases) EXPECT_EQ(AreaLineTag(c.chunk), c.tag) << c.chunk;
}

// The shapes of the block crashmail writes, and shapes close to them that
// are no block or another one.
TEST(TosserBlockTest, BlockShapes) {
  // `block` holds the exact bytes from start to end, line ends included, so a block that stops a
  // line early or late fails even when its reason and origin are right.
  struct Case {
    const char* what;
    std::string text;   // behind the area line
    std::string block;  // the bytes the block takes
    bool rejected;
    std::string reason;
    std::string origin;  // the PKTORIG address as written back, empty for none
  };
  // The point 0 of 2:240/1.0 is not written back, so cases built on this expect 2:240/1.
  const std::string pkt = "PKTORIG:2:240/1.0\rPKTDEST:2:240/100.1\r";
  // The reason is cut to 70 bytes before its control bytes become blanks, one for one: "Dup", a
  // blank, "FLAGS", a blank and "[2J" are 13 bytes, which leaves room for 57 of the 80 x. The
  // literal is split behind \x01 because the F of "FLAGS" is a hex digit and would be taken into
  // the escape. A first PKTORIG line without an address does not use up the search, so the second
  // one may still give the origin.
  const Case cases[] = {
      {"unknown area: handled as any message",
       pkt + "ERROR:Unknown area (auto-added but not confirmed)\r\x01MSGID: 2:240/6 1\r",
       pkt + "ERROR:Unknown area (auto-added but not confirmed)\r", false, "", "2:240/1"},
      {"a duplicate", pkt + "ERROR:Duplicate message\rHallo\r", pkt + "ERROR:Duplicate message\r", true,
       "Duplicate message", "2:240/1"},
      {"a sender not linked", pkt + "ERROR:Node does not receive this area\r",
       pkt + "ERROR:Node does not receive this area\r", true, "Node does not receive this area", "2:240/1"},
      {"no block", "\x01MSGID: 2:240/6 1\rERROR:Duplicate message\r", "", false, "", ""},
      {"a block not directly behind the area line", "\rPKTORIG:2:240/1.0\rERROR:Duplicate\r", "", false,
       "", ""},
      {"lower case is no block line", "pktorig:2:240/1.0\rerror:Duplicate message\r", "", false, "", ""},
      {"lower case ends the block", "PKTORIG:2:240/1.0\rerror:Duplicate message\r",
       "PKTORIG:2:240/1.0\r", false, "", "2:240/1"},
      {"ERROR not first", "ERROR:Duplicate message\rPKTORIG:2:240/1.0\rPKTDEST:2:240/100.1\rText\r",
       "ERROR:Duplicate message\rPKTORIG:2:240/1.0\rPKTDEST:2:240/100.1\r", true, "Duplicate message",
       "2:240/1"},
      {"several ERROR lines: any other than an unknown area keeps it",
       "ERROR:Unknown area\rERROR:Duplicate message\rERROR:Node does not receive this area\r",
       "ERROR:Unknown area\rERROR:Duplicate message\rERROR:Node does not receive this area\r", true,
       "Duplicate message", ""},
      {"\"Unknown area\" must begin the text", "ERROR: Unknown area\r", "ERROR: Unknown area\r", true,
       " Unknown area", ""},
      {"\"Unknown area\" in another case", "ERROR:unknown area\r", "ERROR:unknown area\r", true,
       "unknown area", ""},
      {"CR LF line ends", "PKTORIG:2:240/1.0\r\nERROR:Duplicate message\r\nHallo\r\n",
       "PKTORIG:2:240/1.0\r\nERROR:Duplicate message\r\n", true, "Duplicate message", "2:240/1"},
      {"a lone LF is no line end", "PKTORIG:2:240/1.0\nERROR:Duplicate message\r",
       "PKTORIG:2:240/1.0\nERROR:Duplicate message\r", false, "", ""},
      {"a block cut by the chunk's end", pkt + "ERROR:Duplic", pkt + "ERROR:Duplic", true, "Duplic",
       "2:240/1"},
      {"an unknown area cut by the chunk's end", pkt + "ERROR:Unknown ar", pkt + "ERROR:Unknown ar",
       true, "Unknown ar", "2:240/1"},
      {"a block line cut before its colon", pkt + "ERRO", pkt, false, "", "2:240/1"},
      {"control bytes of the reason are blanks, cut to 70 bytes",
       "ERROR:Dup\x01"
       "FLAGS\x1b[2J" +
           std::string(80, 'x') + "\r",
       "ERROR:Dup\x01"
       "FLAGS\x1b[2J" +
           std::string(80, 'x') + "\r",
       true, "Dup FLAGS [2J" + std::string(57, 'x'), ""},
      {"a PKTORIG that is no address", "PKTORIG:2:240/1.0 x\rPKTORIG:2:240/2\r",
       "PKTORIG:2:240/1.0 x\rPKTORIG:2:240/2\r", false, "", "2:240/2"},
      {"the first PKTORIG counts", "PKTORIG:2:240/1.0\rPKTORIG:2:240/2.0\r",
       "PKTORIG:2:240/1.0\rPKTORIG:2:240/2.0\r", false, "", "2:240/1"},
      {"a PKTORIG with its point and domain", "PKTORIG: 2:240/1.4@fidonet\r",
       "PKTORIG: 2:240/1.4@fidonet\r", false, "", "2:240/1.4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = kArea + c.text;
    TosserBlock block = ReadTosserBlock(text, 0);
    // sizeof counts the literal's NUL, hence the - 1: the area line has 14 bytes and the block
    // starts at 14. This holds for cases without a block too, where the end is also 14.
    EXPECT_EQ(block.start, sizeof kArea - 1);
    EXPECT_EQ(text.substr(block.start, block.end - block.start), c.block);
    EXPECT_EQ(block.rejected, c.rejected);
    EXPECT_EQ(block.reason, c.reason);
    // The origin is looked at only when hasOrigin is set; without it the field carries no result.
    EXPECT_EQ(block.hasOrigin ? AddressText(block.origin) : "", c.origin);
  }
}

// The block follows the line that holds "AREA:", wherever that stands.
TEST(TosserBlockTest, FollowsTheAreaLineWhereverItStands) {
  // The area line starts at position 8, behind the 8 bytes of the first line. It is in lower case
  // here because the reader relies on the position it is given and does not check the word. The LF
  // behind its CR belongs to the line end and must not count as the start of the next line.
  std::string text = "\x01PID: X\rarea:OLD.ECHO\r\nERROR:Duplicate message\rHallo\r";
  TosserBlock block = ReadTosserBlock(text, text.find("area:"));
  EXPECT_EQ(text.substr(block.start, block.end - block.start), "ERROR:Duplicate message\r");
  EXPECT_TRUE(block.rejected);
  // An area line without a line end has no line behind it.
  text = "AREA:OLD.ECHO";
  block = ReadTosserBlock(text, 0);
  // The reader returns before it sets a position, so both stay at their default of 0.
  EXPECT_EQ(block.start, block.end);
  EXPECT_FALSE(block.rejected);
}

// The scanner's answer for `text` fed in `pieces`: the address found, "" for
// none, or "touched" when it found none but changed the address all the same.
std::string Scan(const std::vector<std::string_view>& pieces) {
  OriginScanner scanner;
  for (std::string_view piece : pieces) ScanOriginText(&scanner, piece);
  Address address{9, 9, 9, 9};
  if (ScannedOriginAddress(&scanner, &address)) return AddressText(address);
  return AddressText(address) == "9:9/9.9" ? "" : "touched";
}

// `text` in pieces of `size` bytes.
std::vector<std::string_view> Pieces(std::string_view text, size_t size) {
  std::vector<std::string_view> pieces;
  for (size_t at = 0; at < text.size(); at += size) pieces.push_back(text.substr(at, size));
  return pieces;
}

// Every case is scanned whole, in pieces of several sizes, and (when short)
// split in two at every byte: a chunk boundary may fall anywhere, between a
// CR and its line feed, inside the lead or inside the parentheses.
TEST(OriginLineTest, Addresses) {
  struct Case {
    const char* what;
    std::string text;
    std::string address;  // empty: none
  };
  const std::string body = "AREA:OLD.ECHO\rHallo\r\r--- Testleser 1.0\r";
  const std::string longText(5000, 'x');
  const Case cases[] = {
      {"plain", body + " * Origin: Testbox (2:240/6)\r", "2:240/6"},
      {"with domain", body + " * Origin: Testbox (2:240/6@fidonet)\r", "2:240/6"},
      {"with point", body + " * Origin: Testbox (2:240/6.7)\r", "2:240/6.7"},
      {"the longest address", body + " * Origin: Box (65535:65535/65535.65535@x)\r",
       "65535:65535/65535.65535"},
      {"point 0 as a node", body + " * Origin: Testbox (2:0240/06.0)\r", "2:240/6"},
      {"several origin lines: the last wins",
       body + " * Origin: Erste (2:240/6)\rSEEN-BY: 240/1\r * Origin: Zweite (1:234/5)\r", "1:234/5"},
      {"a later line without an address does not count",
       body + " * Origin: Erste (2:240/6)\r * Origin: Zweite (ohne Adresse)\r", "2:240/6"},
      {"parentheses in the text: the last pair",
       body + " * Origin: Box (Mailbox (c) 2012) (2:240/6.1)\r", "2:240/6.1"},
      {"the last \"(\" holds no address", body + " * Origin: Box (2:240/6) (Hamburg)\r", ""},
      {"the last \"(\" is not closed", body + " * Origin: Box (2:240/6) (2:240/7\r", ""},
      {"only the first \")\" behind it counts", body + " * Origin: Box (2:240/6)x)\r", "2:240/6"},
      {"a bad address", body + " * Origin: Box (2:240/99999)\r", ""},
      {"no zone", body + " * Origin: Box (240/6)\r", ""},
      {"blanks around the address", body + " * Origin: Box ( 2:240/6 )\r", ""},
      {"no closing parenthesis", body + " * Origin: Box (2:240/6\r", ""},
      {"no origin line", body, ""},
      {"origin not at a line start", body + "Text * Origin: Box (2:240/6)\r", ""},
      {"origin in another case", body + " * ORIGIN: Box (2:240/6)\r", ""},
      {"the lead cut short", body + " * Origin:(2:240/6)\r", ""},
      {"the last line without its CR", body + " * Origin: Box (2:240/6)", "2:240/6"},
      {"behind CR LF", "AREA:OLD.ECHO\r\nHallo\r\n * Origin: Box (2:240/6)\r\n", "2:240/6"},
      {"behind an empty line and several line feeds", "Hallo\r\r\n\n * Origin: Box (2:240/6)\r", "2:240/6"},
      {"a lone LF is no line end", "Hallo\n * Origin: Box (2:240/6)\r", ""},
      {"a LF that begins the text is part of the line", "\n * Origin: Box (2:240/6)\r", ""},
      {"the first line of the text", " * Origin: Box (2:240/6)\r", "2:240/6"},
      {"far beyond the first chunk", body + longText + "\r * Origin: Box (2:240/6)\r", "2:240/6"},
      {"a very long origin line", body + " * Origin: " + longText + " (2:240/6)\r", "2:240/6"},
      {"a very long domain", body + " * Origin: Box (2:240/6@" + longText + ")\r", "2:240/6"},
      {"a very long text in the last parentheses", body + " * Origin: Box (2:240/6" + longText + ")\r", ""},
      {"one byte too many before the domain", body + " * Origin: Box (65535:65535/65535.655350@x)\r", ""},
      {"a very long line before the origin line", body + longText + "(2:240/5)\r * Origin: (2:240/6)\r",
       "2:240/6"},
      {"the text ends at its NUL", body + " * Origin: Box (2:240/6)\r" + "\0 * Origin: (2:240/7)\r"s,
       "2:240/6"},
      {"a NUL ends the origin line", body + " * Origin: Box (2:240/6)\0\r"s, "2:240/6"},
      {"a NUL inside the parentheses", body + " * Origin: Box (2:240/6\0)\r"s, ""},
      {"a NUL before any origin line", "\0 * Origin: Box (2:240/6)\r"s, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Scan({c.text}), c.address);
    for (size_t size : {1, 2, 3, 7, 11, 1024}) {
      SCOPED_TRACE("pieces of " + std::to_string(size));
      EXPECT_EQ(Scan(Pieces(c.text, size)), c.address);
    }
    if (c.text.size() > 200) continue;
    std::string_view text = c.text;
    for (size_t at = 1; at < text.size(); ++at) {
      SCOPED_TRACE("split at " + std::to_string(at));
      EXPECT_EQ(Scan({text.substr(0, at), text.substr(at)}), c.address);
    }
  }
}

// Nothing behind the NUL is scanned, in whichever piece it comes.
TEST(OriginLineTest, TheNulEndsTheScan) {
  OriginScanner scanner;
  ScanOriginText(&scanner, " * Origin: Box (2:240/6)\r * Origin: (2:2");
  EXPECT_FALSE(scanner.ended);
  ScanOriginText(&scanner, "40/7)\0\r"s);
  EXPECT_TRUE(scanner.ended);
  ScanOriginText(&scanner, " * Origin: (2:240/8)\r");
  Address address;
  ASSERT_TRUE(ScannedOriginAddress(&scanner, &address));
  EXPECT_EQ(AddressText(address), "2:240/7");
}

// One pass over the text: a long text with many lines and origin lines is
// scanned in time proportional to its length.
TEST(OriginLineTest, LongTextsAreScannedInOnePass) {
  std::string text;
  for (int i = 0; i < 200000; ++i)
    text += " * Origin: Box (2:240/" + std::to_string(1 + i % 60000) + ")\r";
  text += std::string(2000000, 'x');
  EXPECT_EQ(Scan(Pieces(text, 1024)), "2:240/20000");
}

}  // namespace
