// The input is one stored message in the bad-mail directory. It is
// processed with echo changing on, notices to every poster, a downlink,
// areafix requests, both netmail directories and the log, as a sample
// system configures them. Afterwards the message file must hold exactly
// what a plain reading of the message and the table says: its own bytes
// when its echo is not retired, otherwise its header, the rewritten first
// chunk and the rest of its text unchanged; and no working copy may be left.
//
// Nothing of the message may write a line of its own into what the robot
// writes: every notice holds exactly the kludge lines the robot writes, to
// the poster's address as a plain reading of the header, FMPT, MSGID and
// (for a header that names no system) the origin line gives it; the notice list grows by at most that one line; and the log and
// the areafix request grow by whole lines without any other control byte.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/abort.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/version.h"
#include "files/config.h"
#include "fuzz_support.h"
#include "os/platform.h"
#include "robot/process.h"
#include "util/dates.h"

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
      "BADVERZEICHNIS " +
      workDir +
      "\\bad\r\n"
      "NETMAILDIR " +
      workDir +
      "\\netmail\r\n"
      "NETMAILOUT " +
      workDir +
      "\\netout\r\n"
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
  static const std::string kEnd = std::string("--- Kandu/2 V") + kVersionText + kAuthorNotice + "\r\r" +
                                  '\0';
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

// The bytes `file` gained since it held `before` bytes.
std::string Appended(const char* file, size_t before) {
  std::string bytes;
  fuzz::ReadBytes(file, &bytes);
  return bytes.size() > before ? bytes.substr(before) : std::string();
}

size_t FileLength(const char* file) {
  struct stat st;
  return stat(file, &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// The line files that the message's texts reach besides the notice list,
// each with the length up to which it was checked. The log's stream may
// hold back the end of a line, so only whole lines are checked each time.
struct LineFile {
  const char* name;
  size_t checked;
};
LineFile lineFiles[] = {{"KANDU.LOG", 0}, {"areafix.txt", 0}};

// What grew since the last check is CR LF lines without any other byte
// below 32: no line split, no kludge, no escape sequence.
void CheckLineFiles() {
  for (LineFile& file : lineFiles) {
    std::string grown = Appended(file.name, file.checked);
    grown.resize(grown.rfind('\n') + 1);  // npos + 1 is 0
    for (size_t i = 0; i < grown.size(); ++i) {
      if (static_cast<unsigned char>(grown[i]) >= 32) continue;
      bool lineEnd = grown[i] == '\r' && i + 1 < grown.size() && grown[i + 1] == '\n';
      fuzz::Check(lineEnd, "a line file grew by other than whole plain lines",
                  [&] { return std::string(file.name) + ": " + fuzz::Shown(grown); });
      if (lineEnd) ++i;
    }
    file.checked += grown.size();
  }
}

// The notices already checked; the directories are cleared now and then.
std::set<std::string> noticesSeen;

// Checks what the notices left, and keeps the files that grow with every
// notice small.
void ClearOutputs() {
  for (const std::string& name : fuzz::ListDir("bad"))
    fuzz::Check(name[0] != '.', "a temporary file was left behind", [&] { return "bad/" + name; });
  // Every notice has its copy in the second netmail directory.
  fuzz::Check(Notices("netmail") == Notices("netout"), "the two netmail directories differ");
  fuzz::ClearDir("netmail");
  fuzz::ClearDir("netout");
  noticesSeen.clear();
  for (const char* file : {"kandu.snd", "kandu.snk", "areafix.txt", "AREAFIX.TXT"}) unlink(file);
  CloseLogFiles();
  CheckLineFiles();
  for (LineFile& file : lineFiles) file.checked = 0;
  RemoveFile(settings.logPath);
  OpenLogFile(settings.logPath);
}

// Where the tosser's block behind the area line ending at `areaEnd` (its
// CR) ends in `text`: behind its last line's CR and the line feeds after
// it; `areaEnd + 1` when there is none, npos when the text ends within it.
size_t BlockEnd(std::string_view text, size_t areaEnd) {
  size_t at = areaEnd + 1;
  while (at < text.size() && text[at] == '\n') ++at;
  size_t end = areaEnd + 1;
  while (at < text.size()) {
    std::string_view rest = text.substr(at);
    if (!rest.starts_with("PKTORIG:") && !rest.starts_with("PKTDEST:") && !rest.starts_with("ERROR:"))
      break;
    size_t cr = text.find('\r', at);
    if (cr == std::string_view::npos) return std::string_view::npos;
    at = cr + 1;
    while (at < text.size() && text[at] == '\n') ++at;
    end = at;
  }
  return end;
}

// The first chunk with its area line turned to `replacement` and the line
// naming the old echo behind the leading lines: the area line, the tosser's
// block and the kludge lines right behind them; nothing is inserted when
// the chunk ends within them.
std::string Rewritten(std::string_view chunk, size_t areaAt, const std::string& tag,
                      const std::string& oldEcho, const std::string& replacement) {
  std::string out(chunk);
  std::string oldArea = "AREA:" + oldEcho;
  // The stored line, when it is not the upper-case form, is replaced as taken.
  size_t replaced = out.compare(areaAt, oldArea.size(), oldArea) == 0 ? oldArea.size() : 5 + tag.size();
  out.replace(areaAt, replaced, "AREA:" + replacement);
  size_t areaEnd = out.find('\r', areaAt);
  if (areaEnd == std::string::npos) return out;
  // The block is read where the text ends, at its first NUL.
  size_t lead = BlockEnd(std::string_view(out).substr(0, out.find('\0')), areaEnd);
  while (lead != std::string::npos && lead < out.size() && out[lead] == '\x01') {
    size_t cr = out.find('\r', lead);
    lead = cr == std::string::npos ? cr : cr + 1;
  }
  if (lead != std::string::npos) out.insert(lead, "## Original posted to <" + oldEcho + ">\r\r");
  return out;
}

// A signed 16-bit word of the header.
int HeaderWord(std::string_view input, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(input[at]) |
                                                    static_cast<unsigned char>(input[at + 1]) << 8));
}

struct Poster {
  int zone = 2, net = 0, node = 0, point = 0;
  std::string address;  // as the notice list and the log show it
  bool known = true;    // false: the message names no system, nobody is told
};

// The lines of a text, each cut at its CR; line feeds right behind a CR
// belong to that line's end.
std::vector<std::string_view> CrLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < text.size();) {
    size_t cr = text.find('\r', at);
    if (cr == std::string_view::npos) cr = text.size();
    lines.push_back(text.substr(at, cr - at));
    at = cr + 1;
    while (at < text.size() && text[at] == '\n') ++at;
  }
  return lines;
}

// The address form of the last origin line (" * Origin: ... (Z:N/F.P)",
// an "@domain" allowed behind it) of the text; empty when there is none.
std::string OriginAddress(std::string_view text) {
  std::string found;
  for (std::string_view line : CrLines(text)) {
    if (!fuzz::StartsWith(std::string(line), " * Origin: ")) continue;
    size_t open = line.rfind('(');
    size_t close = open == std::string_view::npos ? open : line.find(')', open);
    if (close == std::string_view::npos) continue;
    std::string inside(line.substr(open + 1, close - open - 1));
    std::string form = fuzz::AddressForm(inside.substr(0, inside.find('@')));
    if (!form.empty()) found = form;
  }
  return found;
}

// Whether the tosser refused the message for another reason than its echo:
// directly behind the area line (in the first chunk) a run of lines that
// begin "PKTORIG:", "PKTDEST:" or "ERROR:", one of them an "ERROR:" line
// whose text does not begin "Unknown area". Such a message is not moved.
bool RefusedByTosser(std::string_view chunkText, size_t areaAt) {
  size_t cr = chunkText.find('\r', areaAt);
  if (cr == std::string_view::npos) return false;
  size_t at = cr + 1;
  while (at < chunkText.size() && chunkText[at] == '\n') ++at;
  for (std::string_view line : CrLines(chunkText.substr(at))) {
    std::string text(line);
    if (fuzz::StartsWith(text, "ERROR:")) {
      if (!fuzz::StartsWith(text.substr(6), "Unknown area")) return true;
    } else if (!fuzz::StartsWith(text, "PKTORIG:") && !fuzz::StartsWith(text, "PKTDEST:")) {
      break;
    }
  }
  return false;
}

// The poster of a message of a retired echo: the MSGID address when it is
// one, else zone 2 with the header's net and node and the point of FMPT
// when that is a number.
Poster ExpectedPoster(std::string_view input) {
  Poster poster;
  std::string header(input.substr(0, kHeaderSize));
  header.resize(kHeaderSize, '\0');
  poster.net = HeaderWord(header, 172);
  poster.node = HeaderWord(header, 168);
  std::string_view chunk = input.size() > kHeaderSize ? input.substr(kHeaderSize, kChunkSize) : "";
  std::string upper = fuzz::Upper(chunk.substr(0, chunk.find('\0')));
  if (size_t fmpt = upper.find("FMPT"); fmpt != std::string::npos) {
    std::string point = fmpt + 5 <= upper.size() ? upper.substr(fmpt + 5) : "";
    point = point.substr(0, point.find('\r'));
    point.erase(0, point.find_first_not_of(' '));
    point.erase(point.find_last_not_of(' ') + 1);
    std::string form = fuzz::AddressForm("0:0/0." + point);
    if (!form.empty()) poster.point = form.size() > 5 ? std::stoi(form.substr(6)) : 0;
  }
  poster.address = std::to_string(poster.zone) + ":" + std::to_string(poster.net) + "/" +
                   std::to_string(poster.node) +
                   (poster.point > 0 ? "." + std::to_string(poster.point) : "");
  if (size_t msgid = upper.find("\x01MSGID"); msgid != std::string::npos) {
    std::string window = msgid + 7 <= upper.size() ? upper.substr(msgid + 7, 20) : "";
    window = fuzz::LeftTrimmed(window);
    size_t end = window.find('@');
    if (end == std::string::npos) end = window.find(' ');
    std::string form = end == std::string::npos ? "" : fuzz::AddressForm(window.substr(0, end));
    if (!form.empty()) {
      poster.address = form;
      std::sscanf(form.c_str(), "%d:%d/%d.%d", &poster.zone, &poster.net, &poster.node, &poster.point);
      if (form.find('.') == std::string::npos) poster.point = 0;
      return poster;
    }
  }
  // A header that names no system (a tosser's bad mail): the origin line
  // names the poster, or nobody is told.
  if (poster.net == 0 && poster.node == 0) {
    std::string_view text = input.size() > kHeaderSize ? input.substr(kHeaderSize) : "";
    std::string form = OriginAddress(text.substr(0, text.find('\0')));
    if (form.empty()) {
      poster.known = false;
      return poster;
    }
    poster = Poster{};
    poster.address = form;
    std::sscanf(form.c_str(), "%d:%d/%d.%d", &poster.zone, &poster.net, &poster.node, &poster.point);
    if (form.find('.') == std::string::npos) poster.point = 0;
  }
  return poster;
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
  std::string_view written = chunk.substr(0, chunk.find('\0'));
  if (RefusedByTosser(written, area)) return std::string(input);
  std::string oldEcho = fuzz::RightTrimmed(fuzz::LeftTrimmed(" " + tag + " "));
  std::string expected(input.substr(0, kHeaderSize));
  expected += Rewritten(chunk, area, tag, oldEcho, lookup.replacement);
  if (input.size() > kHeaderSize + kChunkSize) expected += input.substr(kHeaderSize + kChunkSize);
  return expected;
}

// A notice to `poster` holds the robot's kludge lines and no other line (cut
// at CR or LF) that starts with byte 1; its header's numbers are the
// poster's, as 16-bit words.
void CheckNotice(const std::string& path, const Poster& poster) {
  std::string notice;
  fuzz::ReadBytes(path, &notice);
  auto detail = [&] { return path + ": " + fuzz::Shown(notice); };
  fuzz::Check(notice.size() > kHeaderSize, "a notice is not whole", detail);
  auto word = [&](size_t at) { return static_cast<uint16_t>(HeaderWord(notice, at)); };
  fuzz::Check(word(174) == static_cast<uint16_t>(poster.net) &&
                  word(166) == static_cast<uint16_t>(poster.node) &&
                  word(176) == static_cast<uint16_t>(poster.zone) &&
                  word(180) == static_cast<uint16_t>(poster.point),
              "a notice's header names another address than the poster's", detail);
  std::string pointless = poster.address.substr(0, poster.address.find('.'));
  std::vector<std::string> wanted = {"INTL " + pointless + " 2:240/100", "MSGID: 2:240/100 ",
                                     std::string("PID: Kandu/2 V") + kVersionText, "CHRS: IBMPC 2"};
  if (poster.point > 0) wanted.push_back("TOPT " + std::to_string(poster.point));
  std::vector<std::string> kludges;
  std::string_view text = std::string_view(notice).substr(kHeaderSize);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (text[start] == '\x01') kludges.emplace_back(text.substr(start + 1, end - start - 1));
    start = end + 1;
  }
  bool same = kludges.size() == wanted.size();
  for (size_t i = 0; same && i < wanted.size(); ++i)
    same = i == 1 ? kludges[i].size() == wanted[i].size() + 8 && fuzz::StartsWith(kludges[i], wanted[i])
                  : kludges[i] == wanted[i];
  fuzz::Check(same, "a notice holds other kludge lines than the robot's", detail);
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
                  settings.logEnabled == 1 && LogFileCount() == 1 && settings.downlinks.size() == 2,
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
  const size_t listBefore = FileLength("kandu.snd");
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

  // What the robot wrote: no line that the message made.
  std::string listed = Appended("kandu.snd", listBefore);
  std::vector<std::string> notices;
  for (const std::string& name : fuzz::ListDir("netmail"))
    if (noticesSeen.insert(name).second) notices.push_back("netmail/" + name);
  Poster poster = ExpectedPoster(input);
  if (!poster.known)
    fuzz::Check(listed.empty(), "a poster whose message names no system was listed",
                [&] { return fuzz::Shown(listed); });
  if (!listed.empty()) {
    std::string tail = " #" + runState.currentEcho + " @" + poster.address + "\r\n";
    fuzz::Check(listed == NowText(2) + tail, "the notice list did not grow by the poster's one line", [&] {
      return "expected " + fuzz::Shown(NowText(2) + tail) + "\ngot      " + fuzz::Shown(listed);
    });
  }
  fuzz::Check(notices.size() == (listed.empty() ? 0u : 1u), "a notice without its one list line");
  for (const std::string& path : notices) CheckNotice(path, poster);
  CheckLineFiles();
  return 0;
}
