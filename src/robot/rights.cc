// What the tosser's configuration allows (see rights.h).
#include "robot/rights.h"

// Standard library.
#include <optional>

// Records and output.
#include "core/fail.h"
#include "core/settings.h"

namespace {

// The configuration read for this run; empty before the first call.
std::optional<TosserFile> heldRules;

}  // namespace

// The pointer leads into `heldRules`, so it holds only until ForgetTosserRules() is called; the
// next call then reads the file again.
const TosserConfig* TosserRules() {
  if (settings.tosserConfigPath.empty()) return nullptr;
  if (!heldRules) {
    TosserFile read = ReadTosserConfig(settings.tosserConfigPath);
    if (read.state == TosserFileState::kMissing)
      EndRunOnFile(settings.tosserConfigPath, "nicht oeffnen", read.error);
    if (read.state == TosserFileState::kUnreadable)
      EndRunUnreadable(settings.tosserConfigPath, read.error);
    // Callers get `config` alone, so the text need not stay in memory for the run.
    read.text.clear();
    heldRules = std::move(read);
  }
  return &heldRules->config;
}

void ForgetTosserRules() { heldRules.reset(); }

std::string MoveRefusal(const TosserConfig& config, const TosserBlock& block, const std::string& echo) {
  if (!block.hasOrigin) return "kein PKTORIG";
  if (MayWrite(config, echo, block.origin)) return std::string();
  return AddressText(block.origin) + " darf nicht in " + echo + " schreiben";
}

bool WritesOnceLinked(const TosserConfig& config, const TosserBlock& block, const std::string& downlink,
                      const std::string& echo) {
  const TosserArea* area = FindArea(config, echo);
  // AddressText leaves out a zero point, so an origin of 2:240/5.0 equals the downlink text
  // "2:240/5". An unknown echo gives a null `area`, hence the test before `readOnlyDefault`.
  return block.hasOrigin && AddressText(block.origin) == downlink && area && !area->readOnlyDefault;
}

bool DeliveredByDownlink(const TosserBlock& block, const std::string& downlink) {
  if (!block.hasOrigin) return true;
  Address entry;
  if (!ReadAddress(downlink, &entry)) return false;
  const std::string origin = AddressText(block.origin);
  if (origin == AddressText(entry)) return true;
  // A node has no boss to fall back on: origin 2:240/5.3 is refused for downlink 2:240/5.
  if (entry.point == 0) return false;
  // Downlink 2:240/5.3 becomes 2:240/5 here, which accepts origin 2:240/5 but still not 2:240/5.4.
  entry.point = 0;
  return origin == AddressText(entry);
}
