// The program's own options and the plain lines on standard error: --help,
// --version and --check change no file, a wrong argument is refused, and a
// failure reaches standard error as one line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/harness.h"

using namespace testing_support;
using namespace e2e;

namespace {

// Every name under `root` with its bytes (for files) and modification time
// in nanoseconds, directories included: what a run that changes nothing
// leaves as it was.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st;
    EXPECT_EQ(lstat(entry.path().c_str(), &st), 0) << entry.path();
    std::string& value = tree[entry.path().string().substr(root.size())];
    value = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " ";
    if (S_ISREG(st.st_mode)) value += ReadFile(entry.path().string());
  }
  struct stat st;
  stat(root.c_str(), &st);
  tree["."] = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  return tree;
}

// The sample system, with a log and an areafix request of an earlier run:
// the log ends in a Ctrl-Z (opening it to append would take it away), and
// the request waits for whatever carries it out.
void CopySample(const TempDir& dir) {
  std::filesystem::copy(SourceDir() + "/sample/system", dir.path, std::filesystem::copy_options::recursive);
  WriteFile(dir / "kandu.log", "+ 14.07.12 10:00:00 - Kandu/2 V0.02l  Start\r\n\x1a");
  WriteFile(dir / "areafix.txt", "2:240/5 +NEW.ECHO\r\n");
}

RunResult RunWith(const TempDir& dir, std::vector<std::string> args) {
  return RunKandu(dir.path, {.argv0 = "kandu", .args = std::move(args)});
}

TEST(OptionsTest, OptionsOnTheSampleSystemLeaveEveryFileAsItWas) {
  TempDir dir;
  CopySample(dir);
  const auto before = Snapshot(dir.path);
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string outStart;  // what standard output begins with
    std::string errStart;  // what standard error begins with
  } cases[] = {
      {{"--help"}, 0, "Usage: kandu [-C DIR] [--check | --areafix | --help | --version]\n", ""},
      {{"-h"}, 0, "Usage: kandu", ""},
      {{"--version"}, 0, "Kandu/2 0.02l\nBuild: ", ""},
      {{"-V"}, 0, "Kandu/2 0.02l\n", ""},
      {{"--check"}, 0, "kandu.CFG:6: Hinweis: MAILFLAG: ", ""},
      {{"--bogus"}, 2, "", "kandu: unknown argument '--bogus'\n\nUsage: kandu"},
      {{"-c", "kandu.CFG"}, 2, "", "kandu: unknown argument '-c'\n\nUsage: kandu"},
      {{"--check", "--help"}, 2, "", "kandu: one of --areafix, --check, --help and --version at most\n"},
      {{""}, 2, "", "kandu: unknown argument ''\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult run = RunWith(dir, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out.substr(0, c.outStart.size()), c.outStart);
    EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart);
    if (c.outStart.empty()) {
      EXPECT_EQ(run.out, "");
    }
    if (c.errStart.empty()) {
      EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(Snapshot(dir.path), before);
  }
  // The request for an echo that the sample's tosser does not know stays
  // with its reason; crashmail's configuration is not touched.
  RunResult areafix = RunWith(dir, {"--areafix"});
  EXPECT_EQ(areafix.exitCode, 1);
  EXPECT_EQ(areafix.out, "");
  EXPECT_EQ(areafix.err.substr(0, 27), "kandu: areafix.txt line 1: ") << areafix.err;
  EXPECT_EQ(ReadFile(dir / "areafix.txt"), "2:240/5 +NEW.ECHO\r\n");
  EXPECT_EQ(ReadFile(dir / "crashmail.prefs"), ReadFile(SourceDir() + "/sample/system/crashmail.prefs"));
  // The usage names the working directory's configuration, the check and
  // the manual page; the check ends with its count.
  std::string usage = RunWith(dir, {"--help"}).out;
  for (const char* part : {"working directory", "kandu.CFG", "--check", "kandu(1)"})
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  EXPECT_EQ(RunWith(dir, {"--check"}).out,
            "kandu.CFG:6: Hinweis: MAILFLAG: die Datei wird neu als KANDU.FLG angelegt (Skripte muessen diesen "
            "Namen pruefen)\n"
            "kandu.CFG:18: Hinweis: AREAFIX: 1 Zeile wartet in areafix.txt darauf, ausgefuehrt zu werden\n"
            "kandu.CFG:3: Pfad: NEUECHOS NEUECHOS.TXT (neuechos.txt)\n"
            "kandu.CFG:4: Pfad: BADVERZEICHNIS BAD\\ (bad/)\n"
            "kandu.CFG:5: Pfad: NETMAILDIR NETMAIL\\ (netmail/)\n"
            "kandu.CFG:6: Pfad: MAILFLAG KANDU.FLG (KANDU.FLG)\n"
            "kandu.CFG:12: Pfad: LOGFILE KANDU.LOG (kandu.log)\n"
            "kandu.CFG:15: Pfad: PAKETVERZEICHNIS TOSS\\ (toss/)\n"
            "kandu.CFG:18: Pfad: AREAFIX areafix.txt (areafix.txt)\n"
            "kandu.CFG:21: Pfad: TOSSERKONFIG CRASHMAIL.PREFS (crashmail.prefs)\n"
            "kandu.CFG: Pruefung beendet, keine Warnungen, 2 Hinweis(e)\n");
}

// The sample system as it is shipped, the one that `make demo` runs, has
// nothing to warn about.
TEST(OptionsTest, TheSampleSystemPassesItsOwnCheck) {
  TempDir dir;
  std::filesystem::copy(SourceDir() + "/sample/system", dir.path, std::filesystem::copy_options::recursive);
  RunResult check = RunWith(dir, {"--check"});
  EXPECT_EQ(check.exitCode, 0) << check.out;
  EXPECT_EQ(check.err, "");
  EXPECT_NE(check.out.find("kandu.CFG: Pruefung beendet, keine Warnungen,"), std::string::npos)
      << check.out;
}

TEST(OptionsTest, CheckNamesWhatWouldLoseMail) {
  TempDir dir;
  MakeDir(dir / "netmail");
  MakeDir(dir / "out");
  WriteFile(dir / "out/5.msg", "x");
  WriteFile(dir / "kandu.CFG",
            "; a broken system\r\n"
            "NEUECHOS neuechos.txt\r\n"
            "BADVERZEICHNIS bad\r\n"
            "NETMAILDIR netmail\r\n"
            "NETMAILOUT out\r\n"
            "MAINAKA 2:240\r\n"
            "LOGFILE logs\\kandu.log\r\n"
            "NETMAILDIRR x\r\n"
            "MSGANALLE\r\n"
            "DOWNLINK 2:240/5.0\r\n"
            "DOWNLINK 2:240/5x\r\n"
            "UMSTELLUNG 1.2.27\r\n"
            "MAILFLAG\tkandu.flg\r\n");
  WriteFile(dir / "neuechos.txt",
            "ECHOAREA NEW.ECHO OLD.ECHO\r\n"
            "ECHOAREA NEW.ECHO\tTAB.ECHO \"Tabs\"\r\n"
            "ECHOAREA TWICE.A TWICE \"first\"\r\n"
            "ECHOAREA TWICE.B GOOD TWICE \"second\"\r\n"
            "ECHOAREA NEW.ONLY\r\n"
            "ECHOAREA GLUED.NEW GLUED.OLD\"described\"\r\n");
  const auto before = Snapshot(dir.path);
  RunResult run = RunWith(dir, {"--check"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(
      run.out,
      "kandu.CFG:8: Fehler: unbekanntes Schluesselwort 'NETMAILDIRR', ein Lauf bricht ab (gemeint: "
      "NETMAILDIR?)\n"
      "kandu.CFG:13: Fehler: MAILFLAG ohne Leerzeichen und Wert dahinter: die Zeile wird nicht verstanden, ein "
      "Lauf bricht ab\n"
      "NEUECHOS.TXT:1: Warnung: das letzte alte Tag OLD.ECHO hat kein Leerzeichen dahinter: es passt nie\n"
      "NEUECHOS.TXT:2: Warnung: Tabulator zwischen den Tags: Tags muessen durch Leerzeichen getrennt sein\n"
      "NEUECHOS.TXT:4: Warnung: das alte Tag TWICE steht schon in Zeile 3; es gilt diese spaetere Zeile\n"
      "NEUECHOS.TXT:5: Warnung: hinter dem Ersatz-Tag fehlt ein Leerzeichen: die Zeile passt nie\n"
      "NEUECHOS.TXT:6: Warnung: das letzte alte Tag GLUED.OLD hat kein Leerzeichen dahinter: es passt nie\n"
      "kandu.CFG:3: Warnung: BADVERZEICHNIS: Verzeichnis BAD\\ gibt es nicht (BAD/)\n"
      "kandu.CFG:4: Warnung: NETMAILDIR: NETMAIL\\ enthaelt keine *.msg: die erste Notiz wuerde 1.msg, die "
      "Tosser als Hochwassermarke nie versenden; eine leere 1.msg anlegen\n"
      "kandu.CFG:7: Warnung: LOGFILE: Verzeichnis LOGS\\ gibt es nicht (LOGS/)\n"
      "kandu.CFG:6: Warnung: MAINAKA 2:240 ist keine Adresse Zone:Netz/Knoten[.Point]\n"
      "kandu.CFG:10: Hinweis: DOWNLINK 2:240/5.0 wird als 2:240/5 verglichen, wie ohne '.0'\n"
      "kandu.CFG:11: Warnung: DOWNLINK 2:240/5X ist keine Adresse Zone:Netz/Knoten[.Point]\n"
      "kandu.CFG:12: Warnung: UMSTELLUNG 1.2.27 ist kein Datum TT.MM.JJJJ; es steht so in jeder Notiz\n"
      "kandu.CFG:2: Pfad: NEUECHOS NEUECHOS.TXT (neuechos.txt)\n"
      "kandu.CFG:3: Pfad: BADVERZEICHNIS BAD\\ (BAD/)\n"
      "kandu.CFG:4: Pfad: NETMAILDIR NETMAIL\\ (netmail/)\n"
      "kandu.CFG:5: Pfad: NETMAILOUT OUT\\ (out/)\n"
      "kandu.CFG:7: Pfad: LOGFILE LOGS\\KANDU.LOG (LOGS/KANDU.LOG)\n"
      "kandu.CFG: Pruefung beendet, 2 Fehler, 11 Warnung(en), 1 Hinweis(e)\n");
  EXPECT_EQ(Snapshot(dir.path), before);
}

TEST(OptionsTest, CheckWithoutConfiguration) {
  TempDir dir;
  RunResult run = RunWith(dir, {"--check"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out,
            "kandu.CFG: Warnung: die Konfiguration gibt es im Arbeitsverzeichnis nicht\n"
            "kandu.CFG: Pruefung beendet, 1 Warnung(en), 0 Hinweis(e)\n");
  EXPECT_TRUE(ListDir(dir.path).empty());
}

// A run that fails, or does nothing for want of a place, says so on
// standard error, with the system's reason where there is one, and in its
// exit code; the console stays byte for byte as it was.
TEST(StandardErrorTest, FailuresReachStandardErrorAsOneLineEach) {
  const struct {
    std::string config;  // empty: no configuration at all
    std::string console;
    std::string err;
    int exitCode;
  } cases[] = {
      {"", "Ich kann die Datei 'kandu.CFG' nicht oeffnen !?!\nNichts zu tun...\n",
       "kandu: Ich kann die Datei 'kandu.CFG' nicht oeffnen: No such file or directory\n", 3},
      {"NEUECHOS neuechos.txt\r\nBADVERZEICHNIS bed\r\nNETMAILDIR .\r\n", "Nichts zu tun...\n",
       "kandu: Das Verzeichnis BED/ (BADVERZEICHNIS) gibt es nicht\n", 3},
      // A typo stops the run before it looks for anything.
      {"NEUECHOS neuechos.txt\r\nBADVERZEICHNISS bad\r\nBADVERZEICHNIS bed\r\nNETMAILDIR .\r\n",
       "\nUnbekannte Zeile 2 in kandu.CFG: BADVERZEICHNISS bad !?!\nNichts zu tun...\n",
       "kandu: Unbekannte Zeile 2 in kandu.CFG: BADVERZEICHNISS bad !?!\n", 3},
      {"BADVERZEICHNIS bad\r\nNETMAILDIR .\r\n",
       "\nKeine Tabelle der Ersatzechos (NEUECHOS) !?!\nNichts zu tun...\n",
       "kandu: Keine Tabelle der Ersatzechos (NEUECHOS) !?!\n", 3},
      {"NEUECHOS neuechoes.txt\r\nBADVERZEICHNIS bad\r\nNETMAILDIR .\r\n",
       "\nIch kann die Datei NEUECHOES.TXT nicht oeffnen !?!\nNichts zu tun...\n",
       "kandu: Ich kann die Datei NEUECHOES.TXT nicht oeffnen: No such file or directory\n", 3},
      {"NEUECHOS neuechos.txt\r\nBADVERZEICHNIS bad\r\nNETMAILDIR .\r\nLOGFILE logs\\kandu.log\r\n",
       "Nichts zu tun...\n",
       "kandu: Ich kann die Logdatei LOGS/KANDU.LOG nicht oeffnen; es wird nichts protokolliert: No such file or "
       "directory\n",
       3},
      // Nothing amiss: nothing on standard error.
      {"NEUECHOS neuechos.txt\r\nBADVERZEICHNIS bad\r\nNETMAILDIR .\r\n", "Nichts zu tun...\n", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    TempDir dir;
    MakeDir(dir / "bad");
    WriteFile(dir / "neuechos.txt", "ECHOAREA NEW.ECHO OLD.ECHO \"x\"\r\n");
    if (!c.config.empty()) WriteFile(dir / "kandu.CFG", c.config);
    RunResult run = RunKandu(dir.path, {.argv0 = "kandu"});
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, Console(c.console));
  }
}

// On a terminal that is both standard output and standard error, the
// failure is shown once: by the console. The exit code tells it all the
// same.
TEST(StandardErrorTest, OneTerminalShowsTheFailureOnce) {
  TempDir dir;
  if (std::system("command -v script >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "script(1) is not installed";
  std::string command = "cd " + dir.path + " && script -qec " + KanduBinary() + " /dev/null > " +
                        (dir / "typescript");
  ASSERT_EQ(std::system(command.c_str()) >> 8, 3);
  std::string shown = ReadFile(dir / "typescript");
  size_t first = shown.find("nicht oeffnen");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(shown.find("nicht oeffnen", first + 1), std::string::npos) << shown;
  EXPECT_EQ(shown.find("kandu: "), std::string::npos);
}

}  // namespace
