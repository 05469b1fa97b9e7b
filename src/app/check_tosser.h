// The tosser's part of `kandu --check`: crashmail's configuration that
// TOSSERKONFIG names, against the downlinks and the replacement echoes.
#pragma once

// The check's parts before this one.
#include "app/check_config.h"

// Reads the tosser's configuration as a run reads it and warns of what
// keeps the robot from doing what the sysop meant: a DOWNLINK that has no
// NODE line there or is BANNED in a replacement echo (never subscribed), a
// replacement echo that is missing or UNCONFIRMED there (nothing is moved
// into it), and a configuration that cannot be read (every run ends).
// Without TOSSERKONFIG, moving messages as packets is warned of: the links
// that delivered them are not checked.
void CheckTosser(Findings* findings, const ConfigSeen& seen);
