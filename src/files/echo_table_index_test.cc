// The table is held in memory and tags are looked up by word; this checks
// that against a plain line-by-line search over many random tables.
#include <gtest/gtest.h>

#include <random>

#include "files/echo_table.h"
#include "core/settings.h"
#include "core/run_state.h"
#include "support/harness.h"
#include "util/text.h"

using namespace testing_support;

namespace {

struct Expected {
  int found = 0;
  std::string replacement, description;
};

// The lookup rules, written out once more as plainly as possible.
Expected PlainLookup(const std::vector<std::string>& lines, const std::string& framedTag) {
  Expected result;
  for (const std::string& line : lines) {
    std::string upper = UpperCopy(line);
    if (upper.rfind("ECHOAREA ", 0) != 0) continue;
    std::string rest = upper.substr(8);
    rest.erase(0, rest.find_first_not_of(" \t\r\n") == std::string::npos
                      ? rest.size()
                      : rest.find_first_not_of(" \t\r\n"));
    size_t blank = rest.find(' ');
    if (blank == std::string::npos) continue;
    if (rest.substr(blank - 1).find(framedTag) == std::string::npos) continue;
    size_t quote = line.find('"');
    result.found = 1;
    result.replacement = rest.substr(0, blank);
    if (quote == std::string::npos) {
      result.description = "Keine Beschreibung gefunden";
    } else {
      result.description = line.substr(quote);
      while (!result.description.empty() && (result.description.back() == ' ' ||
                                              result.description.back() == '\n'))
        result.description.pop_back();
    }
  }
  return result;
}

std::string RandomPiece(std::mt19937& rng) {
  static const char* const kPieces[] = {"ECHOAREA", "echoarea", "NEW.ECHO", "OLD.ECHO", "old.echo",
                                        "A",        "B.C",      " ",        "  ",       "\t",
                                        "\"Das",    "Echo\"",   "X",        "\xC3\x84"};
  return kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])];
}

}  // namespace

TEST(EchoTableIndexTest, AgreesWithPlainSearchOnRandomTables) {
  TempDir dir;
  std::mt19937 rng(4711);
  settings = Settings{};
  for (int table = 0; table < 300; ++table) {
    // A file of its own for every table: a rewrite within one clock tick
    // that keeps the size is not what this test is about.
    settings.newEchosPath = dir / ("table" + std::to_string(table) + ".txt");
    std::vector<std::string> lines;
    std::string file;
    int count = static_cast<int>(rng() % 6);
    for (int i = 0; i < count; ++i) {
      std::string line = rng() % 4 ? "ECHOAREA " : "";
      int pieces = static_cast<int>(rng() % 8);
      for (int p = 0; p < pieces; ++p) line += RandomPiece(rng) + (rng() % 3 ? " " : "");
      lines.push_back(line + "\n");
      file += line + "\r\n";
    }
    WriteFile(settings.newEchosPath, file);
    for (int t = 0; t < 10; ++t) {
      std::string tag = rng() % 5 ? RandomPiece(rng) : RandomPiece(rng) + " " + RandomPiece(rng);
      std::string framed = " " + UpperCopy(tag) + " ";
      runState = RunState{};
      FindReplacementEcho(UpperCopy(tag));
      Expected expected = PlainLookup(lines, framed);
      ASSERT_EQ(runState.echoFound, expected.found) << "table:\n" << file << "tag: [" << framed << "]";
      if (expected.found) {
        EXPECT_EQ(runState.replacementEcho, expected.replacement) << file;
        EXPECT_EQ(runState.echoDescription, expected.description) << file;
      }
    }
  }
}
