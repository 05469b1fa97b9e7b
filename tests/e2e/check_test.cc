// `kandu --check` on settings that a run takes without a word and that
// quietly change what it does, and the paths it shows as the file system
// finds them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/harness.h"

using namespace testing_support;
using namespace e2e;

namespace {

// A system that passes the check without a warning: its table, its
// directories and a netmail directory that already holds a message.
void MakeSystem(const TempDir& dir) {
  MakeDir(dir / "bad");
  MakeDir(dir / "netmail");
  WriteFile(dir / "netmail/1.msg", "");
  WriteFile(dir / "neuechos.txt", "ECHOAREA NEW.ECHO OLD.ECHO \"x\"\r\n");
}

// The report's warning lines.
std::vector<std::string> Warnings(const std::string& report) {
  std::vector<std::string> warnings;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);)
    if (line.find(": Warnung: ") != std::string::npos) warnings.push_back(line);
  return warnings;
}

TEST(CheckTest, SettingsThatQuietlyChangeTheRunAreWarnedOf) {
  const std::vector<std::string> clean = {
      "NEUECHOS neuechos.txt",  // 1
      "BADVERZEICHNIS bad",     // 2
      "NETMAILDIR netmail",     // 3
      "MAINAKA 2:240/100",      // 4
      "MAILFLAG kandu.flg",     // 5
      "WARTEZEIT 14",           // 6
      "MSGANALLE",              // 7
      "ECHOAENDERN",            // 8
  };
  const std::string kZeroDays = " beginnt nicht mit einer Zahl: es gelten 0 Tage, jeder Absender bekommt zu jeder "
                                "Nachricht eine Notiz";
  const std::string kSwitch = " ist ein Schalter ohne Wert: die Zeile schaltet ihn ein, ";
  const std::string kOff = " dahinter wird uebergangen (ausschalten: ';' vor die Zeile)";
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
      // Without a bad-mail directory the run searches the working directory.
      {2, "; BADVERZEICHNIS bad",
       {"kandu.CFG: Warnung: BADVERZEICHNIS fehlt: es wird das Arbeitsverzeichnis durchsucht"}},
      // A slash parts directories as a backslash does.
      {5, "MAILFLAG flags/kandu.flg", {"kandu.CFG:5: Warnung: MAILFLAG: Verzeichnis FLAGS/ gibt es nicht (FLAGS/)"}},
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
  WriteFile(dir / "netmail/1.msg", "");
  WriteFile(dir / "NeuEchos.txt", "ECHOAREA NEW.ECHO OLD.ECHO \"x\"\r\n");
  WriteFile(dir / "kandu.CFG",
            "NEUECHOS neuechos.txt\r\n"
            "BADVERZEICHNIS " + dir / "bad" + "\r\n"
            "NETMAILDIR netmail\\\r\n"
            "MAINAKA 2:240/100\r\n"
            "MAILFLAG flags\\kandu.flg\r\n");
  RunResult run = RunKandu(dir.path, {.argv0 = "kandu", .args = {"--check"}});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "kandu.CFG:5: Hinweis: MAILFLAG: die Datei wird neu als Flags/KANDU.FLG angelegt (Skripte muessen "
            "diesen Namen pruefen)\n"
            "kandu.CFG:1: Pfad: NEUECHOS NEUECHOS.TXT (NeuEchos.txt)\n"
            "kandu.CFG:2: Pfad: BADVERZEICHNIS " + Upper(dir / "bad") + "\\ (" + dir / "Bad/" + ")\n"
            "kandu.CFG:3: Pfad: NETMAILDIR NETMAIL\\ (netmail/)\n"
            "kandu.CFG:5: Pfad: MAILFLAG FLAGS\\KANDU.FLG (Flags/KANDU.FLG)\n"
            "kandu.CFG: Pruefung beendet, keine Warnungen, 1 Hinweis(e)\n");
  EXPECT_EQ(ListDir(dir / "Flags"), std::vector<std::string>{});
}

}  // namespace
