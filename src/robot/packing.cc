// The packet of a moved message (see packing.h).
#include "robot/packing.h"

// Standard library.
#include <cerrno>
#include <utility>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/dates.h"

// Records and output.
#include "core/console.h"
#include "core/fail.h"
#include "core/log.h"
#include "core/settings.h"
#include "files/packet.h"

// Covers a message given up on the way, by a return or an exception. After a successful placing
// `hiddenPath` is empty, so nothing is removed.
PacketInMaking::~PacketInMaking() {
  if (!keep) DropPacket(this);
}

Address OwnAddress() {
  ParsedAddress own = ParseAddress(settings.mainAka);
  return Address{own.zone, own.net, own.node, own.point};
}

bool MakePacket(PacketInMaking* packet, const std::string& copyPath) {
  packet->path = NextPacketPath(settings.packetDir);
  // Tagged with the working copy's identity: once that copy is the message,
  // the packet is due.
  FileState copy;
  if (GetFileState(copyPath, &copy)) {
    TemporaryFile made = File::CreateTemporary(settings.packetDir, PacketTag(copy.device, copy.inode));
    packet->file = std::move(made.file);
    packet->hiddenPath = std::move(made.heldPath);
  }
  // Reached with a closed file both when the working copy's state could not be read and when the
  // hidden file could not be made.
  if (packet->file.IsOpen()) return true;
  packet->error = errno;
  ReportNotWritten(packet->path, false, packet->error);
  return false;
}

void StartPacket(PacketInMaking* packet, const MsgHeader& header, const Address& origin,
                 std::string_view text) {
  Address destination = OwnAddress();
  packet->file.Write(PacketHeader(origin, destination, LocalTime(CurrentTime())));
  packet->file.Write(PackedMessageStart(header, origin, destination));
  AddPacketText(packet, text);
}

void AddPacketText(PacketInMaking* packet, std::string_view text) {
  if (packet->textEnded) return;
  size_t nul = text.find('\0');
  packet->textEnded = nul != std::string_view::npos;
  // Without a NUL `nul` is npos and the whole piece is written; of "ab\0cd" only "ab" is.
  packet->file.Write(text.substr(0, nul));
}

bool FinishPacket(PacketInMaking* packet) {
  // An empty hidden path means that MakePacket failed or the packet was dropped, so there is
  // nothing to end.
  bool created = !packet->hiddenPath.empty();
  if (created) {
    packet->file.Write(kPacketEnd);
    bool written = packet->file.Sync();
    // Kept before Close can overwrite errno; Close's own error counts only when Sync succeeded.
    packet->error = errno;
    bool closed = packet->file.Close();
    if (closed && written) return true;
    if (written) packet->error = errno;
  }
  ReportNotWritten(packet->path, created, packet->error);
  DropPacket(packet);
  return false;
}

bool DropPacket(PacketInMaking* packet) {
  packet->file.Close();
  // The path is forgotten only once the file is gone, so a later call, at the latest the
  // destructor's, tries the removal again.
  if (!packet->hiddenPath.empty() && RemoveFile(packet->hiddenPath)) packet->hiddenPath.clear();
  return packet->hiddenPath.empty();
}

void PlacePacketInMaking(PacketInMaking* packet) {
  std::string placed = PlacePacket(packet->hiddenPath, settings.packetDir);
  if (placed.empty()) {
    // Without this the destructor would remove the finished packet, although its message has
    // already been replaced.
    packet->keep = true;
    ReportNotWritten(packet->path, true, errno);
    return;
  }
  // The file now has its packet name; the destructor must not go looking for the hidden one.
  packet->hiddenPath.clear();
  WriteLog("Paket " + placed, LogKind::kDecision);
}
