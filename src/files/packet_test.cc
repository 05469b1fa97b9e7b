// Unit tests of the packets for the tosser: their bytes, their names in the
// packet directory and the tags of hidden ones.
#include "files/packet.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "os/platform.h"
#include "support/harness.h"
#include "util/dates.h"

namespace {

using testing_support::ListDir;
using testing_support::MakeDir;
using testing_support::ReadFile;
using testing_support::ScopedUtcClock;
using testing_support::TempDir;
using testing_support::UtcSeconds;
using testing_support::WriteFile;

// One expected run of bytes: where it starts, what it holds, and the label that a failure prints
// for it.
struct Field {
  size_t offset;
  std::string bytes;
  const char* what;
};

// Every byte of `bytes`, field by field in order, as the table gives it.
void ExpectFields(const std::string& bytes, const std::vector<Field>& fields) {
  // The end of the field before. Each row has to start exactly here, and the last row has to end
  // at the size of the packet bytes, so neither a byte missing from the table nor one appended to
  // the output goes unnoticed.
  size_t next = 0;
  for (const Field& f : fields) {
    SCOPED_TRACE(f.what);
    EXPECT_EQ(f.offset, next) << "the table leaves a gap or overlaps";
    EXPECT_EQ(bytes.substr(f.offset, f.bytes.size()), f.bytes);
    next = f.offset + f.bytes.size();
  }
  EXPECT_EQ(bytes.size(), next);
}

// Takes ints because a value such as 0xFE does not fit a signed char and could not stand in a
// braced list of chars; the cast then keeps its bit pattern.
std::string B(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

TEST(PacketTest, HeaderBytes) {
  // Starts from a filled tm and sets the six fields that PacketHeader reads, so the time zone of
  // the machine has no effect on the bytes.
  std::tm made = LocalTime(static_cast<std::time_t>(0));
  made.tm_year = 2012 - 1900;
  made.tm_mon = 6;  // July
  made.tm_mday = 15;
  made.tm_hour = 12;
  made.tm_min = 34;
  made.tm_sec = 56;
  // Every number differs, so that a field in the wrong place shows.
  std::string header = PacketHeader(Address{2, 240, 1, 3}, Address{3, 1031, 100, 7}, made);
  // Words stand low byte first: the year 2012 is 0x07DC and comes out as DC 07, the net 1031 is
  // 0x0407 and comes out as 07 04. The zones are expected twice, at 34 and at 46.
  ExpectFields(header, {
                           {0, B({0x01, 0x00}), "origNode"},
                           {2, B({0x64, 0x00}), "destNode"},
                           {4, B({0xDC, 0x07}), "year"},
                           {6, B({0x06, 0x00}), "month, from 0"},
                           {8, B({0x0F, 0x00}), "day"},
                           {10, B({0x0C, 0x00}), "hour"},
                           {12, B({0x22, 0x00}), "minute"},
                           {14, B({0x38, 0x00}), "second"},
                           {16, B({0x00, 0x00}), "baud"},
                           {18, B({0x02, 0x00}), "packet type 2"},
                           {20, B({0xF0, 0x00}), "origNet"},
                           {22, B({0x07, 0x04}), "destNet"},
                           {24, B({0xFE}), "product code, low byte"},
                           {25, B({0x00}), "revision, major"},
                           {26, std::string(8, '\0'), "password: none"},
                           {34, B({0x02, 0x00}), "qOrigZone"},
                           {36, B({0x03, 0x00}), "qDestZone"},
                           {38, B({0x00, 0x00}), "auxNet"},
                           {40, B({0x00, 0x01}), "capability word, byte-swapped copy"},
                           {42, B({0x00}), "product code, high byte"},
                           {43, B({0x02}), "revision, minor"},
                           {44, B({0x01, 0x00}), "capability word: type 2+"},
                           {46, B({0x02, 0x00}), "origZone"},
                           {48, B({0x03, 0x00}), "destZone"},
                           {50, B({0x03, 0x00}), "origPoint"},
                           {52, B({0x07, 0x00}), "destPoint"},
                           {54, std::string(4, '\0'), "product data"},
                       });
  EXPECT_EQ(header.size(), kPacketHeaderSize);
}

MsgHeader StoredHeader() {
  MsgHeader h;
  SetFieldText(h.fromUserName, "Erika Muster");
  SetFieldText(h.toUserName, "All");
  SetFieldText(h.subject, "Umzug");
  SetFieldText(h.DateTime, "05 Jul 12  10:00:00");
  // The stored message's own addresses are not the packed message's.
  h.origNet = h.destNet = 7;
  h.origNode = h.destNode = 8;
  // Differs in its two bytes, so that a swapped word shows: 02 81 is expected.
  h.Attribute = 0x8102;
  h.cost = 5;
  return h;
}

TEST(PacketTest, PackedMessageBytes) {
  std::string start = PackedMessageStart(StoredHeader(), Address{2, 240, 1, 0}, Address{2, 1031, 100, 1});
  // Only the date has a fixed width here, so the offsets behind it depend on the texts: "All" and
  // its NUL take 34 to 37, "Erika Muster" and its NUL 38 to 50, and the subject starts at 51.
  ExpectFields(start, {
                          {0, B({0x02, 0x00}), "message type 2"},
                          {2, B({0x01, 0x00}), "origNode"},
                          {4, B({0x64, 0x00}), "destNode"},
                          {6, B({0xF0, 0x00}), "origNet"},
                          {8, B({0x07, 0x04}), "destNet"},
                          {10, B({0x02, 0x81}), "attribute"},
                          {12, B({0x05, 0x00}), "cost"},
                          {14, std::string("05 Jul 12  10:00:00") + '\0', "date text"},
                          {34, std::string("All") + '\0', "toUserName"},
                          {38, std::string("Erika Muster") + '\0', "fromUserName"},
                          {51, std::string("Umzug") + '\0', "subject"},
                      });
}

// Texts that fill or overflow a field of the stored header keep to the
// packed message's limits: a NUL ends each within its bytes.
TEST(PacketTest, TextsAreCutToTheirLimits) {
  struct Case {
    const char* what;
    std::string from, date;
    std::string wantFrom, wantDate;  // as packed, NULs included
  };
  // A name of 36 characters keeps 35 and a NUL. A date of 20 characters keeps 19, losing its last
  // digit. A date of 8 characters is padded with 12 NULs, while an empty name shrinks to a single
  // NUL.
  const Case cases[] = {
      {"a name that fills its field", std::string(36, 'n'), "05 Jul 12  10:00:00",
       std::string(35, 'n') + '\0', std::string("05 Jul 12  10:00:00") + '\0'},
      {"a date text of 20 characters", "Hans", "05 Jul 2012 10:00:00", std::string("Hans") + '\0',
       std::string("05 Jul 2012 10:00:0") + '\0'},
      {"a short date, an empty name", "", "5 Jul 12", std::string(1, '\0'),
       std::string("5 Jul 12") + std::string(12, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MsgHeader h = StoredHeader();
    // StoredHeader has already put texts here; clearing them leaves nothing of a longer one behind
    // the text of the case.
    h.fromUserName.fill('\0');
    h.DateTime.fill('\0');
    SetFieldText(h.fromUserName, c.from);
    SetFieldText(h.DateTime, c.date);
    SetFieldText(h.subject, std::string(80, 's'));
    std::string start = PackedMessageStart(h, Address{}, Address{});
    // The addresses fill only the bytes before 14, so the default ones passed above do not matter
    // to these checks.
    EXPECT_EQ(start.substr(14, 20), c.wantDate);
    // The recipient stays "All", which puts the sender at 38 in every case. The subject follows
    // the sender's NUL directly, at 39 for the empty name, and is compared to the end of the
    // string, so that extra bytes behind it fail too.
    EXPECT_EQ(start.substr(38, c.wantFrom.size()), c.wantFrom);
    EXPECT_EQ(start.substr(38 + c.wantFrom.size()), std::string(71, 's') + '\0');
  }
}

class PacketNames : public testing_support::GlobalsTest {
 protected:
  ScopedUtcClock clock_{"2012-07-15 12:34:56"};
  TempDir dir;
  std::string held = dir.path + "/";
  std::string now = [] {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(UtcSeconds("2012-07-15 12:34:56")));
    return std::string(hex);
  }();
  std::string Hidden(const std::string& bytes) {
    TemporaryFile temp = File::CreateTemporary(held, "x");
    temp.file.Write(bytes);
    EXPECT_TRUE(temp.file.Close());
    return temp.heldPath;
  }
};

TEST_F(PacketNames, NamesFollowTheClockAndTheHighestPacket) {
  struct Case {
    const char* what;
    std::vector<std::string> present;
    std::string next;
  };
  // The highest number counts, not the last one listed: f0000001 leads to f0000002. The names of
  // the last case fail by length, by a digit that is not hex, or by extension, so the clock
  // decides.
  const Case cases[] = {
      {"an empty directory", {}, now + ".pkt"},
      {"older packets", {"00000001.pkt", "0a1b2c3d.PKT"}, now + ".pkt"},
      {"a packet ahead of the clock, in any case", {"F0000000.PKT", "f0000001.Pkt"}, "f0000002.pkt"},
      {"names that are no packets",
       {"f0000001.pkt.bak", "g0000001.pkt", "f000001.pkt", "F0000001.OUT"},
       now + ".pkt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The next number is held by directory path after the first listing, so files added to a
    // shared directory by a later case would not be counted.
    TempDir fresh;
    for (const std::string& name : c.present) WriteFile(fresh / name, "");
    EXPECT_EQ(NextPacketPath(fresh.path + "/"), fresh.path + "/" + c.next);
  }
}

// A packet takes a name no file has, in any case, and never replaces one;
// the next one takes the next number.
TEST_F(PacketNames, PlacedPacketsTakeFreeNames) {
  // This call has to come before the foreign file is written. It fixes the number to try, so
  // PlacePacket runs into the taken name and has to step over it instead of finding a higher
  // number by listing.
  const std::string first = NextPacketPath(held);
  ASSERT_EQ(first, held + now + ".pkt");
  std::string taken = now;
  for (char& c : taken) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  WriteFile(dir / (taken + ".PKT"), "foreign");

  std::string placed = PlacePacket(Hidden("one"), held);
  ASSERT_NE(placed, "");
  EXPECT_NE(placed, first);
  EXPECT_EQ(ReadFile(placed), "one");
  EXPECT_EQ(ReadFile(dir / (taken + ".PKT")), "foreign");
  std::string second = PlacePacket(Hidden("two"), held);
  EXPECT_EQ(std::stoul(second.substr(held.size(), 8), nullptr, 16),
            std::stoul(placed.substr(held.size(), 8), nullptr, 16) + 1);
  EXPECT_EQ(ReadFile(second), "two");
  // The foreign file and the two packets: both hidden names are gone after the moves.
  EXPECT_EQ(ListDir(dir.path).size(), 3u);
}

TEST_F(PacketNames, PacketThatCannotBePlacedStaysHidden) {
  std::string hidden = Hidden("packet");
  EXPECT_EQ(PlacePacket(hidden, held + "missing/"), "");
  EXPECT_EQ(ReadFile(hidden), "packet");
}

TEST(PacketTagTest, ReadsBackOnlyItsOwnTags) {
  unsigned long long device = 0, inode = 0;
  // The inode needs more than 32 bits, which shows that its full width survives the round trip.
  ASSERT_TRUE(ReadPacketTag(PacketTag(0x803, 1234567890123ull), &device, &inode));
  EXPECT_EQ(device, 0x803u);
  EXPECT_EQ(inode, 1234567890123ull);
  // Some of these scan as two numbers, such as "pkt01.2" and "pkt0x1.2", but PacketTag would write
  // both as "pkt1.2", and that comparison rejects them.
  for (const char* tag : {"", "pkt", "pkt1", "pkt1.", "pkt.1", "pkt1.2x", "pkt 1.2", "pkt-1.2",
                          "pkt0x1.2", "pkt01.2", "PKT1.2", "3132", "C1a2b3c4d"}) {
    SCOPED_TRACE(tag);
    EXPECT_FALSE(ReadPacketTag(tag, &device, &inode));
  }
}

}  // namespace
