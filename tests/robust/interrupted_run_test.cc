// Runs killed with SIGKILL at random moments. A run over a few hundred
// messages, with messages moved and notices written, is killed on a fresh
// copy of the system again and again; what it leaves must be whole, and a
// complete run afterwards must bring the system to the state of a run that
// was never interrupted: every listed pair told exactly once, and no
// temporary file of the program left anywhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include "robust/robust_support.h"

using namespace robust;

namespace {

constexpr int kMessages = 300;
constexpr int kPosters = 40;
constexpr int kKills = 100;
constexpr unsigned kSeed = 20120715;

using Pair = std::pair<std::string, std::string>;  // poster address, old echo

// Text of words that hold nothing the robot searches for.
std::string Words(std::mt19937& random, size_t length) {
  static const char* const kWords[] = {"hallo ", "welt ", "text ", "zeile ", "gruss ", "echo ", "\r"};
  std::string text;
  while (text.size() < length) text += kWords[random() % std::size(kWords)];
  return text;
}

struct Template {
  TempDir dir;
  std::map<std::string, std::string> messages;  // bad/ name -> bytes
  std::set<Pair> pairs;                         // who is to be told about what
  int found = 0;
};

// Posters of three kinds: with a MSGID address that has a point, with a
// FMPT line, with the header's address alone. Some messages are large, so
// that a kill often lands while one is being copied.
void BuildTemplate(Template& t) {
  LayOutSystem(t.dir.path, kBaseConfig, kThreeEchoTable);
  std::mt19937 random(kSeed);
  for (int i = 1; i <= kMessages; ++i) {
    int p = static_cast<int>(random() % kPosters);
    int node = 10 + p, point = 1 + p % 4;
    std::vector<std::string> kludges;
    std::string address = "2:240/" + std::to_string(node);
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
    // about "." + std::to_string(point) here.
    if (p % 3 == 0) {
      address.append(".").append(std::to_string(point));
      kludges.push_back("MSGID: " + address + "@fidonet " + std::to_string(10000000 + i));
    } else if (p % 3 == 1) {
      address.append(".").append(std::to_string(point));
      kludges.push_back("FMPT " + std::to_string(point));
    }
    kludges.push_back("PID: Test 1.0");
    size_t length = i % 20 == 0 ? 200 * 1024 : 100 + random() % 2400;
    std::string body = Words(random, length);
    int kind = static_cast<int>(random() % 100);
    std::string text;
    if (kind < 75) {
      char letter = static_cast<char>('A' + random() % 3);
      std::string echo = std::string("OLD.") + letter;
      // A few area lines in lower case, moved all the same.
      std::string area = kind < 8 ? std::string("area:old.") + static_cast<char>(letter - 'A' + 'a')
                                  : "AREA:" + echo;
      text = EchoText(area, kludges, body);
      t.pairs.insert({address, echo});
      ++t.found;
    } else if (kind < 90) {
      text = EchoText("AREA:UNBEKANNT.ECHO", kludges, body);
    } else {
      text = "Hallo\r" + body;
    }
    std::string name = std::to_string(i) + ".msg";
    t.messages[name] = BuildMessage(PosterHeader("Poster " + std::to_string(p), 240, node), text);
    WriteFile(t.dir / ("bad/" + name), t.messages[name]);
  }
}

void CopyTree(const std::string& from, const std::string& to) {
  std::filesystem::copy(from, to,
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
}

// The notices of a netmail directory by pair; false when one is not whole.
bool ReadNotices(const std::string& dir, std::multiset<Pair>* pairs, std::string* bad) {
  pairs->clear();
  for (const std::string& name : MsgNames(dir)) {
    Notice notice;
    if (!ParseNotice(ReadFile(dir + "/" + name), &notice)) {
      *bad = name;
      return false;
    }
    pairs->insert({notice.address, notice.echo});
  }
  return true;
}

std::multiset<Pair> ListPairs(const std::vector<ListLine>& lines) {
  std::multiset<Pair> pairs;
  for (const ListLine& line : lines) pairs.insert({line.address, line.echo});
  return pairs;
}

std::multiset<Pair> Once(const std::set<Pair>& pairs) { return {pairs.begin(), pairs.end()}; }

int HiddenFiles(const std::string& dir) {
  int count = 0;
  for (const std::string& name : ListDir(dir)) count += name[0] == '.' ? 1 : 0;
  return count;
}

// Every temporary file of the program in the system: hidden files, working
// copies, the maintenance's temporary list.
std::vector<std::string> Temporaries(const std::string& root) {
  std::vector<std::string> found;
  for (const std::string& dir : {root, root + "/bad", root + "/netmail"})
    for (const std::string& name : ListDir(dir))
      if (name[0] == '.' || EndsWith(name, ".msx") || name == "kandu.$$$")
        found.push_back(dir + "/" + name);
  return found;
}

TEST(InterruptedRunTest, KilledRunsLeaveWholeFilesAndAFollowingRunCompletesThem) {
  Template t;
  BuildTemplate(t);
  TempDir scratch;

  // The uninterrupted reference run gives the moved form of every message.
  TempDir reference;
  CopyTree(t.dir.path, reference.path);
  Outcome ref = RunMeasured(reference.path, scratch / "reference");
  ASSERT_EQ(ref.exitCode, 1);
  std::map<std::string, std::string> moved;
  int movedCount = 0;
  for (const auto& [name, bytes] : t.messages) {
    moved[name] = ReadFile(reference / ("bad/" + name));
    movedCount += moved[name] != bytes ? 1 : 0;
  }
  ASSERT_EQ(movedCount, t.found);
  std::vector<ListLine> refList;
  ASSERT_TRUE(ParseNoticeList(ReadFile(reference / "kandu.snd"), &refList));
  ASSERT_EQ(ListPairs(refList), Once(t.pairs));
  std::multiset<Pair> refNotices;
  std::string bad;
  ASSERT_TRUE(ReadNotices(reference / "netmail", &refNotices, &bad)) << bad;
  ASSERT_EQ(refNotices, Once(t.pairs));
  // The kill moments spread over a run's length: the median of three runs,
  // as the first one may still wait for the disk.
  std::vector<double> lengths = {ref.seconds};
  for (int i = 0; i < 2; ++i) {
    TempDir timing;
    CopyTree(t.dir.path, timing.path);
    lengths.push_back(RunMeasured(timing.path, scratch / "timing").seconds);
  }
  std::sort(lengths.begin(), lengths.end());
  const double duration = lengths[1];

  std::mt19937 random(kSeed);
  std::uniform_real_distribution<double> moment(0.0, duration);
  int killedMidRun = 0, endedFirst = 0, messagesChecked = 0, partlyMoved = 0, hiddenLeft = 0,
      listedUntold = 0, workingCopiesLeft = 0, toldTwice = 0, temporariesAfter = 0;
  long long bytesCompared = 0;

  for (int k = 0; k < kKills; ++k) {
    double delay = k == 0 ? 0.0 : moment(random);
    SCOPED_TRACE("kill " + std::to_string(k) + " after " + std::to_string(delay) + " s");
    TempDir trial;
    CopyTree(t.dir.path, trial.path);
    Outcome killed = RunMeasured(trial.path, scratch / "killed", {.killAfterSeconds = delay});
    ASSERT_FALSE(killed.timedOut);
    (killed.killed ? killedMidRun : endedFirst) += 1;

    // Right after the kill: every message whole, old or new.
    int movedNow = 0;
    for (const auto& [name, bytes] : t.messages) {
      std::string now = ReadFile(trial / ("bad/" + name));
      ++messagesChecked;
      bytesCompared += static_cast<long long>(now.size());
      if (now == moved.at(name) && now != bytes) ++movedNow;
      else
        EXPECT_TRUE(now == bytes) << name << " is neither its old nor its moved form (" << now.size()
                                  << " bytes)";
    }
    if (movedNow > 0 && movedNow < t.found) ++partlyMoved;
    std::multiset<Pair> notices;
    EXPECT_TRUE(ReadNotices(trial / "netmail", &notices, &bad)) << "notice cut short: " << bad;
    std::vector<ListLine> list;
    std::string badLine;
    EXPECT_TRUE(ParseNoticeList(ReadFile(trial / "kandu.snd"), &list, &badLine)) << badLine;
    for (const std::string& name : ListDir(trial / "bad"))
      workingCopiesLeft += EndsWith(name, ".msx") ? 1 : 0;
    hiddenLeft += HiddenFiles(trial / "netmail") + HiddenFiles(trial / "bad") + HiddenFiles(trial.path);

    // A complete run afterwards reaches what the reference run reached.
    Outcome after = RunMeasured(trial.path, scratch / "after");
    ASSERT_EQ(after.exitCode, 1);
    for (const auto& [name, bytes] : moved) {
      std::string now = ReadFile(trial / ("bad/" + name));
      ++messagesChecked;
      bytesCompared += static_cast<long long>(now.size());
      EXPECT_TRUE(now == bytes) << name << " differs from the reference run";
    }
    std::vector<std::string> left = Temporaries(trial.path);
    temporariesAfter += static_cast<int>(left.size());
    for (const std::string& path : left) ADD_FAILURE() << "left after the following run: " << path;
    ASSERT_TRUE(ParseNoticeList(ReadFile(trial / "kandu.snd"), &list, &badLine)) << badLine;
    // Each pair listed exactly once: nobody is told twice within the waiting time.
    EXPECT_EQ(ListPairs(list), Once(t.pairs));
    ASSERT_TRUE(ReadNotices(trial / "netmail", &notices, &bad)) << "notice cut short: " << bad;
    for (const Pair& pair : t.pairs) {
      size_t told = notices.count(pair);
      // A kill between the list line and the notice's rename leaves a
      // hidden notice that the following run numbers.
      EXPECT_EQ(told, 1u) << pair.first << " told " << told << " times about " << pair.second;
      listedUntold += told == 0 ? 1 : 0;
      toldTwice += told > 1 ? 1 : 0;
    }
    for (const Pair& pair : notices)
      EXPECT_EQ(t.pairs.count(pair), 1u) << pair.first << " " << pair.second;
  }

  std::cout << "[ figures  ] reference run " << duration << " s over " << kMessages << " messages ("
            << t.found << " moved, " << t.pairs.size() << " notices)\n"
            << "[ figures  ] kills tried " << kKills << ": " << killedMidRun << " killed mid-run, "
            << endedFirst << " ended before the kill, " << partlyMoved
            << " left the messages partly moved\n"
            << "[ figures  ] messages checked " << messagesChecked << ", bytes compared " << bytesCompared
            << "\n[ figures  ] left by kills: " << workingCopiesLeft << " working copies, " << hiddenLeft
            << " hidden temporary files\n[ figures  ] after the following runs: pairs listed but never told "
            << listedUntold << ", told twice " << toldTwice << ", temporaries left " << temporariesAfter
            << "\n";
  RecordProperty("kills_tried", kKills);
  RecordProperty("killed_mid_run", killedMidRun);
  RecordProperty("messages_checked", messagesChecked);
  RecordProperty("bytes_compared", std::to_string(bytesCompared));
  RecordProperty("listed_but_untold", listedUntold);
  RecordProperty("told_twice", toldTwice);
  RecordProperty("temporaries_left", temporariesAfter);
}

// ---------------------------------------------------------------------------
// Killed at every step

// Messages whose posters have names of their own, by which a packet tells
// its message: crashmail's bad mail with its block and an origin line, one
// longer than a chunk (of a downlink, who is subscribed), a short one, one
// the tosser refused (it stays), and one of an echo without replacement.
void LayOutPackingSystem(const std::string& root) {
  LayOutSystem(root,
               std::string(kBaseConfig) +
                   "PAKETVERZEICHNIS pkt\r\nDOWNLINK 2:240/12\r\nAREAFIX areafix.txt @DOWNLINK +@ERSATZECHO\r\n",
               kThreeEchoTable);
  MakeDir(root + "/pkt");
  std::mt19937 random(kSeed);
  const struct {
    int net, node;
    std::string text;
  } messages[] = {
      {0, 0,
       "AREA:OLD.A\rPKTORIG:2:240/1.0\rPKTDEST:2:240/100.0\rERROR:Unknown area\r\x01PID: X\rHallo\r"
       " * Origin: Box (2:240/11)\r"},
      {240, 12, EchoText("AREA:OLD.B", {"MSGID: 2:240/12 1"}, Words(random, 5000))},
      {240, 13, "AREA:OLD.C\rHallo\r"},
      {240, 14, "AREA:OLD.A\rERROR:Node does not receive this area\rHallo\r"},
      {240, 15, "AREA:UNBEKANNT\rHallo\r"},
  };
  int i = 0;
  for (const auto& m : messages) {
    ++i;
    WriteFile(root + "/bad/" + std::to_string(i) + ".msg",
              BuildMessage(PosterHeader("Poster " + std::to_string(i), m.net, m.node), m.text));
  }
}

// The packets of `dir` by their poster's name; false, with the name in
// `bad`, when one is not whole or holds other than one message.
bool ReadPackets(const std::string& dir, std::multimap<std::string, std::string>* byPoster,
                 std::string* bad) {
  byPoster->clear();
  for (const std::string& name : ListDir(dir)) {
    if (name[0] == '.') continue;
    std::vector<PackedMessage> messages;
    if (!ParsePacket(ReadFile(dir + "/" + name), &messages) || messages.size() != 1) {
      *bad = name;
      return false;
    }
    byPoster->insert({messages[0].from, messages[0].text});
  }
  return true;
}

// The downlink's request line, as one run writes it.
const char kRequestLine[] = "2:240/12 +NEW.B";

// Whole request lines only, each the downlink's, as many as there are.
size_t RequestLines(const std::string& root) {
  const std::string path = root + "/areafix.txt";
  if (!PathExists(path)) return 0;
  std::string text = ReadFile(path);
  EXPECT_TRUE(text.empty() || EndsWith(text, "\r\n")) << "a request line cut short";
  std::vector<std::string> lines = CrLfLines(text);
  for (const std::string& line : lines) EXPECT_EQ(line, kRequestLine);
  return lines.size();
}

// A run killed at the entry of each of its calls that change files, one
// kill per run: no packet is ever cut short, none stands for a message that
// was not moved, no message has two, and no downlink is told of a
// subscription whose request line is not written; and the run that follows
// leaves what one run leaves, every moved message packed once. A run killed
// behind the request line and before its notice stood writes the line again
// in the run that follows, which the processing of the requests counts as
// done.
TEST(InterruptedRunTest, KilledAtEveryStepNoMessageIsPackedTwiceOrHalf) {
  if (!StraceInstalled()) GTEST_SKIP() << "strace is not installed";
  TempDir work;
  const std::string tmpl = work / "template";
  LayOutPackingSystem(tmpl);
  auto fresh = [&](const std::string& name) {
    std::string dir = work / name;
    std::filesystem::remove_all(dir);
    CopyTree(tmpl, dir);
    return dir;
  };
  std::string ref = fresh("reference");
  RunUnderStrace(ref, "");
  std::map<std::string, std::string> original, moved;
  for (const std::string& name : MsgNames(tmpl + "/bad")) {
    original[name] = ReadFile(tmpl + "/bad/" + name);
    moved[name] = ReadFile(ref + "/bad/" + name);
  }
  std::multimap<std::string, std::string> refPackets;
  std::string bad;
  ASSERT_TRUE(ReadPackets(ref + "/pkt", &refPackets, &bad)) << bad;
  ASSERT_EQ(refPackets.size(), 3u);
  std::multiset<Pair> refNotices;
  ASSERT_TRUE(ReadNotices(ref + "/netmail", &refNotices, &bad)) << bad;
  ASSERT_EQ(refNotices.size(), 4u);
  ASSERT_EQ(RequestLines(ref), 1u);

  const char* const kCalls[] = {"openat", "write",     "fsync",  "close",
                                "rename", "renameat2", "unlink", "utimensat"};
  int kills = 0, packetsAfterKills = 0, hiddenAfterKills = 0;
  for (const char* call : kCalls) {
    int total = CountCallsOfRun(fresh("count"), call);
    for (int k = 1; k <= total; ++k) {
      SCOPED_TRACE(std::string("killed at ") + call + " " + std::to_string(k));
      std::string dir = fresh("trial");
      RunUnderStrace(dir, std::string("-e trace=") + call + " -e inject=" + call +
                              ":signal=KILL:when=" + std::to_string(k));
      ++kills;
      std::multimap<std::string, std::string> packets;
      ASSERT_TRUE(ReadPackets(dir + "/pkt", &packets, &bad)) << "a packet cut short: " << bad;
      packetsAfterKills += static_cast<int>(packets.size());
      hiddenAfterKills += HiddenFiles(dir + "/pkt");
      for (const auto& [poster, text] : packets) {
        std::string name = poster.substr(poster.rfind(' ') + 1) + ".msg";
        EXPECT_EQ(packets.count(poster), 1u) << poster << " packed twice";
        EXPECT_TRUE(text == refPackets.find(poster)->second) << poster << "'s packet holds another text";
        EXPECT_TRUE(ReadFile(dir + "/bad/" + name) == moved[name])
            << "a packet for " << name << ", not moved";
      }
      for (const auto& [name, bytes] : original) {
        std::string now = ReadFile(dir + "/bad/" + name);
        EXPECT_TRUE(now == bytes || now == moved[name])
            << name << " is neither its old nor its moved form";
      }
      std::multiset<Pair> told;
      ASSERT_TRUE(ReadNotices(dir + "/netmail", &told, &bad)) << bad;
      if (told.count({"2:240/12", "OLD.B"}) > 0) {
        EXPECT_EQ(RequestLines(dir), 1u) << "the downlink told before its request line";
      }

      RunUnderStrace(dir, "");
      ASSERT_TRUE(ReadPackets(dir + "/pkt", &packets, &bad)) << bad;
      for (const auto& [poster, text] : refPackets)
        EXPECT_EQ(packets.count(poster), 1u)
            << poster << "'s message packed " << packets.count(poster) << " times";
      EXPECT_TRUE(packets == refPackets) << "the packets differ from those of one run";
      for (const auto& [name, bytes] : moved)
        EXPECT_TRUE(ReadFile(dir + "/bad/" + name) == bytes) << name;
      std::multiset<Pair> notices;
      ASSERT_TRUE(ReadNotices(dir + "/netmail", &notices, &bad)) << bad;
      EXPECT_EQ(notices, refNotices);
      size_t requests = RequestLines(dir);
      EXPECT_TRUE(requests == 1 || requests == 2) << requests << " request lines";
      for (const char* sub : {"", "/bad", "/netmail", "/pkt"})
        for (const std::string& name : ListDir(dir + sub))
          EXPECT_FALSE(name[0] == '.' || EndsWith(name, ".msx") || name == "kandu.$$$")
              << sub << "/" << name;
    }
  }
  std::cout << "[ figures  ] " << kills
            << " runs killed, one at each step; packets standing after the kills " << packetsAfterKills
            << ", hidden packets left " << hiddenAfterKills << "\n";
  RecordProperty("kills_at_steps", kills);
}

}  // namespace
