// Unit tests of the address rules: the strict reading, the one written
// text, and the lenient reading of a notice's addresses.
#include "util/address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What a message or a DOWNLINK line may name: every form that is an address
// is read and written back in its one text; everything else is refused.
TEST(AddressTest, ReadsOnlyAddressesAndWritesOneText) {
  const struct {
    const char* text;
    const char* written;  // nullptr: refused
  } cases[] = {
      {"2:240/5", "2:240/5"},
      {"2:240/500.1", "2:240/500.1"},
      {"2:240/5678.0", "2:240/5678"},
      {"02:0240/01234.00", "2:240/1234"},
      {"00002:00240/01234.00007", "2:240/1234.7"},
      {"0:0/0", "0:0/0"},
      {"65535:65535/65535.65535", "65535:65535/65535.65535"},
      // Refused: out of range, too many digits, missing parts.
      {"2:99999/70000.9", nullptr},
      {"2:240/65536", nullptr},
      {"2:240/5.65536", nullptr},
      {"2:240/000001", nullptr},
      {"240/5", nullptr},
      {"2:240", nullptr},
      {"2:240/", nullptr},
      {"2:/5", nullptr},
      {":240/5", nullptr},
      {"2:240/5.", nullptr},
      {"", nullptr},
      // Refused: anything but digits inside.
      {"2:240/502 12", nullptr},
      {" 2:240/5", nullptr},
      {"2:240/5 ", nullptr},
      {"2:240/5A", nullptr},
      {"2:240/5.3.4", nullptr},
      {"2:240/5/6", nullptr},
      {"2:-1/-5", nullptr},
      {"2:+240/5", nullptr},
      {"2:1/1\r\x01"
       "FLAGS DIR",
       nullptr},
      {"2:240/5\n", nullptr},
      {"2:240/5.1\x1b", nullptr},
      {"2:240/5%s", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    Address address{9, 9, 9, 9};
    bool read = ReadAddress(c.text, &address);
    EXPECT_EQ(read, c.written != nullptr);
    if (read) {
      EXPECT_EQ(AddressText(address), c.written);
    } else {
      EXPECT_EQ(AddressText(address), "9:9/9.9");  // left as it was
    }
  }
}

// The FMPT point: 1 to 5 digits of at most 65535, nothing else.
TEST(AddressTest, PartIsOneToFiveDigits) {
  const struct {
    std::string text;
    int value;  // -1: refused
  } cases[] = {
      {"7", 7},
      {"07", 7},
      {"0", 0},
      {"00000", 0},
      {"65535", 65535},
      {"65536", -1},
      {"000007", -1},
      {std::string(1004, '1'), -1},
      {"", -1},
      {"1\n31.12.2099 00:00:00 #TALK.GER @2:240/5", -1},
      {"7\x1b]0;pwned\x07", -1},
      {" 7", -1},
      {"-1", -1},
      {"+7", -1},
      {"7x", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    int value = -1;
    EXPECT_EQ(ReadAddressPart(c.text, &value), c.value >= 0);
    EXPECT_EQ(value, c.value);
  }
}

// The address a notice goes to and comes from, read part by part as atoi
// reads it.
TEST(AddressTest, ParseAddressReadsNumbersAsAtoi) {
  const struct {
    const char* text;
    int zone, net, node, point;
    const char* withoutPoint;
  } cases[] = {
      {"2:240/5678.9", 2, 240, 5678, 9, "2:240/5678"},
      {"2:240/100", 2, 240, 100, 0, "2:240/100"},
      {"240/100", 240, 240, 100, 0, "240/100"},
      {"2:240", 2, 240, 2, 0, "2:240"},
      {"2:240/5.x", 2, 240, 5, 0, "2:240/5"},
      {"2:-1/-5", 2, -1, -5, 0, "2:-1/-5"},
      {"", 0, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ParsedAddress a = ParseAddress(c.text);
    EXPECT_EQ(a.zone, c.zone);
    EXPECT_EQ(a.net, c.net);
    EXPECT_EQ(a.node, c.node);
    EXPECT_EQ(a.point, c.point);
    EXPECT_EQ(a.withoutPoint, c.withoutPoint);
  }
}

}  // namespace
