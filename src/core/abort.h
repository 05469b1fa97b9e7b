// Ending a run at once. A step that meets a fatal condition prints and logs
// its message, then calls AbortRun; the run frame (app/run.cc) catches the
// exception and takes the run through its closing steps, so that every run,
// successful or not, ends the same way. Lower layers need only this header,
// never the run frame itself.
#pragma once

struct RunAborted {};

[[noreturn]] inline void AbortRun() { throw RunAborted{}; }
