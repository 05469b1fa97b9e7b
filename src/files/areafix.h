// Subscribing a downlink to a replacement echo: the configured template with
// "@DOWNLINK" and "@ERSATZECHO" filled in, appended to the request file.
#pragma once

#include <string>

// How the append of a request line went.
struct RequestAppended {
  bool created = false;  // the request file could be opened for appending
  bool written = false;  // the line is in the file, and the file closed
  int error = 0;         // the errno of the failure
};

// Appends the request line for `address` to the request file and closes it.
// A line that cannot be written whole is cut back off the file, when its
// size before is known, so that it cannot run into the next one.
RequestAppended AppendAreafixRequest(const std::string& address);

// The log line of a subscription, "Echo: <echo> fuer <address>
// aufgeschaltet.", written once the notice that says so stands.
void LogSubscription(const std::string& address);
