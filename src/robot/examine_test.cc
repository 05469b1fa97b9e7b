// Unit tests of the look at a message's first chunk: the area line's tag and
// the poster's address as the header and the kludges give it.
#include "robot/examine.h"

#include <gtest/gtest.h>

#include <string>

#include "util/address.h"

namespace {

using namespace std::string_literals;

// The casts narrow to the header's 16-bit fields, so a row's net and node must stay within 32767
// to arrive unchanged.
MsgHeader HeaderFrom(int net, int node) {
  MsgHeader header;
  header.origNet = static_cast<int16_t>(net);
  header.origNode = static_cast<int16_t>(node);
  return header;
}

TEST(FirstLookTest, AreaLine) {
  struct Case {
    const char* what;
    std::string chunk;
    int areaPos;
    std::string tag, echo;
  };
  // Positions count from 1: the PID kludge with its CR takes 8 bytes, so the area line behind it
  // stands at 9. The NUL row needs the `s` suffix, since a plain literal would end at the NUL and
  // never hand over the text behind it.
  const Case cases[] = {
      {"plain", "AREA:OLD.ECHO\r\x01MSGID: 2:240/5 1\rText\r", 1, "OLD.ECHO", "OLD.ECHO"},
      {"blanks around the tag", "AREA:  old.echo \rText\r", 1, "  OLD.ECHO ", "OLD.ECHO"},
      {"in lower case, behind a kludge", "\x01PID: x\rarea:Old.Echo\r", 9, "OLD.ECHO", "OLD.ECHO"},
      {"cut at the chunk's end", "AREA:OLD.EC", 1, "OLD.EC", "OLD.EC"},
      {"none", "Eine Netmail\r", 0, "", ""},
      {"behind the NUL", "Text\0AREA:OLD.ECHO\r"s, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FirstLook look = LookAtFirstChunk(c.chunk, HeaderFrom(240, 1));
    EXPECT_EQ(look.areaPos, c.areaPos);
    EXPECT_EQ(look.tag, c.tag);
    EXPECT_EQ(look.echo, c.echo);
  }
}

// Each row's kludges follow a fixed area line, because a chunk without one may be left early. The
// domain row is read from a 20-character window and cut at the "@", giving 2:2400/77.3; without an
// "@" the cut is at the first blank.
TEST(FirstLookTest, PosterAddress) {
  struct Case {
    const char* what;
    std::string kludges;
    int net, node;
    std::string header;  // the header's address with the FMPT point
    std::string msgid;   // empty: none taken
    bool onlyOrigin;
  };
  // "\001FMPT", since "\x01F" would be one byte.
  const Case cases[] = {
      {"MSGID with a domain", "\x01MSGID: 2:2400/77.3@fidonet 0badcafe\r", 240, 1, "2:240/1",
       "2:2400/77.3", false},
      {"MSGID without a domain", "\x01MSGID: 1:105/42 00c0ffee\r", 240, 1, "2:240/1", "1:105/42", false},
      {"MSGID in lower case", "\x01msgid: 2:240/9 1\r", 240, 1, "2:240/1", "2:240/9", false},
      {"MSGID that is no address", "\x01MSGID: <id@host> 1\r", 240, 1, "2:240/1", "", false},
      {"FMPT point", "\001FMPT 7\r", 240, 1234, "2:240/1234.7", "", false},
      {"FMPT with blanks", "\001FMPT   12  \r", 240, 1234, "2:240/1234.12", "", false},
      {"FMPT that is no number", "\001FMPT x7\r", 240, 1234, "2:240/1234", "", false},
      {"no net and node, no MSGID", "\x01PID: x\r", 0, 0, "2:0/0", "", true},
      {"no net and node, a MSGID", "\x01MSGID: 2:240/5 1\r", 0, 0, "2:0/0", "2:240/5", false},
      {"no net and node, a MSGID that is no address", "\x01MSGID: x 1\r", 0, 0, "2:0/0", "", true},
      {"no net, a node", "", 0, 3, "2:0/3", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MsgHeader header = HeaderFrom(c.net, c.node);
    FirstLook look = LookAtFirstChunk("AREA:OLD.ECHO\r" + c.kludges + "Text\r", header);
    // The zone is 2 in every row, as the look sets it itself. A point that cannot be read stays 0,
    // and the expected text then has no point: "x7" gives 2:240/1234.
    EXPECT_EQ(AddressText(look.headerAddress), c.header);
    EXPECT_EQ(look.msgidAddress ? AddressText(*look.msgidAddress) : "", c.msgid);
    // Net and node must both be 0 and no MSGID address taken: 0/3 gives false, while 0/0 with the
    // unreadable MSGID "x" gives true.
    EXPECT_EQ(OnlyOriginNamesPoster(look, header), c.onlyOrigin);
  }
}

}  // namespace
