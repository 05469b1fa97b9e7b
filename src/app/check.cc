// The check of a system before its first run (see check.h): the
// configuration's lines, the table it names, everything else it names and
// the tosser's configuration, in this order, then who may run and write
// there, and last the paths as a run finds them.
#include "app/check.h"

// The parts of the check.
#include "app/check_access.h"
#include "app/check_config.h"
#include "app/check_report.h"
#include "app/check_table.h"
#include "app/check_tosser.h"

int CheckSystem(const std::string& configPath) {
  Findings findings;
  ConfigSeen seen;
  const bool read = CheckConfigLines(&findings, configPath, &seen);
  if (read) {
    if (!WarnIfMissing(&findings, seen, ConfigKey::kNewEchos, "ohne Tabelle ist keine Nachricht relevant"))
      CheckTable(&findings, configPath, LineOf(seen, ConfigKey::kNewEchos));
    CheckConfigValues(&findings, seen);
    CheckTosser(&findings, seen);
  }
  CheckRunner(&findings, configPath);
  if (read) ShowConfiguredPaths(seen);
  return FinishReport(findings, configPath);
}
