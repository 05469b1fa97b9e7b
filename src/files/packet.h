// FidoNet packets of type 2+ (FTS-0001 with the zone, point and capability
// fields behind the password) that hand a moved message to the tosser, and
// their names in the packet directory: eight hex digits and ".pkt".
// Numbers are 16-bit little-endian words.
#pragma once

// Standard library.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// Utility library.
#include "util/address.h"

// Records and output.
#include "files/msg_header.h"

inline constexpr size_t kPacketHeaderSize = 58;

// The packet header from `origin` to `destination`, made at the local time
// `made`, without a password.
std::string PacketHeader(const Address& origin, const Address& destination, const std::tm& made);

// A packed message up to its text: the message type 2, the nets and nodes
// of the packet's `origin` and `destination`, and the attribute, cost, date
// text, names and subject of the stored message's `header`. The date text
// fills 20 bytes, the names and the subject are NUL-terminated within their
// 36 and 72 bytes; a longer text is cut. The text follows, up to its first
// NUL, and then kPacketEnd.
std::string PackedMessageStart(const MsgHeader& header, const Address& origin, const Address& destination);

// What follows the text of the packet's one message: the text's NUL and the
// zero word that ends the packet.
inline constexpr std::string_view kPacketEnd{"\0\0\0", 3};

// The path the next packet in `dir` (a held directory text ending in a
// backslash) is meant to take: one more than the highest packet number there
// or, when that is lower, the current time in seconds, so that names do not
// come round again soon after a tosser took the packets.
std::string NextPacketPath(const std::string& dir);
// Gives the complete hidden file `hiddenPath` the next packet name in `dir`
// that no file has, never replacing one. Returns the final path; empty when
// that failed, and then the hidden file stays where it is.
std::string PlacePacket(const std::string& hiddenPath, const std::string& dir);
// Drops the packet numbers held for the run.
void ForgetPacketNumbers();

// The tag that a hidden packet's name carries (see File::CreateTemporary):
// the identity (device and inode) of the working copy whose move over its
// message commits the packet. A hidden packet whose working copy has become
// a message is due; any other is not.
std::string PacketTag(unsigned long long device, unsigned long long inode);
// The identity a tag names; false for a tag that is not a packet's.
bool ReadPacketTag(std::string_view tag, unsigned long long* device, unsigned long long* inode);
