// Unit tests of the text operations at their edges.
#include "util/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/harness.h"

namespace {

// Checks the text operations against fixed expectations, against a second formulation of the case
// rules and against the system's iconv. The edge rules stand in one table of closures, which a
// single loop runs and compares as strings. The helpers at the top take their text by value, which
// gives the in-place functions a string of their own to change and lets a case be written as one
// expression. The remaining tests build their input in loops, covering the byte values 1 to 255 or
// the lengths around a buffer limit.
std::string Trimmed(std::string text, std::string& (*trim)(std::string&)) {
  trim(text);
  return text;
}

// The mapping returns a reference to the parameter, and returning by value copies it before the
// parameter goes away.
std::string Upper(std::string text) { return ToUpperDe(text); }
std::string Lower(std::string text) { return ToLowerDe(text); }

// One row of the table. The closure runs only in the loop at the end of the test, and numeric
// results pass through std::to_string so that one type of expectation serves all rows.
struct TextCase {
  const char* what;
  std::function<std::string()> result;
  std::string expected;
};

// The edge rules on which the parsing of configuration, table, notice list
// and kludge lines depends.
TEST(TextOperations, EdgeRules) {
  // Captured by reference in the row that trims a long text, so it has to live until the loop has
  // run.
  const std::string n(2000, ' ');
  const TextCase cases[] = {
      {"StrPos found", [] { return std::to_string(StrPos("ABC", "C")); }, "3"},
      {"StrPos first of several", [] { return std::to_string(StrPos("ABCABC", "BC")); }, "2"},
      {"StrPos absent", [] { return std::to_string(StrPos("ABC", "D")); }, "0"},
      {"StrPos longer than text", [] { return std::to_string(StrPos("AB", "ABC")); }, "0"},
      {"StrPos empty sought", [] { return std::to_string(StrPos("ABC", "")); }, "1"},
      {"StrPos empty in empty", [] { return std::to_string(StrPos("", "")); }, "1"},
      {"StrRPos last", [] { return std::to_string(StrRPos("A.B.C", '.')); }, "4"},
      {"StrRPos absent", [] { return std::to_string(StrRPos("ABC", '.')); }, "0"},

      {"StrMid start 3 count 2", [] { return StrMid("ABCDEF", 3, 2); }, "CD"},
      {"StrMid count 0 takes the rest", [] { return StrMid("ABCDEF", 3, 0); }, "CDEF"},
      {"StrMid count beyond end", [] { return StrMid("ABCDEF", 3, 10); }, "CDEF"},
      {"StrMid negative count", [] { return StrMid("ABCDEF", 3, -1); }, "CDEF"},
      {"StrMid whole", [] { return StrMid("ABCDEF", 1, 6); }, "ABCDEF"},
      {"StrMid last character", [] { return StrMid("ABCDEF", 6, 1); }, "F"},
      {"StrMid start length+1", [] { return StrMid("ABCDEF", 7, 0); }, ""},
      {"StrMid start length+1 count 3", [] { return StrMid("ABCDEF", 7, 3); }, ""},
      {"StrMid start beyond length+1", [] { return StrMid("ABCDEF", 8, 0); }, ""},
      {"StrMid start far beyond", [] { return StrMid("ABCDEF", 2000, 2); }, ""},
      {"StrMid start 0", [] { return StrMid("ABCDEF", 0, 2); }, ""},
      {"StrMid negative start", [] { return StrMid("ABCDEF", -1, 0); }, ""},
      {"StrMid of empty text", [] { return StrMid("", 1, 0); }, ""},
      {"StrMid cut in place",
       [] {
         // WARTEZEIT fills positions 1 to 9, so the cut at 10 begins with the blank. The source is
         // a view into the very string being assigned; this works because StrMid has built its own
         // string before the assignment starts.
         std::string buffer = "WARTEZEIT 14";
         buffer = StrMid(buffer, 10, 0);
         return buffer;
       },
       " 14"},

      {"StrLeft count above length", [] { return StrLeft("ABC", 5); }, "ABC"},
      {"StrLeft count 0", [] { return StrLeft("ABC", 0); }, ""},
      {"StrLeft count 2", [] { return StrLeft("ABC", 2); }, "AB"},
      {"StrLeft huge unsigned count", [] { return StrLeft("ABC", 0xFFFFFFFFu); }, "ABC"},
      {"StrRight count 1", [] { return StrRight("ABC", 1); }, "C"},
      {"StrRight count 0", [] { return StrRight("ABC", 0); }, ""},
      {"StrRight whole", [] { return StrRight("ABC", 3); }, "ABC"},
      {"StrRight count above length", [] { return StrRight("ABC", 7); }, "ABC"},

      {"TrimLeft all four", [] { return Trimmed("\t \r\nX ", TrimLeft); }, "X "},
      {"TrimLeft keeps inner", [] { return Trimmed("  A \tB", TrimLeft); }, "A \tB"},
      {"TrimLeft all blank", [] { return Trimmed(" \t\r\n", TrimLeft); }, ""},
      {"TrimLeft longer than a line", [&] { return Trimmed(n + "X", TrimLeft); }, "X"},
      {"TrimRight stops at TAB", [] { return Trimmed("X\t \r\n", TrimRight); }, "X\t"},
      {"TrimRight keeps blanks before TAB", [] { return Trimmed("X \t ", TrimRight); }, "X \t"},
      {"TrimRight keeps front", [] { return Trimmed(" \tX  ", TrimRight); }, " \tX"},
      {"TrimRight all blank", [] { return Trimmed(" \r\n ", TrimRight); }, ""},
      {"TrimBoth", [] { return Trimmed(" \tX\t ", TrimBoth); }, "X\t"},
      {"TrimBoth line end", [] { return Trimmed("  KEY value \r\n", TrimBoth); }, "KEY value"},

      {"ToUpperDe umlaut, sharp s unchanged",
       [] {
         // The literal is split because a hex escape swallows every hex digit that follows:
         // "\xE1e" would be read as one escape with the value 0xE1E, too large for a char. The
         // expected text is split before its E for the same reason.
         return Upper(
             "gr\x81\xE1"
             "e");
       },
       "GR\x9A\xE1"
       "E"},
      {"ToUpperDe three umlauts", [] { return Upper("\x84\x94\x81"); }, "\x8E\x99\x9A"},
      {"ToLowerDe three umlauts",
       [] {
         // Split again, since A, B and C are hex digits and would extend the escape \x9A.
         return Lower(
             "\x8E\x99\x9A"
             "ABC");
       },
       "\x84\x94\x81"
       "abc"},
      {"UpperCopy", [] { return UpperCopy("area:b\x84r"); }, "AREA:B\x8ER"},

      {"Blanks 0", [] { return Blanks(0); }, ""},
      {"Blanks -3", [] { return Blanks(-3); }, ""},
      {"Blanks 5", [] { return Blanks(5); }, "     "},
      {"Blanks 2000 capped", [] { return Blanks(2000); }, std::string(1024, ' ')},

      {"AtoiValue digits then word", [] { return std::to_string(AtoiValue("14 Tage")); }, "14"},
      {"AtoiValue minus", [] { return std::to_string(AtoiValue("-7")); }, "-7"},
      {"AtoiValue plus", [] { return std::to_string(AtoiValue("+3x")); }, "3"},
      {"AtoiValue leading white space", [] { return std::to_string(AtoiValue(" \t\n42")); }, "42"},
      {"AtoiValue no digits", [] { return std::to_string(AtoiValue("vierzehn")); }, "0"},
      {"AtoiValue empty", [] { return std::to_string(AtoiValue("")); }, "0"},
      {"AtoiValue sign without digits", [] { return std::to_string(AtoiValue("- 5")); }, "0"},
      {"AtoiValue two signs", [] { return std::to_string(AtoiValue("--5")); }, "0"},
      {"AtoiValue stops at blank", [] { return std::to_string(AtoiValue("97 1")); }, "97"},
      {"AtoiValue leading zeros", [] { return std::to_string(AtoiValue("0012")); }, "12"},

      {"EditDistance equal", [] { return std::to_string(EditDistance("NETMAILDIR", "NETMAILDIR")); }, "0"},
      {"EditDistance one more",
       [] { return std::to_string(EditDistance("NETMAILDIRR", "NETMAILDIR")); }, "1"},
      {"EditDistance two swapped", [] { return std::to_string(EditDistance("LOGFLIE", "LOGFILE")); }, "2"},
      {"EditDistance from empty", [] { return std::to_string(EditDistance("", "MAINAKA")); }, "7"},
      {"EditDistance one inserted, one removed",
       [] { return std::to_string(EditDistance("WARTZEITX", "WARTEZEIT")); }, "2"},
      {"EditDistance one replaced", [] { return std::to_string(EditDistance("MAINAKE", "MAINAKA")); }, "1"},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports each failing row, named by its
  // label.
  for (const TextCase& c : cases) EXPECT_EQ(c.result(), c.expected) << c.what;
}

// Only a-z, A-Z and the three umlaut pairs change; every other byte,
// accented letters and the sharp s included, stays as it is.
TEST(TextOperations, CaseMappingTouchesNoOtherByte) {
  // The expected mapping is written with plain branches, apart from the byte arithmetic of the
  // tested code, so that a slip in that arithmetic is not repeated here. It takes and returns int
  // to hold values above 127 without a sign.
  auto wantUpper = [](int b) {
    return b >= 'a' && b <= 'z' ? b - 32 : b == 132 ? 142 : b == 148 ? 153 : b == 129 ? 154 : b;
  };
  // The same pairs in the other direction: 142 to 132, 153 to 148 and 154 to 129.
  auto wantLower = [](int b) {
    return b >= 'A' && b <= 'Z' ? b + 32 : b == 142 ? 132 : b == 153 ? 148 : b == 154 ? 129 : b;
  };
  // Each byte alone, and all of them in one long text, which the mapping
  // takes many characters at a time.
  std::string all;
  // Three rounds of 255 bytes give 765 characters. A value recurs at a distance of 255, an odd
  // number, so it meets the mapping at differing places within a block of 16: byte 'a' (97) stands
  // at offsets 96, 351 and 606, which are 0, 15 and 14 modulo 16.
  for (int round = 0; round < 3; ++round)
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::string upperAll = all, lowerAll = all;
  ToUpperDe(upperAll);
  ToLowerDe(lowerAll);
  for (size_t i = 0; i < all.size(); ++i) {
    // Where char is signed, byte 132 would otherwise arrive as -124 and match none of the branches
    // above.
    int b = static_cast<unsigned char>(all[i]);
    std::string upper(1, all[i]), lower(1, all[i]);
    ToUpperDe(upper);
    ToLowerDe(lower);
    EXPECT_EQ(static_cast<unsigned char>(upper[0]), wantUpper(b)) << "byte " << b;
    EXPECT_EQ(static_cast<unsigned char>(lower[0]), wantLower(b)) << "byte " << b;
    // The long text must agree with the same expectation as the single byte; the offset in the
    // message shows whether a failure depends on the position.
    EXPECT_EQ(static_cast<unsigned char>(upperAll[i]), wantUpper(b)) << "byte " << b << " at " << i;
    EXPECT_EQ(static_cast<unsigned char>(lowerAll[i]), wantLower(b)) << "byte " << b << " at " << i;
  }
}

// The stack buffer in Format has 256 bytes, one of them for the NUL. With the "!" added, size 254
// makes 255 characters and is the last to fit; size 255 makes 256 and is the first to need the
// second pass.
TEST(TextOperations, FormatTakesDataThroughPlaceholders) {
  // Percent signs inside the arguments come out as they went in, since only the format itself is
  // interpreted.
  EXPECT_EQ(Format("%s -> %s", "A%dB", "100%"), "A%dB -> 100%");
  // A precision of 2 on %d sets the least number of digits, so 7 becomes 07.
  EXPECT_EQ(Format("%.2d:%.2d", 7, 5), "07:05");
  // Around the size that is formatted on the stack.
  for (size_t size : {254u, 255u, 256u, 257u, 3000u})
    EXPECT_EQ(Format("%s!", std::string(size, 'x').c_str()), std::string(size, 'x') + "!");
}

}  // namespace

namespace {

// Every byte of code page 437 converts as the system's iconv converts it.
TEST(Cp437ToUtf8, AgreesWithIconvOnEveryByte) {
  std::string all;
  // The counter is an int, because an unsigned char would wrap to 0 after 255 and the loop would
  // not end. Byte 0 is left out.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  testing_support::TempDir dir;
  testing_support::WriteFile(dir / "all", all);
  // popen starts a shell, so it succeeds even when there is no iconv to run. That case shows only
  // in the exit status below, and its error message is discarded.
  std::FILE* iconv = popen(("iconv -f CP437 -t UTF-8 " + (dir / "all") + " 2>/dev/null").c_str(), "r");
  ASSERT_NE(iconv, nullptr);
  std::string expected;
  char buffer[1024];
  // The buffer is not zero-terminated, so exactly the n bytes read are appended. fread gives 0 at
  // the end of the output.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, iconv)) > 0;) expected.append(buffer, n);
  // Closed only after reading to the end: closing earlier could cut iconv off while it still
  // writes and spoil its status.
  int status = pclose(iconv);
  // A system without iconv, or whose iconv does not know CP437, offers nothing to compare with, so
  // the test is skipped instead of failing.
  if (status != 0 || expected.empty()) GTEST_SKIP() << "iconv with CP437 is not available";
  EXPECT_EQ(Cp437ToUtf8(all), expected);
}

}  // namespace
