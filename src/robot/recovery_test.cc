// Unit tests of the start-of-run cleanup of the packet directory: which
// hidden packets a killed run left are placed, and which are removed or kept.
#include "robot/recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/settings.h"
#include "files/packet.h"
#include "support/harness.h"

namespace {

using testing_support::ListDir;
using testing_support::MakeDir;
using testing_support::ReadFile;
using testing_support::ScopedUtcClock;
using testing_support::TempDir;
using testing_support::WriteFile;

class HiddenPackets : public testing_support::GlobalsTest {
 protected:
  void SetUp() override {
    GlobalsTest::SetUp();
    for (const char* sub : {"bad", "netmail", "pkt"}) MakeDir(dir / sub);
    settings.badDir = dir.path + "/bad/";
    settings.netmailDir = dir.path + "/netmail/";
    settings.packetDir = dir.path + "/pkt/";
    testing_support::StartLog(dir / "kandu.log");
  }
  // The tag of a hidden packet whose working copy is `path`.
  std::string TagOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return PacketTag(st.st_dev, st.st_ino);
  }
  ScopedUtcClock clock_{"2012-07-15 12:34:56"};
  TempDir dir;
  // The cleanup also looks at the notice list of the working directory.
  testing_support::ScopedWorkingDir inDir_{dir.path};
};

// A packet whose working copy became its message is due: it gets its
// name, and the log says so. One whose working copy is still a working copy
// (the run ended before the move), untagged hidden files and tags of no
// packet's are removed; hidden notices (another tag) are not the packets'.
TEST_F(HiddenPackets, DuePacketsArePlacedTheOthersRemoved) {
  WriteFile(dir / "bad/1.msg", "moved");
  WriteFile(dir / "bad/2.msx", "working copy");
  WriteFile(dir / "pkt/.kandu-" + TagOf(dir / "bad/1.msg") + "-AbCdEf", "due");
  WriteFile(dir / "pkt/.kandu-" + TagOf(dir / "bad/2.msx") + "-GhIjKl", "not due");
  WriteFile(dir / "pkt/.kandu-MnOpQr", "untagged");
  WriteFile(dir / "pkt/.kandu-3132-StUvWx", "a notice's tag");
  WriteFile(dir / "pkt/00000001.pkt", "an earlier packet");

  FinishInterruptedWork();

  std::vector<std::string> names = ListDir(dir / "pkt");
  ASSERT_EQ(names.size(), 3u) << testing::PrintToString(names);
  EXPECT_EQ(names[0], ".kandu-3132-StUvWx");
  EXPECT_EQ(names[1], "00000001.pkt");
  EXPECT_EQ(ReadFile(dir / ("pkt/" + names[2])), "due");
  EXPECT_EQ(testing_support::CloseLogAndRead(dir / "kandu.log"),
            "! 15.07.12 12:34:56 - Paket " + settings.packetDir + names[2] + " \r\n");
  EXPECT_EQ(ListDir(dir / "bad"), std::vector<std::string>{"1.msg"});
}

// Takes every name that PlacePacket tries in `dir` (the numbers from the
// next one on, a thousand of them), so that no packet can be placed there.
void TakeEveryPacketName(const std::string& dir) {
  const std::string next = NextPacketPath(dir);
  const unsigned long first = std::stoul(next.substr(dir.size(), 8), nullptr, 16);
  for (unsigned long n = first; n < first + 1000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "%08lx.pkt", n);
    WriteFile(dir + name, "taken");
  }
}

// The packet directory may be the bad-mail or the second netmail
// directory, whose hidden files the cleanup removes: a due packet that
// cannot take its name stays there, hidden, and a later run places it.
// Other hidden files there are removed as before.
TEST_F(HiddenPackets, ADuePacketThatCannotTakeItsNameStays) {
  const struct {
    const char* what;
    std::string packetDir;
  } cases[] = {
      {"in the bad-mail directory", dir.path + "/bad/"},
      {"in the second netmail directory", dir.path + "/out/"},
  };
  MakeDir(dir / "out");
  settings.netmailOutDir = dir.path + "/out/";
  settings.netmailOutEnabled = 1;
  WriteFile(dir / "bad/1.msg", "moved");
  const std::string due = ".kandu-" + TagOf(dir / "bad/1.msg") + "-AbCdEf";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings.packetDir = c.packetDir;
    ForgetPacketNumbers();
    WriteFile(c.packetDir + due, "due");
    WriteFile(c.packetDir + ".kandu-MnOpQr", "untagged");
    TakeEveryPacketName(c.packetDir);

    FinishInterruptedWork();
    EXPECT_EQ(ReadFile(c.packetDir + due), "due");
    EXPECT_FALSE(testing_support::PathExists(c.packetDir + ".kandu-MnOpQr"));

    for (const std::string& name : ListDir(c.packetDir))
      if (name.size() == 12 && name.substr(8) == ".pkt") std::remove((c.packetDir + name).c_str());
    ForgetPacketNumbers();
    FinishInterruptedWork();
    std::vector<std::string> names = ListDir(c.packetDir);
    names.erase(std::remove(names.begin(), names.end(), "1.msg"), names.end());
    ASSERT_EQ(names.size(), 1u) << testing::PrintToString(names);
    EXPECT_EQ(ReadFile(c.packetDir + names[0]), "due");
  }
}

}  // namespace
