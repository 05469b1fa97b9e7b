// Unit tests of the stored message header: its layout and its text fields.
#include "files/msg_header.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the header's layout against bytes written out by hand. NoticeHeader and NoticeHeaderBytes
// describe the same message, one as a filled struct and one as a literal byte string, so a test
// can serialize the first, parse the second and compare. Other tests set a few bytes at fixed
// offsets in 190 zeros, or cut or lengthen the input. Bytes turns the serialized array into a
// string, which makes whole headers comparable in one step.
std::string Bytes(const MsgHeader& header) {
  auto raw = SerializeHeader(header);
  return std::string(reinterpret_cast<const char*>(raw.data()), raw.size());
}

// The header of the notice of 15 July 2012 to Test User at 2:240/5678.9 from
// 2:240/100, filled the way the notice writer fills it.
MsgHeader NoticeHeader() {
  MsgHeader h;
  // The blanks must come before the texts: SetFieldText writes the text and one NUL and leaves the
  // rest, so these blanks are what stands behind the NUL in the expected bytes.
  h.fromUserName.fill(' ');
  h.toUserName.fill(' ');
  h.subject.fill(' ');
  SetFieldText(h.fromUserName, "Kandu/2");
  SetFieldText(h.toUserName, "Test User");
  SetFieldText(h.subject, "Deine Mail in: OLD.ECHO");
  // Needs no blanks first: its 19 characters and the NUL take all 20 bytes.
  SetFieldText(h.DateTime, "15 Jul 12  12:34:56");
  h.destNode = 5678;
  h.origNode = 100;
  h.origNet = 240;
  h.destNet = 240;
  h.destZone = 2;
  h.origZone = 2;
  h.destPoint = 9;
  h.Attribute = 0x0181;
  return h;
}

std::string NoticeHeaderBytes() {
  std::string b;
  // Each text line adds up to its field's width: here 7 + 1 + 28 = 36, for the subject 23 + 1 + 48
  // = 72.
  b += std::string("Kandu/2") + '\0' + std::string(28, ' ');
  b += std::string("Test User") + '\0' + std::string(26, ' ');
  b += std::string("Deine Mail in: OLD.ECHO") + '\0' + std::string(48, ' ');
  b += std::string("15 Jul 12  12:34:56") + '\0';
  // The explicit length of 26 (13 words of 2 bytes) is needed because the literal starts with a
  // NUL, at which a plain C string would end.
  b += std::string(
      "\x00\x00"   // timesRead
      "\x2E\x16"   // destNode 5678
      "\x64\x00"   // origNode 100
      "\x00\x00"   // cost
      "\xF0\x00"   // origNet 240
      "\xF0\x00"   // destNet 240
      "\x02\x00"   // destZone
      "\x02\x00"   // origZone
      "\x09\x00"   // destPoint
      "\x00\x00"   // origPoint
      "\x00\x00"   // replyTo
      "\x81\x01"   // Attribute
      "\x00\x00",  // nextReply
      26);
  return b;
}

TEST(MsgHeaderTest, NoticeHeaderIsByteIdenticalToTheFileLayout) {
  std::string bytes = Bytes(NoticeHeader());
  ASSERT_EQ(bytes.size(), kMsgHeaderSize);
  EXPECT_EQ(bytes, NoticeHeaderBytes());
  // origNet stands behind 164 bytes of text and four words: 164 + 4 * 2 = 172.
  EXPECT_EQ(bytes.substr(172, 2), std::string("\xF0\x00", 2));
  EXPECT_EQ(bytes.substr(186, 2), std::string("\x81\x01", 2));
}

TEST(MsgHeaderTest, ParsedFileLayoutGivesEveryField) {
  MsgHeader h = ParseHeader(NoticeHeaderBytes());
  EXPECT_EQ(FieldText(h.fromUserName), "Kandu/2");
  EXPECT_EQ(FieldText(h.toUserName), "Test User");
  EXPECT_EQ(FieldText(h.subject), "Deine Mail in: OLD.ECHO");
  EXPECT_EQ(FieldText(h.DateTime), "15 Jul 12  12:34:56");
  EXPECT_EQ(h.destNode, 5678);
  EXPECT_EQ(h.origNode, 100);
  EXPECT_EQ(h.origNet, 240);
  EXPECT_EQ(h.destNet, 240);
  EXPECT_EQ(h.destZone, 2);
  EXPECT_EQ(h.origZone, 2);
  EXPECT_EQ(h.destPoint, 9);
  EXPECT_EQ(h.origPoint, 0);
  EXPECT_EQ(h.Attribute, 0x0181);
  // Writing the parsed header again also proves that the blanks behind each NUL were kept, which
  // FieldText does not show.
  EXPECT_EQ(Bytes(h), NoticeHeaderBytes());
}

TEST(MsgHeaderTest, NumbersReadBackSigned) {
  std::string bytes(kMsgHeaderSize, '\0');
  bytes[172] = '\x00';  // origNet 0x8000
  bytes[173] = '\x80';
  bytes[168] = '\xFF';  // origNode 0xFFFF
  bytes[169] = '\xFF';
  bytes[186] = '\xFF';  // Attribute keeps all 16 bits
  bytes[187] = '\xFF';
  MsgHeader h = ParseHeader(bytes);
  // The low byte comes first, so 00 80 is 0x8000, which is -32768 as a signed word.
  EXPECT_EQ(h.origNet, -32768);
  EXPECT_EQ(h.origNode, -1);
  EXPECT_EQ(h.Attribute, 0xFFFF);
  EXPECT_EQ(Bytes(h), bytes);
}

TEST(MsgHeaderTest, FullWidthNameHasNoNulAndStopsAtItsField) {
  std::string bytes(kMsgHeaderSize, '\0');
  std::string name = "Maximilian Mustermann-Testnutzerling";  // 36 characters
  ASSERT_EQ(name.size(), 36u);
  // The name takes bytes 0 to 35 with no NUL, and toUserName begins at byte 36. A reader that
  // looked only for a NUL would run on and return the name with "All" behind it.
  bytes.replace(0, 36, name);
  bytes.replace(36, 3, "All");
  MsgHeader h = ParseHeader(bytes);
  EXPECT_EQ(FieldText(h.fromUserName), name);
  EXPECT_EQ(FieldText(h.toUserName), "All");
}

TEST(MsgHeaderTest, WriterCutsToTheFieldAndLeavesTheNextFieldAlone) {
  MsgHeader h;
  h.toUserName.fill('x');
  // Four characters more than the field holds; written uncut, they would land behind the field.
  std::string longName(40, 'N');
  SetFieldText(h.fromUserName, longName);
  EXPECT_EQ(FieldText(h.fromUserName), std::string(36, 'N'));
  EXPECT_EQ(FieldText(h.toUserName), std::string(36, 'x'));

  // A shorter text gets its NUL; what stood behind it stays.
  SetFieldText(h.toUserName, "Bob");
  std::string field(h.toUserName.data(), h.toUserName.size());
  EXPECT_EQ(field, std::string("Bob") + '\0' + std::string(32, 'x'));
}

TEST(MsgHeaderTest, ShortInputReadsAsZeros) {
  MsgHeader empty = ParseHeader("");
  EXPECT_EQ(Bytes(empty), std::string(kMsgHeaderSize, '\0'));

  // Cut inside origNode: its low byte is there, the high byte and all behind it are 0.
  std::string bytes = NoticeHeaderBytes().substr(0, 169);
  MsgHeader h = ParseHeader(bytes);
  EXPECT_EQ(FieldText(h.DateTime), "15 Jul 12  12:34:56");
  EXPECT_EQ(h.destNode, 5678);
  // Byte 168, the last one given, is 0x64, so 100 survives the cut because it fits in the low byte
  // alone.
  EXPECT_EQ(h.origNode, 100);
  EXPECT_EQ(h.origNet, 0);
  EXPECT_EQ(h.Attribute, 0);
  EXPECT_EQ(Bytes(h), bytes + std::string(kMsgHeaderSize - 169, '\0'));
}

TEST(MsgHeaderTest, BytesBehindTheHeaderAreNotRead) {
  // In this input the message text follows the header directly; parsing has to stop at byte 190.
  std::string bytes = NoticeHeaderBytes() + "AREA:OLD.ECHO\r";
  EXPECT_EQ(Bytes(ParseHeader(bytes)), NoticeHeaderBytes());
}

}  // namespace
