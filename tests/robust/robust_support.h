// Helpers for the robustness tests: a small mail system under any root, runs
// of the built program that can be killed at a chosen moment and that report
// what the process used, readers that decide whether a notice or the notice
// list is whole, and a tmpfs mount for runs on a full disk.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/msg_header.h"
#include "support/harness.h"
#include "support/notice_text.h"

namespace robust {

using namespace testing_support;

// The replacement-echo table every system starts with.
inline const char kTable[] = "ECHOAREA NEW.ECHO OLD.ECHO \"Neues Echo\"\r\n";

// A table of three retired echoes, for systems whose posters spread over
// several echoes.
inline const char kThreeEchoTable[] =
    "ECHOAREA NEW.A OLD.A \"Echo A\"\r\n"
    "ECHOAREA NEW.B OLD.B \"Echo B\"\r\n"
    "ECHOAREA NEW.C OLD.C \"Echo C\"\r\n";

// The date and time text of the notice list's lines, now (the program runs
// with TZ=UTC).
inline std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm t = *std::gmtime(&now);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &t);
  return text;
}

// The configuration lines every system starts with: paths relative to the
// working directory, notices to every poster, messages moved, and no limit
// on the notices of a run (the systems here tell hundreds of posters).
inline const char kBaseConfig[] =
    "NEUECHOS neuechos.txt\r\n"
    "BADVERZEICHNIS bad\r\n"
    "NETMAILDIR netmail\r\n"
    "MAINAKA 2:240/100\r\n"
    "MAILFLAG kandu.flg\r\n"
    "LOGFILE kandu.log\r\n"
    "WARTEZEIT 14\r\n"
    "MSGANALLE\r\n"
    "ECHOAENDERN\r\n"
    "NOTIZGRENZE 0\r\n";

// The end of every notice: tear line, its "\r\r" and the closing NUL.
inline std::string TearLine() { return NoticeTearLine() + std::string(1, '\0'); }

// A mail system below `root`: bad/, netmail/, the table and kandu.CFG.
inline void LayOutSystem(const std::string& root, const std::string& config = kBaseConfig,
                         const std::string& table = kTable) {
  MakeDir(root + "/bad");
  MakeDir(root + "/netmail");
  WriteFile(root + "/neuechos.txt", table);
  WriteFile(root + "/kandu.CFG", config);
}

// The text of an echo message: the area line, the kludge lines (each behind
// a byte 1, ended by CR) and the body.
inline std::string EchoText(const std::string& areaLine, const std::vector<std::string>& kludges,
                            const std::string& body) {
  std::string text = areaLine + "\r";
  for (const std::string& kludge : kludges) text += "\x01" + kludge + "\r";
  return text + body;
}

// The same message as the robot leaves it once moved from `oldTag` (upper
// case) to `newTag`: the new area line, and the line naming the old echo
// right behind the kludge block.
inline std::string MovedText(const std::string& oldTag, const std::string& newTag,
                             const std::vector<std::string>& kludges, const std::string& body) {
  return EchoText("AREA:" + newTag, kludges, "## Original posted to <" + oldTag + ">\r\r" + body);
}

inline std::string HeaderBytes(const MsgHeader& header) {
  auto bytes = SerializeHeader(header);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// ---------------------------------------------------------------------------
// Runs

struct Launch {
  std::string argv0 = "kandu";
  int timeoutSeconds = 60;
  double killAfterSeconds = -1;  // SIGKILL at this moment, if still running
};

struct Outcome {
  int exitCode = -1;    // -1 when it did not exit by itself
  bool killed = false;  // ended by the SIGKILL of killAfterSeconds
  bool timedOut = false;
  std::string out;  // standard output, byte for byte
  long maxRssKb = 0;
  long long bytesRead = -1;  // bytes the process read, -1 when unknown
  double seconds = 0;
};

// Runs the program in `workDir` with TZ=UTC, its console going to
// `consolePath` (keep that outside a disk meant to fill up).
inline Outcome RunMeasured(const std::string& workDir, const std::string& consolePath,
                           const Launch& launch = {}) {
  int console = open(consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (console < 0) return Outcome{};
  auto start = std::chrono::steady_clock::now();
  pid_t pid = StartKandu(workDir, {.argv0 = launch.argv0}, console, -1);
  close(console);
  Outcome outcome;
  if (pid < 0) return outcome;
  using Seconds = std::chrono::duration<double>;
  bool exited = false;
  bool sentKill = false;
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      exited = true;
      break;
    }
    double elapsed = Seconds(std::chrono::steady_clock::now() - start).count();
    if (launch.killAfterSeconds >= 0 && elapsed >= launch.killAfterSeconds) {
      kill(pid, SIGKILL);
      sentKill = true;
      break;
    }
    if (elapsed > launch.timeoutSeconds) {
      kill(pid, SIGKILL);
      outcome.timedOut = true;
      break;
    }
    double pause = 0.0005;
    if (launch.killAfterSeconds >= 0) pause = std::min(pause, launch.killAfterSeconds - elapsed);
    std::this_thread::sleep_for(Seconds(std::max(pause, 0.0)));
  }
  if (exited) {
    // The process is still there to be asked, not yet reaped.
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value;
    while (io >> key >> value)
      if (key == "rchar:") outcome.bytesRead = value;
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  outcome.seconds = Seconds(std::chrono::steady_clock::now() - start).count();
  outcome.maxRssKb = usage.ru_maxrss;
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  outcome.killed = sentKill && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  outcome.out = ReadFile(consolePath);
  return outcome;
}

// Runs the program in `dir` under strace with `options` (empty: without
// strace), its console thrown away. Returns what std::system returns.
inline int RunUnderStrace(const std::string& dir, const std::string& options) {
  // Built by appending: GCC 12 at -O3 warns falsely about "..." + string.
  std::string command = "cd '";
  command.append(dir).append("' && TZ=UTC LC_ALL=C ");
  if (!options.empty()) command.append("strace -qq -o /dev/null ").append(options).append(" ");
  command.append("'").append(KanduBinary()).append("' >/dev/null 2>&1");
  return std::system(command.c_str());
}

// How often a run in `dir` makes the system call `call`.
inline int CountCallsOfRun(const std::string& dir, const std::string& call) {
  std::string trace = dir + "/../trace-" + call;
  std::string command = "cd '" + dir + "' && TZ=UTC LC_ALL=C strace -qq -o '" + trace +
                        "' -e trace=" + call + " '" + KanduBinary() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) == -1) return 0;
  std::ifstream in(trace);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) count += line.compare(0, call.size() + 1, call + "(") == 0 ? 1 : 0;
  return count;
}

inline bool StraceInstalled() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// A run of the program in `dir`, started in a thread of its own, that strace
// holds for two seconds at its first utimensat: on entering the call
// (`stop` "delay_enter") or on leaving it ("delay_exit"). The console goes
// to `out`, standard error to `err` (empty: to `out` as well). The test acts
// once AwaitHeld has seen `standing` appear, and then joins the thread;
// `status` is what std::system returned.
struct HeldRun {
  std::thread thread;
  int status = -1;
};

inline void StartHeldRun(HeldRun* run, const std::string& dir, const std::string& stop,
                         const std::string& out, const std::string& err = "") {
  // Built by appending: GCC 12 at -O3 warns falsely about "..." + string.
  std::string command = "cd '";
  command
      .append(dir)
      // A sanitized build's leak check cannot run under strace's ptrace.
      .append("' && TZ=UTC LC_ALL=C ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=utimensat ")
      .append("-e inject=utimensat:")
      .append(stop)
      .append("=2000000:when=1 '")
      .append(KanduBinary())
      .append("' > '")
      .append(out)
      .append("' 2>");
  if (err.empty()) command.append("&1");
  else command.append(" '").append(err).append("'");
  run->thread = std::thread([run, command] { run->status = std::system(command.c_str()); });
}

// Waits (up to 20 seconds) until `standing` exists, then half a second more,
// so that the held run is surely inside its pause.
inline void AwaitHeld(const std::string& standing) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (access(standing.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// ---------------------------------------------------------------------------
// Reading what a run left

// Lines of a text written with CR LF line ends; a last piece without one is
// kept as it stands.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

struct ListLine {
  std::string echo;
  std::string address;
};

// The lines of a notice list when every one is whole ("dd.mm.yyyy HH:MM:SS
// #ECHO @address" and CR LF); false, with the first bad line in `bad`, when
// one is cut or garbled.
inline bool ParseNoticeList(const std::string& text, std::vector<ListLine>* lines,
                            std::string* bad = nullptr) {
  static const std::regex kLine(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d #(\S+) @(\S+))");
  lines->clear();
  if (!text.empty() && text.compare(text.size() - 2, 2, "\r\n") != 0) {
    if (bad)
      *bad = "no line end at the end: ..." + text.substr(text.size() > 60 ? text.size() - 60 : 0);
    return false;
  }
  for (const std::string& line : CrLfLines(text)) {
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) {
      if (bad) *bad = line;
      return false;
    }
    lines->push_back({m[1], m[2]});
  }
  return true;
}

// The old echo that the opening of a notice or of an information notice
// names, between the words that stand around it in the expected openings.
inline bool ReadNoticedEcho(const std::string& text, std::string* echo) {
  for (bool infoOnly : {false, true}) {
    // Marks for the date, the echo and the date behind it.
    const std::string opening =
        NoticeOpening({.posted = "\x02", .oldEcho = "\x03", .infoOnly = infoOnly, .changeover = "\x04"});
    const size_t dateEnd = opening.find('\x02') + 1, mark = opening.find('\x03');
    const std::string before = opening.substr(dateEnd, mark - dateEnd);
    const std::string after = opening.substr(mark + 1, opening.find('\x04') - mark - 1);
    const size_t start = text.find(before);
    const size_t end = start == std::string::npos ? start : text.find(after, start + before.size());
    if (end == std::string::npos) continue;
    *echo = text.substr(start + before.size(), end - start - before.size());
    return !echo->empty() && echo->find_first_of(" \r") == std::string::npos;
  }
  return false;
}

struct Notice {
  std::string toName;
  std::string address;  // zone:net/node, ".point" when it has a TOPT line
  std::string echo;     // the old echo it tells about
};

// A whole notice of this program: the header, the control lines, a body
// naming the old echo and the tear line with the closing NUL as the only NUL
// of the text. False for anything cut short or foreign.
inline bool ParseNotice(const std::string& bytes, Notice* notice) {
  if (bytes.size() <= kMsgHeaderSize) return false;
  std::string text = bytes.substr(kMsgHeaderSize);
  std::string tear = TearLine();
  if (text.size() < tear.size() || text.compare(text.size() - tear.size(), tear.size(), tear) != 0)
    return false;
  if (text.find('\0') != text.size() - 1) return false;
  static const std::regex kIntl("^\x01INTL (\\S+) (\\S+)\r\x01MSGID: \\S+ [0-9a-f]{8}\r");
  std::smatch m;
  if (!std::regex_search(text, m, kIntl)) return false;
  notice->address = m[1];
  static const std::regex kTopt("\r\x01TOPT (\\d+)\r");
  if (std::regex_search(text, m, kTopt)) notice->address += "." + m[1].str();
  if (!ReadNoticedEcho(text, &notice->echo)) return false;
  notice->toName = FieldText(ParseHeader(bytes.substr(0, kMsgHeaderSize)).toUserName);
  return true;
}

struct PackedMessage {
  std::string to, from, subject, date;
  std::string text;  // without its closing NUL
};

// A whole packet: the 58-byte header of type 2+ (packet type 2, the
// capability word 1 and its byte-swapped copy), packed messages of type 2
// with their texts within their limits, the closing zero word and nothing
// behind it. False for anything cut short or foreign.
inline bool ParsePacket(const std::string& bytes, std::vector<PackedMessage>* messages) {
  auto word = [&](size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
  };
  messages->clear();
  if (bytes.size() < 60 || word(18) != 2 || word(44) != 1 || word(40) != 0x0100) return false;
  size_t at = 58;
  auto text = [&](size_t limit, std::string* out) {
    size_t nul = bytes.find('\0', at);
    if (nul == std::string::npos || nul - at >= limit) return false;
    *out = bytes.substr(at, nul - at);
    at = nul + 1;
    return true;
  };
  while (at + 2 <= bytes.size()) {
    int type = word(at);
    if (type == 0) return at + 2 == bytes.size();
    if (type != 2 || at + 34 > bytes.size()) return false;
    PackedMessage m;
    m.date = bytes.substr(at + 14, 20);
    at += 34;
    if (!text(36, &m.to) || !text(36, &m.from) || !text(72, &m.subject) ||
        !text(std::string::npos, &m.text))
      return false;
    messages->push_back(m);
  }
  return false;
}

inline bool IsRegularFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The "*.msg" regular files of a directory, by name.
inline std::vector<std::string> MsgNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const std::string& name : ListDir(dir))
    if (EndsWith(name, ".msg") && name[0] != '.' && IsRegularFile(dir + "/" + name))
      names.push_back(name);
  return names;
}

// ---------------------------------------------------------------------------
// A tmpfs of a given size, unmounted again whatever the test did.

struct Tmpfs {
  std::string path;
  bool mounted = false;
  std::string error;

  Tmpfs(std::string where, const std::string& options) : path(std::move(where)) {
    MakeDir(path);
    if (mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0) mounted = true;
    else error = std::strerror(errno);
  }
  ~Tmpfs() {
    if (mounted && umount(path.c_str()) != 0) umount2(path.c_str(), MNT_DETACH);
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;
};

}  // namespace robust
