// The start-of-run cleanup of what an interrupted run left (see recovery.h).
#include "robot/recovery.h"

// Standard library.
#include <set>
#include <string>
#include <utility>
#include <vector>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/text.h"

// Records and output.
#include "core/console.h"
#include "core/log.h"
#include "core/settings.h"

// Notices and bookkeeping.
#include "files/netmail_dir.h"
#include "files/notice_line.h"
#include "files/notice_maintenance.h"
#include "files/packet.h"
#include "robot/notice.h"

namespace {

// The unique part that ends every hidden name: "-XXXXXX" or, untagged, "XXXXXX".
constexpr size_t kUniqueLength = 6;

bool IsHidden(const std::string& name) { return name.rfind(kHiddenPrefix, 0) == 0; }

// The tag of a hidden name ".kandu-<tag>-XXXXXX"; empty for ".kandu-XXXXXX".
std::string TagOf(const std::string& name) {
  size_t prefix = sizeof kHiddenPrefix - 1;
  if (name.size() <= prefix + kUniqueLength + 1) return std::string();
  return name.substr(prefix, name.size() - prefix - kUniqueLength - 1);
}

bool IsWorkingCopy(const std::string& name) {
  return name.size() > 4 && name[0] != '.' && UpperCopy(name.substr(name.size() - 4)) == ".MSX";
}

bool IsHiddenPacket(const std::string& name) {
  unsigned long long device, inode;
  return IsHidden(name) && ReadPacketTag(TagOf(name), &device, &inode);
}

// Hidden packets are FinishHiddenPackets' alone: where the packet directory
// is this one, a due packet whose rename failed still stands here.
void RemoveHidden(const std::string& dir, bool workingCopiesToo) {
  for (const std::string& name : ListFileNames(dir))
    if ((IsHidden(name) && !IsHiddenPacket(name)) || (workingCopiesToo && IsWorkingCopy(name)))
      RemoveFile(dir + name);
}

void FinishHiddenNotices() {
  std::vector<std::string> lines;
  if (!ReadNoticeLines(&lines)) return;
  std::set<std::string> listedTags;
  for (const std::string& line : lines) listedTags.insert(NoticeTag(line));
  for (const std::string& name : ListFileNames(settings.netmailDir)) {
    if (!IsHidden(name)) continue;
    std::string path = settings.netmailDir + name;
    std::string tag = TagOf(name);
    // A packet directory that is the netmail directory keeps its packets.
    unsigned long long device, inode;
    if (ReadPacketTag(tag, &device, &inode)) continue;
    if (tag.empty() || listedTags.count(tag) == 0) {
      RemoveFile(path);
      continue;
    }
    std::string placed = PlaceAsNumber(path, settings.netmailDir, NextMsgNumber(settings.netmailDir));
    if (placed.empty()) continue;
    // Shown as a notice of this run is.
    ShowMsgFile(placed);
    WriteLog("Unterbrochene MSG nachgeholt: " + ShownPath(placed), LogKind::kAction);
  }
}

// A hidden packet is due when its working copy has become a message: the
// run ended after the move and before the packet took its name. It gets its
// name now; one that is not due, and an untagged hidden file, is removed.
// Hidden files with other tags (notices, where the two directories are one)
// are not the packets' to touch.
void FinishHiddenPackets() {
  struct Hidden {
    std::string name;
    unsigned long long device, inode;
  };
  std::vector<Hidden> tagged;
  for (const std::string& name : ListFileNames(settings.packetDir)) {
    if (!IsHidden(name)) continue;
    Hidden hidden{name, 0, 0};
    std::string tag = TagOf(name);
    if (ReadPacketTag(tag, &hidden.device, &hidden.inode)) tagged.push_back(hidden);
    else if (tag.empty()) RemoveFile(settings.packetDir + name);
  }
  if (tagged.empty()) return;
  std::set<std::pair<unsigned long long, unsigned long long>> messages;
  for (const DirEntry& entry : FindMsgFiles(settings.badDir, false)) {
    FileState state;
    if (GetFileState(settings.badDir + entry.name, &state))
      messages.insert({state.device, state.inode});
  }
  for (const Hidden& hidden : tagged) {
    std::string path = settings.packetDir + hidden.name;
    if (messages.count({hidden.device, hidden.inode}) == 0) {
      RemoveFile(path);
      continue;
    }
    std::string placed = PlacePacket(path, settings.packetDir);
    if (!placed.empty()) WriteLog("Paket " + placed, LogKind::kDecision);
  }
}

}  // namespace

void FinishInterruptedWork() {
  FinishHiddenNotices();
  if (!settings.packetDir.empty()) FinishHiddenPackets();
  if (settings.netmailOutEnabled) RemoveHidden(settings.netmailOutDir, false);
  RemoveHidden(settings.badDir, true);
  // Maintenance's temporary file, as a killed run left it (a regular file).
  FileState state;
  if (GetFileState(kMaintenanceTemporaryFile, &state) && state.isRegular)
    RemoveFile(kMaintenanceTemporaryFile);
}
