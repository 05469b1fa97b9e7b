// The decision on a message of a retired echo (see decide.h).
#include "robot/decide.h"

// Standard library.
#include <string>
#include <utility>

// Utility library.
#include "util/address.h"

// Records and output.
#include "core/console.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/settings.h"

// What the tosser allows.
#include "robot/rights.h"

namespace {

// Whether the downlink `downlink` can be given the replacement echo: with
// the tosser's configuration, only where it will be linked there, so that
// the notice never says it was.
bool MayBeGivenEcho(const std::string& downlink) {
  const TosserConfig* rules = TosserRules();
  Address address;
  if (!rules) return true;
  return ReadAddress(downlink, &address) && MayBeLinked(*rules, runState.replacementEcho, address);
}

// Whether `address` is one of the downlinks, and the message came from it
// (see DeliveredByDownlink); each match is shown.
bool IsDownlink(const std::string& address, const TosserBlock& block) {
  bool found = false;
  for (const std::string& downlink : settings.downlinks) {
    if (downlink != address || !DeliveredByDownlink(block, downlink) || !MayBeGivenEcho(downlink))
      continue;
    found = true;
    ConsoleWrite("Downlink: " + downlink + "\n");
  }
  return found;
}

// Why the tosser's configuration keeps the message from its replacement
// echo; empty when it may go there. A downlink that this run's request
// links to the echo writes there once the request is carried out, which is
// before the packet is tossed.
std::string TosserRefusal(const TosserConfig& rules, const Decision& decision, const Poster& poster) {
  std::string refusal = MoveRefusal(rules, decision.block, runState.replacementEcho);
  if (!refusal.empty() && decision.downlink && settings.areafixEnabled &&
      WritesOnceLinked(rules, decision.block, poster.address, runState.replacementEcho))
    refusal.clear();
  return refusal;
}

}  // namespace

Decision Decide(const FirstLook& look, const Poster& poster, bool rewriting) {
  Decision decision;
  decision.block = ReadTosserBlock(look.written, static_cast<size_t>(look.areaPos - 1));
  decision.duplicate = decision.block.rejected && decision.block.reason.starts_with("Duplicate");
  const TosserConfig* rules = TosserRules();
  if (poster.known && !decision.duplicate)
    decision.downlink = IsDownlink(poster.address, decision.block);
  if (!rewriting) return decision;
  decision.verdict = decision.block.rejected ? Verdict::kStays : Verdict::kMoved;
  if (decision.verdict == Verdict::kMoved && rules) {
    std::string refusal = TosserRefusal(*rules, decision, poster);
    if (!refusal.empty()) {
      decision.verdict = Verdict::kStays;
      decision.block.reason = std::move(refusal);
    }
  }
  return decision;
}

void ReportDecision(const Decision& decision) {
  if (decision.verdict == Verdict::kStays) {
    ConsoleWrite("Bleibt in BAD: " + decision.block.reason + "\n");
    WriteLog("Bleibt in BAD: " + decision.block.reason, LogKind::kDecision);
  } else if (decision.verdict == Verdict::kMoved) {
    WriteLog("Mail geaendert -> " + runState.replacementEcho, LogKind::kDecision);
  }
}
