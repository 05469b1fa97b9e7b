// `kandu --check`: a report on the configuration and the system that
// changes no file, one finding a line.
#pragma once

// Standard library.
#include <string>

// Reads `configPath` and everything it names, and writes each finding to
// standard output as "<file>[:<line>]: Warnung: ..." or "... Hinweis: ...",
// in plain ASCII, then every path the configuration names ("... Pfad: ..."),
// as held and as the file system resolves it, then a closing count. Returns
// 0 without a warning, 1 otherwise (hints do not count).
int CheckSystem(const std::string& configPath);
