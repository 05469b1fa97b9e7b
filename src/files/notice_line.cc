// The lines of the notice list (see notice_line.h).
#include "files/notice_line.h"

// Utility library and platform layer.
#include "os/platform.h"
#include "util/dates.h"
#include "util/text.h"

// Turns a notice into its list line and tag, and list text back into entries. The check passes a
// raw piece through NoticeLineAsRead before ParseNoticeLine, which needs the date at the very
// front. ReadNoticeLines does neither step, so its lines keep their NULs and indents.
std::string NoticeLineText(const std::string& date, const std::string& echo, const std::string& address) {
  return date + " #" + echo + " @" + address;
}

std::string NoticeTag(const std::string& listLine) {
  if (listLine.size() > 100) {
    // FNV-1a, the same in every build, so that a later version still finds it.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : listLine) hash = (hash ^ c) * 1099511628211ull;
    return Format("C%016llx", static_cast<unsigned long long>(hash));
  }
  static const char kHex[] = "0123456789abcdef";
  std::string tag = "L";
  tag.reserve(1 + 2 * listLine.size());
  // Unsigned, since a negative char would make c >> 4 index before kHex.
  for (unsigned char c : listLine) {
    tag += kHex[c >> 4];
    tag += kHex[c & 15];
  }
  return tag;
}

std::string NoticeLineAsRead(const std::string& piece) {
  std::string text(UpToNul(piece));
  // The line end goes back on before TrimLeft, so a piece that begins with a NUL becomes "\n"
  // alone and then empty.
  if (text.size() < piece.size() && piece.back() == '\n') text += '\n';
  TrimLeft(text);
  return text;
}

NoticeEntry ParseNoticeLine(std::string line) {
  ToUpperDe(line);
  int hash = StrPos(line, "#");
  int at = StrPos(line, "@");
  NoticeEntry entry;
  // With the "@" ten characters behind the "#", 10 - 2 = 8 takes "OLD.ECHO" without the blank
  // before the "@".
  entry.echo = StrMid(line, hash + 1, at - hash - 2);
  entry.address = StrMid(line, at + 1, 0);
  TrimRight(entry.address);
  entry.day = DayNumberOfText(line);
  return entry;
}

bool ReadNoticeLines(std::vector<std::string>* lines) {
  lines->clear();
  File list = File::Open(kNoticeListFile, OpenMode::kRead, true);
  if (!list.IsOpen()) {
    FileState any;
    return !GetFileState(kNoticeListFile, &any);
  }
  std::string line;
  while (list.ReadLine(&line)) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines->push_back(line);
  }
  return list.Close();
}
