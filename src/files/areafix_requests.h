// The areafix request file as the areafix command reads and rewrites it:
// one request a line, "ADDRESS +AREA" as the template "@DOWNLINK
// +@ERSATZECHO" makes it ("2:240/5 +TECHNIK.GER"), appended by the runs.
#pragma once

// Standard library.
#include <string>
#include <string_view>
#include <vector>

// Files.
#include "files/tosser_rewrite.h"

struct RequestLine {
  int number = 0;      // from 1
  std::string bytes;   // the line as it stands in the file, its line end included
  std::string text;    // its words: trimmed of blanks and TABs, without CR and Ctrl-Z
  bool blank = false;  // holds no word, and so no request
  bool isRequest = false;
  LinkRequest request;  // when isRequest: the node, and the tag upper-cased
};

// The lines of the file's bytes: each ends behind its line feed, the last
// one at the end of the text. A Ctrl-Z as the last byte is the end of the
// text, as in every text file the robot writes.
std::vector<RequestLine> ReadRequestLines(std::string_view fileText);

// Whether any line holds a word: a file of blank lines waits for nothing.
bool HoldsRequests(const std::vector<RequestLine>& lines);

// The file's new text: the lines that stay, each as it stood, in their
// order. A last line without a line end gets the file's first one (CR LF
// when it has none), so that the next request appended starts a line.
std::string KeptRequestsText(const std::vector<RequestLine>& lines, const std::vector<bool>& stays);
