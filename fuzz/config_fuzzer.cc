// The input is the configuration file. It is read into a fresh Settings
// record, and every field is compared with a plain reading of the keyword
// lines.
//
// A configuration names files that the reader creates (LOGFILE) and removes
// (AREAFIX). So that no input can touch anything outside the working
// directory, this target is linked with the file calls below wrapped: while
// a configuration is read, only plain names in the working directory may be
// created, written, renamed or removed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/abort.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "files/config.h"
#include "fuzz_support.h"
#include "util/dates.h"

namespace {

constexpr char kConfig[] = "kandu.CFG";
bool guarded = false;

// A name without any directory part, and not "." or "..".
bool Harmless(const char* path) {
  if (!guarded) return true;
  std::string_view p(path);
  return !p.empty() && p.find('/') == std::string_view::npos && p != "." && p != "..";
}

int Refuse() {
  errno = EACCES;
  return -1;
}

}  // namespace

extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_unlink(const char* path);
int __real_rename(const char* from, const char* to);
int __real_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
int __real_link(const char* from, const char* to);
int __real_chmod(const char* path, mode_t mode);
int __real_mkstemp(char* pattern);
int __real_truncate(const char* path, off_t size);
int __real_utimensat(int dir, const char* path, const struct timespec times[2], int flags);
int __real_rmdir(const char* path);

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  // Reading is harmless; anything that may write is kept to the working
  // directory. The configuration itself is read-only, as a log appended to
  // the file being read would feed its own lines back.
  if ((flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) &&
      (!Harmless(path) || (guarded && std::string_view(path) == kConfig)))
    return Refuse();
  return __real_open(path, flags, mode);
}
int __wrap_unlink(const char* path) { return Harmless(path) ? __real_unlink(path) : Refuse(); }
int __wrap_rename(const char* from, const char* to) {
  return Harmless(from) && Harmless(to) ? __real_rename(from, to) : Refuse();
}
int __wrap_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  if (!Harmless(from) || !Harmless(to)) return Refuse();
  return __real_renameat2(fromDir, from, toDir, to, flags);
}
int __wrap_link(const char* from, const char* to) {
  return Harmless(from) && Harmless(to) ? __real_link(from, to) : Refuse();
}
int __wrap_chmod(const char* path, mode_t mode) {
  return Harmless(path) ? __real_chmod(path, mode) : Refuse();
}
int __wrap_mkstemp(char* pattern) { return Harmless(pattern) ? __real_mkstemp(pattern) : Refuse(); }
int __wrap_truncate(const char* path, off_t size) {
  return Harmless(path) && !(guarded && std::string_view(path) == kConfig) ? __real_truncate(path, size)
                                                                           : Refuse();
}
int __wrap_utimensat(int dir, const char* path, const struct timespec times[2], int flags) {
  return Harmless(path) ? __real_utimensat(dir, path, times, flags) : Refuse();
}
int __wrap_rmdir(const char* path) { return Harmless(path) ? __real_rmdir(path) : Refuse(); }
}

namespace {

// What the keyword lines give, read without the program's help.
struct Expected {
  std::string newEchosPath, badDir, mailFlagPath, netmailDir, mainAka, psText, netmailOutDir;
  std::string logPath, areafixPath, areafixTemplate, tosserConfigPath;
  int noticeLimit = 100;
  int psEnabled = 0, netmailOutEnabled = 0, waitDays = 0, msgToAll = 0, logEnabled = 0;
  int changeEcho = 0, infoOnly = 0, areafixEnabled = 0;
  size_t logStreams = 0;
  std::vector<std::string> downlinks;
};

std::string WithBackslash(std::string text) {
  if (text.empty() || text.back() != '\\') text += '\\';
  return text;
}

// The number at the start of a value, as the C library reads it.
// The number at the very start of the value: strtol, but without its
// skipping of white space (a vertical tab or form feed gives 0).
int Number(const std::string& value) {
  if (!value.empty() && std::isspace(static_cast<unsigned char>(value[0]))) return 0;
  return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

Expected ReadExpected(std::string_view bytes) {
  Expected e;
  for (const std::string& piece : fuzz::TextLines(bytes)) {
    std::string written = fuzz::RightTrimmed(fuzz::LeftTrimmed(fuzz::LineText(piece)));
    std::string upper = fuzz::Upper(written);
    if (upper.empty() || upper[0] == ';') continue;
    // The value behind a keyword literal, leading blanks and tabs removed.
    auto value = [&](std::string_view literal, bool fromUpper) {
      return fuzz::LeftTrimmed(std::string_view(fromUpper ? upper : written).substr(literal.size()));
    };
    auto is = [&](std::string_view literal) { return fuzz::StartsWith(upper, literal); };
    if (is("NEUECHOS ")) {
      e.newEchosPath = value("NEUECHOS ", true);
    } else if (is("BADVERZEICHNIS ")) {
      e.badDir = WithBackslash(value("BADVERZEICHNIS ", true));
    } else if (is("MAILFLAG ")) {
      e.mailFlagPath = value("MAILFLAG ", true);
    } else if (is("NETMAILDIR ")) {
      e.netmailDir = WithBackslash(value("NETMAILDIR ", true));
    } else if (is("MAINAKA ")) {
      e.mainAka = value("MAINAKA ", true);
    } else if (is("MSGPS ")) {
      e.psText = value("MSGPS ", false);
      e.psEnabled = 1;
    } else if (is("NETMAILOUT ")) {
      e.netmailOutDir = WithBackslash(value("NETMAILOUT ", true));
      e.netmailOutEnabled = 1;
    } else if (is("WARTEZEIT ")) {
      e.waitDays = Number(value("WARTEZEIT ", false));
    } else if (is("MSGANALLE")) {
      e.msgToAll = 1;
    } else if (is("LOGFILE ")) {
      e.logPath = value("LOGFILE ", true);
      if (e.logPath.empty()) e.logPath = "kandu.log";
      e.logEnabled = 1;
      ++e.logStreams;
    } else if (is("ECHOAENDERN")) {
      e.changeEcho = 1;
    } else if (is("NURINFO")) {
      e.infoOnly = 1;
    } else if (is("DOWNLINK ")) {
      // An address is held in its written form, anything else as it stands.
      std::string downlink = value("DOWNLINK ", true);
      std::string form = fuzz::AddressForm(downlink);
      e.downlinks.push_back(form.empty() ? downlink : form);
    } else if (is("AREAFIX ")) {
      e.areafixTemplate = value("AREAFIX ", false);
      size_t blank = e.areafixTemplate.find(' ');
      if (blank != std::string::npos) {
        e.areafixPath = e.areafixTemplate.substr(0, blank);
        e.areafixTemplate = fuzz::LeftTrimmed(std::string_view(e.areafixTemplate).substr(blank));
        e.areafixEnabled = 1;
      }
    } else if (is("NOTIZGRENZE ")) {
      e.noticeLimit = Number(value("NOTIZGRENZE ", false));
    } else if (is("TOSSERKONFIG ")) {
      e.tosserConfigPath = value("TOSSERKONFIG ", true);
    }
  }
  return e;
}

void Same(const std::string& got, const std::string& expected, const char* field) {
  fuzz::Check(got == expected, field,
              [&] { return "got " + fuzz::Shown(got) + "\nexpected " + fuzz::Shown(expected); });
}

void Same(long long got, long long expected, const char* field) {
  fuzz::Check(got == expected, field,
              [&] { return "got " + std::to_string(got) + ", expected " + std::to_string(expected); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Begin(argc, argv);
  // Fixed time for the log's start lines.
  SetClockForTesting(1342785600);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::InWorkDir inWorkDir;
  fuzz::WriteBytes(kConfig, bytes);

  settings = Settings{};
  runState = RunState{};
  settings.configPath = kConfig;
  guarded = true;
  try {
    ReadConfig();
  } catch (const RunAborted&) {
    guarded = false;
    fuzz::Fail("ReadConfig ended the run");
  }
  guarded = false;

  Expected e = ReadExpected(bytes);
  Same(settings.configPath, kConfig, "configPath");
  Same(settings.newEchosPath, e.newEchosPath, "newEchosPath");
  Same(settings.badDir, e.badDir, "badDir");
  Same(settings.mailFlagPath, e.mailFlagPath, "mailFlagPath");
  Same(settings.netmailDir, e.netmailDir, "netmailDir");
  Same(settings.mainAka, e.mainAka, "mainAka");
  Same(settings.psText, e.psText, "psText");
  Same(settings.psEnabled, e.psEnabled, "psEnabled");
  Same(settings.netmailOutDir, e.netmailOutDir, "netmailOutDir");
  Same(settings.netmailOutEnabled, e.netmailOutEnabled, "netmailOutEnabled");
  Same(settings.waitDays, e.waitDays, "waitDays");
  Same(settings.msgToAll, e.msgToAll, "msgToAll");
  Same(settings.logPath, e.logPath, "logPath");
  Same(settings.logEnabled, e.logEnabled, "logEnabled");
  Same(static_cast<long long>(LogFileCount()), static_cast<long long>(e.logStreams),
       "number of log streams");
  Same(settings.changeEcho, e.changeEcho, "changeEcho");
  Same(settings.infoOnly, e.infoOnly, "infoOnly");
  Same(static_cast<long long>(settings.downlinks.size()), static_cast<long long>(e.downlinks.size()),
       "number of downlinks");
  for (size_t i = 0; i < e.downlinks.size(); ++i)
    Same(settings.downlinks[i], e.downlinks[i], "downlink");
  Same(settings.areafixPath, e.areafixPath, "areafixPath");
  Same(settings.areafixTemplate, e.areafixTemplate, "areafixTemplate");
  Same(settings.areafixEnabled, e.areafixEnabled, "areafixEnabled");
  Same(settings.noticeLimit, e.noticeLimit, "noticeLimit");
  Same(settings.tosserConfigPath, e.tosserConfigPath, "tosserConfigPath");

  CloseLogFiles();
  settings = Settings{};
  // Log files and whatever else the input named are gone before the next one.
  fuzz::ClearDir(".");
  return 0;
}
