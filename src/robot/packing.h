// The packet that hands a moved message to the tosser, which cannot toss its
// bad-mail area again. It is made under a hidden name in the packet
// directory together with the working copy, written while the message is
// copied into that copy, flushed before the working copy replaces the
// message, and given its packet name after that: a packet stands only for a
// message that was moved, and a message is packed once. A run ended in
// between leaves a hidden packet that the next run places
// (FinishInterruptedWork).
#pragma once

// Standard library.
#include <string>
#include <string_view>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/address.h"

// Records and output.
#include "files/msg_header.h"

struct PacketInMaking {
  PacketInMaking() = default;
  PacketInMaking(const PacketInMaking&) = delete;
  PacketInMaking& operator=(const PacketInMaking&) = delete;
  // A hidden packet that was not placed is removed, unless `keep` says it
  // waits for the next run.
  ~PacketInMaking();

  File file;
  std::string hiddenPath;  // empty when it could not be made
  std::string path;        // the name it is meant to take, for reports
  bool textEnded = false;  // the text's first NUL was met: nothing more is packed
  bool keep = false;
  int error = 0;  // the errno of a failure to make or write it
};

// The system's own address (MAINAKA), where a packet goes, and where one
// comes from when the tosser's block names no origin.
Address OwnAddress();

// Makes the empty hidden packet for the message whose working copy is
// `copyPath`, as soon as that copy is made: a packet directory that cannot
// take it is known before anyone is told of the message. False when it
// could not be made: then the failure was reported with the name the packet
// was meant to take.
bool MakePacket(PacketInMaking* packet, const std::string& copyPath);
// Writes into the packet made by MakePacket the packet header from `origin`
// to the system's own address, the packed message of `header`, and the
// first piece of its `text`.
void StartPacket(PacketInMaking* packet, const MsgHeader& header, const Address& origin,
                 std::string_view text);
// Adds the next piece of the message's text; from its first NUL on nothing.
void AddPacketText(PacketInMaking* packet, std::string_view text);
// Ends the packet and makes it durable. False when it could not be
// written: then the failure was reported and the packet dropped.
bool FinishPacket(PacketInMaking* packet);
// Removes the hidden packet of a message that is not moved. True when
// nothing of it is left. While it is, the message's working copy must stay
// too: the next run tells by the working copy that the packet is not due,
// and a removed copy's inode may come to another message.
bool DropPacket(PacketInMaking* packet);
// Gives the finished packet its name and logs it. When that fails, the
// failure is reported and the hidden packet is kept for the next run.
void PlacePacketInMaking(PacketInMaking* packet);
