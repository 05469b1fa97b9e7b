// Subscribing a downlink to a replacement echo: the configured template with
// "@DOWNLINK" and "@ERSATZECHO" filled in, appended to the request file.
#pragma once

#include <string>

void WriteAreafixRequest(const std::string& address);
