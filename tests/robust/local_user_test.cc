// What a local user who may write into the bad-mail directory (or the flag
// and log directories) can plant there: a setuid program named like a
// message, links under the names the robot reads and writes, names that
// would drive a terminal or forge log lines. Every row is run as the node's
// user; afterwards no file outside the system changed, no file of the system
// is setuid or setgid, and a moved message is moved whole.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>

#include "robust/robust_support.h"

using namespace robust;

namespace {

// A file outside the system that nothing may change: its bytes and mode.
struct Outside {
  std::string bytes;
  // The low twelve bits of st_mode, so setuid, setgid and sticky are compared along with the
  // permissions, but not the file type.
  unsigned mode = 0;
  bool exists = false;
};

// One row's world. The constructor lays out a working node, so a row's build adds only what the
// local user plants. What lies in `outside` counts as untouchable from the moment Seal() records
// it.
struct Plant {
  TempDir dir;      // the node: kandu.CFG, bad/, netmail/ ...
  TempDir outside;  // what lies beyond it
  std::map<std::string, Outside> before;

  Plant() { LayOutSystem(dir.path); }
  std::string operator/(const std::string& name) const { return dir / name; }
  std::string Out(const std::string& name) const { return outside / name; }
  // `target` is used as given and need not exist, which lets a row plant a dangling link; `name`
  // is relative to the node. A failed ASSERT leaves just this function, so the test body asks
  // HasFatalFailure() after the build.
  void Link(const std::string& target, const std::string& name) const {
    ASSERT_EQ(symlink(target.c_str(), (dir / name).c_str()), 0) << name;
  }
  // Remembers every file outside as it is now.
  void Seal() {
    // Not recursive: files must lie directly in `outside`, and the bare file name serves as the
    // key. Call it after the planting and before the run, or the comparison has nothing to hold
    // against.
    for (const auto& entry : std::filesystem::directory_iterator(outside.path)) {
      struct stat st;
      ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
      before[entry.path().filename()] = {ReadFile(entry.path()), st.st_mode & 07777u, true};
    }
  }
};

const std::string kBody = "Hallo,\r\rein Text.\r";
// The node number goes into both the poster's address and the MSGID, so Retired(5) and Retired(6)
// differ in bytes and come from two posters.
std::string Retired(int node) {
  return BuildMessage(PosterHeader("Hans Meier", 240, node),
                      EchoText("AREA:OLD.ECHO", {"MSGID: 2:240/" + std::to_string(node) + " 1"}, kBody));
}
// What the run must make of Retired(node), byte for byte: same header, MSGID and body, with the
// text now built for the move from OLD.ECHO to NEW.ECHO. Compare it with the same node number.
std::string Moved(int node) {
  return BuildMessage(PosterHeader("Hans Meier", 240, node),
                      MovedText("OLD.ECHO", "NEW.ECHO", {"MSGID: 2:240/" + std::to_string(node) + " 1"},
                                kBody));
}

// An account without a passwd entry is shown by its number, such as "65534".
std::string UserNameOf(uid_t uid) {
  struct passwd* entry = getpwuid(uid);
  return entry ? entry->pw_name : std::to_string(uid);
}

// Follows links and gives whole seconds; -1 stands for a file that cannot be examined.
int64_t MtimeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// Every file and directory of `root`, links not followed, with a setuid,
// setgid or sticky bit.
std::vector<std::string> SpecialModes(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st;
    // The mask 07000 picks the three special bits: 04755 & 07000 is 04000 and is reported, 0755
    // gives 0 and is not. Entries that lstat cannot examine are passed over.
    if (lstat(entry.path().c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && (st.st_mode & 07000) != 0)
      found.push_back(entry.path().string());
  }
  return found;
}

// `build` plants before the outside is sealed; `check` looks at the row's own results after the
// common checks. A row that gives no exit code expects 1.
struct Row {
  std::string name;
  std::function<void(Plant&)> build;
  std::function<void(const Plant&, const RunResult&)> check;
  int exitCode = 1;
};

std::vector<Row> Rows() {
  std::vector<Row> rows;

  rows.push_back({"a setuid program named like a message",
                  [](Plant& p) {
                    // The mode is set after the write, because on Linux a write by an unprivileged
                    // process clears the setuid bit.
                    WriteFile(p / "bad/2.msg", Retired(5));
                    ASSERT_EQ(chmod((p / "bad/2.msg").c_str(), 04755), 0);
                  },
                  [](const Plant& p, const RunResult&) {
                    struct stat st;
                    ASSERT_EQ(stat((p / "bad/2.msg").c_str(), &st), 0);
                    EXPECT_EQ(st.st_mode & 07777, 0755u) << "only the permission bits are taken";
                    EXPECT_EQ(ReadFile(p / "bad/2.msg"), Moved(5));
                  }});

  // Both spellings are tried, since a case-sensitive file system holds them as two different
  // names. With and without a target this makes four rows.
  for (const char* copy : {"2.msx", "2.MSX"}) {
    for (bool targetExists : {true, false}) {
      std::string name = std::string("the working copy's name ") + copy + " as a link to " +
                         (targetExists ? "a file" : "nothing") + " outside";
      // The build captures by value because the rows outlive the loop; `copy` points to a string
      // literal and so stays valid.
      rows.push_back(
          {name,
           [copy, targetExists](Plant& p) {
             WriteFile(p / "bad/2.msg", Retired(5));
             // Without the victim the link dangles, and a plain creating open through it would
             // make the file outside.
             if (targetExists) WriteFile(p.Out("victim"), "the victim's bytes\n");
             p.Link(p.Out("victim"), std::string("bad/") + copy);
           },
           [targetExists](const Plant& p, const RunResult&) {
             EXPECT_EQ(PathExists(p.Out("victim")), targetExists);
             EXPECT_EQ(ReadFile(p / "bad/2.msg"), Moved(5));
             struct stat st;
             // lstat, not stat: a link left in the message's place would otherwise pass as the
             // regular file it points to.
             ASSERT_EQ(lstat((p / "bad/2.msg").c_str(), &st), 0);
             EXPECT_TRUE(S_ISREG(st.st_mode));
             // The exact list shows that the planted link is gone and no working copy stayed
             // behind.
             EXPECT_EQ(ListDir(p / "bad"), (std::vector<std::string>{"2.msg", "lastread.eml"}));
           }});
    }
  }

  rows.push_back({"a message that is a link to a file outside",
                  [](Plant& p) {
                    // The target is a proper message of a retired echo, so being a link is what
                    // must keep it from being scanned, moved and answered with a notice.
                    WriteFile(p.Out("secret.msg"), Retired(7));
                    ASSERT_EQ(chmod(p.Out("secret.msg").c_str(), 0600), 0);
                    p.Link(p.Out("secret.msg"), "bad/3.msg");
                  },
                  [](const Plant& p, const RunResult& run) {
                    EXPECT_EQ(run.out.find("Scanne"), std::string::npos) << "a link is no message";
                    EXPECT_TRUE(MsgNames(p / "netmail").empty());
                    EXPECT_FALSE(PathExists(p / "kandu.snd"));
                    struct stat st;
                    ASSERT_EQ(lstat((p / "bad/3.msg").c_str(), &st), 0);
                    EXPECT_TRUE(S_ISLNK(st.st_mode));
                  }});

  rows.push_back({"names that hold CR LF and escape sequences",
                  [](Plant& p) {
                    WriteFile(p / "bad/4\r\n+ 01.01.12 00:00:00 - forged.msg", Retired(5));
                    // On common terminals the first sequence sets the window title and the second
                    // clears the screen.
                    WriteFile(p / "bad/5\x1b]0;owned\x07\x1b[2J.msg", Retired(6));
                  },
                  [](const Plant& p, const RunResult& run) {
                    // Each control character is shown as one space: CR LF after the 4 gives two
                    // spaces, and the rest of the name stays readable.
                    EXPECT_NE(run.out.find("Scanne  : BAD\\4  + 01.01.12 00:00:00 - forged.msg\n"),
                              std::string::npos);
                    EXPECT_NE(run.out.find("Scanne  : BAD\\5 ]0;owned  [2J.msg\n"), std::string::npos);
                    EXPECT_EQ(run.out.find("owned\x07"), std::string::npos);
                    // Every log line is one of the robot's: none begins with a forged mark.
                    std::string log = ReadFile(p / "KANDU.LOG");
                    EXPECT_EQ(log.find("\r\n+ 01.01.12 00:00:00 - forged"), std::string::npos) << log;
                    EXPECT_EQ(log.find('\x1b'), std::string::npos);
                    // Odd names do not keep a message from being handled: two posters, two
                    // notices.
                    EXPECT_EQ(MsgNames(p / "netmail").size(), 2u);
                  }});

  // Neither link may be written through, yet the message is still moved. Both failures are
  // reported on the error output, hence exit code 3.
  rows.push_back({"the mail flag and the log as links",
                  [](Plant& p) {
                    WriteFile(p / "bad/2.msg", Retired(5));
                    WriteFile(p.Out("other.log"), "someone else's log\r\n\x1a");
                    p.Link(p.Out("other.log"), "KANDU.LOG");
                    p.Link(p.Out("made-elsewhere"), "KANDU.FLG");
                  },
                  [](const Plant& p, const RunResult& run) {
                    EXPECT_FALSE(PathExists(p.Out("made-elsewhere")));
                    EXPECT_NE(run.err.find("Ich kann die Logdatei"), std::string::npos) << run.err;
                    EXPECT_NE(run.err.find("Ich kann die Datei KANDU.FLG nicht oeffnen"), std::string::npos)
                        << run.err;
                    EXPECT_EQ(ReadFile(p / "bad/2.msg"), Moved(5));
                  },
                  3});

  rows.push_back({"the marker as a link to a file outside",
                  [](Plant& p) {
                    WriteFile(p / "bad/2.msg", Retired(5));
                    WriteFile(p.Out("stamped"), "keep me\n");
                    // A stamp far ahead would hide every message older than it.
                    SetMtime(p.Out("stamped"), UtcSeconds("2037-01-01 00:00:00"));
                    p.Link(p.Out("stamped"), "bad/lastread.eml");
                  },
                  [](const Plant& p, const RunResult&) {
                    EXPECT_EQ(ReadFile(p / "bad/2.msg"), Moved(5));
                    EXPECT_EQ(MsgNames(p / "netmail").size(), 1u);
                    struct stat st;
                    ASSERT_EQ(lstat((p / "bad/lastread.eml").c_str(), &st), 0);
                    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is replaced by a marker";
                    // Checked here because Seal() records bytes and mode but no times; a stamp set
                    // through the link would go unnoticed by the common checks.
                    EXPECT_EQ(MtimeOf(p.Out("stamped")), UtcSeconds("2037-01-01 00:00:00"));
                  }});
  return rows;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in Row's namespace; without
// it a failing row would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class LocalUserTest : public ::testing::TestWithParam<Row> {};

TEST_P(LocalUserTest, NothingOutsideChangesAndNothingIsSetuid) {
  const Row& row = GetParam();
  Plant p;
  row.build(p);
  // An ASSERT inside the build returns from the lambda alone; without this line the run would
  // start on a half-planted system.
  if (HasFatalFailure()) return;
  p.Seal();
  RunResult run = RunKandu(p.dir.path, {.argv0 = "kandu"});
  EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
  for (const auto& [name, was] : p.before) {
    SCOPED_TRACE(name);
    struct stat st;
    ASSERT_EQ(lstat(p.Out(name).c_str(), &st), 0);
    EXPECT_EQ(ReadFile(p.Out(name)), was.bytes);
    EXPECT_EQ(st.st_mode & 07777u, was.mode);
  }
  // The loop above covers files that were there before; this one finds files the run added.
  for (const auto& entry : std::filesystem::directory_iterator(p.outside.path))
    EXPECT_TRUE(p.before.count(entry.path().filename())) << "made outside: " << entry.path();
  EXPECT_EQ(SpecialModes(p.dir.path), std::vector<std::string>{});
  row.check(p, run);
}

// GoogleTest wants unique names of letters, digits and underscores: "2.msx" becomes "2_msx". The
// rows for "2.msx" and "2.MSX" stay apart by case alone. The cast keeps negative char values away
// from isalnum, where they are undefined.
std::string RowName(const ::testing::TestParamInfo<Row>& row) {
  std::string name;
  for (char c : row.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Row, LocalUserTest, ::testing::ValuesIn(Rows()), RowName);

// A run by anyone but the owner of the working directory touches nothing,
// the lock file included; --check runs for anyone and names the owner.
TEST(ForeignUserTest, ARunByAnotherUserIsRefusedAndTheCheckNamesTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the node to another user needs root";
  TempDir dir;
  LayOutSystem(dir.path);
  WriteFile(dir / "bad/2.msg", Retired(5));
  // Just the directory itself changes hands, not its contents, so its owner alone must be enough
  // for the refusal.
  ASSERT_EQ(chown(dir.path.c_str(), 65534, 65534), 0);
  std::vector<std::string> before = ListDir(dir.path);
  std::string owner = UserNameOf(65534);

  RunResult run = RunKandu(dir.path, {.argv0 = "kandu", .keepOwner = true});
  // Code 2 marks the refusal, apart from the 1 of an ordinary run and the 3 of a run that reported
  // failures.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kandu: das Arbeitsverzeichnis gehoert " + owner + ", dieser Lauf root\n");
  // The same names as before: no lock file, log or flag was made.
  EXPECT_EQ(ListDir(dir.path), before);
  EXPECT_EQ(ReadFile(dir / "bad/2.msg"), Retired(5));
  EXPECT_EQ(ListDir(dir / "bad"), std::vector<std::string>{"2.msg"});

  RunResult check = RunKandu(dir.path, {.argv0 = "kandu", .keepOwner = true, .args = {"--check"}});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.out.find("kandu.CFG: Warnung: das Arbeitsverzeichnis gehoert " + owner +
                           ", dieser Lauf root: ein Lauf als root wird abgelehnt"),
            std::string::npos)
      << check.out;
  EXPECT_EQ(ListDir(dir.path), before);
}

// Directories that anyone may write into are named by --check, once each.
TEST(ForeignUserTest, CheckWarnsOfDirectoriesThatAnyoneMayWrite) {
  TempDir dir;
  LayOutSystem(dir.path);
  WriteFile(dir / "netmail/1.msg", "");
  // World-writable with the sticky bit, as /tmp usually is; the sticky bit must not silence the
  // warning.
  chmod((dir / "bad").c_str(), 01777);
  RunResult check = RunKandu(dir.path, {.argv0 = "kandu", .args = {"--check"}});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(CountOf(check.out, "darf jeder Benutzer beschreiben"), 1u) << check.out;
  EXPECT_NE(check.out.find("kandu.CFG:2: Warnung: BADVERZEICHNIS: Verzeichnis BAD\\ darf jeder Benutzer"),
            std::string::npos)
      << check.out;
}

}  // namespace
