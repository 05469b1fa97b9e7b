// Unit tests of the replacement-echo table: the lookup rules, the held table,
// and its word index against a plain search.
#include "files/echo_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "core/abort.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "os/platform.h"
#include "support/harness.h"
#include "util/text.h"

namespace {

using namespace std::string_literals;

using testing_support::TempDir;
using testing_support::WriteFile;

class EchoTableTest : public testing_support::GlobalsTest {
 protected:
  void SetUp() override {
    GlobalsTest::SetUp();
    settings.newEchosPath = dir / "neuechos.txt";
  }
  TempDir dir;
};

const char kNoDescription[] = "Keine Beschreibung gefunden";

struct Case {
  const char* name;
  std::optional<std::string> table;  // file content, none: no file
  const char* tag;                   // as taken from the AREA line
  bool found;
  const char* replacement;
  std::string description;
};

TEST_F(EchoTableTest, LookupRules) {
  const std::string kLine = "ECHOAREA NEW.ECHO OLD.ECHO OLDER.ECHO \"Das neue Echo\"\r\n";
  const Case cases[] = {
      {"first old tag", kLine, "OLD.ECHO", true, "NEW.ECHO", "\"Das neue Echo\""},
      {"last old tag before the description", kLine, "OLDER.ECHO", true, "NEW.ECHO", "\"Das neue Echo\""},
      {"last old tag at the line end", "ECHOAREA NEW.ECHO OLD.ECHO\r\n", "OLD.ECHO", false, "", ""},
      {"description word framed by blanks", kLine, "NEUE", true, "NEW.ECHO", "\"Das neue Echo\""},
      {"replacement tag on its own line", kLine, "NEW.ECHO", false, "", ""},
      {"tab does not separate", "ECHOAREA NEW.ECHO OLD.ECHO\tOLDER.ECHO \"x\"\r\n", "OLD.ECHO", false,
       "", ""},
      {"lower-case line", "echoarea new.echo old.echo \"Das neue Echo\"\n", "OLD.ECHO", true,
       "NEW.ECHO", "\"Das neue Echo\""},
      {"umlauts fold like letters",
       "ECHOAREA NEU.ECHO GR\x94\xE1"
       "E.ECHO \r\n",
       "GR\x99\xE1"
       "E.ECHO",
       true, "NEU.ECHO", kNoDescription},
      {"indented keyword", " ECHOAREA NEW.ECHO OLD.ECHO \"x\"\r\n", "OLD.ECHO", false, "", ""},
      {"keyword without its blank", "ECHOAREA\tNEW.ECHO OLD.ECHO \"x\"\r\n", "OLD.ECHO", false, "", ""},
      {"blanks before the replacement tag", "ECHOAREA    NEW.ECHO OLD.ECHO \"x\"\r\n", "OLD.ECHO", true,
       "NEW.ECHO", "\"x\""},
      {"second matching line wins",
       "ECHOAREA FIRST.ECHO OLD.ECHO \"Erstes\"\r\n; Kommentar\r\n\r\n"
       "ECHOAREA SECOND.ECHO OLD.ECHO \"Zweites\"\r\nECHOAREA OTHER.ECHO ANY.ECHO \"Drittes\"\r\n",
       "OLD.ECHO", true, "SECOND.ECHO", "\"Zweites\""},
      {"no quote", "ECHOAREA NEW.ECHO OLD.ECHO \r\n", "OLD.ECHO", true, "NEW.ECHO", kNoDescription},
      {"text behind the closing quote kept",
       "ECHOAREA NEW.ECHO OLD.ECHO \"Das neue Echo\" (ab 2012) %s  \r\n", "OLD.ECHO", true, "NEW.ECHO",
       "\"Das neue Echo\" (ab 2012) %s"},
      {"last line without line end", "ECHOAREA NEW.ECHO OLD.ECHO \"x\"", "OLD.ECHO", true, "NEW.ECHO",
       "\"x\""},
      {"empty table file", "", "OLD.ECHO", false, "", ""},
      {"no blank behind the replacement tag: ignored",
       "ECHOAREA FIRST.ECHO OLD.ECHO \"Erstes\"\r\nECHOAREA \tNEW.ECHO\tOLD.ECHO\t\r\n", "OLD.ECHO",
       true, "FIRST.ECHO", "\"Erstes\""},
      // A line of more than 1023 characters is taken in pieces; the second
      // piece begins with the keyword and so counts as a table line.
      {"long line read in pieces", std::string(1023, 'x') + "ECHOAREA PIECE.ECHO OLD.ECHO \"Teil\"\r\n",
       "OLD.ECHO", true, "PIECE.ECHO", "\"Teil\""},
      // A line's text ends at its first NUL: nothing behind it is a tag or
      // the description.
      {"NUL before the description", "ECHOAREA NUL.TAG MAUS.INFO \0 \"nach NUL\"\r\n"s, "MAUS.INFO",
       true, "NUL.TAG", kNoDescription},
      {"NUL inside the description", "ECHOAREA NEW.ECHO OLD.ECHO \"Das\0 neue\"\r\n"s, "OLD.ECHO", true,
       "NEW.ECHO", "\"Das"},
      {"old tag behind a NUL", "ECHOAREA NEW.ECHO X \0OLD.ECHO \"x\"\r\n"s, "OLD.ECHO", false, "", ""},
      {"NUL right behind the old tag", "ECHOAREA NEW.ECHO OLD.ECHO\0 \"x\"\r\n"s, "OLD.ECHO", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(settings.newEchosPath.c_str());
    if (c.table) WriteFile(settings.newEchosPath, *c.table);
    runState = RunState{};
    runState.echoFound = 1;  // a lookup starts from "not found"
    FindReplacementEcho(c.tag);
    EXPECT_EQ(runState.echoFound, c.found ? 1 : 0);
    if (c.found) {
      EXPECT_EQ(runState.replacementEcho, c.replacement);
      EXPECT_EQ(runState.echoDescription, c.description);
    }
  }
}

TEST_F(EchoTableTest, FailedLookupKeepsTheEarlierResult) {
  WriteFile(settings.newEchosPath, "ECHOAREA NEW.ECHO OLD.ECHO \"Das neue Echo\"\r\n");
  FindReplacementEcho("OLD.ECHO");
  ASSERT_EQ(runState.echoFound, 1);
  FindReplacementEcho("UNKNOWN.ECHO");
  EXPECT_EQ(runState.echoFound, 0);
  EXPECT_EQ(runState.replacementEcho, "NEW.ECHO");
  EXPECT_EQ(runState.echoDescription, "\"Das neue Echo\"");
}

TEST_F(EchoTableTest, EditedTableTakesEffectAtOnce) {
  // Same size and same file each time: only the content tells the edit.
  const std::string first = "ECHOAREA NEW.ECHO OLD.ECHO \"Eins\"\r\n";
  const std::string second = "ECHOAREA NEW.ECHO OLD.ECHX \"Zwei\"\r\n";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    WriteFile(settings.newEchosPath, first);
    FindReplacementEcho("OLD.ECHO");
    ASSERT_EQ(runState.echoFound, 1);
    WriteFile(settings.newEchosPath, second);
    FindReplacementEcho("OLD.ECHO");
    ASSERT_EQ(runState.echoFound, 0);
    FindReplacementEcho("OLD.ECHX");
    ASSERT_EQ(runState.echoFound, 1);
    ASSERT_EQ(runState.echoDescription, "\"Zwei\"");
  }
}

// Without its table the robot would take every message for one that needs
// nothing: a table not named, not there, or not readable ends the run when
// it is required at the start and at any lookup, also once it is gone after
// a lookup that found it. The console shows the failure, the log holds it
// as an error and standard error adds the system's reason.
TEST_F(EchoTableTest, RunWithoutItsTableEnds) {
  const std::string table = settings.newEchosPath;
  enum class Lies { kNowhere, kDirectory, kGoneAfterALookup };
  const struct {
    const char* name;
    std::string path;  // NEUECHOS
    Lies lies;
    std::string text;    // console (framed) and log
    std::string reason;  // behind the text on standard error
  } cases[] = {
      {"not named", "", Lies::kNowhere, "Keine Tabelle der Ersatzechos (NEUECHOS)", ""},
      {"not there", table, Lies::kNowhere, "Ich kann die Datei " + table + " nicht oeffnen",
       "No such file or directory"},
      {"a directory", table, Lies::kDirectory, "Ich kann die Datei " + table + " nicht lesen",
       "Is a directory"},
      {"gone after a lookup", table, Lies::kGoneAfterALookup,
       "Ich kann die Datei " + table + " nicht oeffnen", "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ResetGlobals();
    std::filesystem::remove_all(table);
    settings.newEchosPath = c.path;
    testing_support::StartLog(dir / "kandu.log");
    if (c.lies == Lies::kDirectory) testing_support::MakeDir(table);
    // At the start and at a lookup; a table gone later, at the lookup.
    int ends = 2;
    if (c.lies == Lies::kGoneAfterALookup) {
      WriteFile(table, "ECHOAREA NEW.ECHO OLD.ECHO \"x\"\r\n");
      RequireEchoTable();
      FindReplacementEcho("OLD.ECHO");
      ASSERT_EQ(runState.echoFound, 1);
      std::filesystem::remove(table);
      ends = 1;
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    if (ends == 2) {
      EXPECT_THROW(RequireEchoTable(), RunAborted);
    }
    EXPECT_THROW(FindReplacementEcho("OLD.ECHO"), RunAborted);
    std::fflush(stdout);
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    std::string console, stderrLines;
    for (int i = 0; i < ends; ++i) {
      console += "\n" + c.text + " !?!\n";
      stderrLines += "kandu: " + c.text + (c.reason.empty() ? " !?!" : ": " + c.reason) + "\n";
    }
    EXPECT_EQ(out, console);
    EXPECT_EQ(err, stderrLines);
    EXPECT_EQ(runState.failureReported, 1);
    // Kind 5: "? date time - text \n".
    static const std::regex kErrorLine(R"(\? \d\d\.\d\d\.\d\d \d\d:\d\d:\d\d - (.*) \r\n)");
    std::string log = testing_support::CloseLogAndRead(dir / "kandu.log");
    std::string expected;
    for (int i = 0; i < ends; ++i) expected += c.text + "|";
    EXPECT_EQ(std::regex_replace(log, kErrorLine, "$1|"), expected);
    std::filesystem::remove(dir / "kandu.log");
  }
}

// A table's old tags are the words before the description that the lookup
// matches: each of them finds its line, and nothing else is one.
TEST_F(EchoTableTest, OldTagsAreTheWordsBeforeTheDescriptionThatALookupMatches) {
  const struct {
    const char* name;
    std::string table;
    std::vector<std::string> tags;
  } cases[] = {
      {"description and replacement tag are none",
       "ECHOAREA NEW.ECHO OLD.ECHO OLDER.ECHO \"Das neue Echo\"\r\n",
       {"OLD.ECHO", "OLDER.ECHO"}},
      {"last tag at the line end", "ECHOAREA NEW.ECHO OLD.ECHO OLDER.ECHO\r\n", {"OLD.ECHO"}},
      {"last tag against the quote", "ECHOAREA NEW.ECHO OLD.ECHO OLDER.ECHO\"x\"\r\n", {"OLD.ECHO"}},
      {"last tag with a blank, no description",
       "ECHOAREA NEW.ECHO OLD.ECHO OLDER.ECHO \r\n",
       {"OLD.ECHO", "OLDER.ECHO"}},
      // Upper-cased, umlauts too; once each, in byte order over all lines.
      {"all lines, sorted, each once",
       "; Kommentar ECHOAREA X Y \r\nechoarea a.new zzz \x84.echo mmm \"x\"\r\n"
       "ECHOAREA B.NEW MMM AAA \r\nECHOAREA \tC.NEW\tQQQ \r\n",
       {"AAA", "MMM", "ZZZ", "\x8E.ECHO"}},
      {"two blanks frame no tag", "ECHOAREA NEW.ECHO  OLD.ECHO \"x\"\r\n", {"OLD.ECHO"}},
      {"a tab does not separate", "ECHOAREA NEW.ECHO OLD\tTAG OTHER \"x\"\r\n", {"OLD\tTAG", "OTHER"}},
      {"nothing behind a NUL", "ECHOAREA NEW.ECHO X \0OLD.ECHO \"x\"\r\n"s, {"X"}},
      {"empty table", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(settings.newEchosPath, c.table);
    EXPECT_EQ(TableOldTags(), c.tags);
    for (const std::string& tag : c.tags) {
      FindReplacementEcho(tag);
      EXPECT_EQ(runState.echoFound, 1) << tag;
    }
  }
}

// The words the lookup matches a tag against, and the check reports on: only
// what a blank stands before and behind.
TEST(FramedWordsTest, TakesWhatBlanksFrame) {
  const struct {
    const char* searchText;
    std::vector<std::string_view> words;
  } cases[] = {
      {"W OLD.ECHO OLDER.ECHO \"DAS NEUE\"\r\n", {"OLD.ECHO", "OLDER.ECHO", "\"DAS"}},
      {"W OLD.ECHO\r\n", {}},             // the last tag has no blank behind it
      {"W  OLD ", {"", "OLD"}},           // two blanks frame an empty word
      {"W OLD\tNEW \r\n", {"OLD\tNEW"}},  // a tab does not separate
      {"W OLD\"X\" ", {"OLD\"X\""}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(FramedWords(c.searchText), c.words) << c.searchText;
}

// A table that would move a message on every run, or into an echo made of
// two lines, is found at fault: the first line in the file's order, a piece
// of a longer line counting as a line, and of one line the CR first.
TEST_F(EchoTableTest, TableThatMovesMailInCirclesIsAtFault) {
  const std::string kLong = std::string(1100, 'x') + "\r\n";  // lines 1 and 2
  const struct {
    const char* name;
    std::string table;
    std::string fault;
  } cases[] = {
      {"sound", "; Ersatzechos\r\nECHOAREA NEW.ECHO OLD.ECHO \"Das neue\"\r\nECHOAREA B A \"x\"\n", ""},
      {"no line end at all", "ECHOAREA NEW.ECHO OLD.ECHO \"x\"", ""},
      {"line ends of CR alone", "ECHOAREA NEW OLD \"x\"\rECHOAREA N2 O2 \"y\"\r",
       "Zeile 1 hat ein CR ohne LF"},
      {"a CR in a comment", "ECHOAREA NEW OLD \"x\"\r\n; alt\r; neu\r\n", "Zeile 2 hat ein CR ohne LF"},
      {"a CR as the last byte", "ECHOAREA NEW OLD \"x\"\r\nECHOAREA N2 O2 \"y\"\r",
       "Zeile 2 hat ein CR ohne LF"},
      {"a CR LF that ends a full piece", std::string(1022, 'x') + "\r\nECHOAREA N O \"x\"\r\n", ""},
      {"a piece counts as a line", kLong + "ECHOAREA N O \"x\"\r\r\n", "Zeile 3 hat ein CR ohne LF"},
      {"A to B and B to A", "ECHOAREA B.ECHO A.ECHO \"x\"\r\nECHOAREA A.ECHO B.ECHO \"y\"\r\n",
       "B.ECHO ist Ersatz- und altes Echo"},
      {"its own old tag", "ECHOAREA A B C A \"x\"\r\n", "A ist Ersatz- und altes Echo"},
      {"in any case", "echoarea new old \"x\"\r\nECHOAREA N2 NEW \"y\"\r\n",
       "NEW ist Ersatz- und altes Echo"},
      {"a chain A to B to C", "ECHOAREA C B \"x\"\r\nECHOAREA B A \"y\"\r\n",
       "B ist Ersatz- und altes Echo"},
      // Only what the lookup can match is an old tag: not a word of the
      // description, nor a last word without a blank behind it.
      {"a description word", "ECHOAREA NEW OLD \"Das NEW Echo\"\r\n", ""},
      {"a last word unframed", "ECHOAREA NEW OLD\r\nECHOAREA N2 NEW\r\n", ""},
      {"a glued quote", "ECHOAREA NEW OLD\"x\" \r\nECHOAREA OLD O2 \"y\"\r\n", ""},
      // The first line at fault, and of one line the CR.
      {"a tag on a line before the CR",
       "ECHOAREA A B \"x\"\r\nECHOAREA N O \"x\"\r\r\nECHOAREA B A \"y\"\r\n",
       "A ist Ersatz- und altes Echo"},
      {"a CR on a line before the tag",
       "ECHOAREA N O \"x\"\r\nECHOAREA A B \"x\"\r\r\nECHOAREA B A \"y\"\r\n",
       "Zeile 2 hat ein CR ohne LF"},
      {"one line both", "ECHOAREA A A \"x\"\r", "Zeile 1 hat ein CR ohne LF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(settings.newEchosPath, c.table);
    File table = File::Open(settings.newEchosPath, OpenMode::kRead, true);
    ASSERT_TRUE(table.IsOpen());
    EXPECT_EQ(TableFault(&table), c.fault);
  }
}

// The run's start ends on a table at fault, naming it; the console, the
// log and standard error say so as for a table that is missing.
TEST_F(EchoTableTest, RunWithATableAtFaultEnds) {
  WriteFile(settings.newEchosPath, "ECHOAREA A B \"x\"\r\nECHOAREA B A \"y\"\r\n");
  testing_support::StartLog(dir / "kandu.log");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_THROW(RequireEchoTable(), RunAborted);
  const std::string text = "Die Tabelle " + settings.newEchosPath +
                           " ist fehlerhaft: A ist Ersatz- und altes Echo";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kandu: " + text + " !?!\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n" + text + " !?!\n");
  EXPECT_NE(testing_support::CloseLogAndRead(dir / "kandu.log").find(" - " + text + " \r\n"),
            std::string::npos);
}

// The table is held in memory and tags are looked up by word; this checks
// that against a plain line-by-line search over many random tables.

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
      while (!result.description.empty() &&
             (result.description.back() == ' ' || result.description.back() == '\n'))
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

}  // namespace
