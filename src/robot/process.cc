// The examination of one bad message and, for a retired echo, what follows
// from it: the log lines, the notice and its list line, and the rewrite of
// the message into the replacement echo (robot/rewrite).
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
#include "robot/notice.h"
#include "robot/packing.h"
#include "robot/rewrite.h"

namespace {

constexpr size_t kChunkSize = 1024;

// The text from `start` up to, not including, the next CR.
std::string UpToCr(const std::string& text, int start) {
  std::string piece = StrMid(text, start, 0);
  size_t cr = piece.find('\r');
  if (cr != std::string::npos) piece.resize(cr);
  return piece;
}

// `text` without the blanks at its front and end.
std::string_view WithoutBlanksAround(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string_view();
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

enum class Examined {
  kNothingToDo,  // no area line, or a tag without replacement
  kReplaced,     // a retired echo, handled; the message may be moved
  kStays,        // a retired echo, handled; the tosser refused the message for another reason
  kLeft,         // a retired echo whose notice failed: left for the next run
  kNoCopy,       // a retired echo whose working copy could not be made: left, nobody told
};

// What the examination of the first chunk leaves for the rest of the message.
struct FirstChunk {
  std::string rewritten;   // with rewriting on, for a message to be moved
  std::string packetText;  // with a packet directory, what the packet takes of it
  Address packetOrigin;    // where that packet comes from
};

// A message whose handling did not complete: its stamp becomes the moment
// of the failure and the run keeps the marker, so the next run examines it
// again.
void LeaveForNextRun(const std::string& path) {
  SetModifiedNow(path);
  runState.messageLeft = 1;
}

Address OwnAddress() {
  ParsedAddress own = ParseAddress(settings.mainAka);
  return Address{own.zone, own.net, own.node, own.point};
}

// Examines the first chunk and, for a retired echo, does what follows from
// it: the log lines, the notice with its list line, and the mail flag made
// due. Returns kNothingToDo without an area line or a replacement; kReplaced
// once a retired echo is handled and the message may be moved, and then
// `first` holds the new first chunk (with rewriting on); kStays when the
// tosser refused the message for another reason than its echo; kLeft when
// its notice could not be written; kNoCopy when `makeCopy`, called (with
// rewriting on) once the echo is found retired, could not make the working
// copy. `scanBehind` scans the text behind the first chunk for its origin
// line, for a poster whose address only the origin line gives.
template <typename ScanText, typename MakeCopy>
Examined ExamineAndNotify(std::string_view chunk, const MsgHeader& header, const std::string& path,
                          bool rewriting, const ScanText& scanBehind, const MakeCopy& makeCopy,
                          FirstChunk* first) {
  // All searches run over an upper-cased copy that ends at the first NUL.
  std::string_view written = chunk.substr(0, chunk.find('\0'));
  std::string upper(written);
  ToUpperDe(upper);
  // The header's numbers with zone 2, and the point of the FMPT line. A
  // kludge whose value is no address is ignored: no text of the message
  // reaches our files or our netmail through the poster's address.
  Address headerAddress{2, header.origNet, header.origNode, 0};
  int pos = StrPos(upper, "FMPT");
  if (pos != 0) ReadAddressPart(WithoutBlanksAround(UpToCr(upper, pos + 5)), &headerAddress.point);

  Address msgidAddress;
  bool msgidTaken = false;
  pos = StrPos(upper, "\x01MSGID");
  if (pos != 0) {
    std::string window = StrMid(upper, pos + 7, 20);
    TrimLeft(window);
    int end = StrPos(window, "@");
    if (end == 0) end = StrPos(window, " ");
    if (end > 0) msgidTaken = ReadAddress(StrLeft(window, end - 1), &msgidAddress);
  }

  int areaPos = StrPos(upper, "AREA:");
  if (areaPos == 0) return Examined::kNothingToDo;
  std::string tag = UpToCr(upper, areaPos + 5);
  runState.currentEcho = tag;
  TrimBoth(runState.currentEcho);
  FindReplacementEcho(tag);
  if (runState.echoFound != 1) {
    const std::string shown = ShownPath(path);
    ConsoleWrite("Bad-Mail " + shown + " nicht relevant...\n");
    WriteLog("Bad-Mail " + shown + " nicht relevant.", LogKind::kIrrelevant);
    return Examined::kNothingToDo;
  }
  // Before anything is said of the find: a copy that cannot be made leaves
  // the message for the next run, and nobody is told yet.
  if (rewriting && !makeCopy()) return Examined::kNoCopy;

  WriteLog("Bad-Mail " + ShownPath(path), LogKind::kAction);
  const std::string& oldEcho = runState.currentEcho;
  const std::string& newEcho = runState.replacementEcho;
  WriteLog(oldEcho + " -> " + newEcho, LogKind::kDecision);
  // A header without net and node (a tosser's bad mail) names no system:
  // without a MSGID, only the origin line tells where the poster is.
  Address poster = msgidTaken ? msgidAddress : headerAddress;
  bool posterKnown = true;
  if (!msgidTaken && header.origNet == 0 && header.origNode == 0) {
    OriginScanner origin;
    ScanOriginText(&origin, chunk);
    if (!origin.ended) scanBehind(&origin);
    posterKnown = ScannedOriginAddress(&origin, &poster);
  }
  // One poster, one text, whichever rule formed the address.
  const std::string sender = AddressText(poster);
  std::string subject = "Deine Mail in: " + oldEcho;
  ConsoleWrite("Gefunden:\naltes Echo: " + oldEcho + "\nneues Echo: " + newEcho + "\n");
  // A tosser that refused the message for another reason than its echo (a
  // duplicate, a sender not linked to the echo) must not see it carried
  // into a live echo: it stays, and the poster is asked to post again.
  TosserBlock block = ReadTosserBlock(written, static_cast<size_t>(areaPos - 1));
  const bool stays = rewriting && block.rejected;
  runState.staysInBad = stays ? 1 : 0;
  if (rewriting && !stays) {
    Rewritten rewritten = RewriteFirstChunk(chunk, areaPos, tag, block);
    if (!settings.packetDir.empty()) {
      first->packetText = WithoutBlock(rewritten, block);
      first->packetOrigin = block.hasOrigin ? block.origin : OwnAddress();
    }
    first->rewritten = std::move(rewritten.chunk);
  }

  if (posterKnown) {
    for (const std::string& downlink : settings.downlinks) {
      if (downlink != sender) continue;
      runState.senderIsDownlink = 1;
      ConsoleWrite("Downlink: " + downlink + "\n");
    }
    CheckNoticeList(sender);
  }
  if (stays) {
    ConsoleWrite("Bleibt in BAD: " + block.reason + "\n");
    WriteLog("Bleibt in BAD: " + block.reason, LogKind::kDecision);
  } else if (rewriting) {
    WriteLog("Mail geaendert -> " + newEcho, LogKind::kDecision);
  }
  const Examined handled = stays ? Examined::kStays : Examined::kReplaced;
  if (!posterKnown) {
    // Nobody to tell: no notice, no list line, no mail flag.
    WriteLog("Keine MSG an " + sender + ", keine Adresse.", LogKind::kDecision);
    return handled;
  }
  if (runState.noticeAllowed == 1) {
    if (settings.msgToAll == 1 || runState.senderIsDownlink == 1) {
      // A notice not sent is not reported as sent: no list line, no move, no
      // mail flag for it; the next run tries again.
      if (!WriteNotice(settings.mainAka, FieldText(header.fromUserName), subject, sender,
                       FieldText(header.DateTime), /*listed=*/true))
        return Examined::kLeft;
    }
    runState.mailFlagDue = 1;
  } else {
    WriteLog(Format("Keine MSG an %s, da noch keine %i Tage her.", sender.c_str(), settings.waitDays),
             LogKind::kDecision);
  }
  return handled;
}

// The working copy and what was made of it: 123.msg is rewritten as 123.msx,
// which then replaces it. It is made only for a message of a retired echo,
// the one kind that may be replaced.
struct WorkingCopy {
  std::string path;
  File file;
  bool made = false;
};

// Makes the working copy of `message`; false, and the failure reported, when
// it cannot be made.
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
  return true;
}

// The rest of ProcessBadMail once the message is open; the working copy and
// the packet are the caller's to remove when this ends the run.
void HandleMessage(const std::string& path, File& message, bool rewriting, WorkingCopy& working,
                   PacketInMaking& packet) {
  char headerBytes[kMsgHeaderSize] = {};
  size_t headerLength = message.Read(headerBytes, kMsgHeaderSize);
  if (message.Failed()) EndRunUnreadable(path, errno);
  MsgHeader header = ParseHeader(std::string_view(headerBytes, headerLength));

  // Only the first chunk is examined and rewritten; the rest of the text is
  // streamed through, and needed only when the message is to be replaced.
  // The message is read as far as its size when it was opened: no read is
  // spent on finding its end, and a message that grew meanwhile is not
  // replaced (see below).
  char chunk[kChunkSize];
  long long unread =
      headerLength == kMsgHeaderSize ? message.Size() - static_cast<long long>(kMsgHeaderSize) : 0;
  long long readUpTo = static_cast<long long>(headerLength);  // where the next read starts
  auto readChunk = [&](char* buffer) -> std::string_view {
    if (unread <= 0) return std::string_view();
    size_t n = message.Read(buffer, static_cast<size_t>(std::min<long long>(kChunkSize, unread)));
    if (message.Failed()) EndRunUnreadable(path, errno);
    unread = n == 0 ? 0 : unread - static_cast<long long>(n);
    readUpTo += static_cast<long long>(n);
    return std::string_view(buffer, n);
  };
  // The text behind the first chunk as far as the examination needs it (up
  // to its first NUL), scanned for the origin line ahead of its turn. Then
  // the reading goes back to where the scan began, so that the working copy
  // still gets every byte behind the first chunk, and however large the
  // message, no more of it is held than a chunk.
  auto scanBehind = [&](OriginScanner* origin) {
    const long long scanFrom = readUpTo, unreadThere = unread;
    char more[kChunkSize];
    for (std::string_view piece; !origin->ended && !(piece = readChunk(more)).empty();)
      ScanOriginText(origin, piece);
    if (!message.Seek(scanFrom)) EndRunUnreadable(path, errno);
    readUpTo = scanFrom;
    unread = unreadThere;
  };

  Examined examined = Examined::kNothingToDo;
  const bool packing = rewriting && !settings.packetDir.empty();
  std::string_view text = readChunk(chunk);
  if (!text.empty()) {
    FirstChunk first;
    auto makeCopy = [&] { return MakeWorkingCopy(path, message, &working); };
    examined = ExamineAndNotify(text, header, path, rewriting, scanBehind, makeCopy, &first);
    if (examined == Examined::kLeft || examined == Examined::kNoCopy) LeaveForNextRun(path);
    // Only a working copy that replaces its message gets any bytes: one left
    // as it is is removed unread, and costs no write.
    const bool moving = rewriting && examined == Examined::kReplaced;
    if (moving) {
      File& copy = working.file;
      copy.Write(std::string_view(headerBytes, kMsgHeaderSize));
      copy.Write(first.rewritten);
      if (packing) StartPacket(&packet, working.path, header, first.packetOrigin, first.packetText);
      while (!(text = readChunk(chunk)).empty()) {
        copy.Write(text);
        if (packing) AddPacketText(&packet, text);
      }
    }
  }
  FileState asRead;
  bool readStateKnown = message.OpenState(&asRead);
  if (!message.Close()) EndRunUnreadable(path, errno);

  if (working.made) {
    File& copy = working.file;
    const std::string& copyPath = working.path;
    // The message is replaced only by a complete, durable working copy.
    bool changed = examined == Examined::kReplaced;
    // The moved message keeps its modification time, so that the next run
    // does not take it for a new one.
    if (changed) copy.TakeModificationTimeOf(message);
    bool complete = changed && copy.Sync();
    complete = copy.Close() && complete;
    // A copy cut short by a full disk says why; a message that changed since
    // it was read has no system's reason.
    int error = changed && !complete ? errno : 0;
    // The packet is durable before the message is replaced; a message that
    // cannot be packed stays as it is.
    if (complete && packing && !FinishPacket(&packet)) {
      if (DropPacket(&packet)) RemoveFile(copyPath);
      LeaveForNextRun(path);
      return;
    }
    // The working copy is gone in every case: moved over the message (whose
    // mode it was given when made), or removed (after its packet, see
    // DropPacket).
    // Nor over a message that changed since it was read (a tosser still
    // writing it): what was added would be lost.
    if (!complete || !readStateKnown || MoveOverKeepingOwnMode(copyPath, path, &asRead) != 0) {
      if (DropPacket(&packet)) RemoveFile(copyPath);
      if (changed) {
        // Told but not moved: the next run moves it (its list line keeps
        // the poster from being told again).
        ReportNotWritten(path, true, error);
        LeaveForNextRun(path);
      }
      return;
    }
    // Moved: now the packet stands for it.
    if (packing) PlacePacketInMaking(&packet);
  }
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
      if (DropPacket(&packet)) RemoveFile(working.path);
    }
    throw;
  }
}
