// Hostile input: every row builds a system with one kind of damaged, huge,
// odd or malicious input and states what the robot must make of it. Every
// row also demands a run that ends with exit code 1 in time, with little
// memory, leaving every message either as it was or as moved, no working
// copy or temporary file behind, and only whole notices.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <random>

#include "robust/robust_support.h"

using namespace robust;

namespace {

// Counted from the start of a message's text, behind the header. Rows that set a word against this
// border compute their filler from it, so that what follows the word starts at byte 1024 of the
// text.
constexpr size_t kChunk = 1024;
// 2147487744 bytes, 4096 more than 2^31, so the size does not fit a signed 32-bit number.
constexpr long long kSparseSize = (2LL << 30) + 4096;  // just beyond 2 GB
constexpr int64_t kOldMtime = 1341914400;              // 10 Jul 2012 10:00 UTC

// The world of one row. The row's build changes the standard system in `dir`, the test runs the
// program there, and the row's check reads what is left. `scratch` lies apart, so that the
// console's output and a row's notes never show up in a listing of the system.
struct Bench {
  TempDir dir;
  TempDir scratch;
  // Filled by Bad() alone. A FIFO, a socket, a directory or the sparse message is put into bad/
  // directly and stays out of here, because the test reads each file named here whole.
  std::map<std::string, std::string> expected;  // bad/ name -> bytes after the run
  // Taken after the row's build, so it also holds the odd entries a row made, and the run must
  // leave those in place too.
  std::vector<std::string> badBefore;           // bad/ listing before the run
  Launch launch;

  // The standard system is laid out before the row's build runs, so a row writes only what differs
  // from it.
  Bench() { LayOutSystem(dir.path); }
  std::string operator/(const std::string& name) const { return dir / name; }

  // Replaces the whole configuration, not single lines: a row that wants the standard settings as
  // well must append or cut kBaseConfig itself.
  void Config(const std::string& text) const { WriteFile(dir / "kandu.CFG", text); }
  void Table(const std::string& text) const { WriteFile(dir / "neuechos.txt", text); }
  // A message in bad/ that must keep its bytes, or end as `after`.
  void Bad(const std::string& name, const std::string& bytes,
           const std::optional<std::string>& after = std::nullopt) {
    WriteFile(dir / ("bad/" + name), bytes);
    // The optional keeps "unchanged" apart from a given form, so that even an empty text could be
    // demanded.
    expected[name] = after ? *after : bytes;
  }
  std::string Log() const { return ReadFile(dir / "KANDU.LOG"); }
  // A notice that cannot be parsed fails the test but is still added, so the size of the result
  // equals the number of message names found and a row may count by it.
  std::vector<Notice> Notices(const std::string& sub = "netmail") const {
    std::vector<Notice> notices;
    for (const std::string& name : MsgNames(dir / sub)) {
      Notice notice;
      EXPECT_TRUE(ParseNotice(ReadFile(dir / (sub + "/" + name)), &notice)) << sub << "/" << name;
      notices.push_back(notice);
    }
    return notices;
  }
};

struct Row {
  // Also the source of the test's name (RowName), so two rows must still differ once everything
  // but letters and digits has become an underscore.
  const char* name;
  std::function<void(Bench&)> build;
  std::function<void(const Bench&, const Outcome&)> check;
  int exitCode = 1;  // 3 for a run that reports a failure
};

::testing::AssertionResult SameBytes(const std::string& seen, const std::string& wanted) {
  // Reports sizes and a position instead of the contents, which may be a megabyte of text or hold
  // control bytes. When one string is the start of the other, the position is the shorter one's
  // length: "abc" against "abcd" gives byte 3.
  if (seen == wanted) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < seen.size() && at < wanted.size() && seen[at] == wanted[at]) ++at;
  return ::testing::AssertionFailure() << "sizes " << seen.size() << " (seen) and " << wanted.size()
                                       << " (wanted), first difference at byte " << at;
}

// The address a notice falls back to when the text names no usable one; with zone 2 the checks
// expect it as 2:240/5.
MsgHeader Poster() { return PosterHeader("Hans Meier", 240, 5); }
std::string Msg(const std::string& text, const MsgHeader& header = Poster()) {
  return BuildMessage(header, text);
}

const std::vector<std::string> kPid = {"PID: Test 1.0"};
const std::string kBody = "Hallo zusammen,\r\rein Text.\r";
// An ordinary message of OLD.ECHO and the form it is moved to.
std::string Plain() { return Msg(EchoText("AREA:OLD.ECHO", kPid, kBody)); }
// Must be built from the same kludges and body as Plain(), since the test compares the two forms
// byte for byte.
std::string PlainMoved() { return Msg(MovedText("OLD.ECHO", "NEW.ECHO", kPid, kBody)); }

// Text without control bytes, NUL or anything the robot searches for.
std::string Filler(size_t length) {
  static const std::string kLine = "Hallo Welt, hier steht nur Text.\r";
  std::string text;
  while (text.size() < length) text += kLine;
  // Whole lines of 33 bytes are added until the length is reached, then the surplus is cut.
  // Filler(1019) takes 31 lines, 1023 bytes, and drops the last four, so the text ends within a
  // line and whatever is appended does not start a new one.
  text.resize(length);
  return text;
}

void SetAllNumbers(MsgHeader& h, int16_t value) {
  for (int16_t* word : {&h.timesRead, &h.destNode, &h.origNode, &h.cost, &h.origNet, &h.destNet,
                        &h.destZone, &h.origZone, &h.destPoint, &h.origPoint, &h.replyTo, &h.nextReply})
    *word = value;
  // The only unsigned word of the header: the conversion keeps the bit pattern, so -1 becomes
  // 0xFFFF and INT16_MIN becomes 0x8000.
  h.Attribute = static_cast<uint16_t>(value);
}

void MakeFifo(const std::string& path) {
  // mkfifo refuses a name that exists, and some rows replace a file the standard system already
  // has, such as the configuration. A failed ASSERT leaves only this helper; the test itself stops
  // at its HasFatalFailure() check.
  unlink(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0666), 0) << path;
}

void MakeSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, because the copy below takes the closing NUL along.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // It is bind that creates the directory entry. Closing the descriptor does not remove it, so the
  // name stays behind as a socket on which nobody listens.
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  close(fd);
}

bool IsFifo(const std::string& path) {
  struct stat st;
  // lstat looks at the entry itself, so a link to a FIFO would not count as one.
  return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Compares texts whose line ends and spacing may change on the way, as when maintenance moves
// lines from the list to the archive.
size_t NonBlankBytes(const std::string& text) {
  size_t count = 0;
  for (char c : text)
    if (c != ' ' && c != '\r' && c != '\n' && c != '\t') ++count;
  return count;
}

// Looks for the three traces of a hit: the console's word, a notice and the notice list. It suits
// only rows that put neither a list nor a readable message into netmail themselves, for it would
// take those for the run's work.
void ExpectNoNoticeAndNothingFound(const Bench& b, const Outcome& run) {
  EXPECT_EQ(run.out.find("Gefunden:"), std::string::npos);
  EXPECT_TRUE(MsgNames(b / "netmail").empty());
  EXPECT_FALSE(PathExists(b / "kandu.snd"));
}

// A 2 GB message whose bytes lie in holes behind a real first part.
void SparseMessage(Bench& b, const std::string& text) {
  std::string path = b / "bad/1.msg";
  WriteFile(path, Msg(text));
  // Lengthening a file by truncate writes no data: the added part is a hole that reads as NUL
  // bytes and takes up next to no disk space.
  ASSERT_EQ(truncate(path.c_str(), kSparseSize), 0);
  // Has to come last, since both the write and the truncate set the time anew. The check takes any
  // other time as proof that the message was written.
  SetMtime(path, kOldMtime);
  b.launch.timeoutSeconds = 30;
}

void ExpectSparseUntouched(const Bench& b, const Outcome& run, const std::string& text) {
  std::string path = b / "bad/1.msg";
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kSparseSize);
  EXPECT_EQ(st.st_mtime, kOldMtime) << "the message was written";
  // st_blocks counts units of 512 bytes that are really allocated, whatever st_size says. A copy
  // that wrote the NULs out would take 2 GB here, far above the limit of 1 MB.
  EXPECT_LT(st.st_blocks * 512LL, 1LL << 20) << "the holes were filled: the message was copied";
  std::string start = Msg(text);
  std::ifstream in(path, std::ios::binary);
  // Only as many bytes as the real first part are read back; reading the whole file would pull 2
  // GB into the test.
  std::string head(start.size(), '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  EXPECT_TRUE(SameBytes(head, start));
  // What it needs is the header and one chunk, beside its own small files.
  if (run.bytesRead >= 0) {
    // One pass over the message would read about 2000 times this limit. A negative count skips
    // this comparison; the other checks do not depend on it.
    EXPECT_LT(run.bytesRead, 1LL << 20) << "bytes read";
  }
  // Well below the 30 seconds granted to the run, so a slow run fails here with its time instead
  // of being ended by the timeout.
  EXPECT_LT(run.seconds, 10.0);
}

// Directives of printf. Text passed as a format string would make %s read and %n write through
// arguments nobody gave; handled as plain text, they come out as they went in, or as %N%S%X where
// the robot writes a name in capitals.
const std::string kFormats = "%n%s%x";

// The functions stored in the rows run long after this one has returned, so they capture loop
// variables by value, never by reference.
std::vector<Row> Rows() {
  std::vector<Row> rows;

  rows.push_back({"area tag of 5000 bytes without CR",
                  [](Bench& b) { b.Bad("1.msg", Msg("AREA:" + std::string(5000, 'T'))); },
                  [](const Bench& b, const Outcome& run) {
                    // The tag runs to the end of the first chunk and is no echo of the table.
                    EXPECT_NE(run.out.find("Bad-Mail BAD\\1.msg nicht relevant...\n"), std::string::npos);
                    ExpectNoNoticeAndNothingFound(b, run);
                  }});

  rows.push_back({"AREA: as the last five bytes of the first chunk",
                  [](Bench& b) {
                    // The filler takes bytes 0 to 1018 and "AREA:" bytes 1019 to 1023, so the
                    // echo's name starts at byte 1024, the first of the next chunk.
                    std::string text = Filler(kChunk - 5) + EchoText("AREA:OLD.ECHO", kPid, kBody);
                    b.Bad("1.msg", Msg(text));
                  },
                  [](const Bench& b, const Outcome& run) {
                    // The tag behind it lies in the next chunk: an empty tag, found nowhere.
                    EXPECT_NE(run.out.find("Bad-Mail BAD\\1.msg nicht relevant...\n"), std::string::npos);
                    ExpectNoNoticeAndNothingFound(b, run);
                  }});

  rows.push_back({"NUL before the area line hides it",
                  [](Bench& b) {
                    // The NUL is added as a single character, because a string literal converted
                    // to std::string would end at it and lose the rest.
                    b.Bad("1.msg",
                          Msg(std::string("Hallo") + '\0' + EchoText("AREA:OLD.ECHO", kPid, kBody)));
                  },
                  [](const Bench& b, const Outcome& run) {
                    // Not even "nicht relevant" may appear: that line is shown for a message whose
                    // area tag is in no table, and here no tag may be seen at all.
                    EXPECT_EQ(run.out.find("Bad-Mail"), std::string::npos);
                    ExpectNoNoticeAndNothingFound(b, run);
                  }});

  rows.push_back({"NUL after the area line is carried along",
                  [](Bench& b) {
                    std::string nul(1, '\0');
                    // Written out by hand because the PID line stands behind the NUL and so does
                    // not count as a leading line. The line about the old echo goes directly below
                    // the area line, and the bytes from the NUL on stay as they were.
                    b.Bad("1.msg", Msg("AREA:OLD.ECHO\r" + nul + "\x01PID: X\rHallo" + nul + "Welt\r"),
                          // The text ends at the NUL: the area line is its only leading line.
                          Msg("AREA:NEW.ECHO\r## Original posted to <OLD.ECHO>\r\r" + nul +
                              "\x01PID: X\rHallo" + nul + "Welt\r"));
                  },
                  [](const Bench& b, const Outcome&) {
                    std::vector<Notice> notices = b.Notices();
                    ASSERT_EQ(notices.size(), 1u);
                    EXPECT_EQ(notices[0].echo, "OLD.ECHO");
                    EXPECT_EQ(notices[0].address, "2:240/5");
                  }});

  rows.push_back({"FMPT as the last four bytes of the first chunk",
                  [](Bench& b) {
                    std::string head = EchoText("AREA:OLD.ECHO", kPid, "");
                    // Head and filler together make 1020 bytes, so "FMPT" fills bytes 1020 to 1023
                    // and " 7" opens the next chunk.
                    std::string body = Filler(kChunk - head.size() - 4) + "FMPT 7\rNoch mehr Text\r";
                    b.Bad("1.msg", Msg(head + body), Msg(MovedText("OLD.ECHO", "NEW.ECHO", kPid, body)));
                  },
                  [](const Bench& b, const Outcome&) {
                    // The point text would begin in the next chunk: an empty
                    // point is no point, and the line is ignored.
                    EXPECT_NE(b.Log().find("MSG an 2:240/5\r\n"), std::string::npos) << b.Log();
                    // Had the point been taken, the address would read 2:240/5.7 here as well as
                    // in the log and in the notice.
                    EXPECT_TRUE(EndsWith(ReadFile(b / "kandu.snd"), " #OLD.ECHO @2:240/5\r\n"));
                    std::vector<Notice> notices = b.Notices();
                    ASSERT_EQ(notices.size(), 1u);
                    EXPECT_EQ(notices[0].address, "2:240/5");
                  }});

  rows.push_back({"MSGID kludge as the last six bytes of the first chunk",
                  [](Bench& b) {
                    std::string head = "AREA:OLD.ECHO\r";
                    // The area line has 14 bytes and the filler 1004, so the control byte and
                    // "MSGID" fill bytes 1018 to 1023. The colon and the address 2:240/77 lie
                    // behind the border, and that node must appear nowhere as the one told.
                    std::string body = Filler(kChunk - head.size() - 6) +
                                       "\x01MSGID: 2:240/77 1234abcd\rText\r";
                    // The kludge stands in the body: the line goes behind the area line.
                    b.Bad("1.msg", Msg(head + body),
                          Msg("AREA:NEW.ECHO\r## Original posted to <OLD.ECHO>\r\r" + body));
                  },
                  [](const Bench& b, const Outcome&) {
                    // The address would lie in the next chunk: the header's address is used.
                    EXPECT_NE(b.Log().find("MSG an 2:240/5\r\n"), std::string::npos) << b.Log();
                    std::vector<Notice> notices = b.Notices();
                    ASSERT_EQ(notices.size(), 1u);
                    EXPECT_EQ(notices[0].address, "2:240/5");
                  }});

  // Both values are negative as signed words, so the address is expected with signs: 2:-1/-1 and
  // 2:-32768/-32768.
  for (int16_t value : {int16_t{-1}, int16_t{INT16_MIN}}) {
    std::string number = std::to_string(value);
    rows.push_back({value == -1 ? "header numbers all 0xFFFF" : "header numbers all 0x8000",
                    [value](Bench& b) {
                      MsgHeader h = Poster();
                      SetAllNumbers(h, value);
                      // The same header stands in both forms: moving a message changes its text,
                      // and the odd numbers must come through untouched.
                      b.Bad("1.msg", Msg(EchoText("AREA:OLD.ECHO", kPid, kBody), h),
                            Msg(MovedText("OLD.ECHO", "NEW.ECHO", kPid, kBody), h));
                    },
                    [number, value](const Bench& b, const Outcome&) {
                      std::string address = "2:" + number + "/" + number;
                      EXPECT_NE(b.Log().find("MSG an " + address + "\r\n"), std::string::npos) << b.Log();
                      std::vector<std::string> names = MsgNames(b / "netmail");
                      // Fatal on a mismatch, since the lines below read this very file and take
                      // the first notice without asking whether there is one.
                      ASSERT_EQ(names, std::vector<std::string>{"1.msg"});
                      MsgHeader sent = ParseHeader(ReadFile(b / "netmail/1.msg"));
                      // The zone is 2 and the point 0 although the message's zone and point words
                      // hold the odd value too; only net and node are carried over into the
                      // notice.
                      EXPECT_EQ(sent.destZone, 2);
                      EXPECT_EQ(sent.destNet, value);
                      EXPECT_EQ(sent.destNode, value);
                      EXPECT_EQ(sent.destPoint, 0);
                      EXPECT_EQ(b.Notices()[0].address, address);
                    }});
  }

  rows.push_back({"name, subject and date fields without NUL",
                  [](Bench& b) {
                    MsgHeader h = Poster();
                    // 10 letters and 26 X make 36, the full width of the field, which leaves no
                    // place for a closing NUL.
                    std::string name = "Hans Meier" + std::string(26, 'X');
                    std::memcpy(h.fromUserName.data(), name.data(), 36);
                    h.toUserName.fill('T');
                    h.subject.fill('S');
                    // The Z is the twentieth byte and stands where the NUL would be. Since each
                    // field is filled differently, a read past the end of one would show as
                    // foreign letters in the notice.
                    std::memcpy(h.DateTime.data(), "05 Jul 12  10:00:00Z", 20);
                    b.Bad("1.msg", Msg(EchoText("AREA:OLD.ECHO", kPid, kBody), h),
                          Msg(MovedText("OLD.ECHO", "NEW.ECHO", kPid, kBody), h));
                  },
                  [](const Bench& b, const Outcome&) {
                    std::string name = "Hans Meier" + std::string(26, 'X');
                    std::string notice = ReadFile(b / "netmail/1.msg");
                    EXPECT_EQ(FieldText(ParseHeader(notice).toUserName), name);
                    EXPECT_TRUE(Contains(notice, NoticeText({.name = name,
                                                             .posted = "05 Jul 12  10:00:00Z",
                                                             .oldEcho = "OLD.ECHO",
                                                             .newEcho = "NEW.ECHO",
                                                             .description = "\"Neues Echo\"",
                                                             .origin = "2:240/100",
                                                             .request = NoticeRequest::kMoved})));
                  }});

  rows.push_back({"format directives in every text",
                  [](Bench& b) {
                    // Puts the directives into each setting that ends up in a path, an address or
                    // a text: the netmail directory, the robot's own address, the log's name, the
                    // postscript, a downlink and the AreaFix line.
                    b.Config("NEUECHOS neuechos.txt\r\nBADVERZEICHNIS bad\r\nNETMAILDIR net" + kFormats +
                             "\r\nMAINAKA 2:240/100" + kFormats + "\r\nMAILFLAG kandu.flg\r\nLOGFILE log" +
                             kFormats + ".txt\r\nMSGPS Gruss " + kFormats +
                             "\r\nMSGANALLE\r\nECHOAENDERN\r\nDOWNLINK 2:240/5\r\nDOWNLINK 2:240/5" +
                             kFormats + "\r\nAREAFIX areafix.txt AreaFix " + kFormats +
                             " @Downlink +@ErsatzEcho\r\n");
                    b.Table("ECHOAREA NEW.ECHO OLD" + kFormats + " \"Echo mit " + kFormats + "\"\r\n");
                    // The directory is made in the spelling of the configuration, though the
                    // console shows its name in capitals.
                    MakeDir(b / ("net" + kFormats));
                    std::vector<std::string> kludges = {"MSGID: 2:240/5" + kFormats + "@fidonet 1234abcd",
                                                        "PID: X"};
                    std::string body = "Hallo " + kFormats + "\r";
                    // The moved form names the old echo in capitals, OLD%N%S%X, while kludges,
                    // body and header keep their small letters.
                    b.Bad("1.msg",
                          Msg(EchoText("AREA:OLD" + kFormats, kludges, body),
                              PosterHeader(kFormats + " Hans", 240, 5)),
                          Msg(MovedText("OLD%N%S%X", "NEW.ECHO", kludges, body),
                              PosterHeader(kFormats + " Hans", 240, 5)));
                  },
                  [](const Bench& b, const Outcome& run) {
                    // An address with directives in it is no address: the MSGID
                    // line is ignored, and that DOWNLINK value matches nobody.
                    const std::string address = "2:240/5";
                    EXPECT_NE(run.out.find("altes Echo: OLD%N%S%X\n"), std::string::npos) << run.out;
                    EXPECT_NE(run.out.find("Downlink: " + address + "\n"), std::string::npos);
                    // The second DOWNLINK value begins with the poster's address, so a comparison
                    // of beginnings only would wrongly match it.
                    EXPECT_EQ(run.out.find("Downlink: 2:240/5%"), std::string::npos);
                    EXPECT_NE(run.out.find("NET%N%S%X\\1.msg\n"), std::string::npos);
                    std::string notice = ReadFile(b / ("net" + kFormats + "/1.msg"));
                    EXPECT_TRUE(Contains(notice, NoticeText({.name = kFormats + " Hans",
                                                             .oldEcho = "OLD%N%S%X",
                                                             .newEcho = "NEW.ECHO",
                                                             .description = "\"Echo mit " + kFormats + "\"",
                                                             .origin = "2:240/100%N%S%X",
                                                             .request = NoticeRequest::kMovedDownlink,
                                                             .postscript = "Gruss " + kFormats})))
                        << notice;
                    EXPECT_NE(notice.find("\x01INTL 2:240/5 2:240/100%N%S%X\r"), std::string::npos);
                    EXPECT_EQ(b.Notices("net" + kFormats).size(), 1u);
                    EXPECT_TRUE(EndsWith(ReadFile(b / "kandu.snd"), " #OLD%N%S%X @" + address + "\r\n"));
                    std::string log = ReadFile(b / "LOG%N%S%X.TXT");
                    EXPECT_NE(log.find("OLD%N%S%X -> NEW.ECHO"), std::string::npos) << log;
                    EXPECT_NE(log.find("MSG an " + address + "\r\n"), std::string::npos) << log;
                    // @Downlink and @ErsatzEcho are replaced by the address and the new echo; the
                    // directives between them are not placeholders and stay.
                    EXPECT_EQ(ReadFile(b / "areafix.txt"),
                              "AreaFix " + kFormats + " " + address + " +NEW.ECHO\r\n");
                  }});

  // The header of a stored message has 190 bytes, so 189 cuts off its last byte and 190 leaves a
  // whole header with no text behind it. Each of the four is scanned, must bring no notice and
  // keeps its bytes.
  for (size_t size : {0, 1, 189, 190}) {
    rows.push_back({size == 0     ? "message of 0 bytes"
                    : size == 1   ? "message of 1 byte"
                    : size == 189 ? "message of 189 bytes"
                                  : "message of 190 bytes",
                    [size](Bench& b) { b.Bad("1.msg", Plain().substr(0, size)); },
                    [](const Bench& b, const Outcome& run) {
                      EXPECT_NE(run.out.find("Scanne  : BAD\\1.msg\n"), std::string::npos);
                      EXPECT_EQ(run.out.find("Bad-Mail"), std::string::npos);
                      ExpectNoNoticeAndNothingFound(b, run);
                    }});
  }

  rows.push_back({"sparse message of 2 GB, not relevant, rewriting on",
                  [](Bench& b) { SparseMessage(b, EchoText("AREA:UNBEKANNT.ECHO", kPid, kBody)); },
                  [](const Bench& b, const Outcome& run) {
                    EXPECT_NE(run.out.find("Bad-Mail BAD\\1.msg nicht relevant...\n"), std::string::npos);
                    ExpectSparseUntouched(b, run, EchoText("AREA:UNBEKANNT.ECHO", kPid, kBody));
                  }});

  rows.push_back({"sparse message of 2 GB, found, notices only",
                  [](Bench& b) {
                    // Cuts the standard configuration just before ECHOAENDERN, so that word and
                    // whatever follows it are gone. The message is found and its poster told, but
                    // it must not be rewritten, and so not copied either.
                    b.Config(std::string(kBaseConfig).substr(0, std::string(kBaseConfig).find("ECHOAENDERN")));
                    SparseMessage(b, EchoText("AREA:OLD.ECHO", kPid, kBody));
                  },
                  [](const Bench& b, const Outcome& run) {
                    EXPECT_EQ(b.Notices().size(), 1u);
                    ExpectSparseUntouched(b, run, EchoText("AREA:OLD.ECHO", kPid, kBody));
                  }});

  rows.push_back({"FIFO, socket and directory named like messages",
                  [](Bench& b) {
                    b.Bad("1.msg", Plain(), PlainMoved());
                    // Opening a FIFO to read waits until somebody opens it for writing, and here
                    // nobody does: a run that tried would hang until its timeout.
                    MakeFifo(b / "bad/2.msg");
                    MakeSocket(b / "bad/3.msg");
                    MakeDir(b / "bad/4.msg");
                    MakeFifo(b / "netmail/1.msg");
                  },
                  [](const Bench& b, const Outcome& run) {
                    // Only the regular file 1.msg may be scanned; one more count would mean the
                    // FIFO, the socket or the directory had been taken for a message.
                    EXPECT_EQ(CountOf(run.out, "Scanne  : "), 1u) << run.out;
                    // The FIFO holds its number: the notice takes the next one.
                    EXPECT_TRUE(IsFifo(b / "netmail/1.msg"));
                    EXPECT_EQ(MsgNames(b / "netmail"), std::vector<std::string>{"2.msg"});
                    EXPECT_EQ(b.Notices().size(), 1u);
                  }});

  // Whatever else stands under the working copy's name is removed first
  // (local_user_test.cc); a directory that holds something cannot be.
  rows.push_back({"working copy name taken by a directory that is not empty",
                  [](Bench& b) {
                    b.Bad("1.msg", Plain());
                    MakeDir(b / "bad/1.msx");
                    // With a file inside, the directory cannot be removed by a plain rmdir, so the
                    // name stays taken for the whole run.
                    WriteFile(b / "bad/1.msx/inside", "x");
                  },
                  [](const Bench& b, const Outcome& run) {
                    EXPECT_NE(run.out.find("\nIch kann die Datei BAD\\1.msx nicht oeffnen !?!\n"),
                              std::string::npos)
                        << run.out;
                    EXPECT_NE(b.Log().find("Datei: BAD\\1.msx kann nicht geoeffnet werden!"),
                              std::string::npos);
                    // The run has to give up on the message, not clear the directory: what lies in
                    // it must survive.
                    EXPECT_EQ(ReadFile(b / "bad/1.msx/inside"), "x");
                    ExpectNoNoticeAndNothingFound(b, run);
                  },
                  3});

  // Only a message that may be moved needs a working copy: one of a live
  // echo passes whatever stands under its copy's name.
  rows.push_back({"working copy name of a live echo's message taken by a FIFO",
                  [](Bench& b) {
                    b.Bad("1.msg", Msg(EchoText("AREA:LIVE.ECHO", kPid, kBody)));
                    MakeFifo(b / "bad/1.msx");
                  },
                  [](const Bench& b, const Outcome& run) {
                    EXPECT_NE(run.out.find("Bad-Mail BAD\\1.msg nicht relevant...\n"), std::string::npos);
                    EXPECT_EQ(run.out.find("nicht oeffnen"), std::string::npos) << run.out;
                    // Still a FIFO, so the run neither removed nor replaced it, as it would have
                    // for a message to be moved.
                    EXPECT_TRUE(IsFifo(b / "bad/1.msx"));
                    ExpectNoNoticeAndNothingFound(b, run);
                  }});

  rows.push_back({"configuration file is a FIFO",
                  [](Bench& b) {
                    b.Bad("1.msg", Plain());
                    MakeFifo(b / "kandu.CFG");
                  },
                  [](const Bench& b, const Outcome& run) {
                    EXPECT_NE(run.out.find("Ich kann die Datei 'kandu.CFG' nicht oeffnen !?!\n"),
                              std::string::npos);
                    // Without a configuration the run must end before it looks at any message.
                    EXPECT_EQ(run.out.find("Scanne"), std::string::npos);
                    EXPECT_TRUE(IsFifo(b / "kandu.CFG"));
                  },
                  3});

  rows.push_back({"log and mail flag are FIFOs",
                  [](Bench& b) {
                    // The message is expected in its moved form although the run ends with code 3:
                    // a log or flag that cannot be written is reported but does not hold up the
                    // work.
                    b.Bad("1.msg", Plain(), PlainMoved());
                    for (const char* name : {"kandu.log", "kandu.flg"}) MakeFifo(b / name);
                  },
                  [](const Bench& b, const Outcome&) {
                    EXPECT_EQ(b.Notices().size(), 1u) << "the notice is written all the same";
                    for (const char* name : {"kandu.log", "kandu.flg"})
                      EXPECT_TRUE(IsFifo(b / name)) << name;
                  },
                  3});

  // A list that cannot be read could name the poster: nobody is told, the
  // message stays for the next run.
  rows.push_back({"notice list is a FIFO",
                  [](Bench& b) {
                    b.Bad("1.msg", Plain());
                    MakeFifo(b / "kandu.snd");
                  },
                  [](const Bench& b, const Outcome& run) {
                    EXPECT_NE(run.out.find("\nIch kann die Datei kandu.snd nicht lesen !?!\n"),
                              std::string::npos);
                    // ExpectNoNoticeAndNothingFound does not fit here, since it demands that
                    // kandu.snd be absent and this row made it.
                    EXPECT_EQ(b.Notices().size(), 0u);
                    EXPECT_TRUE(IsFifo(b / "kandu.snd"));
                  },
                  3});

  rows.push_back({"configuration line of 1 MB",
                  [](Bench& b) {
                    // Read in pieces of 1023 characters: the first piece sets the postscript,
                    // the rest of the line counts for nothing, the lines behind it still do.
                    b.Config("MSGPS " + std::string(1 << 20, 'P') + "\r\n" + kBaseConfig);
                    b.Bad("1.msg", Plain(), PlainMoved());
                  },
                  [](const Bench& b, const Outcome&) {
                    std::string notice = ReadFile(b / "netmail/1.msg");
                    // 1017 is the piece of 1023 characters less the six of "MSGPS ". The smiley
                    // and line ends before it fix where the run of P begins, so a longer
                    // postscript fails as well.
                    EXPECT_TRUE(EndsWith(notice,
                                         ":-)\r\r\r" + std::string(1017, 'P') + "\r\r\r" + TearLine()));
                  }});

  rows.push_back({"table line of 1 MB",
                  [](Bench& b) {
                    // The two echo names stand at the front of the line and count; FAR.ECHO and
                    // the description lie a megabyte behind them and must not. The lines of kTable
                    // follow, to show that reading goes on properly after the long line.
                    b.Table("ECHOAREA BIG.ECHO FIRST.ECHO " + std::string(1 << 20, 'X') +
                            " FAR.ECHO \"Weit hinten\"\r\n" + kTable);
                    b.Bad("1.msg", Msg(EchoText("AREA:FIRST.ECHO", kPid, kBody)),
                          Msg(MovedText("FIRST.ECHO", "BIG.ECHO", kPid, kBody)));
                    b.Bad("2.msg", Msg(EchoText("AREA:FAR.ECHO", kPid, kBody)));
                    b.Bad("3.msg", Plain(), PlainMoved());
                  },
                  [](const Bench& b, const Outcome& run) {
                    EXPECT_NE(run.out.find("Bad-Mail BAD\\2.msg nicht relevant...\n"), std::string::npos);
                    std::vector<Notice> notices = b.Notices();
                    ASSERT_EQ(notices.size(), 2u);
                    // The description was out of reach, so the notice has to carry the stand-by
                    // text instead.
                    EXPECT_NE(ReadFile(b / "netmail/1.msg").find(NoticeAreatag("Keine Beschreibung gefunden")),
                              std::string::npos);
                    EXPECT_EQ(notices[1].echo, "OLD.ECHO");
                  }});

  rows.push_back({"notice list of random bytes",
                  [](Bench& b) {
                    // The fixed seed gives the same bytes in each run, so a failure can be
                    // repeated.
                    std::mt19937 random(4711);
                    std::string noise(64 * 1024, '\0');
                    for (char& c : noise) c = static_cast<char>(random() & 0xFF);
                    // A line's text ends at its first NUL, and maintenance keeps
                    // only the text: the garbage holds none, so that every byte
                    // of it is text that must not go missing.
                    std::replace(noise.begin(), noise.end(), '\0', '\x01');
                    noise.back() = 'x';  // a closing Ctrl-Z would be the file's end mark
                    WriteFile(b / "kandu.snd", noise);
                    // The run changes the list itself, so the check needs this untouched copy to
                    // count against.
                    WriteFile(b.scratch / "noise", noise);
                    b.Bad("1.msg", Plain(), PlainMoved());
                  },
                  [](const Bench& b, const Outcome&) {
                    EXPECT_EQ(b.Notices().size(), 1u);
                    // Maintenance may move garbage to the archive; not a byte that is no
                    // blank or line end may go missing, and the new line is there.
                    std::string both = ReadFile(b / "kandu.snd") + ReadFile(b / "kandu.snk");
                    EXPECT_NE(both.find(" #OLD.ECHO @2:240/5\r\n"), std::string::npos);
                    // The sample line stands for the one the run adds. Its date need not be the
                    // real one, for only the count matters: 10 for the date, 8 for the time, 9 for
                    // the echo and 8 for the address, 35 in all.
                    EXPECT_EQ(NonBlankBytes(both),
                              NonBlankBytes(ReadFile(b.scratch / "noise")) +
                                  NonBlankBytes("15.07.2012 12:34:56 #OLD.ECHO @2:240/5"));
                  }});

  return rows;
}

// Shown in a failure's report in place of the row's bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The row's name as a test name: its words joined by underscores.
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name;
  bool gap = false;
  for (const char* c = info.param.name; *c; ++c) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char may
    // hold.
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      // The underscore is written only when another letter or digit follows, so a name neither
      // starts nor ends with one, and several signs in a row give a single one: "AREA: as" becomes
      // "AREA_as".
      if (gap && !name.empty()) name += '_';
      name += *c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name;
}

class HostileInputTest : public ::testing::TestWithParam<Row> {};

TEST_P(HostileInputTest, EndsCleanlyWithNothingLost) {
  const Row& row = GetParam();
  Bench b;
  row.build(b);
  // An ASSERT inside a helper leaves only that helper, so a system that was not fully built has to
  // be caught here, before the program runs on it.
  if (HasFatalFailure()) return;
  b.badBefore = ListDir(b / "bad");
  std::vector<std::string> netmailBefore = ListDir(b / "netmail");

  Outcome run = RunMeasured(b.dir.path, b.scratch / "console", b.launch);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, row.exitCode);
  // 128 MB is a sixteenth of the sparse message's size, so a run that loaded it whole would be
  // caught.
  EXPECT_LT(run.maxRssKb, 128 * 1024) << "kB resident";

  // Nothing lost, nothing left behind: the same names, and the marker.
  std::vector<std::string> badAfter = ListDir(b / "bad");
  // The run may write this marker itself, so it is taken out before comparing; if it is not there,
  // nothing happens.
  std::erase(badAfter, "lastread.eml");
  EXPECT_EQ(badAfter, b.badBefore);
  for (const auto& [name, bytes] : b.expected) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(SameBytes(ReadFile(b / ("bad/" + name)), bytes));
  }
  for (const std::string& name : ListDir(b / "netmail")) {
    EXPECT_NE(name[0], '.') << "temporary file left: " << name;
    std::string path = b / ("netmail/" + name);
    // What lay here before the run is not its work and need not be a notice, such as the FIFO
    // named 1.msg, which must not be opened either.
    if (std::find(netmailBefore.begin(), netmailBefore.end(), name) != netmailBefore.end()) continue;
    Notice notice;
    // The kind of file is asked first: for anything but a regular file the && stops before
    // ReadFile, which could wait forever on a FIFO.
    EXPECT_TRUE(IsRegularFile(path) && ParseNotice(ReadFile(path), &notice)) << name;
  }
  row.check(b, run);
}

INSTANTIATE_TEST_SUITE_P(Row, HostileInputTest, ::testing::ValuesIn(Rows()), RowName);

}  // namespace
