// The numbering of a netmail directory, and the highest numbers held for
// the run.
#include "files/netmail_dir.h"

// Standard library.
#include <map>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/text.h"

namespace {

// The highest message number of each netmail directory, held for the run
// together with the directory's state when it was listed: the directory is
// listed again only when something else changed it since.
struct HighestNumber {
  FileState state;
  int64_t highest = 0;
};
std::map<std::string, HighestNumber> highestMsgNumbers;

bool StatDir(const std::string& dir, FileState* state) {
  return GetFileState(dir, state) && state->isDirectory;
}

}  // namespace

int64_t NextMsgNumber(const std::string& dir, const std::optional<FileState>& dirNow) {
  FileState state;
  bool stated = dirNow ? dirNow->isDirectory : StatDir(dir, &state);
  if (dirNow) state = *dirNow;
  auto known = highestMsgNumbers.find(dir);
  if (stated && known != highestMsgNumbers.end() && known->second.state == state)
    return known->second.highest + 1;
  int64_t number = 1;
  for (const DirEntry& entry : FindMsgFiles(dir, false)) {
    int64_t value = AtoiValue(entry.name.substr(0, entry.name.find('.')));
    if (value >= number) number = value + 1;
  }
  if (stated) highestMsgNumbers[dir] = HighestNumber{state, number - 1};
  else highestMsgNumbers.erase(dir);
  return number;
}

std::string MsgName(const std::string& dir, int64_t number) {
  return dir + std::to_string(number) + ".msg";
}

std::string PlaceAsNumber(const std::string& tempPath, const std::string& dir, int64_t number) {
  for (int attempt = 0; attempt < 1000; ++attempt, ++number) {
    // The directory's state right after the move, which the move takes
    // anyway, is the one this numbering holds.
    NoReplaceMove move = MoveFileNoReplace(tempPath, MsgName(dir, number));
    if (move.outcome == MoveOutcome::kNameTaken) continue;
    if (move.outcome != MoveOutcome::kMoved) break;
    FileState state;
    if (move.targetDir) state = *move.targetDir;
    if (move.targetDir || StatDir(dir, &state)) highestMsgNumbers[dir] = HighestNumber{state, number};
    return MsgName(dir, number);
  }
  RemoveFile(tempPath);
  return std::string();
}

void ForgetMsgNumbers() { highestMsgNumbers.clear(); }
