// The terminal and the standard streams: what the console needs to know of
// them, and how a closed reader is met.
#pragma once

// True when standard output and standard error are one and the same
// terminal, so that a line written to both would be seen twice.
bool StdoutAndStderrAreOneTerminal();

// True when standard output is a terminal (asked once, then held).
bool StdoutIsTerminal();

// A reader that went away (`kandu | head`) must not end the run: writes to a
// closed pipe fail instead of killing the process.
void IgnoreBrokenPipe();
