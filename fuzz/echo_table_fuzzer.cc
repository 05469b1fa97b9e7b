// The input is the replacement-echo table. A few fixed tags and one tag
// taken from the input are looked up, each twice (the second lookup is
// answered from what the first one learned), and every answer is compared
// with a plain line-by-line reading of the table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_state.h"
#include "core/settings.h"
#include "files/echo_table.h"
#include "fuzz_support.h"

namespace {

// Tags as taken from an AREA line; the lookup frames them with blanks.
const char* const kFixedTags[] = {
    "OLD.ECHO",   // the usual form
    "A",          // short, easy for the fuzzer to produce
    "",           // the empty tag
    "OLD ECHO",   // an inner blank: not a single word
    " OLD.ECHO",  // a blank before it, as "AREA: OLD.ECHO" gives
};

// A word of the input: the first byte chooses which blank-separated
// word of the whole input is looked up.
std::string TagFromInput(std::string_view bytes) {
  std::vector<std::string_view> words;
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n') {
      if (i > start) words.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  if (words.empty()) return fuzz::Upper(bytes.substr(0, 8));
  unsigned char choice = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
  return fuzz::Upper(words[choice % words.size()]);
}

void LookUpAndCompare(const std::vector<fuzz::TableLine>& table, const std::string& tag) {
  fuzz::EchoLookup expected = fuzz::LookUpEcho(table, " " + tag + " ");
  for (int round = 0; round < 2; ++round) {
    runState.echoFound = -1;
    runState.replacementEcho = "(unchanged)";
    runState.echoDescription = "(unchanged)";
    FindReplacementEcho(tag);
    auto detail = [&] {
      return "tag " + fuzz::Shown(tag) + " round " + std::to_string(round) + ": found " +
             std::to_string(runState.echoFound) + " -> " + fuzz::Shown(runState.replacementEcho) + " " +
             fuzz::Shown(runState.echoDescription) + ", expected " + std::to_string(expected.found) +
             " -> " + fuzz::Shown(expected.replacement) + " " + fuzz::Shown(expected.description);
    };
    fuzz::Check(runState.echoFound == (expected.found ? 1 : 0), "echoFound", detail);
    if (expected.found) {
      fuzz::Check(runState.replacementEcho == expected.replacement, "replacementEcho", detail);
      fuzz::Check(runState.echoDescription == expected.description, "echoDescription", detail);
    } else {
      fuzz::Check(runState.replacementEcho == "(unchanged)" && runState.echoDescription == "(unchanged)",
                  "a lookup that finds nothing changed the result fields", detail);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Begin(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static unsigned long inputs = 0;
  std::string_view table(reinterpret_cast<const char*>(data), size);
  fuzz::InWorkDir inWorkDir;
  // Two table files in turn: a table rewritten within one tick of the file
  // system clock, at the same size, is not told apart from the one before.
  settings.newEchosPath = (++inputs & 1) ? "table-a.txt" : "table-b.txt";
  fuzz::WriteBytes(settings.newEchosPath, table);

  std::vector<fuzz::TableLine> lines = fuzz::TableLines(table);
  for (const char* tag : kFixedTags) LookUpAndCompare(lines, tag);
  LookUpAndCompare(lines, TagFromInput(table));
  return 0;
}
