// What a run ended early (killed, or cut off by a failure) left behind, put
// right at the start of the next run: interrupted notices are finished or
// withdrawn, and the program's other temporary files are removed.
#pragma once

// A hidden notice in the netmail directory whose notice-list line was
// written is complete (the line is written only after the notice is
// durable): it gets its number. Any other hidden notice is removed, as are
// hidden copies in the second netmail directory, hidden files and working
// copies ("*.msx") in the bad-mail directory, and "kandu.$$$". While the
// notice list cannot be read, the hidden notices are left for a later run.
// A hidden packet whose message was moved gets its packet name; any other
// hidden packet in the packet directory is removed. The rest of the
// cleanup removes no hidden packet: one whose name could not be given yet
// stays for a later run.
void FinishInterruptedWork();
