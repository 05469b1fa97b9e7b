// The road of one bad message, top to bottom: examine its first chunk,
// decide what becomes of it, tell its poster, and move it into the
// replacement echo. Each step returns what it decided; the run state takes
// it here, on the road.
#include "robot/process.h"

// Standard library.
#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/address.h"
#include "util/text.h"

// Records and output.
#include "core/abort.h"
#include "core/console.h"
#include "core/fail.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "files/msg_header.h"

// Bookkeeping and notices.
#include "files/echo_table.h"
#include "files/msg_text.h"
#include "files/notice_list.h"
#include "robot/decide.h"
#include "robot/examine.h"
#include "robot/notice.h"
#include "robot/packing.h"
#include "robot/rewrite.h"

namespace {

constexpr size_t kChunkSize = 1024;

// The message as it is read: a chunk at a time, as far as its size when it
// was opened. No read is spent on finding its end, and a message that grew
// meanwhile is not replaced (see MoveMessage).
struct MessageReader {
  File& file;
  const std::string& path;
  long long unread = 0;
  long long readUpTo = 0;  // where the next read starts
};

// The next chunk into `buffer`; empty at the end.
std::string_view ReadChunk(MessageReader& reader, char* buffer) {
  if (reader.unread <= 0) return std::string_view();
  size_t n = reader.file.Read(buffer, static_cast<size_t>(std::min<long long>(kChunkSize, reader.unread)));
  if (reader.file.Failed()) EndRunUnreadable(reader.path, errno);
  reader.unread = n == 0 ? 0 : reader.unread - static_cast<long long>(n);
  reader.readUpTo += static_cast<long long>(n);
  return std::string_view(buffer, n);
}

// The text behind the first chunk as far as the examination needs it (up to
// its first NUL), scanned for the origin line ahead of its turn. Then the
// reading goes back to where the scan began, so that the working copy still
// gets every byte behind the first chunk, and however large the message, no
// more of it is held than a chunk.
void ScanBehind(MessageReader& reader, OriginScanner* origin) {
  const long long scanFrom = reader.readUpTo, unreadThere = reader.unread;
  char more[kChunkSize];
  for (std::string_view piece; !origin->ended && !(piece = ReadChunk(reader, more)).empty();)
    ScanOriginText(origin, piece);
  if (!reader.file.Seek(scanFrom)) EndRunUnreadable(reader.path, errno);
  reader.readUpTo = scanFrom;
  reader.unread = unreadThere;
}

// The working copy and what was made of it: 123.msg is rewritten as 123.msx,
// which then replaces it. It is made only for a message of a retired echo,
// the one kind that may be replaced; with a packet directory, its packet is
// made with it.
struct WorkingCopy {
  std::string path;
  File file;
  bool made = false;
  PacketInMaking* packet = nullptr;  // when packing
};

// Makes the working copy of `message`, and its packet when packing; false,
// and the failure reported, when either cannot be made. A copy whose packet
// failed stays made, to be removed unwritten as any copy that is not moved.
bool MakeWorkingCopy(const std::string& path, const File& message, WorkingCopy* copy) {
  copy->path = path;
  copy->path.back() = 'x';
  // Only ever a new file: an entry planted under its name (a link to a file
  // elsewhere) is removed, never written through.
  copy->file = File::CreateFresh(copy->path);
  if (!copy->file.IsOpen()) {
    ReportFileFailure("\nIch kann die Datei ", copy->path, " nicht oeffnen !?!\n", errno);
    WriteLog("Datei: " + ShownPath(copy->path) + " kann nicht geoeffnet werden!", LogKind::kError);
    return false;
  }
  copy->made = true;
  copy->file.TakeModeOf(message);
  return !copy->packet || MakePacket(copy->packet, copy->path);
}

// Removes the packet and then the working copy, which stays while the
// packet does (see DropPacket).
void DropPacketAndCopy(PacketInMaking& packet, const WorkingCopy& working) {
  if (DropPacket(&packet)) RemoveFile(working.path);
}

// A message whose handling did not complete: its stamp becomes the moment
// of the failure and the run keeps the marker, so the next run examines it
// again.
void LeaveForNextRun(const std::string& path) {
  SetModifiedNow(path);
  runState.messageLeft = 1;
}

// ---- Examine ----

void ReportNotRelevant(const std::string& path) {
  const std::string shown = ShownPath(path);
  ConsoleWrite("Bad-Mail " + shown + " nicht relevant...\n");
  WriteLog("Bad-Mail " + shown + " nicht relevant.", LogKind::kIrrelevant);
}

// A header without net and node (a tosser's bad mail) names no system:
// without a MSGID, only the origin line tells where the poster is, and it
// may stand behind the first chunk.
Poster FindPoster(const FirstLook& look, const MsgHeader& header, std::string_view chunk,
                  MessageReader& reader) {
  Address address = look.msgidAddress.value_or(look.headerAddress);
  bool known = true;
  if (OnlyOriginNamesPoster(look, header)) {
    OriginScanner origin;
    ScanOriginText(&origin, chunk);
    if (!origin.ended) ScanBehind(reader, &origin);
    known = ScannedOriginAddress(&origin, &address);
  }
  return Poster{AddressText(address), known};
}

// ---- Decide (robot/decide) and rewrite ----

// The first chunk of a message to be moved, rewritten, and what its packet
// takes of it.
struct MovedChunk {
  std::string rewritten;
  std::string packetText;  // with a packet directory
  Address packetOrigin;    // where that packet comes from
};

MovedChunk RewriteForMove(std::string_view chunk, const FirstLook& look, const TosserBlock& block) {
  MovedChunk moved;
  Rewritten rewritten = RewriteFirstChunk(chunk, look.areaPos, look.tag, block);
  if (!settings.packetDir.empty()) {
    moved.packetText = WithoutBlock(rewritten, block);
    moved.packetOrigin = block.hasOrigin ? block.origin : OwnAddress();
  }
  moved.rewritten = std::move(rewritten.chunk);
  return moved;
}

// ---- Tell ----

enum class Told {
  kNoAddress,  // nobody to tell: no notice, no list line, no mail flag
  kWaiting,    // told about this echo within the waiting time
  kNotWanted,  // the list allows a notice, but only downlinks are told
  kSent,       // the notice and its list line are written
  kFailed,     // the notice could not be written: nothing of it is left
};

// Tells the poster as the notice list allows (see CheckNoticeList): every
// poster with MSGANALLE, else the downlinks alone. Says in the log why
// nobody is told.
Told Tell(const Poster& poster, const MsgHeader& header) {
  if (!poster.known) {
    WriteLog("Keine MSG an " + poster.address + ", keine Adresse.", LogKind::kDecision);
    return Told::kNoAddress;
  }
  if (runState.noticeAllowed != 1) {
    WriteLog(Format("Keine MSG an %s, da noch keine %i Tage her.", poster.address.c_str(),
                    settings.waitDays),
             LogKind::kDecision);
    return Told::kWaiting;
  }
  if (settings.msgToAll != 1 && runState.senderIsDownlink != 1) return Told::kNotWanted;
  // A notice not sent is not reported as sent: no list line, no move, no
  // mail flag for it; the next run tries again.
  const std::string subject = "Deine Mail in: " + runState.currentEcho;
  if (!WriteNotice(settings.mainAka, FieldText(header.fromUserName), subject, poster.address,
                   FieldText(header.DateTime), /*listed=*/true))
    return Told::kFailed;
  return Told::kSent;
}

// ---- The examination, the decision and the notice ----

enum class Handled {
  kNotRelevant,  // no area line, or a tag without replacement
  kHandled,      // a retired echo, handled; the message is not moved
  kToMove,       // a retired echo, handled; the message is to be moved
  kLeft,         // its working copy or its notice failed: left for the next run
};

// Examines the first chunk `chunk`, decides and tells. With rewriting on, the
// working copy is made once the echo is found retired, and `moved` receives
// the new first chunk of a message to be moved.
Handled ExamineDecideTell(std::string_view chunk, const MsgHeader& header, bool rewriting,
                          MessageReader& reader, WorkingCopy& working, MovedChunk* moved) {
  const std::string& path = reader.path;
  FirstLook look = LookAtFirstChunk(chunk, header);
  if (look.areaPos == 0) return Handled::kNotRelevant;
  runState.currentEcho = look.echo;
  FindReplacementEcho(look.tag);  // sets echoFound, replacementEcho, echoDescription
  if (runState.echoFound != 1) {
    ReportNotRelevant(path);
    return Handled::kNotRelevant;
  }
  // Before anything is said of the find: a copy or a packet that cannot be
  // made leaves the message for the next run, and nobody is told yet.
  if (rewriting && !MakeWorkingCopy(path, reader.file, &working)) return Handled::kLeft;
  WriteLog("Bad-Mail " + ShownPath(path), LogKind::kAction);
  WriteLog(runState.currentEcho + " -> " + runState.replacementEcho, LogKind::kDecision);
  Poster poster = FindPoster(look, header, chunk, reader);
  ConsoleWrite("Gefunden:\naltes Echo: " + runState.currentEcho +
               "\nneues Echo: " + runState.replacementEcho + "\n");

  Decision decision = Decide(look, poster, rewriting);
  runState.staysInBad = decision.verdict == Verdict::kStays ? 1 : 0;
  runState.senderIsDownlink = decision.downlink ? 1 : 0;
  if (decision.verdict == Verdict::kMoved) *moved = RewriteForMove(chunk, look, decision.block);
  // A duplicate's poster is not told: a copy of the message is in its echo.
  const bool toldOfDuplicate = poster.known && decision.duplicate;
  if (poster.known && !toldOfDuplicate)
    CheckNoticeList(poster.address);  // sets noticeAllowed, noticeListDate
  ReportDecision(decision);
  if (toldOfDuplicate) {
    WriteLog("Keine MSG an " + poster.address + ", Duplikat.", LogKind::kDecision);
    return Handled::kHandled;  // a duplicate is never moved
  }

  Told told = Tell(poster, header);
  if (told == Told::kFailed) return Handled::kLeft;
  if (told == Told::kSent) ++runState.noticesSent;
  if (told == Told::kSent || told == Told::kNotWanted) runState.mailFlagDue = 1;
  return decision.verdict == Verdict::kMoved ? Handled::kToMove : Handled::kHandled;
}

// ---- Move ----

// Writes the header, the rewritten first chunk and the rest of the message
// into the working copy, and into the packet when packing. Only a working
// copy that replaces its message gets any bytes: one left as it is is
// removed unread, and costs no write.
void CopyForMove(MessageReader& reader, std::string_view headerBytes, const MsgHeader& header,
                 const MovedChunk& moved, bool packing, WorkingCopy& working, PacketInMaking& packet) {
  File& copy = working.file;
  copy.Write(headerBytes);
  copy.Write(moved.rewritten);
  if (packing) StartPacket(&packet, header, moved.packetOrigin, moved.packetText);
  char chunk[kChunkSize];
  for (std::string_view text; !(text = ReadChunk(reader, chunk)).empty();) {
    copy.Write(text);
    if (packing) AddPacketText(&packet, text);
  }
}

enum class Moved {
  kMoved,     // the working copy replaced the message; its packet is placed
  kNotMoved,  // the message was not to be moved: the working copy is gone
  kLeft,      // it was to be moved and could not be: left for the next run
};

// Ends the working copy: over the message when `toMove` and the copy and its
// packet are complete and durable, and the message is still as it was read
// (`asRead`, when known); removed otherwise. `message` is closed.
Moved MoveMessage(const std::string& path, const File& message, bool toMove, const FileState* asRead,
                  bool packing, WorkingCopy& working, PacketInMaking& packet) {
  File& copy = working.file;
  // The moved message keeps its modification time, so that the next run
  // does not take it for a new one.
  if (toMove) copy.TakeModificationTimeOf(message);
  bool complete = toMove && copy.Sync();
  complete = copy.Close() && complete;
  // A copy cut short by a full disk says why; a message that changed since
  // it was read has no system's reason.
  int error = toMove && !complete ? errno : 0;
  // The packet is durable before the message is replaced; a message that
  // cannot be packed stays as it is.
  if (complete && packing && !FinishPacket(&packet)) {
    DropPacketAndCopy(packet, working);
    return Moved::kLeft;
  }
  // The working copy is gone in every case: moved over the message (whose
  // mode it was given when made), or removed (after its packet, see
  // DropPacket). Nor over a message that changed since it was read (a
  // tosser still writing it): what was added would be lost.
  if (!complete || !asRead || MoveOverKeepingOwnMode(working.path, path, asRead) != 0) {
    DropPacketAndCopy(packet, working);
    if (!toMove) return Moved::kNotMoved;
    // Told but not moved: the next run moves it (its list line keeps the
    // poster from being told again).
    ReportNotWritten(path, true, error);
    return Moved::kLeft;
  }
  // Moved: now the packet stands for it.
  if (packing) PlacePacketInMaking(&packet);
  return Moved::kMoved;
}

// The road of the message once it is open; the working copy and the packet
// are the caller's to remove when this ends the run.
void HandleMessage(const std::string& path, File& message, bool rewriting, WorkingCopy& working,
                   PacketInMaking& packet) {
  char headerBytes[kMsgHeaderSize] = {};
  size_t headerLength = message.Read(headerBytes, kMsgHeaderSize);
  if (message.Failed()) EndRunUnreadable(path, errno);
  MsgHeader header = ParseHeader(std::string_view(headerBytes, headerLength));
  // Only the first chunk is examined and rewritten; the rest of the text is
  // streamed through, and needed only when the message is to be replaced.
  MessageReader reader{message, path};
  reader.unread = headerLength == kMsgHeaderSize ? message.Size() - static_cast<long long>(kMsgHeaderSize)
                                                 : 0;
  reader.readUpTo = static_cast<long long>(headerLength);
  const bool packing = rewriting && !settings.packetDir.empty();
  if (packing) working.packet = &packet;

  char chunk[kChunkSize];
  std::string_view text = ReadChunk(reader, chunk);
  Handled handled = Handled::kNotRelevant;
  if (!text.empty()) {
    MovedChunk moved;
    handled = ExamineDecideTell(text, header, rewriting, reader, working, &moved);
    if (handled == Handled::kLeft) LeaveForNextRun(path);
    if (handled == Handled::kToMove)
      CopyForMove(reader, std::string_view(headerBytes, kMsgHeaderSize), header, moved, packing,
                  working, packet);
  }
  FileState asRead;
  bool readStateKnown = message.OpenState(&asRead);
  if (!message.Close()) EndRunUnreadable(path, errno);
  if (!working.made) return;
  bool toMove = handled == Handled::kToMove;
  if (MoveMessage(path, message, toMove, readStateKnown ? &asRead : nullptr, packing, working, packet) ==
      Moved::kLeft)
    LeaveForNextRun(path);
}

}  // namespace

void ProcessBadMail(const std::string& path, const FileState* found) {
  StartMessage();
  const bool rewriting = settings.changeEcho == 1 && settings.infoOnly == 0;
  // A message just found by the search is not looked at again: the search's
  // look is what the message must still be before its copy replaces it.
  File message = found ? File::OpenFound(path, *found) : File::Open(path, OpenMode::kRead, false);
  if (!message.IsOpen()) {
    int error = errno;
    SetColour(7, 0);
    ReportFileFailure("\nIch kann die Datei <", path, "> nicht oeffnen !?!\n", error);
    AbortRun();
  }
  if (message.Size() < 1) return;

  WorkingCopy working;
  PacketInMaking packet;
  try {
    HandleMessage(path, message, rewriting, working, packet);
  } catch (const RunAborted&) {
    // No working copy outlives the run, nor a packet.
    if (working.made) {
      working.file.Close();
      DropPacketAndCopy(packet, working);
    }
    throw;
  }
}
