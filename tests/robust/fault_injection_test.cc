// Failures injected into single system calls of a run (strace's fault
// injection): for a sample of call numbers of every call through which the
// program changes or reads its files, once and from that call on. A run hit
// by the fault, followed by a clean run, must leave what one uninterrupted
// run leaves: the same messages, the same listed and told (poster, echo)
// pairs, no notice-list line lost and no temporary file anywhere.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "robust/robust_support.h"

using namespace robust;

namespace {

using Pair = std::pair<std::string, std::string>;  // poster address, old echo

const char kEchoTable[] =
    "ECHOAREA NEW.A OLD.A \"Echo A\"\r\n"
    "ECHOAREA NEW.B OLD.B \"Echo B\"\r\n";

// A list whose first line has expired, so that the run ends with a
// maintenance; the second line keeps 2:240/10 from being told about OLD.A.
// Taken once: the lines must stay the same text for the whole test.
const std::string& StartList() {
  static const std::string list = "01.01.2000 10:00:00 #OLD.A @2:241/1\r\n" + Today() +
                                  " #OLD.A @2:240/10\r\n" + Today() + " #OLD.B @2:241/2\r\n";
  return list;
}

// Eight messages: told and moved, moved only (the list or an earlier
// message of the run blocks the notice), and two that need nothing. Each
// moved message is packed.
void LayOut(const std::string& root) {
  LayOutSystem(root, std::string(kBaseConfig) + "PAKETVERZEICHNIS pkt\r\n", kEchoTable);
  MakeDir(root + "/pkt");
  const struct {
    const char* area;
    int node;
  } kMessages[] = {{"AREA:OLD.A", 10},     {"AREA:OLD.A", 11}, {"AREA:OLD.B", 11}, {"AREA:OLD.A", 11},
                   {"AREA:UNBEKANNT", 12}, {"AREA:OLD.B", 13}, {"Hallo", 14},      {"AREA:OLD.A", 15}};
  int i = 0;
  for (const auto& m : kMessages) {
    std::string text = EchoText(m.area, {"MSGID: 2:240/" + std::to_string(m.node) + " 1", "PID: Test"},
                                "Text " + std::string(1500, 'x') + "\r");
    WriteFile(root + "/bad/" + std::to_string(++i) + ".msg",
              BuildMessage(PosterHeader("Poster", 240, m.node), text));
  }
  WriteFile(root + "/netmail/1.msg", "netmail");
  WriteFile(root + "/kandu.snd", StartList());
}

// What a run leaves that counts.
struct State {
  std::map<std::string, std::string> bad;  // *.msg by name
  std::multiset<Pair> told;
  std::set<Pair> listed;
  std::set<std::string> lines;        // list and archive lines
  std::multiset<std::string> packed;  // the texts of the packets' messages
  std::vector<std::string> temporaries;
  std::string broken;  // a notice, list line or packet that is not whole
  bool operator==(const State& o) const {
    return bad == o.bad && told == o.told && listed == o.listed && packed == o.packed &&
           temporaries == o.temporaries && broken == o.broken;
  }
};

State Read(const std::string& root) {
  State s;
  for (const std::string& name : MsgNames(root + "/bad")) s.bad[name] = ReadFile(root + "/bad/" + name);
  for (const std::string& name : MsgNames(root + "/netmail")) {
    if (name == "1.msg") continue;
    Notice notice;
    if (!ParseNotice(ReadFile(root + "/netmail/" + name), &notice)) s.broken = "notice " + name;
    s.told.insert({notice.address, notice.echo});
  }
  std::vector<ListLine> lines;
  std::string bad;
  if (!ParseNoticeList(ReadFile(root + "/kandu.snd"), &lines, &bad)) s.broken = "list line " + bad;
  for (const ListLine& line : lines) s.listed.insert({line.address, line.echo});
  for (const char* file : {"/kandu.snd", "/kandu.snk"})
    for (const std::string& line : CrLfLines(ReadFile(root + file))) s.lines.insert(line);
  for (const std::string& name : ListDir(root + "/pkt")) {
    std::vector<PackedMessage> messages;
    if (name[0] == '.') continue;
    if (!ParsePacket(ReadFile(root + "/pkt/" + name), &messages)) s.broken = "packet " + name;
    for (const PackedMessage& m : messages) s.packed.insert(m.text);
  }
  for (const std::string& dir : {root, root + "/bad", root + "/netmail", root + "/pkt"})
    for (const std::string& name : ListDir(dir))
      if (name[0] == '.' || EndsWith(name, ".msx") || name == "kandu.$$$")
        s.temporaries.push_back(name);
  return s;
}

std::string Describe(const State& s) {
  std::string text = "told:";
  for (const Pair& p : s.told) text += " " + p.first + "/" + p.second;
  text += "; listed:";
  for (const Pair& p : s.listed) text += " " + p.first + "/" + p.second;
  text += "; packets: " + std::to_string(s.packed.size());
  text += "; temporaries:";
  for (const std::string& name : s.temporaries) text += " " + name;
  if (!s.broken.empty()) text += "; broken " + s.broken;
  return text;
}

// Runs the program in `dir` under strace with `inject` (empty: no strace),
// its console thrown away. Returns the exit status of strace or the program.
// The hard link is the fallback of a file system without the no-replace
// rename: a rename that is refused as unknown brings it into play.
std::string Fallback(const std::string& call) {
  return call == "link" ? ",renameat2 -e inject=renameat2:error=ENOSYS" : "";
}

int RunUnder(const std::string& dir, const std::string& call, const std::string& inject) {
  // Built by appending: GCC 12 at -O3 warns falsely about "..." + string.
  std::string command = "cd '";
  command.append(dir).append("' && TZ=UTC LC_ALL=C ");
  if (!inject.empty())
    command.append("strace -qq -o /dev/null -e trace=")
        .append(call)
        .append(" -e inject=")
        .append(inject)
        .append(Fallback(call))
        .append(" ");
  command.append("'").append(KanduBinary()).append("' >/dev/null 2>&1");
  return std::system(command.c_str());
}

// How often a run makes `call`.
int CountCalls(const std::string& dir, const std::string& call) {
  std::string trace = dir + "/../trace-" + call;
  std::string command = "cd '" + dir + "' && TZ=UTC strace -qq -o '" + trace + "' -e trace=" + call +
                        Fallback(call) + " '" + KanduBinary() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) == -1) return 0;
  return static_cast<int>(CountOf(ReadFile(trace), call + "("));
}

bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

TEST(FaultInjectionTest, FaultyRunAndCleanRunEqualOneUninterruptedRun) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  TempDir work;
  const std::string tmpl = work / "template";
  LayOut(tmpl);
  auto fresh = [&](const std::string& name) {
    std::string dir = work / name;
    std::filesystem::remove_all(dir);
    std::filesystem::copy(tmpl, dir, std::filesystem::copy_options::recursive);
    return dir;
  };

  std::string ref = fresh("reference");
  RunUnder(ref, "", "");
  const State expected = Read(ref);
  ASSERT_EQ(expected.told.size(), 4u) << Describe(expected);
  ASSERT_EQ(expected.packed.size(), 6u) << Describe(expected);
  ASSERT_TRUE(expected.temporaries.empty());
  ASSERT_NE(ReadFile(ref + "/kandu.snk").find("#OLD.A @2:241/1"), std::string::npos) << "no maintenance";
  const std::set<std::string> startLines = [&] {
    std::set<std::string> lines;
    for (const std::string& line : CrLfLines(StartList())) lines.insert(line);
    return lines;
  }();

  // The calls, and the error each one fails with.
  const std::vector<std::pair<std::string, std::string>> kCalls = {
      {"write", "ENOSPC"}, {"read", "EIO"},      {"openat", "EACCES"}, {"fsync", "EIO"},
      {"rename", "EIO"},   {"renameat2", "EIO"}, {"link", "EIO"},      {"unlink", "EIO"},
      {"close", "EIO"},    {"utimensat", "EIO"}};
  constexpr int kSample = 8;
  int injected = 0, points = 0, differing = 0, linesLost = 0;
  for (const auto& [call, error] : kCalls) {
    int total = CountCalls(fresh("count"), call);
    std::set<int> numbers;
    for (int i = 1; i <= kSample && total > 0; ++i)
      numbers.insert(1 + (total - 1) * (i - 1) / std::max(kSample - 1, 1));
    std::cout << "[ calls    ] " << call << ": " << total << " per run, injected at";
    for (int k : numbers) std::cout << " " << k;
    std::cout << "\n";
    for (int k : numbers) {
      ++points;
      for (const char* from : {"", "+"}) {
        std::string when = std::to_string(k) + from;
        SCOPED_TRACE(call + " fails (" + error + ") at call " + when);
        std::string dir = fresh("trial");
        RunUnder(dir, call, call + ":error=" + error + ":when=" + when);
        ++injected;
        RunUnder(dir, "", "");
        State now = Read(dir);
        for (const std::string& line : startLines)
          if (!now.lines.count(line)) {
            ++linesLost;
            ADD_FAILURE() << "list line lost: " << line;
          }
        if (!(now == expected)) {
          ++differing;
          ADD_FAILURE() << "differs from one uninterrupted run\n  got:      " << Describe(now)
                        << "\n  expected: " << Describe(expected);
          for (const auto& [name, bytes] : expected.bad)
            EXPECT_TRUE(now.bad.count(name) && now.bad.at(name) == bytes) << name;
        }
      }
    }
  }
  std::cout << "[ figures  ] " << injected << " faults injected at " << points << " distinct points ("
            << kCalls.size() << " calls); outcomes differing from an uninterrupted run: " << differing
            << "; list lines lost: " << linesLost << "\n";
  RecordProperty("faults_injected", injected);
  RecordProperty("distinct_points", points);
  RecordProperty("differing_outcomes", differing);
}

}  // namespace

namespace {

// A read error in the middle of the list's maintenance: the half read list
// must never replace the whole one.
TEST(FaultInjectionTest, ReadErrorDuringMaintenanceLosesNoLine) {
  if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
  TempDir work;
  std::string list = "01.01.2000 10:00:00 #OLD.A @2:241/1\r\n";
  for (int i = 2; i <= 401; ++i) list += Today() + " #OLD.A @2:242/" + std::to_string(i) + "\r\n";
  const std::string tmpl = work / "template";
  LayOutSystem(tmpl, kBaseConfig, kEchoTable);
  WriteFile(tmpl + "/kandu.snd", list);
  int total = CountCalls(tmpl, "read");
  ASSERT_GT(total, 0);
  int failedMaintenance = 0;
  for (int k = 1; k <= total; ++k) {
    SCOPED_TRACE("read fails at call " + std::to_string(k));
    std::string dir = work / "trial";
    std::filesystem::remove_all(dir);
    LayOutSystem(dir, kBaseConfig, kEchoTable);
    WriteFile(dir + "/kandu.snd", list);
    RunUnder(dir, "read", "read:error=EIO:when=" + std::to_string(k));
    std::set<std::string> lines;
    for (const char* file : {"/kandu.snd", "/kandu.snk"})
      for (const std::string& line : CrLfLines(ReadFile(dir + file))) lines.insert(line);
    int lost = 0;
    for (const std::string& line : CrLfLines(list)) lost += lines.count(line) ? 0 : 1;
    EXPECT_EQ(lost, 0);
    failedMaintenance += ReadFile(dir + "/kandu.snd") == list ? 1 : 0;
    for (const std::string& name : ListDir(dir)) EXPECT_NE(name, "kandu.$$$");
  }
  std::cout << "[ figures  ] list of 401 lines, a read error at each of the " << total
            << " reads of a run: " << failedMaintenance
            << " runs kept the list as it was, 0 lines lost\n";
}

}  // namespace
