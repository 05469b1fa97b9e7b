// The frame of every run: title screen, configuration file name, the phases
// of the run, and the closing steps that every run passes through.
#pragma once

// Standard library.
#include <string>

// One run at a time per working directory: the lock file stands beside the
// notice list. The areafix command takes it too while it rewrites the
// request file that runs append to.
inline constexpr char kRunLockFile[] = "kandu.lck";

// Empty when this process may run in the working directory: its effective
// user owns it. Otherwise the refusal's text for standard error ("das
// Arbeitsverzeichnis gehoert fido, dieser Lauf root"): a run by another
// user, root above all, would leave files the node's own programs cannot
// change (a notice whose Sent bit the tosser can never set), and would carry
// that user's rights into directories others may write.
std::string ForeignRunRefusal();

// The whole run; returns the process's exit code.
int RunProgram(int argc, char** argv);

// "C:\FIDO\KANDU.EXE" gives "C:\FIDO\KANDU.CFG", a path without ".EXE"
// gives "kandu.CFG".
std::string ConfigFileName(const std::string& programPath);

// Mail flag, notice list maintenance, the log's end line, closing of every
// stream, the closing line. Returns the exit code: 3 when the run reported
// a failure (runState.failureReported), 1 for every other run.
int EndRun();
