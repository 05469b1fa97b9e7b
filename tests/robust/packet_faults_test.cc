// A packet directory that fails the robot: missing, full, or failing the
// flush of a packet. The message is then left as it is for the next run,
// which packs it once its directory works, and nothing of the failed packet
// is left behind.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "robust/robust_support.h"

using namespace robust;

namespace {

// Three messages of retired echoes from three posters, and one of an echo
// without replacement.
void LayOutPacking(const std::string& root, const std::string& packetDir = "pkt") {
  LayOutSystem(root, std::string(kBaseConfig) + "PAKETVERZEICHNIS " + packetDir + "\r\n", kThreeEchoTable);
  const char* const areas[] = {"AREA:OLD.A", "AREA:OLD.B", "AREA:UNBEKANNT", "AREA:OLD.C"};
  for (int i = 1; i <= 4; ++i)
    WriteFile(root + "/bad/" + std::to_string(i) + ".msg",
              BuildMessage(PosterHeader("Poster " + std::to_string(i), 240, 10 + i),
                           EchoText(areas[i - 1], {"PID: Test"}, "Text " + std::string(3000, 'x') + "\r")));
}

std::map<std::string, std::string> BadMessages(const std::string& root) {
  std::map<std::string, std::string> bad;
  for (const std::string& name : MsgNames(root + "/bad")) bad[name] = ReadFile(root + "/bad/" + name);
  return bad;
}

// The texts of the packets ("*.pkt") in `dir`; a broken packet counts as
// "<broken NAME>".
std::multiset<std::string> PacketTexts(const std::string& dir) {
  std::multiset<std::string> texts;
  for (const std::string& name : ListDir(dir)) {
    if (!EndsWith(name, ".pkt")) continue;
    std::vector<PackedMessage> messages;
    if (!ParsePacket(ReadFile(dir + "/" + name), &messages)) texts.insert("<broken " + name + ">");
    for (const PackedMessage& m : messages) texts.insert(m.text);
  }
  return texts;
}

std::vector<std::string> Temporaries(const std::string& root, const std::string& packetDir) {
  std::vector<std::string> found;
  for (const std::string& dir : {root, root + "/bad", root + "/netmail", packetDir})
    for (const std::string& name : ListDir(dir))
      if (name[0] == '.' || EndsWith(name, ".msx") || name == "kandu.$$$")
        found.push_back(dir + "/" + name);
  return found;
}

// What one run on a working packet directory leaves: the moved messages
// and their packets.
struct Reference {
  std::map<std::string, std::string> bad;
  std::multiset<std::string> packets;
};

Reference ReferenceRun() {
  TempDir dir;
  LayOutPacking(dir.path);
  MakeDir(dir / "pkt");
  RunMeasured(dir.path, dir / "console");
  return {BadMessages(dir.path), PacketTexts(dir / "pkt")};
}

// After a run whose packets failed: every message of a retired echo is left
// as it was, the failures were reported with the packets' names, and
// nothing of a packet is left; the next run, on a working directory,
// reaches what one run reaches, and tells every poster once in the two
// runs. A packet that could not be made at all was found before anyone was
// told (`toldFirst` false); one that could not be written, only after the
// notice. `before` holds the messages as they were, `shownDir` the packet
// directory as the console shows it.
void ExpectLeftAndFinishedLater(const std::string& root, const std::map<std::string, std::string>& before,
                                const std::string& packetDir, const std::string& shownDir,
                                const Outcome& failed, const std::string& failure, bool toldFirst,
                                const std::function<void()>& repair) {
  const Reference reference = ReferenceRun();
  ASSERT_EQ(reference.packets.size(), 3u);
  EXPECT_TRUE(BadMessages(root) == before) << failed.out;
  static const std::regex kPacketName(R"([0-9a-f]{8}\.pkt)");
  const std::string shown = "\nIch kann die Datei " + shownDir;
  size_t reported = 0;
  for (size_t at = failed.out.find(shown); at != std::string::npos; at = failed.out.find(shown, at + 1)) {
    std::string name = failed.out.substr(at + shown.size(), 12);
    EXPECT_TRUE(std::regex_match(name, kPacketName)) << name;
    EXPECT_EQ(failed.out.substr(at + shown.size() + 12, failure.size() + 6), " " + failure + " !?!\n");
    ++reported;
  }
  EXPECT_EQ(reported, 3u) << failed.out;
  std::string log = ReadFile(root + "/KANDU.LOG");
  EXPECT_EQ(CountOf(log, " - Ich kann die Datei " + shownDir), 3u) << log;
  EXPECT_EQ(CountOf(log, ".pkt " + failure + " \r\n"), 3u) << log;
  EXPECT_EQ(CountOf(log, " - Paket "), 0u) << log;
  EXPECT_EQ(MsgNames(root + "/netmail").size(), toldFirst ? 3u : 0u);
  EXPECT_EQ(CountOf(log, "MSG an "), toldFirst ? 3u : 0u) << log;
  EXPECT_EQ(CountOf(log, "Mail geaendert"), toldFirst ? 3u : 0u) << log;
  EXPECT_EQ(PathExists(root + "/kandu.snd"), toldFirst);
  EXPECT_EQ(Temporaries(root, packetDir), std::vector<std::string>{});
  EXPECT_EQ(PacketTexts(packetDir), std::multiset<std::string>{});

  repair();
  Outcome next = RunMeasured(root, root + "/../console-next");
  EXPECT_EQ(next.exitCode, 1);
  EXPECT_TRUE(BadMessages(root) == reference.bad);
  EXPECT_EQ(PacketTexts(packetDir), reference.packets);
  EXPECT_EQ(MsgNames(root + "/netmail").size(), 3u) << "a poster told twice";
  EXPECT_EQ(CountOf(ReadFile(root + "/KANDU.LOG"), " - Paket " + shownDir), 3u);
  EXPECT_EQ(Temporaries(root, packetDir), std::vector<std::string>{});
}

TEST(PacketFaultsTest, MissingPacketDirectory) {
  TempDir work;
  const std::string root = work / "system";
  LayOutPacking(root);
  const std::map<std::string, std::string> before = BadMessages(root);
  Outcome failed = RunMeasured(root, work / "console");
  EXPECT_EQ(failed.exitCode, 3);  // a run that reported a failure
  EXPECT_FALSE(PathExists(root + "/pkt"));
  ExpectLeftAndFinishedLater(root, before, root + "/pkt", "PKT\\", failed, "nicht oeffnen", false,
                             [&] { MakeDir(root + "/pkt"); });
}

TEST(PacketFaultsTest, FullPacketDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting the small tmpfs needs root";
  TempDir work;
  const std::string root = work / "system";
  Tmpfs disk(work / "disk", "size=256k,mode=0777");
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs: " << disk.error;
  LayOutPacking(root, disk.path);
  const std::map<std::string, std::string> before = BadMessages(root);
  // Filled up to the last byte: a packet can be made, but not written.
  {
    std::FILE* filler = std::fopen((disk.path + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    std::string block(4096, 'F');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  }
  Outcome failed = RunMeasured(root, work / "console");
  EXPECT_EQ(failed.exitCode, 3);  // a run that reported a failure
  EXPECT_EQ(ListDir(disk.path), std::vector<std::string>{"filler"});
  // The directory as the configuration holds it: upper case, a backslash behind.
  std::string shown = disk.path;
  for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ExpectLeftAndFinishedLater(root, before, disk.path, shown + "\\", failed, "nicht schreiben", true,
                             [&] { std::filesystem::remove(disk.path + "/filler"); });
}

// The flush of the first packet fails (strace fails its fsync): that
// message is left for the next run, the others are packed, and nothing of
// the failed packet is left.
TEST(PacketFaultsTest, FailedFlushOfAPacket) {
  if (!StraceInstalled()) GTEST_SKIP() << "strace is not installed";
  TempDir work;
  const std::string root = work / "system";
  LayOutPacking(root);
  MakeDir(root + "/pkt");
  std::filesystem::copy(root, work / "count", std::filesystem::copy_options::recursive);
  const std::map<std::string, std::string> before = BadMessages(root);
  const Reference reference = ReferenceRun();

  // Which fsync of a run is the first packet's: the one on the descriptor
  // that the first hidden packet was opened as.
  std::string command = "cd '" + work / "count" + "' && TZ=UTC strace -qq -o '" + work / "trace" +
                        "' -e trace=openat,fsync '" + KanduBinary() + "' >/dev/null 2>&1";
  ASSERT_NE(std::system(command.c_str()), -1);
  std::ifstream trace(work / "trace");
  std::string line, packetFd;
  int fsyncs = 0, packetFsync = 0;
  static const std::regex kOpen(R"re(^openat\(.*/\.kandu-pkt[^"]*".*\) = (\d+)$)re");
  static const std::regex kFsync(R"(^fsync\((\d+)\))");
  while (std::getline(trace, line) && packetFsync == 0) {
    std::smatch m;
    if (packetFd.empty() && std::regex_search(line, m, kOpen)) packetFd = m[1];
    if (std::regex_search(line, m, kFsync)) {
      ++fsyncs;
      if (!packetFd.empty() && m[1] == packetFd) packetFsync = fsyncs;
    }
  }
  ASSERT_GT(packetFsync, 0) << ReadFile(work / "trace");

  RunUnderStrace(root, "-e trace=fsync -e inject=fsync:error=EIO:when=" + std::to_string(packetFsync));
  std::map<std::string, std::string> now = BadMessages(root);
  EXPECT_TRUE(now.at("1.msg") == before.at("1.msg")) << "the message of the failed packet was moved";
  for (const char* name : {"2.msg", "4.msg"})
    EXPECT_TRUE(now.at(name) == reference.bad.at(name)) << name;
  EXPECT_EQ(PacketTexts(root + "/pkt").size(), 2u);
  EXPECT_EQ(Temporaries(root, root + "/pkt"), std::vector<std::string>{});
  std::string log = ReadFile(root + "/KANDU.LOG");
  EXPECT_EQ(CountOf(log, ".pkt nicht schreiben \r\n"), 1u) << log;

  RunUnderStrace(root, "");
  EXPECT_TRUE(BadMessages(root) == reference.bad);
  EXPECT_EQ(PacketTexts(root + "/pkt"), reference.packets);
  EXPECT_EQ(MsgNames(root + "/netmail").size(), 3u) << "a poster told twice";
  EXPECT_EQ(Temporaries(root, root + "/pkt"), std::vector<std::string>{});
}

}  // namespace
