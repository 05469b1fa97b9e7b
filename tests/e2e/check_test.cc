// `kandu --check` on settings that a run takes without a word and that
// quietly change what it does, and the paths it shows as the file system
// finds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/harness.h"

using namespace testing_support;
using namespace e2e;

namespace {

// A system that passes the check without a warning: its table, its
// directories, a netmail directory that already holds a message, the
// tosser's configuration with the replacement echo; and "post", a link to
// the bad-mail directory. Beside it two tosser configurations without the
// echo: one where crashmail added it UNCONFIRMED, one without it.
void MakeSystem(const TempDir& dir) {
  WriteFile(dir / "crashmail.prefs",
            "NODE 2:240/5.0 \"\" \"\"\nNODE 2:240/9.0 \"\" \"\"\n"
            "AREA \"NEW.ECHO\" 2:240/100.0 MSG \"/x\"\nEXPORT 2:240/5.0\nBANNED 2:240/9.0\n");
  WriteFile(dir / "unconfirmed.prefs", "AREA \"NEW.ECHO\" 2:240/100.0 MSG \"/x\"\nUNCONFIRMED\n");
  WriteFile(dir / "without.prefs", "NODE 2:240/5.0 \"\" \"\"\n");
  MakeDir(dir / "bad");
  MakeDir(dir / "netmail");
  MakeDir(dir / "toss");
  std::filesystem::create_directory_symlink("bad", dir / "post");
  WriteFile(dir / "netmail/1.msg", "");
  WriteFile(dir / "neuechos.txt", "ECHOAREA NEW.ECHO OLD.ECHO \"x\"\r\n");
}

// The report's error and warning lines.
std::vector<std::string> Warnings(const std::string& report) {
  std::vector<std::string> warnings;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);)
    if (line.find(": Warnung: ") != std::string::npos || line.find(": Fehler: ") != std::string::npos)
      warnings.push_back(line);
  return warnings;
}

TEST(CheckTest, SettingsThatQuietlyChangeTheRunAreWarnedOf) {
  const std::vector<std::string> clean = {
      "NEUECHOS neuechos.txt",         // 1
      "BADVERZEICHNIS bad",            // 2
      "NETMAILDIR netmail",            // 3
      "MAINAKA 2:240/100",             // 4
      "MAILFLAG kandu.flg",            // 5
      "WARTEZEIT 14",                  // 6
      "MSGANALLE",                     // 7
      "ECHOAENDERN",                   // 8
      "PAKETVERZEICHNIS toss",         // 9
      "TOSSERKONFIG crashmail.prefs",  // 10
  };
  const std::string kZeroDays =
      " beginnt nicht mit einer Zahl: es gelten 0 Tage, jeder Absender bekommt zu jeder "
      "Nachricht eine Notiz";
  const std::string kSwitch = " ist ein Schalter ohne Wert: die Zeile schaltet ihn ein, ";
  const std::string kOff = " dahinter wird uebergangen (ausschalten: ';' vor die Zeile)";
  const std::string kStaysInBad =
      "kandu.CFG:8: Warnung: ECHOAENDERN ohne PAKETVERZEICHNIS: die verschobenen "
      "Nachrichten bleiben in BAD liegen, ein Tosser wie crashmail tosst BAD nicht "
      "noch einmal";
  const std::string kStops = ": ein Lauf bricht ab, bevor er etwas tut";
  const std::string kOwnDir =
      ": die Pakete brauchen ein Verzeichnis fuer sich, aus dem nur der Tosser sie nimmt";
  const struct {
    size_t line;  // the line of `clean` that `text` replaces, from 1; 0 for none
    std::string text;
    std::vector<std::string> warnings;
  } cases[] = {
      {0, "", {}},
      // The number at the start counts, a sign allowed; without one, 0 days.
      {6, "WARTEZEIT vierzehn", {"kandu.CFG:6: Warnung: WARTEZEIT vierzehn" + kZeroDays}},
      {6, "WARTEZEIT - 14", {"kandu.CFG:6: Warnung: WARTEZEIT - 14" + kZeroDays}},
      {6, "WARTEZEIT 14 Tage", {}},
      {6, "WARTEZEIT +14", {}},
      {6, "WARTEZEIT 0", {}},
      // A switch is on whatever follows it, glued on or not.
      {8, "ECHOAENDERN NEIN", {"kandu.CFG:8: Warnung: ECHOAENDERN" + kSwitch + "'NEIN'" + kOff}},
      {7, "msganalle aus", {"kandu.CFG:7: Warnung: MSGANALLE" + kSwitch + "'aus'" + kOff}},
      {7, "NURINFO=0", {"kandu.CFG:7: Warnung: NURINFO" + kSwitch + "'=0'" + kOff}},
      {7, "NURINFO\t", {}},
      // What stops every run: a directory it needs not named, or a line
      // that no keyword matches.
      {2, "; BADVERZEICHNIS bad", {"kandu.CFG: Fehler: BADVERZEICHNIS fehlt" + kStops}},
      {2, "BADVERZEICHNIS \t", {"kandu.CFG:2: Fehler: BADVERZEICHNIS ohne Wert" + kStops}},
      {3, "; NETMAILDIR netmail", {"kandu.CFG: Fehler: NETMAILDIR fehlt" + kStops}},
      {3,
       "NETMAILDIRR netmail",
       {"kandu.CFG:3: Fehler: unbekanntes Schluesselwort 'NETMAILDIRR', ein Lauf bricht ab (gemeint: NETMAILDIR?)",
        "kandu.CFG: Fehler: NETMAILDIR fehlt" + kStops}},
      {9,
       "PAKETVERZEICHNISS toss",
       {"kandu.CFG:9: Fehler: unbekanntes Schluesselwort 'PAKETVERZEICHNISS', ein Lauf bricht ab (gemeint: "
        "PAKETVERZEICHNIS?)",
        kStaysInBad}},
      {9,
       "NOTIZGRENZE",
       {"kandu.CFG:9: Fehler: NOTIZGRENZE ohne Leerzeichen und Wert dahinter: die Zeile wird nicht verstanden, "
        "ein Lauf bricht ab",
        kStaysInBad}},
      // The later pieces of a long line are no lines of their own.
      {7, "MSGPS " + std::string(1100, 'x'), {}},
      {7, "NOTIZGRENZE 20", {}},
      {7, "TOSSERKONFIG crashmail.prefs", {}},
      // Without the tosser's configuration, packed messages are tossed
      // unchecked; with it, what keeps a downlink from being subscribed
      // and a message from being moved.
      {10,
       "; TOSSERKONFIG crashmail.prefs",
       {"kandu.CFG:9: Warnung: ECHOAENDERN mit PAKETVERZEICHNIS ohne TOSSERKONFIG: die Rechte des liefernden "
        "Links werden nicht geprueft, der Tosser nimmt die Pakete ohne eigene Pruefung"}},
      {10, "; TOSSERKONFIG crashmail.prefs\r\nNURINFO", {}},
      {10,
       "TOSSERKONFIG fehlt.prefs",
       {"kandu.CFG:10: Warnung: TOSSERKONFIG: FEHLT.PREFS gibt es nicht (FEHLT.PREFS): jeder Lauf bricht beim "
        "ersten Echo der Tabelle ab"}},
      {10,
       "TOSSERKONFIG bad",
       {"kandu.CFG:10: Warnung: TOSSERKONFIG: BAD kann nicht gelesen werden (bad): jeder Lauf bricht beim "
        "ersten Echo der Tabelle ab"}},
      {10,
       "TOSSERKONFIG unconfirmed.prefs",
       {"kandu.CFG:10: Warnung: TOSSERKONFIG: das Ersatzecho NEW.ECHO ist in UNCONFIRMED.PREFS UNCONFIRMED: "
        "keine Nachricht wird dorthin verschoben, kein Downlink aufgeschaltet"}},
      {10,
       "TOSSERKONFIG without.prefs",
       {"kandu.CFG:10: Warnung: TOSSERKONFIG: das Ersatzecho NEW.ECHO fehlt in WITHOUT.PREFS: keine Nachricht "
        "wird dorthin verschoben, kein Downlink aufgeschaltet"}},
      {10, "TOSSERKONFIG crashmail.prefs\r\nDOWNLINK 2:240/5", {}},
      {10,
       "TOSSERKONFIG crashmail.prefs\r\nDOWNLINK 2:240/7\r\nDOWNLINK 2:240/9",
       {"kandu.CFG:11: Warnung: DOWNLINK 2:240/7 hat in CRASHMAIL.PREFS keine NODE-Zeile: er wird nie "
        "aufgeschaltet",
        "kandu.CFG:12: Warnung: DOWNLINK 2:240/9 ist in CRASHMAIL.PREFS fuer NEW.ECHO BANNED: er wird dort nie "
        "aufgeschaltet"}},
      // The working directory as a directory like any other.
      {2, "BADVERZEICHNIS .", {}},
      // A slash parts directories as a backslash does.
      {5,
       "MAILFLAG flags/kandu.flg",
       {"kandu.CFG:5: Warnung: MAILFLAG: Verzeichnis FLAGS/ gibt es nicht (FLAGS/)"}},
      // Moved messages reach the tosser only as packets; with NURINFO
      // nothing is moved.
      {9, "; PAKETVERZEICHNIS toss", {kStaysInBad}},
      {9, "NURINFO", {}},
      {9,
       "PAKETVERZEICHNIS pakete",
       {"kandu.CFG:9: Warnung: PAKETVERZEICHNIS: Verzeichnis PAKETE\\ gibt es nicht (PAKETE/)"}},
      {9,
       "PAKETVERZEICHNIS neuechos.txt",
       {"kandu.CFG:9: Warnung: PAKETVERZEICHNIS: NEUECHOS.TXT\\ ist kein Verzeichnis (neuechos.txt)"}},
      // One directory as the file system finds it: in another letter case,
      // through a link, named by two keywords.
      {9,
       "PAKETVERZEICHNIS Netmail",
       {"kandu.CFG:9: Warnung: PAKETVERZEICHNIS NETMAIL\\ ist dasselbe Verzeichnis wie NETMAILDIR NETMAIL\\" +
        kOwnDir}},
      {9,
       "PAKETVERZEICHNIS post",
       {"kandu.CFG:9: Warnung: PAKETVERZEICHNIS POST\\ ist dasselbe Verzeichnis wie BADVERZEICHNIS BAD\\" +
        kOwnDir}},
      {9,
       "NETMAILOUT netmail\r\nPAKETVERZEICHNIS netmail",
       {"kandu.CFG:10: Warnung: PAKETVERZEICHNIS NETMAIL\\ ist dasselbe Verzeichnis wie NETMAILDIR NETMAIL\\" +
            kOwnDir,
        "kandu.CFG:10: Warnung: PAKETVERZEICHNIS NETMAIL\\ ist dasselbe Verzeichnis wie NETMAILOUT NETMAIL\\" +
            kOwnDir}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    MakeSystem(dir);
    std::string config;
    for (size_t i = 0; i < clean.size(); ++i) config += (i + 1 == c.line ? c.text : clean[i]) + "\r\n";
    WriteFile(dir / "kandu.CFG", config);
    RunResult run = RunKandu(dir.path, {.argv0 = "kandu", .args = {"--check"}});
    EXPECT_EQ(Warnings(run.out), c.warnings) << run.out;
    EXPECT_EQ(run.exitCode, c.warnings.empty() ? 0 : 1);
    EXPECT_EQ(run.err, "");
  }
}

// Each path as held and, in brackets, as a run finds it: the real names of
// what exists in another letter case, and the held name of what a run
// would create.
TEST(CheckTest, PathsAreShownAsHeldAndAsTheFileSystemFindsThem) {
  TempDir dir;
  MakeDir(dir / "Bad");
  MakeDir(dir / "netmail");
  MakeDir(dir / "Flags");
  MakeDir(dir / "Pakete");
  WriteFile(dir / "netmail/1.msg", "");
  WriteFile(dir / "NeuEchos.txt", "ECHOAREA NEW.ECHO OLD.ECHO \"x\"\r\n");
  WriteFile(dir / "kandu.CFG",
            "NEUECHOS neuechos.txt\r\n"
            "BADVERZEICHNIS " +
                dir / "bad" +
                "\r\n"
                "NETMAILDIR netmail\\\r\n"
                "MAINAKA 2:240/100\r\n"
                "MAILFLAG flags\\kandu.flg\r\n"
                "PAKETVERZEICHNIS pakete\r\n");
  RunResult run = RunKandu(dir.path, {.argv0 = "kandu", .args = {"--check"}});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "kandu.CFG:5: Hinweis: MAILFLAG: die Datei wird neu als Flags/KANDU.FLG angelegt (Skripte muessen "
            "diesen Namen pruefen)\n"
            "kandu.CFG:1: Pfad: NEUECHOS NEUECHOS.TXT (NeuEchos.txt)\n"
            "kandu.CFG:2: Pfad: BADVERZEICHNIS " +
                Upper(dir / "bad") + "\\ (" + dir / "Bad/" +
                ")\n"
                "kandu.CFG:3: Pfad: NETMAILDIR NETMAIL\\ (netmail/)\n"
                "kandu.CFG:5: Pfad: MAILFLAG FLAGS\\KANDU.FLG (Flags/KANDU.FLG)\n"
                "kandu.CFG:6: Pfad: PAKETVERZEICHNIS PAKETE\\ (Pakete/)\n"
                "kandu.CFG: Pruefung beendet, keine Warnungen, 1 Hinweis(e)\n");
  EXPECT_EQ(ListDir(dir / "Flags"), std::vector<std::string>{});
}

// The requests that wait in the areafix request file for whatever carries
// them out: its lines that hold more than blanks, up to a closing Ctrl-Z.
// The file is only read.
TEST(CheckTest, RequestsThatWaitInTheAreafixFileAreCounted) {
  const std::string kNew =
      "kandu.CFG:5: Hinweis: AREAFIX: die Datei wird neu als areafix.txt angelegt "
      "(Skripte muessen diesen Namen pruefen)";
  const std::string kWaiting = " in areafix.txt darauf, ausgefuehrt zu werden";
  const struct {
    const char* name;
    bool exists;
    std::string bytes;
    std::string hint;
  } cases[] = {
      {"no file", false, "", kNew},
      {"empty", true, "", ""},
      {"blank lines only", true, "\r\n  \r\n\t\r\n\x1a", ""},
      {"two lines, a blank one between", true, "2:240/5 +NEW.ECHO\r\n\r\n2:240/7 +NEW.ECHO\r\n",
       "kandu.CFG:5: Hinweis: AREAFIX: 2 Zeilen warten" + kWaiting},
      {"a Ctrl-Z behind the last line", true, "2:240/5 +NEW.ECHO\r\n2:240/7 +NEW.ECHO\x1a",
       "kandu.CFG:5: Hinweis: AREAFIX: 2 Zeilen warten" + kWaiting},
      {"a Ctrl-Z on a line of its own", true, "2:240/5 +NEW.ECHO\r\n\x1a",
       "kandu.CFG:5: Hinweis: AREAFIX: 1 Zeile wartet" + kWaiting},
      {"a line longer than a read", true, std::string(3000, 'x') + "\r\n",
       "kandu.CFG:5: Hinweis: AREAFIX: 1 Zeile wartet" + kWaiting},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MakeSystem(dir);
    WriteFile(dir / "kandu.CFG",
              "NEUECHOS neuechos.txt\r\n"
              "BADVERZEICHNIS bad\r\n"
              "NETMAILDIR netmail\r\n"
              "MAINAKA 2:240/100\r\n"
              "AREAFIX areafix.txt @DOWNLINK +@ERSATZECHO\r\n");
    if (c.exists) WriteFile(dir / "areafix.txt", c.bytes);
    RunResult run = RunKandu(dir.path, {.argv0 = "kandu", .args = {"--check"}});
    std::vector<std::string> hints;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);)
      if (line.find(": Hinweis: ") != std::string::npos) hints.push_back(line);
    EXPECT_EQ(hints, c.hint.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.hint})
        << run.out;
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(PathExists(dir / "areafix.txt") ? ReadFile(dir / "areafix.txt") : "<none>",
              c.exists ? c.bytes : "<none>");
  }
}

}  // namespace
