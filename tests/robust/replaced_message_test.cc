// A tosser may put a new file in a message's place while a run works on
// the old one (a rename over it), of the same size and time. The working
// copy made from the old one must never take the new file's place: only
// the very file that was read is replaced.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "robust/robust_support.h"

using namespace robust;

namespace {

std::string Retired(const std::string& body, int node = 20) {
  return BuildMessage(PosterHeader("Poster " + std::to_string(node), 240, node),
                      EchoText("AREA:OLD.ECHO", {"PID: Test 1.0"}, body));
}

// Strace holds the run back at the moment the working copy takes the
// message's time (the message has been read); meanwhile the test replaces
// the message, or leaves it. Left, the message is moved as always; replaced,
// the new file stays as it came until the next run moves it, and the poster
// is told once.
TEST(ReplacedMessageTest, AMessageReplacedDuringTheRunKeepsItsNewBytes) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const std::string first = Retired("Erster Text\r");
  const std::string second = Retired("Zweiter Tex\r");
  ASSERT_EQ(first.size(), second.size());
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "left as it was");
    TempDir root, scratch;
    LayOutSystem(root.path);
    // A marker older than the message, so that the working copy is the
    // first file whose time the run sets.
    const std::time_t written = std::time(nullptr) - 1800;
    WriteFile(root / "bad/lastread.eml", "");
    SetMtime(root / "bad/lastread.eml", written - 1800);
    WriteFile(root / "bad/1.msg", first);
    SetMtime(root / "bad/1.msg", written);

    HeldRun run;
    StartHeldRun(&run, root.path, "delay_enter", scratch / "out", scratch / "err");
    AwaitHeld(root / "bad/1.msx");
    if (replace) {
      // Another file, of the same size and modification time, renamed into
      // the message's place.
      WriteFile(root / "bad/incoming.tmp", second);
      SetMtime(root / "bad/incoming.tmp", written);
      ASSERT_EQ(std::rename((root / "bad/incoming.tmp").c_str(), (root / "bad/1.msg").c_str()), 0);
    }
    bool stillHeld = PathExists(root / "bad/1.msx");
    run.thread.join();
    ASSERT_TRUE(stillHeld) << "the move was not held back long enough for the test to mean anything";
    EXPECT_FALSE(PathExists(root / "bad/1.msx"));
    EXPECT_EQ(MsgNames(root / "netmail").size(), 1u);
    if (!replace) {
      EXPECT_EQ(WEXITSTATUS(run.status), 1);
      EXPECT_EQ(ReadFile(root / "bad/1.msg"),
                BuildMessage(PosterHeader("Poster 20", 240, 20),
                             MovedText("OLD.ECHO", "NEW.ECHO", {"PID: Test 1.0"}, "Erster Text\r")));
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(run.status), 3);
    EXPECT_EQ(ReadFile(root / "bad/1.msg"), second);
    EXPECT_NE(ReadFile(scratch / "out").find("\nIch kann die Datei BAD\\1.msg nicht schreiben !?!\n"),
              std::string::npos);
    EXPECT_EQ(ReadFile(scratch / "err"), "kandu: Ich kann die Datei bad/1.msg nicht schreiben !?!\n");

    Outcome next = RunMeasured(root.path, scratch / "next");
    EXPECT_EQ(next.exitCode, 1);
    EXPECT_EQ(ReadFile(root / "bad/1.msg"),
              BuildMessage(PosterHeader("Poster 20", 240, 20),
                           MovedText("OLD.ECHO", "NEW.ECHO", {"PID: Test 1.0"}, "Zweiter Tex\r")));
    EXPECT_EQ(MsgNames(root / "netmail").size(), 1u);
  }
}

// The run takes each message as its search found it: a message that
// changes after the search and before its turn (held back here while the
// run moves the message before it) is not replaced in this run, whatever
// the run read of it; the next run moves it with all it holds.
TEST(ReplacedMessageTest, AMessageChangedAfterTheSearchWaitsForTheNextRun) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TempDir root, scratch;
  LayOutSystem(root.path);
  const std::time_t written = std::time(nullptr) - 1800;
  WriteFile(root / "bad/lastread.eml", "");
  SetMtime(root / "bad/lastread.eml", written - 1800);
  WriteFile(root / "bad/1.msg", Retired("Erster Text\r"));
  SetMtime(root / "bad/1.msg", written);
  WriteFile(root / "bad/2.msg", Retired("Kurz\r", 21));
  SetMtime(root / "bad/2.msg", written);
  const std::string grown = Retired("Kurz, und dann noch mehr\r", 21);

  HeldRun run;
  StartHeldRun(&run, root.path, "delay_enter", scratch / "out", scratch / "err");
  AwaitHeld(root / "bad/1.msx");
  bool stillHeld = PathExists(root / "bad/1.msx");
  WriteFile(root / "bad/2.msg", grown);
  run.thread.join();
  ASSERT_TRUE(stillHeld) << "the move was not held back long enough for the test to mean anything";
  EXPECT_EQ(WEXITSTATUS(run.status), 3);
  EXPECT_EQ(ReadFile(root / "bad/1.msg"),
            BuildMessage(PosterHeader("Poster 20", 240, 20),
                         MovedText("OLD.ECHO", "NEW.ECHO", {"PID: Test 1.0"}, "Erster Text\r")));
  EXPECT_EQ(ReadFile(root / "bad/2.msg"), grown);
  EXPECT_FALSE(PathExists(root / "bad/2.msx"));
  EXPECT_EQ(ReadFile(scratch / "err"), "kandu: Ich kann die Datei bad/2.msg nicht schreiben !?!\n");
  EXPECT_EQ(MsgNames(root / "netmail").size(), 2u);

  Outcome next = RunMeasured(root.path, scratch / "next");
  EXPECT_EQ(next.exitCode, 1);
  EXPECT_EQ(ReadFile(root / "bad/2.msg"), BuildMessage(PosterHeader("Poster 21", 240, 21),
                                                       MovedText("OLD.ECHO", "NEW.ECHO", {"PID: Test 1.0"},
                                                                 "Kurz, und dann noch mehr\r")));
  EXPECT_EQ(MsgNames(root / "netmail").size(), 2u);
}

}  // namespace
