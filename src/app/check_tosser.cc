// The tosser's part of `kandu --check` (see check_tosser.h).
#include "app/check_tosser.h"

// Standard library.
#include <algorithm>
#include <string>
#include <vector>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/address.h"
#include "util/text.h"

// Records.
#include "core/settings.h"

// What is checked.
#include "files/config.h"
#include "files/echo_table.h"
#include "files/tosser_config.h"

namespace {

// The replacement tags of the table, each once, in the order of its lines.
std::vector<std::string> ReplacementEchoes() {
  // A table that cannot be opened gives an empty list, so CheckTosser then compares no replacement
  // echo.
  std::vector<std::string> echoes;
  File table = File::Open(*KeywordPath(ConfigKey::kNewEchos), OpenMode::kRead, true);
  std::string replacement, searchText;
  for (std::string line; table.IsOpen() && table.ReadLine(&line);) {
    // The text is cut at its first NUL before it is parsed, as CheckTable does it. Lines that do
    // not parse name no replacement echo and are passed over.
    if (!ParseEchoTableLine(std::string(UpToNul(line)), &replacement, &searchText)) continue;
    // Several table lines may share a replacement tag; without this test CheckTosser would repeat
    // its warning for each of them.
    if (std::find(echoes.begin(), echoes.end(), replacement) == echoes.end())
      echoes.push_back(replacement);
  }
  return echoes;
}

// `areas` holds the confirmed areas that CheckTosser found, with no null pointer among them, so
// they are dereferenced untested.
void CheckDownlinks(Findings* findings, const ConfigSeen& seen, const TosserConfig& config,
                    const std::vector<const TosserArea*>& areas) {
  const std::string& path = settings.tosserConfigPath;
  for (const ConfigSeen::Downlink& downlink : seen.downlinks) {
    Address address;
    if (!ReadAddress(downlink.written, &address)) continue;  // warned of with the addresses
    const std::string shown = KeywordName(ConfigKey::kDownlink) + " " + downlink.written;
    // A missing NODE line does not end the checks for this downlink: the bans below are still
    // looked up. One DOWNLINK line can thus give several warnings, one of them for each area that
    // bans it.
    if (!FindNode(config, address))
      Warn(findings, seen.file, downlink.line,
           shown + " hat in " + path + " keine NODE-Zeile: er wird nie aufgeschaltet");
    for (const TosserArea* area : areas)
      if (IsBanned(*area, address))
        Warn(findings, seen.file, downlink.line,
             shown + " ist in " + path + " fuer " + area->tag + " BANNED: er wird dort nie aufgeschaltet");
  }
}

}  // namespace

// Goes from the path to the file to the areas and returns at the first stage that leaves nothing
// to compare; the downlinks come last because they need the areas collected before.
void CheckTosser(Findings* findings, const ConfigSeen& seen) {
  const std::string& path = settings.tosserConfigPath;
  const std::string keyword = KeywordName(ConfigKey::kTosserConfig);
  const int line = LineOf(seen, ConfigKey::kTosserConfig);
  if (path.empty()) {
    // Without a tosser configuration a warning is due only if messages are changed, not merely
    // reported, and a packet directory is set. It stands on that directory's line, as there is no
    // line for the missing keyword.
    if (settings.changeEcho && !settings.infoOnly && !settings.packetDir.empty())
      Warn(findings, seen.file, LineOf(seen, ConfigKey::kPacketDir),
           KeywordName(ConfigKey::kChangeEcho) + " mit " + KeywordName(ConfigKey::kPacketDir) +
               " ohne " + keyword +
               ": die Rechte des liefernden Links werden nicht geprueft, der Tosser nimmt die Pakete"
               " ohne eigene Pruefung");
    return;
  }
  TosserFile read = ReadTosserConfig(path);
  // Every state but kRead ends the check here, for there are no areas or nodes to compare with.
  if (read.state != TosserFileState::kRead) {
    Warn(findings, seen.file, line,
         keyword + ": " + path +
             (read.state == TosserFileState::kMissing ? " gibt es nicht" : " kann nicht gelesen werden") +
             " (" + HostPath(path) + "): jeder Lauf bricht beim ersten Echo der Tabelle ab");
    return;
  }
  // Holds pointers that FindArea gives for `read.config`, so `read` must stay alive and unchanged
  // until CheckDownlinks has returned.
  std::vector<const TosserArea*> areas;
  for (const std::string& echo : ReplacementEchoes()) {
    const TosserArea* area = FindArea(read.config, echo);
    // The null test must come first, as a missing area has no `unconfirmed` to read. A missing or
    // unconfirmed area stays out of `areas`: nobody is subscribed there anyway, so a ban in it is
    // not reported.
    if (!area || area->unconfirmed)
      Warn(findings, seen.file, line,
           keyword + ": das Ersatzecho " + echo +
               (area ? " ist in " + path + " UNCONFIRMED" : " fehlt in " + path) +
               ": keine Nachricht wird dorthin verschoben, kein Downlink aufgeschaltet");
    else areas.push_back(area);
  }
  // Called even with no usable area, since the search for NODE lines does not depend on them.
  CheckDownlinks(findings, seen, read.config, areas);
}
