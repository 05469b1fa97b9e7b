// A run on a disk that fills up halfway: the bad-mail and netmail
// directories and the working directory (notice list, log) lie on a small
// tmpfs that is filled up to a few free pages before the run.

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <iostream>
#include <set>

#include "robust/robust_support.h"

using namespace robust;

namespace {

constexpr int kMessages = 200;
constexpr long kFreePages = 40;

// Messages of distinct posters, so that each found one brings a notice and a
// list line; every tenth is of an unknown echo, three are large.
std::map<std::string, std::string> Messages() {
  std::map<std::string, std::string> messages;
  for (int i = 1; i <= kMessages; ++i) {
    std::string echo = i % 10 == 7 ? "UNBEKANNT.ECHO" : "OLD.ECHO";
    size_t length = (i == 3 || i == 120 || i == 180) ? 64 * 1024 : 300;
    std::string body;
    while (body.size() < length) body += "Eine Zeile Text fuer die Bad-Mail.\r";
    messages[std::to_string(i) + ".msg"] =
        BuildMessage(PosterHeader("Poster " + std::to_string(i), 240, 100 + i),
                     EchoText("AREA:" + echo, {"PID: Test 1.0"}, body));
  }
  return messages;
}

// Fills the file system of `path` and gives `pages` pages back.
long FillLeaving(const std::string& path, long pages) {
  long pageSize = sysconf(_SC_PAGESIZE);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  std::string block(1 << 16, 'F');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  off_t size = lseek(fd, 0, SEEK_END);
  off_t keep = (size / pageSize - pages) * pageSize;
  bool ok = keep > 0 && ftruncate(fd, keep) == 0;
  close(fd);
  struct statvfs vfs;
  if (!ok || statvfs(path.c_str(), &vfs) != 0) return -1;
  return static_cast<long>(vfs.f_bavail * vfs.f_frsize / pageSize);
}

TEST(FullDiskTest, RunOutOfSpaceKeepsMessagesNoticesAndListWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting the small tmpfs needs root";
  TempDir outer;
  TempDir scratch;
  const std::map<std::string, std::string> messages = Messages();

  // The moved form of every message, from a run on a roomy disk.
  TempDir reference;
  LayOutSystem(reference.path);
  for (const auto& [name, bytes] : messages) WriteFile(reference / ("bad/" + name), bytes);
  ASSERT_EQ(RunMeasured(reference.path, scratch / "reference").exitCode, 1);
  std::map<std::string, std::string> moved;
  int found = 0;
  for (const auto& [name, bytes] : messages) {
    moved[name] = ReadFile(reference / ("bad/" + name));
    found += moved[name] != bytes ? 1 : 0;
  }
  ASSERT_GT(found, 0);

  Tmpfs disk(outer / "disk", "size=4m,mode=0777");
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs: " << disk.error;
  const std::string root = disk.path;
  LayOutSystem(root);
  for (const auto& [name, bytes] : messages) WriteFile(root + "/bad/" + name, bytes);
  // Expired lines first, so that the run ends with a maintenance of the list.
  std::string today = Today();
  std::string oldList =
      "01.01.2000 10:00:00 #OLD.ECHO @2:241/1\r\n02.01.2000 10:00:00 #OLD.ECHO @2:241/2\r\n";
  for (int i = 3; i < 60; ++i) oldList += today + " #OLD.ECHO @2:241/" + std::to_string(i) + "\r\n";
  WriteFile(root + "/kandu.snd", oldList);
  long freePages = FillLeaving(root + "/filler", kFreePages);
  ASSERT_GT(freePages, 0);

  Outcome run = RunMeasured(root, scratch / "console");
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 3);

  // Every message whole, old or moved; space ran out in the middle.
  int movedNow = 0, keptFound = 0;
  for (const auto& [name, bytes] : messages) {
    std::string now = ReadFile(root + "/bad/" + name);
    if (now != bytes && now == moved[name]) ++movedNow;
    else if (now == bytes && moved[name] != bytes) ++keptFound;
    else EXPECT_TRUE(now == bytes) << name << " is cut or foreign (" << now.size() << " bytes)";
  }
  EXPECT_GT(movedNow, 0);
  EXPECT_GT(keptFound, 0) << "space did not run out";

  // Every notice whole; every one that could not be written is reported.
  std::vector<std::string> noticeNames = MsgNames(root + "/netmail");
  std::set<std::string> told;
  for (const std::string& name : noticeNames) {
    Notice notice;
    EXPECT_TRUE(ParseNotice(ReadFile(root + "/netmail/" + name), &notice)) << name << " is cut short";
    told.insert(notice.address);
  }
  // A notice that failed is reported with its file ("nicht oeffnen" when it
  // could not be made, "nicht schreiben" when the disk filled while it was
  // written), or with the list when its line could not be written.
  size_t failures = CountOf(run.out, "\nIch kann die Datei NETMAIL\\") +
                    CountOf(run.out, "\nIch kann die Datei kandu.snd nicht schreiben !?!\n");
  EXPECT_GT(noticeNames.size(), 0u);
  EXPECT_GT(failures, 0u);
  EXPECT_EQ(noticeNames.size() + failures, static_cast<size_t>(found)) << run.out;
  EXPECT_EQ(CountOf(run.out, " nicht oeffnen !?!\n") + CountOf(run.out, " nicht schreiben !?!\n"),
            failures + CountOf(run.out, "\nIch kann die Datei BAD\\"));
  // The list's oldest lines have expired: its maintenance runs on the full disk.
  EXPECT_NE(run.out.find("Wartung erforderlich...\n"), std::string::npos);

  // Nothing left behind.
  for (const std::string& dir : {root, root + "/bad", root + "/netmail"})
    for (const std::string& name : ListDir(dir)) {
      EXPECT_NE(name[0], '.') << dir << "/" << name;
      EXPECT_FALSE(EndsWith(name, ".msx")) << name;
      EXPECT_NE(name, "kandu.$$$");
    }

  // The notice list: no line lost, none cut, every notice written is listed.
  std::string list = ReadFile(root + "/kandu.snd");
  std::string archive = ReadFile(root + "/kandu.snk");
  std::set<std::string> kept;
  for (const std::string& line : CrLfLines(list)) kept.insert(line);
  for (const std::string& line : CrLfLines(archive)) kept.insert(line);
  for (const std::string& line : CrLfLines(oldList))
    EXPECT_TRUE(kept.count(line)) << "line lost: " << line;
  std::vector<ListLine> lines;
  std::string badLine;
  EXPECT_TRUE(ParseNoticeList(list, &lines, &badLine)) << "kandu.snd holds a broken line: " << badLine;
  std::set<std::string> listed;
  for (const std::string& line : CrLfLines(list))
    if (size_t at = line.find('@'); at != std::string::npos) listed.insert(line.substr(at + 1));
  for (const std::string& address : told)
    EXPECT_TRUE(listed.count(address)) << address << " told, not listed";

  std::cout << "[ figures  ] tmpfs 4 MB, " << freePages << " pages free at the start; " << found
            << " messages to move: " << movedNow << " moved, " << keptFound << " kept whole; "
            << noticeNames.size() << " notices written, " << failures << " failures shown; kandu.snd "
            << oldList.size() << " -> " << list.size() << " bytes, kandu.snk " << archive.size()
            << " bytes\n";
  RecordProperty("moved", movedNow);
  RecordProperty("kept_whole", keptFound);
  RecordProperty("notices_written", static_cast<int>(noticeNames.size()));
  RecordProperty("notice_failures_shown", static_cast<int>(failures));
}

}  // namespace

namespace {

// The disk fills while maintenance writes its temporary file (ENOSPC
// injected into every write to it): the list stays as it was, the lines
// already appended to the archive stay there (a later maintenance archives
// them again), and the temporary file goes.
TEST(FullDiskTest, MaintenanceWhoseTemporaryFileFillsTheDiskKeepsTheList) {
  if (!StraceInstalled()) GTEST_SKIP() << "strace is needed to fail the writes";
  TempDir dir;
  LayOutSystem(dir.path,
               "NEUECHOS neuechos.txt\r\nBADVERZEICHNIS bad\r\nNETMAILDIR netmail\r\nLOGFILE kandu.log\r\nWARTEZEIT 14\r\n");
  WriteFile(dir / "neuechos.txt", kTable);
  const std::string expired = "01.07.2012 09:00:00 #OLD.ECHO @2:240/5\r\n";
  const std::string list = expired + Today() + " #OLD.ECHO @2:240/6\r\n";
  WriteFile(dir / "kandu.snd", list);
  const std::string temporary = dir / "kandu.$$$";
  RunUnderStrace(dir.path, "-f -e trace=write -e inject=write:error=ENOSPC -P '" + temporary + "'");
  EXPECT_EQ(ReadFile(dir / "kandu.snd"), list);
  EXPECT_EQ(ReadFile(dir / "kandu.snk"), expired);
  EXPECT_FALSE(PathExists(temporary));
  EXPECT_EQ(ReadFile(dir / "KANDU.LOG").find("durchgefuehrt"), std::string::npos);
}

}  // namespace
