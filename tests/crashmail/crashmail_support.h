// Helpers for the tests that let a real tosser, crashmail, judge what the
// robot reads and writes: packets written byte by byte, crashmail systems in
// a temporary directory, readers of stored messages that do not use the
// program's own code, and the mail system of the point 2:240/100.1, whose
// crashmail tosses echomail of retired echoes into bad/ and exports the
// netmail of netmail/, and whose robot works on both.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/version.h"
#include "support/harness.h"
#include "support/notice_text.h"

namespace crashmail {

using namespace testing_support;

// The crashmail binary from PATH, or empty when it is not installed.
inline std::string CrashmailBinary() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/crashmail";
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

#define REQUIRE_CRASHMAIL()                                                              \
  do {                                                                                   \
    if (crashmail::CrashmailBinary().empty())                                            \
      GTEST_SKIP() << "crashmail is not installed: the tosser judges the messages that " \
                      "kandu reads and writes (install the package crashmail)";          \
  } while (0)

// ---- Bytes ----------------------------------------------------------------

// A text field of a stored message header: up to its first NUL, never beyond
// the field.
inline std::string FieldAt(const std::string& bytes, size_t offset, size_t width) {
  std::string field = bytes.substr(offset, width);
  return field.substr(0, field.find('\0'));
}

// Byte offsets of the stored message header.
enum HeaderOffset : size_t {
  kFrom = 0,
  kTo = 36,
  kSubject = 72,
  kDate = 144,
  kDestNode = 166,
  kOrigNode = 168,
  kOrigNet = 172,
  kDestNet = 174,
  kDestZone = 176,
  kOrigZone = 178,
  kDestPoint = 180,
  kOrigPoint = 182,
  kAttribute = 186,
  kTextStart = 190,
};

// ---- Addresses and packets ------------------------------------------------

struct Address {
  int zone = 0, net = 0, node = 0, point = 0;

  std::string WithoutPoint() const {
    return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
  }
  // As a sender address text of the robot: the point only when there is one.
  std::string Text() const { return WithoutPoint() + (point ? "." + std::to_string(point) : ""); }
  // As crashmail's configuration writes a node: always with its point.
  std::string FourD() const { return WithoutPoint() + "." + std::to_string(point); }
};

// One message of a packet (the packed message of FTS-0001).
struct PacketMessage {
  int origNode = 0, destNode = 0, origNet = 0, destNet = 0;
  int attribute = 0;
  std::string date;  // 19 characters
  std::string to, from, subject;
  std::string text;  // without the closing NUL
};

// A type 2+ packet: the 58-byte header with its capability word and the
// zone and point fields of both ends, the messages, and the closing word 0.
inline std::string Packet(const Address& orig, const Address& dest,
                          const std::vector<PacketMessage>& messages) {
  std::string bytes = Word(orig.node) + Word(dest.node) + Word(2012) + Word(6) + Word(5) + Word(10) +
                      Word(0) + Word(0) + Word(0) + Word(2) + Word(orig.point ? -1 : orig.net) +
                      Word(dest.net);
  bytes += std::string{'\xFE', '\x00'};        // product code (low), revision
  bytes += std::string(8, '\0');               // password
  bytes += Word(orig.zone) + Word(dest.zone);  // zones of the older layout
  bytes += Word(orig.point ? orig.net : 0);    // auxiliary net of a point
  bytes += std::string{'\x00', '\x01'};        // capability word, byte-swapped copy
  bytes += std::string{'\x00', '\x00'};        // product code (high), revision
  bytes += Word(0x0001);                       // capability word: type 2+
  bytes += Word(orig.zone) + Word(dest.zone) + Word(orig.point) + Word(dest.point);
  bytes += std::string(4, '\0');  // product data
  for (const PacketMessage& m : messages) {
    bytes += Word(2) + Word(m.origNode) + Word(m.destNode) + Word(m.origNet) + Word(m.destNet) +
             Word(m.attribute) + Word(0);
    bytes += m.date.substr(0, 19) + std::string(20 - std::min<size_t>(m.date.size(), 19), '\0');
    bytes += m.to + '\0' + m.from + '\0' + m.subject + '\0' + m.text + '\0';
  }
  return bytes + Word(0);
}

// ---- A crashmail system -----------------------------------------------------

struct ToolRun {
  int exitCode = -1;
  std::string out;  // standard output and standard error
};

// A crashmail system in `root`: its own configuration file, inbound,
// outbound, temporary and packet directories, log, dupe and statistics
// files; nothing outside `root` is read or written.
struct Tosser {
  std::string root;

  explicit Tosser(std::string directory) : root(std::move(directory)) {
    for (const char* sub : {"", "/inbound", "/outbound", "/temp", "/packets"}) MakeDir(root + sub);
  }

  std::string Prefs() const { return root + "/crashmail.prefs"; }
  std::string Inbound() const { return root + "/inbound"; }
  std::string Outbound() const { return root + "/outbound"; }

  // The general part and `areas` (nodes, routes, areas) behind it.
  void Configure(const Address& aka, const std::string& areas) const {
    std::string prefs =
        "SYSOP \"Sysop\"\n"
        "LOGFILE \"" +
        root +
        "/crashmail.log\"\n"
        "LOGLEVEL 3\n"
        "DUPEFILE \"" +
        root +
        "/dupes\" 200\n"
        "DUPEMODE BAD\n"
        "DEFAULTZONE 2\n"
        "INBOUND \"" +
        Inbound() +
        "\"\n"
        "OUTBOUND \"" +
        Outbound() +
        "\"\n"
        "TEMPDIR \"" +
        root +
        "/temp\"\n"
        "CREATEPKTDIR \"" +
        root +
        "/temp\"\n"
        "PACKETDIR \"" +
        root +
        "/packets\"\n"
        "STATSFILE \"" +
        root +
        "/crashmail.stats\"\n"
        "AKA " +
        aka.FourD() + "\n" + areas;
    WriteFile(Prefs(), prefs);
  }

  // A packet into the inbound, under the eight-hex-digit name that crashmail
  // looks for.
  void Deliver(const std::string& name, const std::string& packet) const {
    WriteFile(Inbound() + "/" + name + ".pkt", packet);
  }

  // crashmail SETTINGS <prefs> <args...>, in `root`, with HOME there too.
  ToolRun Run(const std::vector<std::string>& args) const {
    std::string binary = CrashmailBinary();
    std::vector<std::string> argv = {binary, "SETTINGS", Prefs()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"HOME=" + root, "PATH=/usr/bin:/bin", "TZ=UTC", "LC_ALL=C"};
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      if (chdir(root.c_str()) != 0) _exit(120);
      std::vector<char*> a, e;
      for (std::string& s : argv) a.push_back(s.data());
      for (std::string& s : env) e.push_back(s.data());
      a.push_back(nullptr);
      e.push_back(nullptr);
      execve(binary.c_str(), a.data(), e.data());
      _exit(122);
    }
    close(fds[1]);
    ToolRun run;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
      run.out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
  }
};

// Names of the stored messages in `dir`, in the order of their numbers.
inline std::vector<std::string> MessageFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const std::string& name : ListDir(dir))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") names.push_back(name);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::atoi(a.c_str()) < std::atoi(b.c_str());
  });
  return names;
}

// ---- The posters and the mail system of 2:240/100.1 -------------------------

inline const Address kOwn{2, 240, 100, 1};   // the robot's system (MAINAKA)
inline const Address kUplink{2, 240, 1, 0};  // its uplink, the hub of the second system
inline const char kOwnAka[] = "2:240/100.1";

// Configures `tosser` as the robot's point once it knows the replacement
// echoes: BAD, and NEW.TECHNIK and PLAUDER.GER fed by the uplink, each a
// directory of its own under the tosser's root.
inline void KnowReplacementEchoes(const Tosser& tosser) {
  std::string areas = "NODE " + kUplink.FourD() +
                      " \"\" \"\"\n"
                      "AREA \"BAD\" " +
                      kOwn.FourD() + " MSG \"" + tosser.root + "/bad\"\n";
  MakeDir(tosser.root + "/bad");
  for (const char* echo : {"NEW.TECHNIK", "PLAUDER.GER"}) {
    MakeDir(tosser.root + "/" + echo);
    areas += "AREA \"" + std::string(echo) + "\" " + kOwn.FourD() + " MSG \"" + tosser.root + "/" +
             echo + "\"\nEXPORT %" + kUplink.FourD() + "\n";
  }
  tosser.Configure(kOwn, areas);
}

// A poster of the packet that the uplink sends, and what the robot is to make
// of the message.
struct Poster {
  std::string name;
  std::string echo;       // as posted, a retired echo or one the table does not know
  std::string kludges;    // the kludge lines behind the area line
  std::string body;       // the text behind them, up to the SEEN-BY lines
  std::string newEcho;    // the replacement echo, empty when the table has none
  Address address;        // the address the robot settles on
  bool downlink = false;  // the robot takes the poster for a downlink
};

inline const char kPostedDate[] = "05 Jul 12  10:00:00";

inline std::string Body(const std::string& greeting, const std::string& origin) {
  // "Gr\x81\xE1" + "e": code page 437 bytes pass through as they are.
  return greeting +
         "\r\rdie Diskussion geht hier weiter.\r\rViele Gr\x81\xE1"
         "e\r\r--- Testleser 1.0\r"
         " * Origin: Testbox (" +
         origin + ")\r";
}

inline const std::vector<Poster>& Posters() {
  static const std::vector<Poster> posters = {
      {"Erika Muster",
       "OLD.ECHO",
       "\x01MSGID: 2:240/6 4d2e1a01\r\x01PID: Testleser 1.0\r",
       Body("Hallo zusammen", "2:240/6"),
       "NEW.TECHNIK",
       {2, 240, 6, 0}},
      // Without MSGID the tosser's header (net and node 0) names no system:
      // the origin line does, and FMPT is not consulted.
      {"Pia M\x81ller",
       "HARDWARE.GER",
       "\x01"
       "FMPT 7\r\x01PID: Testleser 1.0\r",
       Body("Moin", "2:240/6.7"),
       "NEW.TECHNIK",
       {2, 240, 6, 7}},
      {"Dora Domain",
       "OLD.ECHO",
       "\x01MSGID: 2:240/500.1@fidonet 4d2e1a03\r\x01"
       "CHRS: IBMPC 2\r",
       Body("Hallo Technikfreunde", "2:240/500.1"),
       "NEW.TECHNIK",
       {2, 240, 500, 1}},
      // His MSGID names the downlink 2:240/5, but the uplink delivered the
      // post: anyone can write that MSGID, so he is told as any poster and
      // subscribed to nothing.
      {"Dieter Down",
       "TALK.GER",
       "\x01MSGID: 2:240/5 4d2e1a04\r",
       Body("Hallo Runde", "2:240/5"),
       "PLAUDER.GER",
       {2, 240, 5, 0},
       false},
      {"Zoe Zone",
       "OLD.ECHO",
       "\x01MSGID: 1:234/5 4d2e1a05\r\x01PID: Testleser 1.0\r",
       Body("Hi all", "1:234/5"),
       "NEW.TECHNIK",
       {1, 234, 5, 0}},
      {"Otto Normal",
       "LOKAL.ECHO",
       "\x01MSGID: 2:240/7 4d2e1a06\r",
       Body("Hallo", "2:240/7"),
       "",
       {2, 240, 7, 0}},
  };
  return posters;
}

inline const char kTable[] =
    "; Ersatzechos nach der Umstrukturierung\r\n"
    "ECHOAREA NEW.TECHNIK OLD.ECHO HARDWARE.GER \"Technik rund um den Rechner\"\r\n"
    "ECHOAREA PLAUDER.GER TALK.GER \"Plaudereien\"\r\n";

inline std::string DescriptionOf(const std::string& newEcho) {
  return newEcho == "PLAUDER.GER" ? "\"Plaudereien\"" : "\"Technik rund um den Rechner\"";
}

// A message to All that the system `from` sends to `to`, written on the
// posting date of every test.
inline PacketMessage EchoMessage(const Address& from, const Address& to, const std::string& poster,
                                 const std::string& subject, const std::string& text) {
  PacketMessage m;
  m.origNode = from.node;
  m.origNet = from.net;
  m.destNode = to.node;
  m.destNet = to.net;
  m.date = kPostedDate;
  m.to = "All";
  m.from = poster;
  m.subject = subject;
  m.text = text;
  return m;
}

// The echomail message of `p` as the system `from` sends it on to `to`,
// with that system's SEEN-BY and PATH lines.
inline PacketMessage PosterMessage(const Poster& p, const Address& from, const Address& to,
                                   const std::string& seenBy, const std::string& path) {
  return EchoMessage(from, to, p.name, "Umzug",
                     "AREA:" + p.echo + "\r" + p.kludges + p.body + "SEEN-BY: " + seenBy +
                         "\r\x01PATH: " + path + "\r");
}

// The packet in which the uplink brings the posters' messages.
inline std::string PostersPacket() {
  std::vector<PacketMessage> messages;
  for (const Poster& p : Posters())
    messages.push_back(PosterMessage(p, kUplink, kOwn, "240/1 5 6 100", "240/1"));
  return Packet(kUplink, kOwn, messages);
}

// The MSGID line of a message's text, without its CR; empty when there is none.
inline std::string MsgidLine(const std::string& text) {
  size_t at = text.find("\x01MSGID:");
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('\r', at) - at);
}

// `got` is the notice `notice` as another system received it: the names,
// subject, date and all eight address words unchanged, still private, and
// the text as written followed only by the Via lines of the systems it passed.
inline void ExpectArrivedWhole(const std::string& got, const std::string& notice) {
  const std::pair<size_t, size_t> fields[] = {{kFrom, 36}, {kTo, 36}, {kSubject, 72}, {kDate, 20}};
  for (const auto& [offset, width] : fields)
    EXPECT_EQ(FieldAt(got, offset, width), FieldAt(notice, offset, width)) << "offset " << offset;
  for (size_t offset :
       {kDestZone, kDestNet, kDestNode, kDestPoint, kOrigZone, kOrigNet, kOrigNode, kOrigPoint})
    EXPECT_EQ(WordAt(got, offset), WordAt(notice, offset)) << "header offset " << offset;
  EXPECT_TRUE(WordAt(got, kAttribute) & 0x0001) << "no longer private";
  std::string text = TextBeforeNul(notice);
  std::string gotText = TextBeforeNul(got);
  ASSERT_EQ(gotText.substr(0, text.size()), text);
  std::string added = gotText.substr(text.size());
  for (size_t at = 0; at < added.size();) {
    size_t end = added.find('\r', at);
    ASSERT_NE(end, std::string::npos) << added;
    EXPECT_EQ(added.substr(at, 5), "\x01Via ") << added;
    at = end + 1;
  }
}

// The system: bad/ and netmail/ are crashmail's BAD and NETMAIL areas and the
// robot's bad-mail and netmail directories; the robot runs in the root with
// kandu.CFG there, crashmail lives in tosser/. netmail/ holds 1.msg already:
// crashmail never exports the first message of a *.msg area.
struct BadMailSystem {
  TempDir dir;
  Tosser tosser{dir / "tosser"};

  BadMailSystem() {
    MakeDir(dir / "bad");
    MakeDir(dir / "netmail");
    WriteFile(dir / "netmail/1.msg", OldNetmail());
    WriteFile(dir / "neuechos.txt", kTable);
    WriteFile(dir / "kandu.CFG",
              "; Kandu/2 bei 2:240/100.1\r\n"
              "NEUECHOS neuechos.txt\r\n"
              "BADVERZEICHNIS bad\r\n"
              "NETMAILDIR netmail\r\n"
              "MAINAKA 2:240/100.1\r\n"
              "MAILFLAG kandu.flg\r\n"
              "LOGFILE kandu.log\r\n"
              "MSGANALLE\r\n"
              "ECHOAENDERN\r\n"
              "DOWNLINK 2:240/5\r\n"
              "AREAFIX areafix.txt AreaFix @Downlink +@ErsatzEcho\r\n");
    tosser.Configure(kOwn, "NODE " + kUplink.FourD() +
                               " \"\" \"\"\n"
                               "ROUTE \"*:*/*.*\" \"" +
                               kUplink.FourD() + "\" " + kOwn.FourD() +
                               "\n"
                               "NETMAIL \"NETMAIL\" " +
                               kOwn.FourD() + " MSG \"" + (dir / "netmail") +
                               "\"\n"
                               "AREA \"BAD\" " +
                               kOwn.FourD() + " MSG \"" + (dir / "bad") + "\"\n");
  }

  std::string operator/(const std::string& name) const { return dir / name; }

  // A netmail that the sysop received long ago.
  static std::string OldNetmail() {
    std::string header = std::string("Hans Meier") + std::string(26, '\0') + "Sysop" +
                         std::string(31, '\0') + "Hallo" + std::string(67, '\0') +
                         "01 Jul 12  09:00:00" + '\0' + Word(0) + Word(100) + Word(5) + Word(0) +
                         Word(240) + Word(240) + Word(2) + Word(2) + Word(1) + Word(0) + Word(0) +
                         Word(0x0005) + Word(0);  // Private, Received
    return header + "\x01INTL 2:240/100 2:240/5\r\x01TOPT 1\rHallo Sysop.\r" + '\0';
  }

  // The uplink's packet tossed by crashmail: every echo is unknown to it, so
  // every message lands in bad/.
  ToolRun TossPosters() const {
    tosser.Deliver("4d2e0001", PostersPacket());
    return tosser.Run({"TOSS"});
  }

  RunResult RunRobot() const {
    RunOptions options;
    options.argv0 = "kandu";
    return RunKandu(dir.path, options);
  }
};

}  // namespace crashmail
