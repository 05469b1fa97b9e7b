// Packets for the tosser: their bytes, their names and the tags of the
// hidden ones (see packet.h).
#include "files/packet.h"

// Standard library.
#include <cstdio>
#include <map>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/dates.h"
#include "util/text.h"

namespace {

// A program without a product code of its own, version 0.02.
constexpr unsigned char kProductCode = 0xFE;
constexpr unsigned char kRevisionMajor = 0;
constexpr unsigned char kRevisionMinor = 2;
// The capability word: type 2+ only.
constexpr uint16_t kCapabilities = 0x0001;

void PutWord(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void PutByte(std::string& out, unsigned char value) { out += static_cast<char>(value); }

// `text` cut to leave room for its NUL in a field of `width` bytes, and the NUL.
void PutText(std::string& out, std::string_view text, size_t width) {
  out.append(text.substr(0, width - 1));
  out += '\0';
}

// The packet numbers of each packet directory: the next one to try.
std::map<std::string, uint32_t> nextPacketNumbers;

std::string PacketPath(const std::string& dir, uint32_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "%08x.pkt", static_cast<unsigned>(number));
  return dir + name;
}

// The number of a packet's name ("0a1b2c3d.pkt" in any case); false for
// another name.
bool PacketNumberOf(const std::string& name, uint32_t* number) {
  if (name.size() != 12 || UpperCopy(name.substr(8)) != ".PKT") return false;
  uint32_t value = 0;
  for (size_t i = 0; i < 8; ++i) {
    char c = name[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  *number = value;
  return true;
}

uint32_t& NextNumber(const std::string& dir) {
  auto known = nextPacketNumbers.find(dir);
  if (known != nextPacketNumbers.end()) return known->second;
  uint32_t next = static_cast<uint32_t>(CurrentTime());
  for (const std::string& name : ListFileNames(dir)) {
    uint32_t number;
    if (PacketNumberOf(name, &number) && number + 1 > next) next = number + 1;
  }
  return nextPacketNumbers[dir] = next;
}

}  // namespace

std::string PacketHeader(const Address& origin, const Address& destination, const std::tm& made) {
  std::string out;
  out.reserve(kPacketHeaderSize);
  PutWord(out, origin.node);
  PutWord(out, destination.node);
  PutWord(out, made.tm_year + 1900);
  PutWord(out, made.tm_mon);  // 0 for January
  PutWord(out, made.tm_mday);
  PutWord(out, made.tm_hour);
  PutWord(out, made.tm_min);
  PutWord(out, made.tm_sec);
  PutWord(out, 0);  // baud
  PutWord(out, 2);  // packet type
  PutWord(out, origin.net);
  PutWord(out, destination.net);
  PutByte(out, kProductCode);
  PutByte(out, kRevisionMajor);
  out.append(8, '\0');  // no password
  PutWord(out, origin.zone);
  PutWord(out, destination.zone);
  PutWord(out, 0);  // auxiliary net: the origin's net stands in its own field
  // The capability word's byte-swapped copy, by which a reader knows it.
  PutByte(out, static_cast<unsigned char>(kCapabilities >> 8));
  PutByte(out, static_cast<unsigned char>(kCapabilities & 0xFF));
  PutByte(out, 0);  // product code, high byte
  PutByte(out, kRevisionMinor);
  PutWord(out, kCapabilities);
  PutWord(out, origin.zone);
  PutWord(out, destination.zone);
  PutWord(out, origin.point);
  PutWord(out, destination.point);
  out.append(4, '\0');  // product data
  return out;
}

std::string PackedMessageStart(const MsgHeader& header, const Address& origin, const Address& destination) {
  std::string out;
  PutWord(out, 2);  // message type
  PutWord(out, origin.node);
  PutWord(out, destination.node);
  PutWord(out, origin.net);
  PutWord(out, destination.net);
  PutWord(out, header.Attribute);
  PutWord(out, static_cast<uint16_t>(header.cost));
  // The date text fills its 20 bytes, a NUL behind it.
  std::string date = FieldText(header.DateTime).substr(0, 19);
  out += date;
  out.append(20 - date.size(), '\0');
  PutText(out, FieldText(header.toUserName), 36);
  PutText(out, FieldText(header.fromUserName), 36);
  PutText(out, FieldText(header.subject), 72);
  return out;
}

std::string NextPacketPath(const std::string& dir) { return PacketPath(dir, NextNumber(dir)); }

std::string PlacePacket(const std::string& hiddenPath, const std::string& dir) {
  uint32_t& next = NextNumber(dir);
  for (int attempt = 0; attempt < 1000; ++attempt, ++next) {
    std::string path = PacketPath(dir, next);
    MoveOutcome outcome = MoveFileNoReplace(hiddenPath, path).outcome;
    if (outcome == MoveOutcome::kNameTaken) continue;
    if (outcome != MoveOutcome::kMoved) break;
    ++next;
    return path;
  }
  return std::string();
}

void ForgetPacketNumbers() { nextPacketNumbers.clear(); }

std::string PacketTag(unsigned long long device, unsigned long long inode) {
  char tag[48];
  std::snprintf(tag, sizeof tag, "pkt%llx.%llx", device, inode);
  return tag;
}

bool ReadPacketTag(std::string_view tag, unsigned long long* device, unsigned long long* inode) {
  if (tag.substr(0, 3) != "pkt") return false;
  std::string text(tag.substr(3));
  // Only a tag as PacketTag writes it: sscanf alone would take blanks and signs.
  return std::sscanf(text.c_str(), "%llx.%llx", device, inode) == 2 && PacketTag(*device, *inode) == tag;
}
