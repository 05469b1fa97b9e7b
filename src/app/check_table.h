// The replacement-echo table's part of `kandu --check`: the lines that can
// never match, old tags that a later line takes over, and a table that
// stops every run.
#pragma once

// Standard library.
#include <string>

// The check's report.
#include "app/check_report.h"

// Checks the table that the configuration's NEUECHOS line names, line
// `configLine` of `configFile`; findings on its lines name the table's own
// lines.
void CheckTable(Findings* findings, const std::string& configFile, int configLine);
