// The frame of every run: title screen, configuration file name, the phases
// of the run, and the closing steps that every run passes through.
#pragma once

#include <string>

// Thrown by a step that ends the run at once (after printing and logging its
// message). It carries the run to its closing steps, closing open files on
// the way.
struct RunAborted {};
[[noreturn]] void AbortRun();

int RunProgram(int argc, char** argv);

// "C:\FIDO\KANDU.EXE" gives "C:\FIDO\KANDU.CFG", a path without ".EXE"
// gives "kandu.CFG".
std::string ConfigFileName(const std::string& programPath);

// Mail flag, notice list maintenance, the log's end line, closing of every
// stream, the closing line; then the process ends with exit code 1.
[[noreturn]] void EndRun();
