// kandu-bench-gen: writes a complete system for a benchmark run of the robot:
// a configuration, a replacement-echo table, a bad-mail directory of N stored
// messages and a netmail directory that already holds a hundred messages.
//
//   kandu-bench-gen [--seed S] [--areas T] [--notices] DIRECTORY N
//
// Nine messages in ten stand in retired echoes (old tags of the table), one
// in ten in echoes that the table does not know. There are a third as many
// posters as messages; each poster writes into two retired echoes of its own,
// so that about half of the messages give a notice. With --notices each
// message of a poster goes to a retired echo picked anew from the whole
// table, so that nearly every message of a retired echo gives a notice.
// The same seed, N, T and shape give the same bytes.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/msg_header.h"

namespace {

// splitmix64: the same sequence on every platform and library.
struct Random {
  // The whole state of the generator. Callers pass Random by reference, since a copy would replay
  // the same numbers.
  uint64_t state;
  uint64_t Next() {
    // The step is odd and the sum wraps modulo 2^64, so the state takes every 64-bit value before
    // it repeats. The lines below only mix a copy; the state itself moves on by the plain step.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. bound-1
  size_t Below(size_t bound) { return static_cast<size_t>(Next() % bound); }
  // Returns a reference into the list, which must outlive its use. The list must not be empty, as
  // Below would then divide by zero. One number is drawn per call.
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }
};

// Words in code page 437: 0x81 is u-umlaut, 0x84 a-umlaut, 0x94 o-umlaut, 0xE1 sharp s.
const std::vector<std::string> kTopics = {
    "TECHNIK", "PLAUDER", "FIDO",  "LINUX",  "OS2",   "AMIGA",   "ATARI",    "FOTO",
    "MUSIK",   "KOCHEN",  "AUTO",  "BAHN",   "FUNK",  "POLITIK", "SPORT",    "BUECHER",
    "FILM",    "GARTEN",  "REISE", "RECHT",  "MODEM", "MAILER",  "TOSSER",   "BBS",
    "SPIELE",  "HANDEL",  "TIERE", "WETTER", "ASTRO", "CHEMIE",  "HEIMWERK", "NETZ"};
// Changing the length or order of any of these lists changes the files that a given seed produces.
const std::vector<std::string> kFirstNames = {
    "Hans",  "Erika",     "Fritz",  "Dora",    "Uwe",       "Nora",     "Klaus",
    "Petra", "J\x81rgen", "Monika", "Dieter",  "Sabine",    "Wolfgang", "Heike",
    "Bernd", "Ute",       "Horst",  "Birgit",  "G\x81nter", "Karin",    "Ralf",
    "Silke", "Thomas",    "Andrea", "J\x94rg", "Anja",      "Detlef",   "Gabi"};
// One name is split into two literals because a hex escape takes in every hex digit that follows:
// the "f" after \x84 would become part of the escape. Letters such as "l" or "g" end an escape by
// themselves.
const std::vector<std::string> kLastNames = {"Meier",
                                             "Schulz",
                                             "M\x81ller",
                                             "Schmidt",
                                             "Becker",
                                             "Hoffmann",
                                             "Sch\x84"
                                             "fer",
                                             "Koch",
                                             "Richter",
                                             "Klein",
                                             "Wolf",
                                             "Neumann",
                                             "Schwarz",
                                             "Zimmermann",
                                             "Braun",
                                             "Kr\x81ger",
                                             "Hofmann",
                                             "Hartmann",
                                             "Lange",
                                             "Werner",
                                             "Krause",
                                             "Lehmann",
                                             "K\x94hler",
                                             "Maier"};
// The literal before "ere" is split for the same reason, "e" being a hex digit. "ich" and "der"
// stand twice in the list and are therefore picked twice as often as the other words.
const std::vector<std::string> kWords = {"Hallo",
                                         "zusammen",
                                         "ich",
                                         "habe",
                                         "eine",
                                         "Frage",
                                         "zu",
                                         "dem",
                                         "neuen",
                                         "Programm",
                                         "das",
                                         "seit",
                                         "gestern",
                                         "nicht",
                                         "mehr",
                                         "l\x84uft",
                                         "wer",
                                         "kennt",
                                         "sich",
                                         "damit",
                                         "aus",
                                         "und",
                                         "kann",
                                         "mir",
                                         "helfen",
                                         "vielen",
                                         "Dank",
                                         "im",
                                         "voraus",
                                         "der",
                                         "Rechner",
                                         "startet",
                                         "zwar",
                                         "aber",
                                         "dann",
                                         "h\x84ngt",
                                         "alles",
                                         "beim",
                                         "Anwahlversuch",
                                         "Modem",
                                         "meldet",
                                         "NO",
                                         "CARRIER",
                                         "obwohl",
                                         "die",
                                         "Nummer",
                                         "stimmt",
                                         "gr\x94\xe1"
                                         "ere",
                                         "Probleme",
                                         "hatte",
                                         "ich",
                                         "schon",
                                         "mit",
                                         "der",
                                         "Nodelist",
                                         "Gru\xe1",
                                         "sch\x94n",
                                         "Wochenende",
                                         "Mailbox",
                                         "Point",
                                         "Echo",
                                         "Netmail",
                                         "Sysop",
                                         "Konfiguration",
                                         "Update"};
const std::vector<std::string> kEditors = {"GoldED+/LNX 1.1.5", "timEd/2 1.10", "FleetStreet 1.27",
                                           "MsgEd/2 4.30",      "LoraBBS 2.99", "Squish 1.11"};
// The entries must differ from each other: main tells posters apart by net and node, and deals out
// the nets in turn.
const std::vector<int> kNets = {240, 241, 244, 246, 2400, 2401, 2426, 2432, 2448, 2457};

struct Area {
  std::string newTag;
  // Never empty: the tag beginning with "OLD." is always there, the other two forms only by
  // chance.
  std::vector<std::string> oldTags;
  // Held with its double quotes, ready to be appended to the table line.
  std::string description;
};

// The sender of any number of messages. Name, address and home echoes stay fixed for the run, so
// that several messages can share one pair of poster and echo.
struct Poster {
  std::string name;
  int net;
  int node;
  // Two independent picks, which may fall on the same tag.
  std::string homeEchoes[2];  // old tags
  std::string system;         // for the origin line
};

std::string Address(int net, int node) {
  return "2:" + std::to_string(net) + "/" + std::to_string(node);
}

// Lowers ASCII capitals from the second character on, so "TECHNIK" becomes "Technik" and "OS2"
// becomes "Os2". Digits and bytes above 127 stay as they are.
std::string Capitalised(const std::string& word) {
  std::string out = word;
  for (size_t i = 1; i < out.size(); ++i)
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  return out;
}

// Keeps the low 32 bits and pads with zeros, so that the result always has eight digits: 255 gives
// "000000ff".
std::string Hex8(uint64_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value & 0xFFFFFFFFu));
  return text;
}

// The text is always 19 characters, as in "05 Jul 12  09:03:00", which with its NUL makes 20
// bytes. Days stop at 28, so every date exists in either month.
std::string Date(Random& random) {
  static const char* const kMonths[] = {"Jul", "Aug"};
  char text[32];
  std::snprintf(text, sizeof text, "%02d %s 12  %02d:%02d:%02d", 1 + static_cast<int>(random.Below(28)),
                kMonths[random.Below(2)], static_cast<int>(random.Below(24)),
                static_cast<int>(random.Below(60)), static_cast<int>(random.Below(60)));
  return text;
}

// A body line of about 40 to 75 characters.
std::string BodyLine(Random& random) {
  std::string line;
  size_t want = 40 + random.Below(36);
  // The length is tested before a word is added, so the last word may run past the target. The
  // longest words have 13 letters: a line of 74 characters with a target of 75 can grow to 74 + 1
  // + 13 = 88.
  while (line.size() < want) {
    if (!line.empty()) line += ' ';
    line += random.Pick(kWords);
  }
  return line;
}

// Builds the stored form of a message: the serialized header, the text, and one closing NUL.
std::string Message(const MsgHeader& header, const std::string& text) {
  auto bytes = SerializeHeader(header);
  // The length is passed explicitly because the header is binary and may hold NUL bytes, at which
  // a plain C string would end.
  std::string out(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  out += text;
  // A char is appended here; the string literal "\0" would append nothing.
  out += '\0';
  return out;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // fclose comes first so that the file is closed even after a short write. Its result counts too,
  // as buffered bytes may reach the disk only now and a full disk may show up only here.
  return std::fclose(out) == 0 && ok;
}

bool MakeDirectory(const std::string& path) {
  // A directory that already exists counts as success. Nothing in it is deleted; files of the same
  // name are overwritten later.
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// Builds one stored echo message: the header fields first, then the area line, the control lines,
// a body padded to a random size, and the trailer. The caller chooses the tag, so this function
// does not know whether the echo is retired or unknown.
std::string EchoMessage(Random& random, const Poster& poster, const std::string& tag) {
  MsgHeader header;
  SetFieldText(header.fromUserName, poster.name);
  SetFieldText(header.toUserName, random.Below(3) == 0 ? "All" : random.Pick(kFirstNames));
  std::string subject = random.Pick(kWords) + " " + random.Pick(kWords);
  if (random.Below(3) == 0) subject = "Re: " + subject;
  SetFieldText(header.subject, subject);
  SetFieldText(header.DateTime, Date(random));
  // The casts lose nothing: nets go up to 2457, and the largest run has 16666 posters over ten
  // nets, so nodes go up to 1667.
  header.origNet = static_cast<int16_t>(poster.net);
  header.origNode = static_cast<int16_t>(poster.node);
  // The same address as MAINAKA in the configuration that main writes.
  header.destNet = 240;
  header.destNode = 100;
  header.origZone = 2;
  header.destZone = 2;
  header.Attribute = 0x0100;

  const std::string address = Address(poster.net, poster.node);
  const std::string& editor = random.Pick(kEditors);
  // The area line must come first, directly behind the header, with the \x01 lines after it. Lines
  // end in a bare CR.
  std::string text = "AREA:" + tag + "\r";
  // The sender's address stands between "MSGID: " and the next blank; kandu-floor takes the
  // addressee of its notice from there.
  text += "\x01MSGID: " + address + " " + Hex8(random.Next()) + "\r";
  if (random.Below(3) == 0)
    text += "\x01REPLY: " + Address(random.Pick(kNets), 1 + static_cast<int>(random.Below(9999))) +
            " " + Hex8(random.Next()) + "\r";
  text += "\x01PID: " + editor + "\r";
  // The literal below is split because "C" is a hex digit: "\x01C" would be read as the single
  // byte 0x1C.
  if (random.Below(2) == 0)
    text +=
        "\x01"
        "CHRS: IBMPC 2\r";
  // About 2 KB in all: 1.6 to 2.4 KB of header, kludges, body and trailer.
  size_t want = 1600 + random.Below(800);
  // Built ahead of the body so that the loop below can count its length towards the target size.
  std::string trailer = "\r--- " + editor + "\r * Origin: " + poster.system + " (" + address +
                        ")\rSEEN-BY: 240/100 " + std::to_string(poster.node) + " 241/1 244/1\r" +
                        "\x01PATH: " + std::to_string(poster.net) + "/" + std::to_string(poster.node) +
                        " 240/100\r";
  // The name is read back from the header, so the greeting matches what the field holds.
  text += "Hallo " + FieldText(header.toUserName) + ",\r\r";
  // The 1 stands for the NUL that Message appends. The last round may add up to 90 bytes: a line
  // of 88 characters, its CR and an empty line.
  while (kMsgHeaderSize + text.size() + trailer.size() + 1 < want) {
    text += BodyLine(random) + "\r";
    if (random.Below(6) == 0) text += "\r";
  }
  text += trailer;
  return Message(header, text);
}

// A message from the system's own address to a poster, so that the netmail directory is not empty
// when the robot starts. The serial number serves only to make the message ID.
std::string NetmailMessage(Random& random, const Poster& to, int serial) {
  MsgHeader header;
  SetFieldText(header.fromUserName, "Sysop");
  SetFieldText(header.toUserName, to.name);
  SetFieldText(header.subject, "Willkommen");
  SetFieldText(header.DateTime, Date(random));
  header.origNet = 240;
  header.origNode = 100;
  header.destNet = static_cast<int16_t>(to.net);
  header.destNode = static_cast<int16_t>(to.node);
  header.origZone = 2;
  header.destZone = 2;
  header.Attribute = 0x0181;
  // The destination stands first on this line, the origin second.
  std::string text = "\x01INTL " + Address(to.net, to.node) + " 2:240/100\r";
  // The factor is odd, so different serials give different IDs in the 32 bits that Hex8 keeps: 1
  // gives 9e3779b1, 2 gives 3c6ef362.
  text += "\x01MSGID: 2:240/100 " + Hex8(static_cast<uint64_t>(serial) * 2654435761u) + "\r";
  text += "Hallo " + to.name + ",\r\rwillkommen im Netz!\r";
  for (int i = 0; i < 4; ++i) text += BodyLine(random) + "\r";
  text += "\rGru\xe1 vom Sysop\r";
  return Message(header, text);
}

// Returns the exit status 2 for a wrong call; failures to write end with 1.
int Usage() {
  std::fprintf(stderr,
               "usage: kandu-bench-gen [--seed S] [--areas T] [--notices] DIRECTORY N\n"
               "  N messages (1000 to 50000), T table lines (500 to 5000, default 1000)\n");
  return 2;
}

}  // namespace

// Works in a fixed order: table, posters, choice of unknown echoes, bad mail, netmail,
// configuration. One Random runs through all of it, so an extra draw at any point changes
// everything generated after it.
int main(int argc, char** argv) {
  uint64_t seed = 1;
  long areaCount = 1000;
  bool noticeHeavy = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An option that stands last without its value fails this test and ends in the usage message
    // through the check for a leading dash.
    if ((arg == "--seed" || arg == "--areas") && i + 1 < argc) {
      // Text without digits gives 0. As T that is refused by the range check below; as a seed it
      // is used as 0.
      long value = std::strtol(argv[++i], nullptr, 10);
      if (arg == "--seed") seed = static_cast<uint64_t>(value);
      else areaCount = value;
    } else if (arg == "--notices") {
      noticeHeavy = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) return Usage();
  const std::string dir = positional[0];
  const long count = std::strtol(positional[1].c_str(), nullptr, 10);
  // The limits also protect the code below: at least 333 posters and 500 old tags mean that no
  // pick is made from an empty list, and at most 5000 lines keep the number in a tag at four
  // digits.
  if (count < 1000 || count > 50000 || areaCount < 500 || areaCount > 5000) return Usage();

  Random random{seed};
  // The parent has to be made before its two subdirectories; the || chain stops at the first
  // failure.
  if (!MakeDirectory(dir) || !MakeDirectory(dir + "/bad") || !MakeDirectory(dir + "/netmail")) {
    std::fprintf(stderr, "kandu-bench-gen: cannot create %s\n", dir.c_str());
    return 1;
  }

  // The table: one to three old tags per line, comment lines between.
  std::vector<Area> areas;
  // All old tags of the table in one flat list, so that each is equally likely to be picked. A
  // line has 1 + 2/3 + 1/3 = 2 of them on average, about 2000 for the default table.
  std::vector<std::string> oldTags;
  std::string table =
      "; Ersatzechos nach der Umstellung vom 01.07.2012\r\n"
      "; ECHOAREA <neues Echo> <alte Echos ...> \"<Beschreibung>\"\r\n\r\n";
  for (long i = 0; i < areaCount; ++i) {
    const std::string& topic = kTopics[static_cast<size_t>(i) % kTopics.size()];
    char number[16];
    std::snprintf(number, sizeof number, "%04ld", i);
    Area area;
    area.newTag = topic + number + ".GER";
    area.oldTags.push_back("OLD." + topic + number);
    if (random.Below(3) != 0) area.oldTags.push_back(topic + number + ".ALT");
    if (random.Below(3) == 0) area.oldTags.push_back("R24." + topic + number);
    area.description = "\"" + random.Pick(kWords) + " und " + random.Pick(kWords) + " rund um " +
                       Capitalised(topic) + "\"";
    // The new tag must come first and the old ones after it, parted by blanks and followed by the
    // quoted description. Tags therefore must not contain a blank or a quote.
    std::string line = "ECHOAREA " + area.newTag;
    for (const std::string& old : area.oldTags) {
      line += " " + old;
      oldTags.push_back(old);
    }
    table += line + " " + area.description + "\r\n";
    if (i % 50 == 49) table += "; --- " + topic + " ---\r\n";
    areas.push_back(std::move(area));
  }

  std::vector<std::string> unknownTags;
  // No tag of the table begins with this word, so a lookup of these is bound to fail.
  for (int i = 0; i < 40; ++i) unknownTags.push_back("UNBEKANNT" + std::to_string(i) + ".ECHO");

  // Posters with distinct addresses and two retired echoes each.
  const size_t posterCount = static_cast<size_t>(count / 3);
  std::vector<Poster> posters;
  for (size_t i = 0; i < posterCount; ++i) {
    Poster poster;
    // Names repeat, as 28 first and 24 last names give only 672 pairs; the address is what
    // identifies a poster.
    poster.name = random.Pick(kFirstNames) + " " + random.Pick(kLastNames);
    // The net changes with every poster and the node after every ten, so no address occurs twice:
    // poster 25 gets net 2401 and node 3.
    poster.net = kNets[i % kNets.size()];
    poster.node = 1 + static_cast<int>(i / kNets.size());
    poster.homeEchoes[0] = random.Pick(oldTags);
    poster.homeEchoes[1] = random.Pick(oldTags);
    // "Uwe Koch" gives "Uwes Box".
    poster.system = poster.name.substr(0, poster.name.find(' ')) + "s Box";
    posters.push_back(std::move(poster));
  }

  // Exactly one message in ten goes to an unknown echo.
  std::vector<bool> unknown(static_cast<size_t>(count), false);
  std::vector<size_t> order(static_cast<size_t>(count));
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // A Fisher-Yates shuffle: each position from the end is swapped with a random one at or before
  // it. The first tenth of the result is then a random set without duplicates, which a separate
  // draw per message would hit only on average.
  for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[random.Below(i)]);
  // The division rounds down: 1005 messages give 100 unknown ones.
  for (size_t i = 0; i < order.size() / 10; ++i) unknown[order[i]] = true;

  // Counts the bad-mail messages only, not the netmail.
  uint64_t bytes = 0;
  for (long i = 0; i < count; ++i) {
    const Poster& poster = posters[random.Below(posters.size())];
    // An unknown echo takes precedence over either shape. In the normal shape, N = 3000 gives 1000
    // posters with 2000 pairs of poster and echo; 2700 random messages leave about 26 percent of
    // the pairs unused, so some 1480 messages are the first of their pair.
    std::string tag = unknown[static_cast<size_t>(i)] ? random.Pick(unknownTags)
                      : noticeHeavy                   ? random.Pick(oldTags)
                                                      : poster.homeEchoes[random.Below(2)];
    std::string message = EchoMessage(random, poster, tag);
    bytes += message.size();
    // The files are numbered from 1 without gaps.
    if (!WriteBytes(dir + "/bad/" + std::to_string(i + 1) + ".msg", message)) {
      std::fprintf(stderr, "kandu-bench-gen: cannot write a message in %s/bad\n", dir.c_str());
      return 1;
    }
  }
  // Numbers 1 to 100 are taken, so the first notice that kandu-floor adds to a fresh system
  // becomes 101.msg.
  for (int i = 1; i <= 100; ++i) {
    if (!WriteBytes(dir + "/netmail/" + std::to_string(i) + ".msg",
                    NetmailMessage(random, posters[random.Below(posters.size())], i))) {
      std::fprintf(stderr, "kandu-bench-gen: cannot write a message in %s/netmail\n", dir.c_str());
      return 1;
    }
  }

  // The file and directory names here must agree with those created above and with the table
  // written below.
  std::string config = "; Kandu/2 benchmark system: " + std::to_string(count) + " bad messages, seed " +
                       std::to_string(seed) + ", " + std::to_string(areaCount) +
                       " table lines.\r\n"
                       "NEUECHOS neuechos.txt\r\n"
                       "BADVERZEICHNIS bad\r\n"
                       "NETMAILDIR netmail\r\n"
                       "MAILFLAG kandu.flg\r\n"
                       "MAINAKA 2:240/100\r\n"
                       "MSGPS Fragen zur Umstellung? Schreib an den Sysop von 2:240/100.\r\n"
                       "WARTEZEIT 14\r\n"
                       "MSGANALLE\r\n"
                       "LOGFILE kandu.log\r\n"
                       "ECHOAENDERN\r\n"
                       // Every notice of the run is measured: no limit.
                       "NOTIZGRENZE 0\r\n";
  // Written last, so a run that fails on a message stops before it writes either file.
  if (!WriteBytes(dir + "/kandu.CFG", config) || !WriteBytes(dir + "/neuechos.txt", table)) {
    std::fprintf(stderr, "kandu-bench-gen: cannot write the configuration in %s\n", dir.c_str());
    return 1;
  }
  std::printf("%ld messages (%llu bytes), %zu posters, %ld table lines with %zu old tags\n", count,
              static_cast<unsigned long long>(bytes), posters.size(), areaCount, oldTags.size());
  return 0;
}
