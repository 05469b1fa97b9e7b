// NOTIZGRENZE: a run writes at most that many notices; the messages it did
// not examine are left for the next run, which takes them and only them.

#include <gtest/gtest.h>

#include "e2e/e2e_support.h"

using namespace e2e;

namespace {

std::string Retired(int node) {
  return Message("AREA:OLD.ECHO\r\x01MSGID: 2:240/" + std::to_string(node) + " 1\rHallo\r", "Poster",
                 240, node);
}

TEST(NoticeLimitTest, TheRestOfTheMessagesFollowsInTheNextRun) {
  REQUIRE_FAKETIME();
  struct Case {
    const char* limit;       // the configuration line, empty for none
    size_t firstRunNotices;  // of five posters
  };
  const Case cases[] = {{"NOTIZGRENZE 2", 2}, {"NOTIZGRENZE 0", 5}, {"NOTIZGRENZE -1", 5}, {"", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    MailSystem sys;
    std::vector<std::string> extra = {"MSGANALLE"};
    if (*c.limit) extra.push_back(c.limit);
    sys.Configure(extra);
    for (int node = 1; node <= 5; ++node) sys.AddBad(std::to_string(node) + ".msg", Retired(node));
    RunResult run = sys.Run();
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(ListDir(sys / "netmail").size(), c.firstRunNotices);
    const std::string said = "Notizgrenze 2 erreicht, der Rest folgt im naechsten Lauf.";
    bool limited = c.firstRunNotices < 5;
    EXPECT_EQ(CountOf(run.out, "\n" + said + "\n"), limited ? 1u : 0u) << run.out;
    EXPECT_EQ(CountOf(sys.Log(), said), limited ? 1u : 0u);
    // Once the limit is reached no further message is examined.
    EXPECT_EQ(CountOf(run.out, "Scanne  : "), c.firstRunNotices);
    if (!limited) continue;

    // The next run examines the three messages left, and no other.
    RunResult next = sys.Run();
    EXPECT_EQ(next.exitCode, 1) << next.err;
    EXPECT_EQ(CountOf(next.out, "Scanne  : "), 2u) << next.out;
    RunResult last = sys.Run();
    EXPECT_EQ(CountOf(last.out, "Scanne  : "), 1u) << last.out;
    EXPECT_EQ(ListDir(sys / "netmail").size(), 5u);
    RunResult none = sys.Run();
    EXPECT_EQ(CountOf(none.out, "Scanne  : "), 0u);
  }
}

}  // namespace
