/*
 * Searches the table line by line for an old echo tag, comparing in upper case but taking the
 * description from the line as written, and leaves the result in runState.
 */
#include "badmail/echo_table.h"

#include "config/settings.h"
#include "main/run_state.h"
#include "util/platform.h"
#include "util/text.h"

void FindReplacementEcho(const std::string& framedTag) {
  // Only this field is reset: without a match the tag and description keep their earlier values.
  runState.echoFound = 0;
  File table = File::Open(settings.newEchosPath, OpenMode::kRead, true);
  if (!table.IsOpen()) return;
  std::string line;
  while (table.ReadLine(&line)) {
    std::string upper = UpperCopy(line);
    if (upper.compare(0, 9, "ECHOAREA ") != 0) continue;
    std::string rest = StrMid(upper, 9, 0);
    TrimLeft(rest);
    int blank = StrPos(rest, " ");
    if (blank == 0) continue;
    std::string candidate = StrLeft(rest, blank - 1);
    // From the tag's last character on, so that an old tag right behind the
    // replacement tag has its framing blank.
    std::string searchText = StrMid(rest, blank - 1, 0);
    // With "ECHOAREA NEW OLD1 OLD2", blank is 4 and searchText "W OLD1 OLD2", which contains "
    // OLD1 "; framedTag must bring its own blanks.
    if (StrPos(searchText, framedTag) == 0) continue;
    int quote = StrPos(line, "\"");
    if (quote > 0) {
      runState.echoDescription = StrMid(line, quote, 0);
      TrimRight(runState.echoDescription);
    } else {
      runState.echoDescription = "Keine Beschreibung gefunden";
    }
    runState.echoFound = 1;
    runState.replacementEcho = candidate;
  }
}
