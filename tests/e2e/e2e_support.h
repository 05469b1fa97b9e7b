// Helpers for the end-to-end tests: a small mail system in a temporary
// directory, the console texts the robot prints, and readers for what a run
// leaves on disk.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "core/version.h"
#include "support/harness.h"

namespace e2e {

using namespace testing_support;

inline const char kToday[] = "2012-07-15 12:34:56";

// "/a/b" as a held DOS path: backslashes.
inline std::string Backslashed(std::string text) {
  for (char& c : text)
    if (c == '/') c = '\\';
  return text;
}

// A log or notice list with every time of day behind a date replaced by
// "hh:mm:ss": the fake clock runs on from its start, so a slow run may see
// the next second.
inline std::string MaskTimes(const std::string& log) {
  static const std::regex kTime(R"((\d\d\.\d\d\.(?:\d\d)?\d\d) \d\d:\d\d:\d\d)");
  return std::regex_replace(log, kTime, "$1 hh:mm:ss");
}

// The log lines of a run on the fake day, time masked, from the start line
// to the empty line behind the end line.
inline std::string LogOfRun(const std::vector<std::string>& body) {
  std::string log = "+ 15.07.12 hh:mm:ss - Kandu/2 V0.02l  Start\r\n";
  for (const std::string& line : body) log += line + "\r\n";
  return log + "+ 15.07.12 hh:mm:ss - Kandu/2 V0.02l  Ende\r\n\r\n";
}
// One log line of the fake day: mark and text, as the line formats give them.
inline std::string LogLine(char mark, const std::string& text) {
  return std::string(1, mark) + " 15.07.12 hh:mm:ss - " + text;
}

// Console colour sequences of a run.
inline const char kGrey[] = "\x1b[0;37;40m";
inline const char kWhite[] = "\x1b[1;37;40m";
inline const char kGreen[] = "\x1b[1;32;40m";

// The whole console of a run: title, what the run printed, closing line.
inline std::string Console(const std::string& body) { return TitleBytes() + body + ClosingBytes(); }
inline std::string ScanLine(const std::string& path) { return "Scanne  : " + path + "\n"; }
inline std::string FoundLines(const std::string& oldEcho, const std::string& newEcho) {
  return "Gefunden:\naltes Echo: " + oldEcho + "\nneues Echo: " + newEcho + "\n";
}
inline std::string MsgFileLine(const std::string& path) {
  return std::string(kWhite) + "MsgFile : " + kGreen + path + "\n" + kGrey;
}

inline int64_t MtimeOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtime);
}

// The content of a regular file; a marker text for anything else, so that a
// name that became a link to a device is never read.
inline std::string ReadRegular(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "<no regular file>";
  return ReadFile(path);
}

inline int64_t NowSeconds() { return static_cast<int64_t>(time(nullptr)); }

// A message of `text` from `name` at 2:net/node.
inline std::string Message(const std::string& text, const std::string& name = "Hans Meier",
                           int net = 240, int node = 5) {
  return BuildMessage(PosterHeader(name, net, node), text);
}

// The replacement-echo table of every test system.
inline const char kTable[] =
    "; Ersatzechos\r\n"
    "ECHOAREA NEW.TECHNIK OLD.ECHO HARDWARE.GER \"Technik rund um den Rechner\"\r\n"
    "ECHOAREA PLAUDER.GER TALK.GER \"Plaudereien\"\r\n";

// A mail system in a temporary working directory: bad/, netmail/, the table,
// and a configuration "kandu.CFG" with relative paths, which the robot holds
// upper-cased ("BAD\1.msg", "NETMAIL\1.msg", "KANDU.LOG").
struct MailSystem {
  TempDir dir;

  MailSystem() {
    MakeDir(dir / "bad");
    MakeDir(dir / "netmail");
    WriteFile(dir / "neuechos.txt", kTable);
  }

  std::string operator/(const std::string& name) const { return dir / name; }

  // The base configuration and `extra` lines behind it.
  void Configure(const std::vector<std::string>& extra = {}) const {
    std::string text =
        "; Testsystem\r\n"
        "NEUECHOS neuechos.txt\r\n"
        "BADVERZEICHNIS bad\r\n"
        "NETMAILDIR netmail\r\n"
        "MAINAKA 2:240/100\r\n"
        "MAILFLAG kandu.flg\r\n"
        "LOGFILE kandu.log\r\n";
    for (const std::string& line : extra) text += line + "\r\n";
    WriteFile(dir / "kandu.CFG", text);
  }

  // A message in bad/ with a last-write time well before the run.
  void AddBad(const std::string& name, const std::string& bytes) const {
    WriteFile(dir / ("bad/" + name), bytes);
    SetMtime(dir / ("bad/" + name), UtcSeconds("2012-07-10 10:00:00"));
  }

  RunResult Run(RunOptions options = {}) const {
    if (options.argv0.empty()) options.argv0 = "kandu";
    if (options.fakeTime.empty()) options.fakeTime = kToday;
    return RunKandu(dir.path, options);
  }

  std::string Log() const { return MaskTimes(ReadFile(dir / "KANDU.LOG")); }
  std::string NoticeList() const { return ReadFile(dir / "kandu.snd"); }
  std::string Bad(const std::string& name) const { return ReadFile(dir / ("bad/" + name)); }
  std::string Netmail(const std::string& name) const { return ReadFile(dir / ("netmail/" + name)); }
};

// Skips the test when the fake clock is not available.
#define REQUIRE_FAKETIME()                                                            \
  do {                                                                                \
    if (!HaveFaketime()) GTEST_SKIP() << "libfaketime (package faketime) is missing"; \
  } while (0)

}  // namespace e2e
