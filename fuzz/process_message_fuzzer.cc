// The input is one stored message in the bad-mail directory. It is
// processed with echo changing on, notices to every poster, a downlink,
// areafix requests, both netmail directories and the log, as a sample
// system configures them. Afterwards the message file must hold exactly
// what a plain reading of the message and the table says: its own bytes
// when its echo is not retired, otherwise its header, the rewritten first
// chunk and the rest of its text unchanged; and no working copy may be left.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "badmail/process.h"
#include "config/config.h"
#include "config/settings.h"
#include "fuzz_support.h"
#include "main/abort.h"
#include "main/log.h"
#include "main/run_state.h"
#include "main/version.h"
#include "util/dates.h"
#include "util/platform.h"

namespace {

// Non-ASCII bytes are code page 437: 0x9A is an upper-case u umlaut.
constexpr char kTable[] =
    "; Replacement echoes\r\n"
    "ECHOAREA TECHNIK.GER OLD.TECHNIK HARDWARE.GER SOFTWARE.GER \"Technik rund um den Rechner\"\r\n"
    "ECHOAREA PLAUDER.GER ALT.PLAUDER TALK.GER \"Plaudereien aller Art\"\r\n"
    "echoarea fido.ger fidonews.ger nodelist.ger \"Rund ums Fido-Netz\"\r\n"
    "ECHOAREA M\x9ALL.GER KR\x9AMEL.GER  \"Umlaute\"  \r\n"
    "ECHOAREA KURZ A B C \r\n"
    "ECHOAREA EIN.SEHR.LANGER.NAME.FUER.EIN.ECHO.DAS.MEHR.ALS.VIERZIG.ZEICHEN.HAT X Y \"Lang\"\r\n"
    "ECHOAREA NODESC OLD.ECHO \r\n";

constexpr size_t kHeaderSize = 190;
constexpr size_t kChunkSize = 1024;
// Every new notice name is looked up in its directory, so a large netmail
// directory slows each input down.
constexpr unsigned long kClearEvery = 250;

std::string workDir;
std::string messagePath;  // as the program holds it
std::string messageHost;  // on disk
std::string workingCopyHost;

void WriteConfiguration() {
  std::string config =
      "; Fuzzing system\r\n"
      "NEUECHOS neuechos.txt\r\n"
      "BADVERZEICHNIS " + workDir + "\\bad\r\n"
      "NETMAILDIR " + workDir + "\\netmail\r\n"
      "NETMAILOUT " + workDir + "\\netout\r\n"
      "MAILFLAG kandu.flg\r\n"
      "MAINAKA 2:240/100\r\n"
      "MSGPS Fragen zur Umstellung? Schreib an den Sysop von 2:240/100.\r\n"
      "WARTEZEIT 14\r\n"
      "MSGANALLE\r\n"
      "LOGFILE kandu.log\r\n"
      "ECHOAENDERN\r\n"
      "DOWNLINK 2:240/5\r\n"
      "DOWNLINK 2:240/5.3\r\n"
      "AREAFIX areafix.txt AreaFix @Downlink +@ErsatzEcho\r\n";
  fuzz::WriteBytes("kandu.CFG", config);
}

// The notices of one directory, each checked to be whole, in sorted order.
std::vector<std::string> Notices(const char* dir) {
  static const std::string kEnd =
      std::string("--- Kandu/2 V") + kVersionText + kAuthorNotice + "\r\r" + '\0';
  std::vector<std::string> notices;
  for (const std::string& name : fuzz::ListDir(dir)) {
    std::string path = std::string(dir) + "/" + name;
    fuzz::Check(name[0] != '.', "a temporary file was left behind", [&] { return path; });
    std::string bytes;
    fuzz::ReadBytes(path, &bytes);
    fuzz::Check(bytes.size() > kHeaderSize + kEnd.size() &&
                    bytes.compare(bytes.size() - kEnd.size(), kEnd.size(), kEnd) == 0,
                "a notice is not whole", [&] { return path + ": " + fuzz::Shown(bytes); });
    notices.push_back(std::move(bytes));
  }
  std::sort(notices.begin(), notices.end());
  return notices;
}

// Checks what the notices left, and keeps the files that grow with every
// notice small.
void ClearOutputs() {
  for (const std::string& name : fuzz::ListDir("bad"))
    fuzz::Check(name[0] != '.', "a temporary file was left behind", [&] { return "bad/" + name; });
  // Every notice has its copy in the second netmail directory.
  fuzz::Check(Notices("netmail") == Notices("netout"), "the two netmail directories differ");
  fuzz::ClearDir("netmail");
  fuzz::ClearDir("netout");
  for (const char* file : {"kandu.snd", "kandu.snk", "areafix.txt", "AREAFIX.TXT"}) unlink(file);
  CloseLogFiles();
  RemoveFile(settings.logPath);
  OpenLogFile(settings.logPath);
}

// The first chunk with its area line turned to `replacement` and the line
// naming the old echo behind the kludge block.
std::string Rewritten(std::string_view chunk, size_t areaAt, const std::string& tag,
                      const std::string& oldEcho, const std::string& replacement) {
  std::string out(chunk);
  std::string oldArea = "AREA:" + oldEcho;
  // The stored line, when it is not the upper-case form, is replaced as taken.
  size_t replaced = out.compare(areaAt, oldArea.size(), oldArea) == 0 ? oldArea.size() : 5 + tag.size();
  out.replace(areaAt, replaced, "AREA:" + replacement);
  bool kludge = false;
  for (size_t i = 1; i < out.size(); ++i) {
    if (out[i] == '\x01') kludge = true;
    if (kludge && out[i] == '\r' && (i + 1 == out.size() || out[i + 1] != '\x01')) {
      out.insert(i + 1, "## Original posted to <" + oldEcho + ">\r\r");
      break;
    }
  }
  return out;
}

// What the message file must hold after processing.
std::string ExpectedMessage(std::string_view input) {
  if (input.size() <= kHeaderSize) return std::string(input);
  std::string_view chunk = input.substr(kHeaderSize, kChunkSize);
  std::string upper = fuzz::Upper(chunk.substr(0, chunk.find('\0')));
  size_t area = upper.find("AREA:");
  if (area == std::string::npos) return std::string(input);
  std::string tag = upper.substr(area + 5);
  tag = tag.substr(0, tag.find('\r'));
  static const std::vector<fuzz::TableLine> table = fuzz::TableLines(kTable);
  fuzz::EchoLookup lookup = fuzz::LookUpEcho(table, " " + tag + " ");
  if (!lookup.found) return std::string(input);
  std::string oldEcho = fuzz::RightTrimmed(fuzz::LeftTrimmed(" " + tag + " "));
  std::string expected(input.substr(0, kHeaderSize));
  expected += Rewritten(chunk, area, tag, oldEcho, lookup.replacement);
  if (input.size() > kHeaderSize + kChunkSize) expected += input.substr(kHeaderSize + kChunkSize);
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  workDir = fuzz::Begin(argc, argv);
  setenv("TZ", "UTC0", 1);
  tzset();
  fuzz::InWorkDir inWorkDir;
  for (const char* dir : {"bad", "netmail", "netout"})
    if (mkdir(dir, 0777) != 0) fuzz::Fail("cannot create a directory", dir);
  fuzz::WriteBytes("neuechos.txt", kTable);
  WriteConfiguration();
  // 10.07.2012 12:00:00
  SetClockForTesting(1341921600);
  settings = Settings{};
  settings.configPath = "kandu.CFG";
  ReadConfig();
  fuzz::Check(settings.changeEcho == 1 && settings.infoOnly == 0 && settings.msgToAll == 1 &&
                  settings.areafixEnabled == 1 && settings.netmailOutEnabled == 1 &&
                  settings.logEnabled == 1 && LogFileCount() == 1 &&
                  settings.downlinks.size() == 2,
              "the fuzzing configuration was not taken as meant");
  messagePath = settings.badDir + "1.msg";
  messageHost = workDir + "/bad/1.msg";
  workingCopyHost = workDir + "/bad/1.msx";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static unsigned long inputs = 0;
  fuzz::InWorkDir inWorkDir;
  if (++inputs % kClearEvery == 0) ClearOutputs();

  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzz::WriteBytes(messageHost, input);
  runState = RunState{};
  try {
    ProcessBadMail(messagePath);
  } catch (const RunAborted&) {
    // Only a message that cannot be opened ends the run, and it was just written.
    fuzz::Fail("processing a readable message ended the run");
  }

  fuzz::Check(!fuzz::Exists(workingCopyHost), "the working copy was left behind");
  std::string stored;
  fuzz::Check(fuzz::ReadBytes(messageHost, &stored), "the message file is gone");
  std::string expected = ExpectedMessage(input);
  fuzz::Check(stored == expected, "the message file after processing",
              [&] { return "expected " + fuzz::Shown(expected) + "\ngot      " + fuzz::Shown(stored); });
  unlink(messageHost.c_str());
  return 0;
}
