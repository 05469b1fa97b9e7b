// Runs that overlap, and mail that arrives while a run works, over a
// generated system of 2,000 bad messages: two runs started together leave
// the state of one run and tell nobody twice; a message the tosser writes
// into the bad-mail directory while a run works is examined by the next run.
// And a message that the tosser is still writing when the run rewrites it
// keeps what the tosser added.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <latch>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "robust/robust_support.h"

using namespace robust;

namespace {

constexpr int kMessages = 2000;
constexpr int kPosters = 600;
constexpr unsigned kSeed = 20120716;

const char kWaitLine[] = "Kandu/2 arbeitet schon in diesem Verzeichnis";

using Pair = std::pair<std::string, std::string>;  // poster address, old echo

std::string Words(std::mt19937& random, size_t length) {
  static const char* const kWords[] = {"hallo ", "welt ", "text ", "zeile ", "gruss ", "\r"};
  std::string text;
  while (text.size() < length) text += kWords[random() % std::size(kWords)];
  return text;
}

void CopyTree(const std::string& from, const std::string& to) {
  std::filesystem::copy(from, to,
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
}

std::map<std::string, std::string> BadMessages(const std::string& root) {
  std::map<std::string, std::string> messages;
  for (const std::string& name : MsgNames(root + "/bad"))
    messages[name] = ReadFile(root + "/bad/" + name);
  return messages;
}

// Pairs listed in the notice list, and pairs told by a notice, each as often
// as it occurs.
std::multiset<Pair> ListedPairs(const std::string& root) {
  std::vector<ListLine> lines;
  std::string bad;
  EXPECT_TRUE(ParseNoticeList(ReadFile(root + "/kandu.snd"), &lines, &bad)) << bad;
  std::multiset<Pair> pairs;
  for (const ListLine& line : lines) pairs.insert({line.address, line.echo});
  return pairs;
}

std::multiset<Pair> ToldPairs(const std::string& root) {
  std::multiset<Pair> pairs;
  for (const std::string& name : MsgNames(root + "/netmail")) {
    Notice notice;
    EXPECT_TRUE(ParseNotice(ReadFile(root + "/netmail/" + name), &notice)) << name;
    pairs.insert({notice.address, notice.echo});
  }
  return pairs;
}

// How many entries occur more than once, counting every repetition.
size_t Repeats(const std::multiset<Pair>& pairs) {
  return pairs.size() - std::set<Pair>(pairs.begin(), pairs.end()).size();
}

// A message of a retired echo from poster 2:240/node.
std::string RetiredMessage(int node, char letter, const std::string& body) {
  return BuildMessage(PosterHeader("Poster " + std::to_string(node), 240, node),
                      EchoText(std::string("AREA:OLD.") + letter, {"PID: Test 1.0"}, body));
}

// The system once for the whole suite, with what a lone run makes of it.
class OverlappingRunsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    system_ = new TempDir;
    LayOutSystem(system_->path, kBaseConfig, kThreeEchoTable);
    std::mt19937 random(kSeed);
    pairs_ = new std::set<Pair>;
    for (int i = 1; i <= kMessages; ++i) {
      int node = 10 + static_cast<int>(random() % kPosters);
      std::string body = Words(random, 200 + random() % 1800);
      int kind = static_cast<int>(random() % 10);
      std::string bytes;
      if (kind < 8) {
        char letter = static_cast<char>('A' + random() % 3);
        bytes = RetiredMessage(node, letter, body);
        pairs_->insert({"2:240/" + std::to_string(node), std::string("OLD.") + letter});
      } else {
        bytes = BuildMessage(PosterHeader("Poster", 240, node), EchoText("AREA:UNBEKANNT", {}, body));
      }
      WriteFile(system_->path + "/bad/" + std::to_string(i) + ".msg", bytes);
    }
    TempDir lone;
    CopyTree(system_->path, lone.path);
    loneSeconds_ = RunMeasured(lone.path, lone.path + ".out").seconds;
    moved_ = new std::map<std::string, std::string>(BadMessages(lone.path));
  }
  static void TearDownTestSuite() {
    delete system_;
    delete pairs_;
    delete moved_;
  }

  static TempDir* system_;
  static std::set<Pair>* pairs_;                      // who is to be told about what
  static std::map<std::string, std::string>* moved_;  // bad/ after a lone run
  static double loneSeconds_;
};

TempDir* OverlappingRunsTest::system_ = nullptr;
std::set<Pair>* OverlappingRunsTest::pairs_ = nullptr;
std::map<std::string, std::string>* OverlappingRunsTest::moved_ = nullptr;
double OverlappingRunsTest::loneSeconds_ = 0;

TEST_F(OverlappingRunsTest, TwoRunsStartedTogetherLeaveTheStateOfOneRun) {
  const std::multiset<Pair> once(pairs_->begin(), pairs_->end());
  TempDir scratch;
  size_t duplicates = 0;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    TempDir trial;
    CopyTree(system_->path, trial.path);
    std::latch start(2);
    Outcome runs[2];
    auto launch = [&](int i) {
      start.arrive_and_wait();
      runs[i] = RunMeasured(trial.path, scratch / ("console" + std::to_string(i)));
    };
    std::thread first(launch, 0), second(launch, 1);
    first.join();
    second.join();

    ASSERT_EQ(runs[0].exitCode, 1);
    ASSERT_EQ(runs[1].exitCode, 1);
    int waited = CountOf(runs[0].out, kWaitLine) == 1 ? 0 : 1;
    EXPECT_EQ(CountOf(runs[waited].out, kWaitLine), 1u) << "neither run waited";
    EXPECT_EQ(CountOf(runs[1 - waited].out, kWaitLine), 0u);
    // The run that waited found everything done.
    EXPECT_EQ(CountOf(runs[waited].out, "Scanne  :"), 0u);

    std::multiset<Pair> listed = ListedPairs(trial.path), told = ToldPairs(trial.path);
    duplicates += Repeats(listed) + Repeats(told);
    EXPECT_EQ(listed, once);
    EXPECT_EQ(told, once);
    EXPECT_TRUE(BadMessages(trial.path) == *moved_) << "the bad mail differs from a lone run's";
    EXPECT_TRUE(PathExists(trial / "kandu.lck"));  // the lock file stays
    std::cout << "[ figures  ] attempt " << attempt << ": " << kMessages << " messages, " << once.size()
              << " notices due; the working run " << runs[1 - waited].seconds << " s, the waiting run "
              << runs[waited].seconds << " s (a lone run " << loneSeconds_ << " s); list lines "
              << listed.size() << ", notices " << told.size() << "\n";
  }
  std::cout << "[ figures  ] duplicate notices and list lines over 3 attempts: " << duplicates << "\n";
  EXPECT_EQ(duplicates, 0u);
}

// Messages written directly into the bad-mail directory, as a tosser writes
// them, at random moments of a run: none is missed, each is examined by the
// next run, and every poster is told once.
TEST_F(OverlappingRunsTest, MessagesWrittenDuringARunAreExaminedByTheNextRun) {
  constexpr int kArrivals = 30;
  TempDir trial, scratch;
  CopyTree(system_->path, trial.path);
  std::mt19937 random(kSeed + 1);
  std::vector<double> moments;
  for (int i = 0; i < kArrivals; ++i)
    moments.push_back(std::uniform_real_distribution<double>(0.05, 0.75)(random) * loneSeconds_);
  std::sort(moments.begin(), moments.end());

  Outcome during;
  auto begin = std::chrono::steady_clock::now();
  std::thread run([&] { during = RunMeasured(trial.path, scratch / "during"); });
  std::vector<std::string> names;
  int writtenWhileRunning = 0;
  for (int i = 0; i < kArrivals; ++i) {
    std::this_thread::sleep_until(begin + std::chrono::duration<double>(moments[i]));
    std::string name = std::to_string(9001 + i) + ".msg";
    WriteFile(trial / ("bad/" + name), RetiredMessage(5000 + i, 'A', "Neu angekommen\r"));
    names.push_back(name);
    // Still running when it was written: the console ends with the closing line.
    writtenWhileRunning += CountOf(ReadFile(scratch / "during"), "<Das war's>") == 0 ? 1 : 0;
  }
  run.join();
  ASSERT_EQ(during.exitCode, 1);
  Outcome next = RunMeasured(trial.path, scratch / "next");
  ASSERT_EQ(next.exitCode, 1);

  int byTheRun = 0, byTheNext = 0;
  for (const std::string& name : names) {
    byTheRun += CountOf(during.out, "Scanne  : BAD\\" + name + "\n") > 0 ? 1 : 0;
    byTheNext += CountOf(next.out, "Scanne  : BAD\\" + name + "\n") > 0 ? 1 : 0;
  }
  std::multiset<Pair> listed = ListedPairs(trial.path);
  size_t arrivalsListed = 0;
  for (int i = 0; i < kArrivals; ++i)
    arrivalsListed += listed.count({"2:240/" + std::to_string(5000 + i), "OLD.A"});
  std::cout << "[ figures  ] " << kArrivals << " messages written during a run of " << during.seconds
            << " s (" << writtenWhileRunning << " while it was still running): examined by that run "
            << byTheRun << ", by the next run " << byTheNext << "; their posters listed "
            << arrivalsListed << " times; duplicates in the list " << Repeats(listed) << "\n";
  EXPECT_GE(writtenWhileRunning, kArrivals / 2) << "the run ended too early for the test to mean much";
  EXPECT_EQ(byTheNext, kArrivals);
  EXPECT_EQ(arrivalsListed, static_cast<size_t>(kArrivals));
  EXPECT_EQ(Repeats(listed), 0u);
  EXPECT_EQ(Repeats(ToldPairs(trial.path)), 0u);
}

// Strace holds the working copy back (at the moment it takes the message's
// time, after the message was read) while the test adds to the message, as
// a tosser that writes a message in pieces would. The run
// must not put its copy over the added text; the next run moves the whole
// message, and the poster is told once.
TEST(ArrivingMailTest, AMessageStillBeingWrittenIsNotCutShort) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TempDir root, scratch;
  LayOutSystem(root.path, kBaseConfig, kThreeEchoTable);
  // A marker older than the message, so that the working copy is the first
  // file whose time the run sets.
  WriteFile(root / "bad/lastread.eml", "");
  testing_support::SetMtime(root / "bad/lastread.eml", std::time(nullptr) - 3600);
  const std::string start = RetiredMessage(20, 'A', "Erster Teil\r");
  WriteFile(root / "bad/1.msg", start.substr(0, start.size() - 1));  // no closing NUL yet
  const std::string added = "Zweiter Teil\r" + std::string(1, '\0');

  HeldRun run;
  StartHeldRun(&run, root.path, "delay_enter", scratch / "out");
  // The working copy stands from the find of the retired echo until it is
  // moved; it is held back a moment after the message was read.
  AwaitHeld(root / "bad/1.msx");
  bool stillHeld = PathExists(root / "bad/1.msx");
  WriteFile(root / "bad/1.msg", start.substr(0, start.size() - 1) + added);
  run.thread.join();
  ASSERT_TRUE(stillHeld) << "the move was not held back long enough for the test to mean anything";
  // The message not moved is reported, so the run counts as failed.
  EXPECT_EQ(WEXITSTATUS(run.status), 3);
  EXPECT_EQ(ReadFile(root / "bad/1.msg"), start.substr(0, start.size() - 1) + added);
  EXPECT_FALSE(PathExists(root / "bad/1.msx"));
  EXPECT_EQ(MsgNames(root / "netmail").size(), 1u);

  Outcome next = RunMeasured(root.path, scratch / "next");
  ASSERT_EQ(next.exitCode, 1);
  EXPECT_EQ(ReadFile(root / "bad/1.msg"),
            BuildMessage(PosterHeader("Poster 20", 240, 20),
                         MovedText("OLD.A", "NEW.A", {"PID: Test 1.0"}, "Erster Teil\rZweiter Teil\r")));
  EXPECT_EQ(MsgNames(root / "netmail").size(), 1u);
}

}  // namespace
