// kandu --areafix: the requests of the areafix request file carried out in
// the tosser's configuration.
#pragma once

// Standard library.
#include <string>

// The exit codes of the command.
inline constexpr int kAreafixDone = 0;      // every request carried out (or none waiting)
inline constexpr int kAreafixSomeStay = 1;  // some line stays in the request file, said on standard error
inline constexpr int kAreafixRefused = 2;  // refused before anything was done

// Reads the configuration at `configPath` as the check does (no log, no
// file changed) for AREAFIX and TOSSERKONFIG, then links each requested
// downlink to its area in crashmail's configuration (see AddLinks), under
// crashmail's lock and the run lock, each waited for at most
// KANDU_AREAFIX_WAIT seconds (60 when unset). The new configuration is
// written whole beside the old one and renamed into place, the old one kept
// as "<configuration>.kandu.bak"; the request file keeps only the lines
// not carried out. Only the owner of the tosser's configuration and of the
// working directory runs it. Every word goes to standard error; nothing to
// standard output. Returns the exit code.
int CarryOutAreafix(const std::string& configPath);
