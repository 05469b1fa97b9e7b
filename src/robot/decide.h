// The decision on a message of a retired echo: whether it is moved into
// the replacement echo or stays in bad mail, whether its poster counts as a
// downlink, and whether the tosser took it for a duplicate.
#pragma once

// Bookkeeping.
#include "files/msg_text.h"
#include "robot/examine.h"

enum class Verdict {
  kKept,   // echo changing is off: the message stays as it is
  kMoved,  // it is moved into the replacement echo
  kStays,  // the tosser refused it for another reason than its echo: it stays in bad mail
};

struct Decision {
  Verdict verdict = Verdict::kKept;
  TosserBlock block;
  // The tosser took it for a duplicate: a copy of it reached its echo, and
  // its poster (when known) is not told.
  bool duplicate = false;
  bool downlink = false;  // the poster counts as a downlink
};

// A tosser that refused the message for another reason than its echo (a
// duplicate, a sender not linked to the echo) must not see it carried into a
// live echo: it stays, and the poster is asked to post again. With the
// tosser's configuration, neither is a message that the link delivering it
// may not write into the replacement echo: the packet would be tossed
// without the tosser's own checks. The downlink test comes first, for a
// poster who names a system and did not post a duplicate.
Decision Decide(const FirstLook& look, const Poster& poster, bool rewriting);

// The console's and the log's lines of the decision: "Bleibt in BAD: ..."
// or "Mail geaendert -> ...".
void ReportDecision(const Decision& decision);
