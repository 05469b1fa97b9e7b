// Unit tests of the start-of-run cleanup of the packet directory: which
// hidden packets a killed run left are placed, and which are removed.
#include "robot/recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
