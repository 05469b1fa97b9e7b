// What the tosser's configuration (TOSSERKONFIG) allows: which link may
// write into an echo, which downlink can be linked to it, and who delivered
// a message. Without the keyword, the robot trusts what the message says.
#pragma once

// Standard library.
#include <string>

// Utility library.
#include "util/address.h"

// What is read.
#include "files/msg_text.h"
#include "files/tosser_config.h"

// The tosser's configuration for the run: read at the first call, then
// held; null without TOSSERKONFIG. A configuration that is not there ("Ich
// kann die Datei %s nicht oeffnen") or cannot be read ("... nicht lesen")
// ends the run, the marker kept: taken for empty it would keep every
// message in bad mail and tell its poster so, taken for absent it would
// carry mail into echoes that the tosser refuses to its links.
const TosserConfig* TosserRules();
// Drops the held configuration.
void ForgetTosserRules();

// Why the message of `block` must not be carried into `echo`: empty when
// the link that delivered it (its PKTORIG) may write there, "kein PKTORIG"
// when the block names none, else "<link> darf nicht in <echo> schreiben".
std::string MoveRefusal(const TosserConfig& config, const TosserBlock& block, const std::string& echo);

// Whether the downlink `downlink`, once a request links it to `echo`, may
// write there what it delivered: the block's PKTORIG is the downlink itself
// (not its boss node), and the area does not make new links read-only.
bool WritesOnceLinked(const TosserConfig& config, const TosserBlock& block, const std::string& downlink,
                      const std::string& echo);

// Whether the message of `block` came from the downlink `downlink` (an
// entry as the configuration holds it): without a PKTORIG address, yes;
// with one, only when it is the downlink itself or, for a point, its boss
// node. A poster's MSGID alone makes nobody a downlink.
bool DeliveredByDownlink(const TosserBlock& block, const std::string& downlink);
