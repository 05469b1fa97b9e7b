// The areafix command: the checks before the locks, the locks, and the
// files replaced under them.
#include "app/areafix_command.h"

// Standard library.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/text.h"

// Records and output.
#include "core/console.h"
#include "core/settings.h"

// Files and the run frame.
#include "app/run.h"
#include "files/areafix_requests.h"
#include "files/config.h"
#include "files/tosser_rewrite.h"

namespace {

// How long each lock is waited for, unless KANDU_AREAFIX_WAIT says.
constexpr int kDefaultWaitSeconds = 60;
// The hidden files the new texts are written as, beside the files they
// replace: ".kandu-areafix-XXXXXX".
constexpr char kTemporaryTag[] = "areafix";

// The files of one command, as the file system names them for standard
// error, and as they are reached.
struct Paths {
  std::string requests;       // AREAFIX's file, as written there
  std::string requestsShown;  // its host path
  std::string prefs;          // crashmail's configuration: its host path
  std::string backup;         // "<prefs>.kandu.bak"
  std::string lockShown;      // the run lock's absolute path
};

// A file read whole; its stream stays open for its mode and its state.
struct WholeFile {
  File file;
  std::string bytes;
};

int Say(const std::string& text, int exitCode) {
  ReportToStderr(text);
  return exitCode;
}

std::string Reason(int error) { return std::strerror(error); }

// KANDU_AREAFIX_WAIT: whole seconds, unset or empty for the default. False
// for anything but digits.
bool WaitSeconds(int* seconds) {
  const char* text = std::getenv("KANDU_AREAFIX_WAIT");
  *seconds = kDefaultWaitSeconds;
  if (!text || !*text) return true;
  long long value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    if (value < 86400) value = value * 10 + (*c - '0');
  }
  *seconds = static_cast<int>(value < 86400 ? value : 86400);
  return true;
}

// Reads `path` whole. False, with errno, when it is not there or cannot be
// read; `*missing` tells which.
bool ReadWhole(const std::string& path, WholeFile* whole, bool* missing) {
  whole->file = File::Open(path, OpenMode::kRead, false);
  *missing = false;
  if (!whole->file.IsOpen()) {
    const int error = errno;
    FileState any;
    *missing = !GetFileState(path, &any);
    errno = error;
    return false;
  }
  whole->file.ReadRest(&whole->bytes);
  return !whole->file.Failed();
}

// Empty when this process may change the tosser's configuration and the
// robot's files: its effective user owns both.
std::string OwnerRefusal(const Paths& paths) {
  FileState prefs;
  const unsigned runner = EffectiveUser();
  if (GetFileState(paths.prefs, &prefs) && prefs.owner != runner)
    return "die Tosser-Konfiguration " + paths.prefs + " gehoert " + UserName(prefs.owner) +
           ", dieser Lauf " + UserName(runner);
  return ForeignRunRefusal();
}

// Removes the hidden files that a command killed while writing left in `dir`.
void RemoveLeftOvers(const std::string& dir) {
  const std::string prefix = std::string(kHiddenPrefix) + kTemporaryTag + "-";
  for (const std::string& name : ListFileNames(dir))
    if (name.rfind(prefix, 0) == 0) RemoveFile(dir + name);
}

// Writes `bytes` as a new hidden file beside `target`, with the permission
// bits of `modeOf`'s file. False, and nothing left, when that failed.
bool WriteBeside(const std::string& target, const File& modeOf, const std::string& bytes,
                 std::string* tempPath) {
  TemporaryFile made = File::CreateTemporary(DirectoryOf(target), kTemporaryTag);
  File& temp = made.file;
  *tempPath = made.heldPath;
  if (!temp.IsOpen()) return false;
  bool written = temp.TakeModeOf(modeOf);
  temp.Write(bytes);
  written = temp.Sync() && written;
  written = temp.Close() && written;
  if (!written) RemoveFile(*tempPath);
  return written;
}

// Which lines stay: every line that holds a word and was not carried out
// (a link that stood already counts as carried out), each said with its
// reason. Blank lines go.
std::vector<bool> LinesThatStay(const std::vector<RequestLine>& lines, const LinkedConfig& linked,
                                const Paths& paths) {
  std::vector<bool> stays;
  size_t outcome = 0;
  for (const RequestLine& line : lines) {
    std::string why;
    if (line.isRequest) {
      const LinkOutcome& done = linked.outcomes[outcome++];
      if (done.result != LinkResult::kLinked && done.result != LinkResult::kAlreadyLinked)
        why = done.reason;
    } else if (!line.blank) {
      why = "not a request \"ADDRESS +AREA\"";
    }
    stays.push_back(!why.empty());
    if (!why.empty())
      ReportToStderr(paths.requestsShown + " line " + std::to_string(line.number) + ": \"" + line.text +
                     "\" not carried out: " + why + "; the line stays");
  }
  return stays;
}

// Puts the new texts in place: the old configuration as the backup, the new
// one over it (only while it is still the file that was read), then the
// request file. Up to the configuration's rename nothing has changed.
int Replace(const Paths& paths, const WholeFile& prefs, const WholeFile& requests,
            const std::string& newPrefs, const std::string& newRequests, int exitCode) {
  const bool prefsChanged = newPrefs != prefs.bytes, requestsChanged = newRequests != requests.bytes;
  const std::string stays = "every line of " + paths.requestsShown + " stays";
  std::string prefsTemp, backupTemp, requestsTemp;
  auto removeTemps = [&] {
    for (const std::string* temp : {&prefsTemp, &backupTemp, &requestsTemp})
      if (!temp->empty()) RemoveFile(*temp);
  };
  if ((prefsChanged && (!WriteBeside(paths.prefs, prefs.file, newPrefs, &prefsTemp) ||
                        !WriteBeside(paths.prefs, prefs.file, prefs.bytes, &backupTemp))) ||
      (requestsChanged && !WriteBeside(paths.requests, requests.file, newRequests, &requestsTemp))) {
    const int error = errno;
    removeTemps();
    return Say("cannot write beside " + paths.prefs + " and " + paths.requestsShown + " (" +
                   Reason(error) + "); " + stays,
               kAreafixSomeStay);
  }
  FileState asRead;
  if (prefsChanged) {
    if (MoveOverKeepingOwnMode(backupTemp, paths.backup) != 0) {
      removeTemps();
      return Say("cannot keep the old " + paths.prefs + " as " + paths.backup + "; nothing changed, " + stays,
                 kAreafixSomeStay);
    }
    backupTemp.clear();
    if (!prefs.file.OpenState(&asRead) || MoveOverKeepingOwnMode(prefsTemp, paths.prefs, &asRead) != 0) {
      removeTemps();
      return Say("cannot replace " + paths.prefs + " (changed while it was read?); nothing changed, " + stays,
                 kAreafixSomeStay);
    }
    prefsTemp.clear();
  }
  if (requestsChanged && MoveOverKeepingOwnMode(requestsTemp, paths.requests) != 0) {
    removeTemps();
    return Say("cannot replace " + paths.requestsShown +
                   ": its lines stay, those carried out are found linked next time",
               kAreafixSomeStay);
  }
  return exitCode;
}

// The work under both locks: the files read as they stand now, the links
// made, the new texts put in place.
int CarryOut(const Paths& paths) {
  RemoveLeftOvers(DirectoryOf(paths.prefs));
  RemoveLeftOvers(DirectoryOf(paths.requests));
  const std::string stays = "every line of " + paths.requestsShown + " stays";
  WholeFile requests, prefs;
  bool missing = false;
  if (!ReadWhole(paths.requests, &requests, &missing))
    return missing
               ? kAreafixDone
               : Say("cannot read " + paths.requestsShown + " (" + Reason(errno) + ")", kAreafixSomeStay);
  const std::vector<RequestLine> lines = ReadRequestLines(requests.bytes);
  if (!HoldsRequests(lines)) return kAreafixDone;
  if (!ReadWhole(paths.prefs, &prefs, &missing))
    return Say("cannot read " + paths.prefs + " (" + Reason(errno) + "); " + stays, kAreafixSomeStay);
  std::vector<LinkRequest> asked;
  for (const RequestLine& line : lines)
    if (line.isRequest) asked.push_back(line.request);
  const LinkedConfig linked = AddLinks(prefs.bytes, asked, paths.prefs);
  const std::vector<bool> kept = LinesThatStay(lines, linked, paths);
  const bool anyStays = std::find(kept.begin(), kept.end(), true) != kept.end();
  return Replace(paths, prefs, requests, linked.text, KeptRequestsText(lines, kept),
                 anyStays ? kAreafixSomeStay : kAreafixDone);
}

// crashmail's lock first, as every crashmail takes it, then the robot's:
// a run appends to the request file while it holds it.
int WithLocks(const Paths& paths, int waitSeconds) {
  const std::string after = " is still held after " + std::to_string(waitSeconds) + "s";
  const std::string stays = "every line of " + paths.requestsShown + " stays";
  const std::string tosserLock = TosserLockPath(paths.prefs);
  switch (LockTosser(paths.prefs, std::chrono::seconds(waitSeconds))) {
    case TosserLock::kTaken:
      break;
    case TosserLock::kBusy:
      return Say("crashmail's lock " + tosserLock + after +
                     " (another crashmail works, or one that was killed left it: crashmail SETTINGS " +
                     paths.prefs + " UNLOCK removes it); " + stays,
                 kAreafixSomeStay);
    case TosserLock::kUnavailable:
      return Say("cannot make crashmail's lock " + tosserLock + " (" + Reason(errno) + "); " + stays,
                 kAreafixSomeStay);
  }
  int handle = -1;
  int exitCode = kAreafixSomeStay;
  switch (LockRunFile(kRunLockFile, std::chrono::seconds(waitSeconds), &handle)) {
    case RunLock::kTaken:
      exitCode = CarryOut(paths);
      UnlockRunFile(handle);
      break;
    case RunLock::kBusy:
      Say("the robot's lock " + paths.lockShown + after + " (a run of kandu works); " + stays, 0);
      break;
    case RunLock::kUnavailable:
      Say("cannot open the robot's lock " + paths.lockShown + " (" + Reason(errno) + "); " + stays, 0);
      break;
  }
  if (!UnlockTosser())
    exitCode = Say("crashmail's lock " + tosserLock + " could not be removed: crashmail SETTINGS " +
                       paths.prefs + " UNLOCK",
                   kAreafixSomeStay);
  return exitCode;
}

}  // namespace

int CarryOutAreafix(const std::string& configPath) {
  settings.configPath = configPath;
  if (!ReadConfigForCheck([](const ConfigLine&) {}))
    return Say("Ich kann die Datei " + HostPath(configPath) + " nicht oeffnen (" + Reason(errno) + ")",
               kAreafixRefused);
  const std::string config = HostPath(configPath);
  if (!settings.areafixEnabled)
    return Say("Kein AREAFIX in " + config + ": es gibt keine Anfragen auszufuehren", kAreafixRefused);
  if (settings.tosserConfigPath.empty())
    return Say("Kein TOSSERKONFIG in " + config +
                   ": ohne die Konfiguration des Tossers wird keine Anfrage "
                   "ausgefuehrt",
               kAreafixRefused);
  Paths paths;
  paths.requests = settings.areafixPath;
  paths.requestsShown = HostPath(paths.requests);
  paths.prefs = HostPath(settings.tosserConfigPath);
  paths.backup = paths.prefs + ".kandu.bak";
  paths.lockShown = WorkingDirectoryPath() + "/" + HostPath(kRunLockFile);
  const std::string refusal = OwnerRefusal(paths);
  if (!refusal.empty()) return Say(refusal, kAreafixRefused);
  int waitSeconds = 0;
  if (!WaitSeconds(&waitSeconds))
    return Say("KANDU_AREAFIX_WAIT must be a number of seconds, not '" +
                   std::string(std::getenv("KANDU_AREAFIX_WAIT")) + "'",
               kAreafixRefused);
  // Without a request nothing is locked.
  WholeFile requests;
  bool missing = false;
  if (!ReadWhole(paths.requests, &requests, &missing))
    return missing
               ? kAreafixDone
               : Say("cannot read " + paths.requestsShown + " (" + Reason(errno) + ")", kAreafixSomeStay);
  if (!HoldsRequests(ReadRequestLines(requests.bytes))) return kAreafixDone;
  FileState prefs;
  if (!GetFileState(paths.prefs, &prefs))
    return Say(paths.prefs + " does not exist; every line of " + paths.requestsShown + " stays",
               kAreafixSomeStay);
  return WithLocks(paths, waitSeconds);
}
