// The frame of every run: title screen, configuration file name, the phases
// of the run, and the closing steps that every run passes through.
#pragma once

// Standard library.
#include <string>

// The whole run; returns the process's exit code.
int RunProgram(int argc, char** argv);

// "C:\FIDO\KANDU.EXE" gives "C:\FIDO\KANDU.CFG", a path without ".EXE"
// gives "kandu.CFG".
std::string ConfigFileName(const std::string& programPath);

// Mail flag, notice list maintenance, the log's end line, closing of every
// stream, the closing line. Returns the exit code: 3 when the run reported
// a failure (runState.failureReported), 1 for every other run.
int EndRun();
