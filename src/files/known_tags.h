// "kandu.tab" in the working directory: the old tags of the replacement-echo
// table as it stood when the last completed search began, one per line. A
// tag the table holds now and the file lacks is new: the mail of that echo
// already in the bad-mail directory was passed by as not relevant and is
// due again.
#pragma once

// Standard library.
#include <string>
#include <vector>

inline constexpr char kKnownTagsFile[] = "kandu.tab";

struct KnownTags {
  bool exists = false;            // false: there is no kandu.tab
  std::vector<std::string> tags;  // in byte order, each once
  std::string bytes;              // the file as it stands
};

// Reads kandu.tab: each line is a tag (CR LF or LF behind it), empty lines
// left out. A file that exists but cannot be read ends the run ("Ich kann
// die Datei kandu.tab nicht lesen"): taken for missing, every tag would
// count as known for good.
KnownTags ReadKnownTags();

// The file's text for `tags` (in byte order, each once): each tag and CR LF.
std::string KnownTagsText(const std::vector<std::string>& tags);

// Puts `text` in place as kandu.tab, whole or not at all: written and made
// durable under a hidden name, then renamed over the old file. False, the
// failure reported ("nicht oeffnen" or "nicht schreiben") and kandu.tab as it
// was, when that failed.
bool WriteKnownTags(const std::string& text);

// The tags of `now` (in byte order) that `known` lacks, in byte order. None
// without kandu.tab: then every tag counts as known.
std::vector<std::string> NewTags(const KnownTags& known, const std::vector<std::string>& now);
