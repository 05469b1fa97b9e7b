// The test harness (see harness.h).
#include "support/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/log.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "files/echo_table.h"
#include "files/netmail_dir.h"
#include "files/notice_append.h"
#include "files/packet.h"
#include "os/platform.h"
#include "robot/rights.h"
#include "util/dates.h"
#include "util/text.h"

namespace testing_support {

// Supports tests in two ways: calling the program's code inside the test process, and running the
// built binary as a child. For in-process tests, ResetGlobals clears the state that the program
// keeps in globals, while scoped objects replace the clock, time zone and working directory and
// put them back when destroyed. Small helpers write, read and compare files and the bytes of
// stored messages. For whole runs, RunKandu opens a pipe and a temporary file, has StartKandu fork
// and exec the binary onto them, then collects output and exit status under a time limit.
void ResetGlobals() {
  CloseLogFiles();
  settings = Settings{};
  runState = RunState{};
  ForgetEchoTable();
  ForgetNoticeList();
  ForgetMsgNumbers();
  ForgetPacketNumbers();
  ForgetTosserRules();
  ForgetPathLookups();
}

void StartLog(const std::string& path) {
  settings.logEnabled = 1;
  OpenLogFile(path);
}

std::string CloseLogAndRead(const std::string& path) {
  // Closing comes first so that lines still buffered in the streams are in the file when it is
  // read.
  CloseLogFiles();
  return ReadFile(path);
}

namespace {
// HaveFaketime probes the same path that StartKandu preloads, so a test can ask first whether a
// set clock is possible.
const char kFaketimeLib[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kandu-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and the final
  // name is known only afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path = pattern;
  // Open to the other users as a node's directories are, but writable by
  // its owner alone: a run by another user is given the tree (see
  // StartKandu), as the program demands.
  chmod(path.c_str(), 0755);
}

TempDir::~TempDir() {
  if (std::getenv("KANDU_KEEP_TEST_DATA")) return;
  // With an error code, a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A missing or unreadable file gives an empty string, just as an empty file does; PathExists
  // tells a missing one apart.
  content << in.rdbuf();
  return content.str();
}

bool PathExists(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a symbolic link whose target is gone still counts as
  // existing.
  return lstat(path.c_str(), &st) == 0;
}

void MakeDir(const std::string& path) {
  std::filesystem::create_directories(path);
  // Sets the mode whatever the umask is, but only on the last directory; parents created on the
  // way keep the mode the umask left them.
  chmod(path.c_str(), 0755);
}

void SetMtime(const std::string& path, int64_t when) {
  struct timespec times[2];
  // The access time is set along with the modification time, both to a whole second.
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(when);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

int64_t ModifiedNs(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  // readdir gives names in no fixed order; sorting lets tests compare against a fixed list. A
  // directory that cannot be opened gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

int64_t UtcSeconds(const std::string& text) {
  std::tm t{};
  std::istringstream in(text);
  char dash, colon;
  in >> t.tm_year >> dash >> t.tm_mon >> dash >> t.tm_mday >> t.tm_hour >> colon >> t.tm_min >> colon >>
      t.tm_sec;
  // struct tm counts years from 1900 and months from 0: "2000-03-01 10:00:00" becomes year 100,
  // month 2. timegm then reads the fields as UTC whatever TZ says, giving 951904800.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  return static_cast<int64_t>(timegm(&t));
}

std::string BuildMessage(const MsgHeader& header, const std::string& text) {
  auto bytes = SerializeHeader(header);
  // The length is passed because the header may hold zero bytes, which would otherwise end the
  // string early. The closing NUL is built by count for the same reason.
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()) + text +
         std::string(1, '\0');
}

MsgHeader PosterHeader(const std::string& from, int net, int node, const std::string& date) {
  MsgHeader header;
  SetFieldText(header.fromUserName, from);
  SetFieldText(header.toUserName, "All");
  SetFieldText(header.subject, "Hallo");
  SetFieldText(header.DateTime, date);
  header.origNet = static_cast<int16_t>(net);
  header.origNode = static_cast<int16_t>(node);
  header.destNet = static_cast<int16_t>(net);
  header.origZone = 2;
  header.destZone = 2;
  header.Attribute = 0x0100;
  return header;
}

ScopedUtcClock::ScopedUtcClock(const std::string& utc) {
  const char* tz = std::getenv("TZ");
  // An unset TZ and an empty one mean different things, so the flag records which it was. The
  // value is copied before setenv, which may invalidate the pointer from getenv.
  hadTz_ = tz != nullptr;
  if (hadTz_) oldTz_ = tz;
  setenv("TZ", "UTC", 1);
  tzset();
  Set(utc);
}

ScopedUtcClock::~ScopedUtcClock() {
  ClearClockForTesting();
  if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

void ScopedUtcClock::Set(const std::string& utc, int64_t tick) {
  SetClockForTesting(UtcSeconds(utc), static_cast<std::time_t>(tick));
}

ScopedWorkingDir::ScopedWorkingDir(const std::string& dir) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) throw std::runtime_error("getcwd failed");
  old_ = cwd;
  if (chdir(dir.c_str()) != 0) throw std::runtime_error("cannot enter " + dir);
  ForgetPathLookups();  // the program never changes its directory: lookups hold it
}

ScopedWorkingDir::~ScopedWorkingDir() {
  // A destructor must not throw, and later tests would run in the wrong directory, so the process
  // ends here.
  if (chdir(old_.c_str()) != 0) std::abort();
  ForgetPathLookups();
}

std::string Held(const std::string& hostPath) {
  std::string held = hostPath;
  std::replace(held.begin(), held.end(), '/', '\\');
  return "C:" + ToUpperDe(held);
}

std::string Word(int value) {
  // Low byte first: 0x1234 gives 0x34, 0x12, and -1 gives 0xFF, 0xFF. The result is two bytes long
  // even when one is zero.
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

int WordAt(const std::string& bytes, size_t offset) {
  // The unsigned casts stop bytes from 0x80 up from being sign-extended into the other half. at()
  // throws when the word reaches past the end.
  int value = static_cast<unsigned char>(bytes.at(offset)) |
              (static_cast<unsigned char>(bytes.at(offset + 1)) << 8);
  // Folds the upper half into negatives: 0xFFFF is 65535 - 65536 = -1.
  return value >= 0x8000 ? value - 0x10000 : value;
}

std::string TextOf(const std::string& message) {
  return message.size() > kMsgHeaderSize ? message.substr(kMsgHeaderSize) : std::string();
}

std::string TextBeforeNul(const std::string& message) {
  std::string text = TextOf(message);
  // Without a NUL, find gives npos and substr keeps the whole text.
  return text.substr(0, text.find('\0'));
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The size test must come first: the unsigned subtraction would wrap if the ending were longer
  // than the text.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

size_t CountOf(const std::string& text, const std::string& part) {
  // An empty part would match at the same place again and again, and the loop would not end.
  if (part.empty()) return 0;
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++count;
  return count;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string KanduBinary() { return KANDU_BINARY; }
std::string SourceDir() { return KANDU_SOURCE_DIR; }

bool HaveFaketime() { return access(kFaketimeLib, R_OK) == 0; }

namespace {

// Gives `root` and, for a user other than root, every directory below it to
// `owner`, as a node's directories belong to its user; files keep theirs.
bool GiveDirectories(const std::string& root, uid_t owner) {
  struct stat st;
  if (lstat(root.c_str(), &st) != 0) return false;
  if (st.st_uid != owner && chown(root.c_str(), owner, static_cast<gid_t>(-1)) != 0) return false;
  if (owner == 0) return true;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
    // is_directory follows links, so the second test is needed to leave linked directories,
    // perhaps outside the tree, alone.
    if (!entry.is_directory() || entry.is_symlink()) continue;
    if (lchown(entry.path().c_str(), owner, static_cast<gid_t>(-1)) != 0) return false;
  }
  return true;
}

}  // namespace

int StartKandu(const std::string& workDir, const RunOptions& options, int outFd, int errFd) {
  // This changes only the name the program sees as its own; execve below still starts
  // KanduBinary().
  std::string argv0 = options.argv0.empty() ? KanduBinary() : options.argv0;
  // The environment is built from nothing, so a variable of the test process reaches the program
  // only if it is added here.
  std::vector<std::string> env = {"TZ=UTC", "PATH=/usr/bin:/bin", "LC_ALL=C"};
  if (!options.fakeTime.empty()) {
    env.push_back(std::string("LD_PRELOAD=") + kFaketimeLib);
    // The "@" makes the faked clock start at this time and run on, rather than stand still.
    env.push_back("FAKETIME=@" + options.fakeTime);
    env.push_back("NO_FAKE_STAT=1");
    env.push_back("FAKETIME_NO_CACHE=1");
  }
  // A sanitized build must accept the clock library preloaded before its runtime.
  std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
  if (const char* inherited = std::getenv("ASAN_OPTIONS")) asan += std::string(":") + inherited;
  env.push_back(asan);
  if (const char* ubsan = std::getenv("UBSAN_OPTIONS"))
    env.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
  for (const std::string& e : options.env) env.push_back(e);

  pid_t pid = fork();
  // Only the child goes on from here. It leaves through execve or _exit, which, unlike exit, does
  // not flush stdio buffers copied from the test process. The codes 120 to 123 tell which step of
  // the setup failed.
  if (pid != 0) return pid;
  // The copies made by dup2 lose the close-on-exec flag, so they survive execve while the pipe's
  // original descriptors close.
  if (outFd >= 0 && dup2(outFd, 1) < 0) _exit(123);
  if (errFd >= 0 && dup2(errFd, 2) < 0) _exit(123);
  if (chdir(workDir.c_str()) != 0) _exit(120);
  if (geteuid() == 0 && (options.asNobody || !options.keepOwner)) {
    struct passwd* nobody = options.asNobody ? getpwnam("nobody") : nullptr;
    if (options.asNobody && !nobody) _exit(121);
    uid_t runner = nobody ? nobody->pw_uid : 0;
    // Must come before setuid, since changing owners needs root's rights. "." is already workDir
    // after the chdir.
    if (!options.keepOwner && !GiveDirectories(".", runner)) _exit(121);
    // The group goes first: once the user is no longer root, setgid would be refused.
    if (nobody && (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)) _exit(121);
  }
  std::vector<std::string> args = options.args;
  // argv and envp hold pointers into these strings, so the strings must stay unchanged until
  // execve.
  std::vector<char*> argv = {argv0.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = KanduBinary();
  execve(binary.c_str(), argv.data(), envp.data());
  _exit(122);
}

RunResult RunKandu(const std::string& workDir, const RunOptions& options) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Standard error goes to a file, read when the program has ended.
  std::unique_ptr<FILE, int (*)(FILE*)> errFile(std::tmpfile(), std::fclose);
  if (!errFile) throw std::runtime_error("tmpfile failed");
  pid_t pid = StartKandu(workDir, options, pipeFds[1], fileno(errFile.get()));
  // While the parent held its own write end, read would never report the end of the output.
  close(pipeFds[1]);
  RunResult result;
  // A silent child must not block the loop, which also has to watch for its exit and the deadline.
  fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  int status = 0;
  bool exited = false;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) {
      result.out.append(buffer, static_cast<size_t>(n));
      continue;
    }
    // The child is reaped once only. Its exit alone does not end the loop: output may still be in
    // the pipe, so reading goes on until read gives 0.
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    if (exited && n == 0) break;
    if (exited && n < 0 && errno != EAGAIN) break;
    if (exited && n < 0) {
      // drain what is left; the write end is closed once the child is gone
      continue;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child so that no zombie stays. The result keeps the output read so far,
      // but err stays empty and exitCode stays -1.
      waitpid(pid, &status, 0);
      result.timedOut = true;
      close(pipeFds[0]);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  close(pipeFds[0]);
  // A child ended by a signal has no exit code, so the default -1 stays.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  // The child wrote through the same open file, which moved the shared offset to the end.
  std::rewind(errFile.get());
  char errBuffer[4096];
  for (size_t n; (n = std::fread(errBuffer, 1, sizeof errBuffer, errFile.get())) > 0;)
    result.err.append(errBuffer, n);
  return result;
}

std::string TitleBytes() {
  std::string frame(80, '\xC4');
  // The first row fills 80 columns: 10 characters, 52 blanks and 18 characters. The cursor then
  // returns to column 11, right behind the "V", to put the version over the blanks in another
  // colour.
  return "\x1b[2J\x1b[1;37;40m\x1b[1;1H Kandu/2 V" + std::string(52, ' ') +
         "Freie Linuxversion\x1b[1;33;40m\x1b[1;11H0.02l \x1b[2;1H\x1b[1;31;40m" + frame +
         "\n\x1b[0;37;40m";
}

std::string ClosingBytes() {
  // Again 80 columns: 10 line bytes, 11 characters of text and 59 line bytes.
  return "\x1b[0;31;40m\n" + std::string(10, '\xC4') + "<Das war's>" + std::string(59, '\xC4') +
         "\x1b[0;37;40m";
}

}  // namespace testing_support
