// Unit tests of the request file as the areafix command reads it: which
// lines are requests and of what, and the text that stays.
#include "files/areafix_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One line as it stands in the file, read alone.
TEST(AreafixRequestsTest, ALineIsARequestOnlyInTheTemplatesForm) {
  struct Case {
    const char* bytes;
    const char* text;  // its words
    bool blank, isRequest;
    Address node;
    const char* area;
  };
  const Case cases[] = {
      {"2:240/5 +TECHNIK.GER\r\n", "2:240/5 +TECHNIK.GER", false, true, {2, 240, 5, 0}, "TECHNIK.GER"},
      // The tag in any case reads as crashmail compares it; bytes above A-Z stay.
      {"2:240/5 +technik.\x84ger\n", "2:240/5 +technik.\x84ger", false, true, {2, 240, 5, 0}, "TECHNIK.\x84GER"},
      {" \t2:240/7.3\t+FIDO.GER \r\n", "2:240/7.3\t+FIDO.GER", false, true, {2, 240, 7, 3}, "FIDO.GER"},
      {"2:240/5 +TECHNIK.GER", "2:240/5 +TECHNIK.GER", false, true, {2, 240, 5, 0}, "TECHNIK.GER"},
      {" \t\r\n", "", true, false, {}, ""},
      {"\x1a\r\n", "", true, false, {}, ""},
      // Another template, an abbreviated node, a tag with a blank, no tag.
      {"AreaFix 2:240/5 +TECHNIK.GER\r\n", "AreaFix 2:240/5 +TECHNIK.GER", false, false, {}, ""},
      {"240/5 +TECHNIK.GER\r\n", "240/5 +TECHNIK.GER", false, false, {}, ""},
      {"2:240/5 +TECHNIK.GER X\r\n", "2:240/5 +TECHNIK.GER X", false, false, {}, ""},
      {"2:240/5 TECHNIK.GER\r\n", "2:240/5 TECHNIK.GER", false, false, {}, ""},
      {"2:240/5 +\r\n", "2:240/5 +", false, false, {}, ""},
      {"2:240/5 ++TECHNIK.GER\r\n", "2:240/5 ++TECHNIK.GER", false, false, {}, ""},
      {"2:240/5 -TECHNIK.GER\r\n", "2:240/5 -TECHNIK.GER", false, false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::vector<RequestLine> lines = ReadRequestLines(c.bytes);
    ASSERT_EQ(lines.size(), 1u);
    const RequestLine& line = lines[0];
    EXPECT_EQ(line.number, 1);
    EXPECT_EQ(line.bytes, c.bytes);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.blank, c.blank);
    EXPECT_EQ(line.isRequest, c.isRequest);
    if (c.isRequest) {
      EXPECT_EQ(AddressText(line.request.node), AddressText(c.node));
      EXPECT_EQ(line.request.area, c.area);
    }
  }
}

// A file of lines: numbered in order, the closing Ctrl-Z no line; the lines
// that stay are written back byte for byte, and a last one without a line
// end takes the file's, so that the next line appended starts a line.
TEST(AreafixRequestsTest, TheLinesThatStayAreWrittenBackAsTheyStood) {
  struct Case {
    const char* what;
    const char* file;
    std::vector<bool> stays;
    const char* kept;
    bool holdsRequests;
  };
  const Case cases[] = {
      {"CR LF lines", "a\r\n\r\nb\r\nc\r\n", {true, false, false, true}, "a\r\nc\r\n", true},
      {"a closing Ctrl-Z", "a\r\nb\r\n\x1a", {false, true}, "b\r\n", true},
      {"a last line without its end", "a\r\nb", {false, true}, "b\r\n", true},
      {"LF lines keep LF", "a\nb", {true, true}, "a\nb\n", true},
      {"one line without an end", "b", {true}, "b\r\n", true},
      {"every line done", "a\r\nb\r\n", {false, false}, "", true},
      {"blank lines only", " \r\n\t\r\n\x1a", {false, false}, "", false},
      {"an empty file", "", {}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<RequestLine> lines = ReadRequestLines(c.file);
    ASSERT_EQ(lines.size(), c.stays.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].number, static_cast<int>(i) + 1);
    EXPECT_EQ(HoldsRequests(lines), c.holdsRequests);
    EXPECT_EQ(KeptRequestsText(lines, c.stays), c.kept);
  }
}

}  // namespace
