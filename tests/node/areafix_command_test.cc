// kandu --areafix on a real crashmail system: each request line links its
// downlink in crashmail.prefs or stays in the request file, said on
// standard error; the prefs it writes are read by crashmail; and it works
// only under crashmail's lock and the robot's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "crashmail/crashmail_support.h"
#include "node/script_support.h"

using namespace node;
using crashmail::Contains;
using crashmail::Tosser;

namespace {

const crashmail::Address kHub{2, 240, 100, 0};

// TECHNIK.GER names its links in each way crashmail allows: the feed with
// "%", a node in full, one abbreviated, and an abbreviated point of it; an
// area before it, whose quoted tag holds a blank, begins with the same
// word. PLAUDER.GER has no links yet, FIDO.GER makes new links read-only,
// HARDWARE.GER is a retired echo that crashmail auto-added from a message
// of its poster, and NUR.GER exists only with a blank and more behind it.
std::string Areas(const std::string& root) {
  return "NODE 2:240/1.0 \"\" \"\"\n"
         "NODE 2:240/5.0 \"\" \"\"\n"
         "NODE 2:240/7.0 \"\" \"\"\n"
         "NODE 2:240/7.3 \"\" \"\"\n"
         "NODE 2:240/8.0 \"\" \"\"\n"
         "NODE 2:240/9.0 \"\" \"\"\n"
         "NETMAIL \"NETMAIL\" 2:240/100.0 MSG \"" +
         root +
         "/netmail\"\n"
         "AREA \"BAD\" 2:240/100.0 MSG \"" +
         root +
         "/bad\"\n"
         "AREA \"TECHNIK.GER X\" 2:240/100.0 MSG \"" +
         root +
         "/technik-x\"\n"
         "EXPORT %2:240/1.0\n"
         "AREA \"TECHNIK.GER\" 2:240/100.0 MSG \"" +
         root +
         "/technik\"\n"
         "EXPORT %2:240/1.0 2:240/8.0 7 .3\n"
         "BANNED 2:240/9.0\n"
         "AREA \"PLAUDER.GER\" 2:240/100.0 MSG \"" +
         root +
         "/plauder\"\n"
         "AREA \"FIDO.GER\" 2:240/100.0 MSG \"" +
         root +
         "/fido\"\n"
         "EXPORT %2:240/1.0\n"
         "DEFREADONLY\n"
         "AREA \"HARDWARE.GER\" 2:240/100.0\n"
         "EXPORT %2:240/5.0\n"
         "UNCONFIRMED\n"
         "AREA \"NUR.GER X\" 2:240/100.0 MSG \"" +
         root + "/nur-x\"\n";
}

// A hub's crashmail, and the robot's working directory beside it with the
// request file, the run lock and a configuration that names both files
// (crashmail's as the configuration holds every path, upper-cased).
struct Hub {
  TempDir dir;
  Tosser tosser{dir / "tosser"};
  std::string work = dir / "kandu";
  std::string requests = work + "/areafix.txt";
  std::string lock = work + "/kandu.lck";
  std::string backup = tosser.Prefs() + ".kandu.bak";

  Hub() {
    tosser.Configure(kHub, Areas(tosser.root));
    MakeDir(work);
    WriteFile(work + "/kandu.CFG", "AREAFIX areafix.txt @DOWNLINK +@ERSATZECHO\r\nTOSSERKONFIG " +
                                       Upper(tosser.Prefs()) + "\r\n");
  }
  std::string Prefs() const { return ReadFile(tosser.Prefs()); }

  // kandu --areafix, started elsewhere, waiting at most a second for a lock.
  ShellResult Process() const {
    return Shell(dir, "cd / && env -i PATH=/usr/bin:/bin LC_ALL=C KANDU_AREAFIX_WAIT=1 " +
                          Quote(KanduBinary()) + " -C " + Quote(work) + " --areafix");
  }

  // crashmail starts with the prefs as they are now: a fault in them ends
  // its run with "Configuration error".
  void ExpectCrashmailReadsThePrefs() const {
    crashmail::ToolRun scan = tosser.Run({"SCAN"});
    EXPECT_EQ(scan.exitCode, 0) << scan.out;
    EXPECT_FALSE(Contains(scan.out, "Configuration error")) << scan.out;
  }

  // Neither lock is left taken and no temporary file is left.
  void ExpectNothingLeft() const {
    EXPECT_FALSE(PathExists(tosser.Prefs() + ".busy")) << "crashmail is still locked";
    for (const std::string& inDir : {work, tosser.root})
      for (const std::string& name : ListDir(inDir))
        EXPECT_FALSE(Contains(name, ".kandu-")) << name << " left";
  }
};

// One request line at a time, as the robot writes it (with CR LF).
TEST(AreafixCommandTest, EachRequestIsLinkedOnceOrStaysWithItsReason) {
  REQUIRE_CRASHMAIL();
  struct Case {
    const char* what;
    const char* request;
    const char* before;  // the text of the prefs that the link changes ("": none)
    const char* after;   // what it becomes
    const char* why;     // the reason given when the line stays ("": carried out)
  };
  const Case cases[] = {
      {"a new link goes to the end of the EXPORT line", "2:240/5 +TECHNIK.GER",
       "EXPORT %2:240/1.0 2:240/8.0 7 .3\n", "EXPORT %2:240/1.0 2:240/8.0 7 .3 2:240/5.0\n", ""},
      {"the tag in another letter case", "2:240/5 +technik.ger", "EXPORT %2:240/1.0 2:240/8.0 7 .3\n",
       "EXPORT %2:240/1.0 2:240/8.0 7 .3 2:240/5.0\n", ""},
      {"an area without links gets an EXPORT line", "2:240/5 +PLAUDER.GER", "/plauder\"\n",
       "/plauder\"\nEXPORT 2:240/5.0\n", ""},
      {"an area of read-only subscribers", "2:240/7 +FIDO.GER", "EXPORT %2:240/1.0\nDEFREADONLY",
       "EXPORT %2:240/1.0 !2:240/7.0\nDEFREADONLY", ""},
      {"linked in full", "2:240/8 +TECHNIK.GER", "", "", ""},
      {"linked as the feed", "2:240/1 +TECHNIK.GER", "", "", ""},
      {"linked abbreviated", "2:240/7 +TECHNIK.GER", "", "", ""},
      {"linked as an abbreviated point", "2:240/7.3 +TECHNIK.GER", "", "", ""},
      {"BANNED in the area", "2:240/9 +TECHNIK.GER", "", "", "2:240/9 is BANNED in area TECHNIK.GER"},
      {"an area the prefs do not have", "2:240/5 +NIX.GER", "", "", "no AREA NIX.GER"},
      {"a node without a NODE line", "2:240/10 +TECHNIK.GER", "", "", "2:240/10 has no NODE line"},
      {"a point of a linked node is another node", "2:240/8.1 +TECHNIK.GER", "", "",
       "2:240/8.1 has no NODE line"},
      {"an UNCONFIRMED area, though the node is its feed", "2:240/5 +HARDWARE.GER", "", "",
       "area HARDWARE.GER is UNCONFIRMED"},
      {"a tag with a blank is another tag", "2:240/5 +NUR.GER", "", "", "no AREA NUR.GER"},
      {"a line of another template", "AreaFix 2:240/5 +TECHNIK.GER", "", "", "not a request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hub hub;
    const std::string line = std::string(c.request) + "\r\n";
    WriteFile(hub.requests, line);
    const std::string old = hub.Prefs();
    std::string expected = old;
    if (*c.before) {
      ASSERT_EQ(Contains(old, c.before), true) << c.before;
      expected = ReplaceAll(old, c.before, c.after);
    }

    ShellResult run = hub.Process();
    EXPECT_EQ(hub.Prefs(), expected);
    if (*c.why) {
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_TRUE(Contains(run.err, c.why)) << run.err;
      EXPECT_TRUE(Contains(run.err, c.request)) << run.err;
      EXPECT_EQ(ReadFile(hub.requests), line) << "the line did not stay as it was";
    } else {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(ReadFile(hub.requests), "") << "a line carried out stayed";
    }
    EXPECT_EQ(run.out, "");
    // The old prefs are kept when they changed, and only then.
    if (expected != old) {
      EXPECT_EQ(ReadFile(hub.backup), old);
    } else {
      EXPECT_FALSE(PathExists(hub.backup));
    }
    hub.ExpectNothingLeft();
    hub.ExpectCrashmailReadsThePrefs();
  }
}

// A file of several requests, as runs of the robot leave it: the lines
// carried out go, blank lines and the closing Ctrl-Z with them; the others
// stay byte for byte, in their order, each said once. A request repeated
// links its node once, and a second pass changes nothing more. The new
// files keep the permission bits of the old ones, the backup too.
TEST(AreafixCommandTest, AFileKeepsExactlyTheLinesNotCarriedOut) {
  REQUIRE_CRASHMAIL();
  Hub hub;
  auto modeOf = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  WriteFile(hub.requests,
            "2:240/5 +TECHNIK.GER\r\n"
            "2:240/9 +TECHNIK.GER\r\n"
            "\r\n"
            "2:240/5 +TECHNIK.GER\r\n"
            "2:240/5 +NIX.GER\r\n"
            "2:240/7 +PLAUDER.GER\r\n"
            "2:240/5 +PLAUDER.GER\r\n"
            "\x1a");
  chmod(hub.tosser.Prefs().c_str(), 0640);
  chmod(hub.requests.c_str(), 0600);
  const std::string kept = "2:240/9 +TECHNIK.GER\r\n2:240/5 +NIX.GER\r\n";
  std::string expected = ReplaceAll(hub.Prefs(), "EXPORT %2:240/1.0 2:240/8.0 7 .3\n",
                                    "EXPORT %2:240/1.0 2:240/8.0 7 .3 2:240/5.0\n");
  expected = ReplaceAll(expected, "/plauder\"\n", "/plauder\"\nEXPORT 2:240/7.0 2:240/5.0\n");

  for (const char* pass : {"first pass", "second pass"}) {
    SCOPED_TRACE(pass);
    ShellResult run = hub.Process();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadFile(hub.requests), kept);
    EXPECT_EQ(hub.Prefs(), expected);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    for (const char* stays : {"\"2:240/9 +TECHNIK.GER\" not", "\"2:240/5 +NIX.GER\" not"})
      EXPECT_TRUE(Contains(run.err, stays)) << run.err;
    EXPECT_EQ(modeOf(hub.tosser.Prefs()), 0640u);
    EXPECT_EQ(modeOf(hub.backup), 0640u);
    EXPECT_EQ(modeOf(hub.requests), 0600u);
    hub.ExpectNothingLeft();
  }
  hub.ExpectCrashmailReadsThePrefs();
}

// Whoever holds a lock, the command waits for it only as long as it is
// told, then gives up: every line stays, the prefs are untouched, and a
// lock that another holds stays held by it.
TEST(AreafixCommandTest, ALockHeldByAnotherLeavesEverythingAsItWas) {
  REQUIRE_CRASHMAIL();
  struct Case {
    const char* what;
    bool crashmailLocked, robotLocked;
    const char* why;
  };
  const Case cases[] = {
      {"crashmail's lock", true, false, "crashmail's lock"},
      {"the robot's lock", false, true, "the robot's lock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hub hub;
    const std::string line = "2:240/5 +TECHNIK.GER\r\n";
    WriteFile(hub.requests, line);
    const std::string old = hub.Prefs();
    if (c.crashmailLocked) {
      ASSERT_EQ(hub.tosser.Run({"LOCK"}).exitCode, 0);
    }
    int held = -1;
    if (c.robotLocked) {
      held = open(hub.lock.c_str(), O_RDWR | O_CREAT, 0644);
      ASSERT_EQ(flock(held, LOCK_EX), 0);
    }

    auto start = std::chrono::steady_clock::now();
    ShellResult run = hub.Process();
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, c.why)) << run.err;
    EXPECT_LT(seconds.count(), 8) << "the wait was not bounded";
    EXPECT_EQ(ReadFile(hub.requests), line);
    EXPECT_EQ(hub.Prefs(), old);
    EXPECT_EQ(PathExists(hub.tosser.Prefs() + ".busy"), c.crashmailLocked)
        << "crashmail's lock is not as the other left it";

    // Once the lock is free, the request is carried out.
    if (c.crashmailLocked) {
      ASSERT_EQ(hub.tosser.Run({"UNLOCK"}).exitCode, 0);
    }
    if (held >= 0) close(held);
    EXPECT_EQ(hub.Process().exitCode, 0);
    EXPECT_EQ(ReadFile(hub.requests), "");
  }
}

// Without a request the command takes no lock and touches no file.
TEST(AreafixCommandTest, WithoutARequestNothingIsTouched) {
  REQUIRE_CRASHMAIL();
  for (const char* requests : {"", "\r\n"}) {
    SCOPED_TRACE(*requests ? "a blank line" : "no request file");
    Hub hub;
    if (*requests) WriteFile(hub.requests, requests);
    const std::string old = hub.Prefs();
    ShellResult run = hub.Process();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(hub.Prefs(), old);
    EXPECT_FALSE(PathExists(hub.lock));
    EXPECT_FALSE(PathExists(hub.backup));
    EXPECT_EQ(PathExists(hub.requests), *requests != '\0');
  }
}

// A command that cannot know what to do is refused before anything is
// done (exit code 2): no lock, no file touched. One whose prefs are gone
// leaves every line for later (exit code 1).
TEST(AreafixCommandTest, WithoutItsFilesOrAWaitItCanReadNothingIsTouched) {
  REQUIRE_CRASHMAIL();
  struct Case {
    const char* what;
    const char* config;  // kandu.CFG in place of the hub's ("": none; "-": the hub's)
    const char* wait;    // KANDU_AREAFIX_WAIT
    bool prefsGone;
    int exitCode;
    const char* said;
  };
  const Case cases[] = {
      {"no configuration", "", "1", false, 2, "Ich kann die Datei kandu.CFG nicht oeffnen"},
      {"no AREAFIX", "TOSSERKONFIG crashmail.prefs\r\n", "1", false, 2, "Kein AREAFIX in kandu.CFG"},
      {"no TOSSERKONFIG", "AREAFIX areafix.txt @DOWNLINK +@ERSATZECHO\r\n", "1", false, 2,
       "Kein TOSSERKONFIG in kandu.CFG"},
      {"a wait that is no number", "-", "1m", false, 2,
       "KANDU_AREAFIX_WAIT must be a number of seconds, not '1m'"},
      {"crashmail's prefs are gone", "-", "1", true, 1,
       "CRASHMAIL.PREFS does not exist; every line of areafix.txt stays"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hub hub;
    const std::string line = "2:240/5 +TECHNIK.GER\r\n";
    WriteFile(hub.requests, line);
    if (std::string(c.config) != "-") {
      std::remove((hub.work + "/kandu.CFG").c_str());
      if (*c.config) WriteFile(hub.work + "/kandu.CFG", c.config);
    }
    if (c.prefsGone) std::remove(hub.tosser.Prefs().c_str());
    const std::vector<std::string> before = ListDir(hub.work);
    ShellResult run =
        Shell(hub.dir, "cd / && env -i PATH=/usr/bin:/bin KANDU_AREAFIX_WAIT=" + std::string(c.wait) +
                           " " + Quote(KanduBinary()) + " -C " + Quote(hub.work) + " --areafix");
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.rfind("kandu: ", 0) == 0 && Contains(run.err, c.said)) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(ReadFile(hub.requests), line);
    EXPECT_EQ(ListDir(hub.work), before) << "a lock or another file was made";
    EXPECT_FALSE(PathExists(hub.tosser.Prefs() + ".busy"));
  }
}

}  // namespace
