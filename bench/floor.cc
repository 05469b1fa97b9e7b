// kandu-floor: the least work a run of the robot on a system written by
// kandu-bench-gen can do, as a yardstick for the robot's own time.
//
//   kandu-floor DIRECTORY
//
// It reads the replacement-echo table once, reads every message of
// DIRECTORY/bad once, replaces each message of a retired echo by its
// rewritten form (temporary file, fflush, fsync, rename) and writes one
// notice of about 1.2 KB into DIRECTORY/netmail per poster and retired echo
// (temporary file, fflush, fsync, rename to the next number). Nothing else:
// no log, no notice list, no console.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "support/notice_text.h"

namespace {

constexpr size_t kHeaderSize = 190;

bool ReadWhole(const std::string& path, std::string* bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  bytes->resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes->size()) {
    ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes->resize(got);
  close(fd);
  return true;
}

// Writes `bytes` to `temp`, makes them durable and renames the file to `target`.
bool WriteDurably(const std::string& temp, const std::string& target, const std::string& bytes) {
  FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = std::fflush(out) == 0 && ok;
  ok = fsync(fileno(out)) == 0 && ok;
  ok = std::fclose(out) == 0 && ok;
  return ok && std::rename(temp.c_str(), target.c_str()) == 0;
}

// Old tag -> replacement tag, from the ECHOAREA lines.
std::unordered_map<std::string, std::string> ReadTable(const std::string& path) {
  std::unordered_map<std::string, std::string> table;
  std::string bytes;
  if (!ReadWhole(path, &bytes)) return table;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    if (line.compare(0, 9, "ECHOAREA ") != 0) continue;
    std::vector<std::string> words;
    size_t i = 9;
    while (i < line.size() && line[i] != '"') {
      size_t blank = line.find(' ', i);
      if (blank == std::string::npos) break;
      if (blank > i) words.push_back(line.substr(i, blank - i));
      i = blank + 1;
    }
    for (size_t w = 1; w < words.size(); ++w) table[words[w]] = words[0];
  }
  return table;
}

// A header field: its text up to the first NUL.
std::string FieldOf(const std::string& header, size_t offset, size_t width) {
  std::string field = header.substr(offset, width);
  return field.substr(0, field.find('\0'));
}

std::string Notice(const std::string& header, const std::string& oldTag, const std::string& newTag,
                   const std::string& address, long serial) {
  std::string name = FieldOf(header, 0, 36);  // the poster becomes the addressee
  std::string out(kHeaderSize, '\0');
  out.replace(36, name.size(), name);
  out += testing_support::NoticeKludges(address, "2:240/100", std::to_string(serial));
  out += testing_support::NoticeText({.name = name,
                                      .posted = FieldOf(header, 144, 20),
                                      .oldEcho = oldTag,
                                      .newEcho = newTag,
                                      .description = "\"Beschreibung\"",
                                      .origin = "2:240/100",
                                      .request = testing_support::NoticeRequest::kMoved,
                                      .postscript =
                                          "Fragen zur Umstellung? Schreib an den Sysop von 2:240/100."});
  while (out.size() < 1200) out += "\r";
  out += '\0';
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kandu-floor DIRECTORY\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string badDir = dir + "/bad/";
  const std::string netmailDir = dir + "/netmail/";
  const auto table = ReadTable(dir + "/neuechos.txt");

  std::vector<std::string> names;
  long nextNumber = 1;
  for (const std::string& d : {badDir, netmailDir}) {
    DIR* listing = opendir(d.c_str());
    if (!listing) {
      std::fprintf(stderr, "kandu-floor: cannot list %s\n", d.c_str());
      return 1;
    }
    while (dirent* entry = readdir(listing)) {
      std::string name = entry->d_name;
      if (name.size() < 5 || name.compare(name.size() - 4, 4, ".msg") != 0) continue;
      if (d == badDir) names.push_back(name);
      else nextNumber = std::max(nextNumber, std::atol(name.c_str()) + 1);
    }
    closedir(listing);
  }

  std::unordered_set<std::string> told;
  long rewritten = 0, notices = 0;
  std::string bytes;
  for (const std::string& name : names) {
    if (!ReadWhole(badDir + name, &bytes) || bytes.size() <= kHeaderSize) continue;
    size_t area = bytes.find("AREA:", kHeaderSize);
    if (area == std::string::npos) continue;
    size_t lineEnd = bytes.find('\r', area);
    std::string tag = bytes.substr(area + 5, lineEnd - area - 5);
    auto found = table.find(tag);
    if (found == table.end()) continue;

    // New area line, and the line naming the old echo behind the kludges.
    std::string out = bytes.substr(0, area) + "AREA:" + found->second + bytes.substr(lineEnd);
    size_t kludge = out.find('\x01', kHeaderSize);
    size_t cr = kludge;
    while (cr != std::string::npos) {
      cr = out.find('\r', cr);
      if (cr == std::string::npos || cr + 1 >= out.size() || out[cr + 1] != '\x01') break;
      ++cr;
    }
    if (cr != std::string::npos) out.insert(cr + 1, "## Original posted to <" + tag + ">\r\r");
    if (!WriteDurably(badDir + name.substr(0, name.size() - 1) + "x", badDir + name, out)) {
      std::fprintf(stderr, "kandu-floor: cannot rewrite %s\n", name.c_str());
      return 1;
    }
    ++rewritten;

    size_t msgid = bytes.find("\x01MSGID: ", kHeaderSize);
    std::string address;
    if (msgid != std::string::npos) {
      size_t blank = bytes.find(' ', msgid + 8);
      address = bytes.substr(msgid + 8, blank - msgid - 8);
    }
    if (!told.insert(address + " " + tag).second) continue;
    if (!WriteDurably(netmailDir + ".notice", netmailDir + std::to_string(nextNumber) + ".msg",
                      Notice(bytes.substr(0, kHeaderSize), tag, found->second, address, notices))) {
      std::fprintf(stderr, "kandu-floor: cannot write a notice\n");
      return 1;
    }
    ++nextNumber;
    ++notices;
  }
  std::printf("%zu messages read, %ld rewritten, %ld notices\n", names.size(), rewritten, notices);
  return 0;
}
