// Helpers shared by the fuzz targets: a private working directory, quiet
// console, whole-file reads and writes, and small reference readers that
// check the program's results from first principles.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Stops the run with a message that names the broken expectation; libFuzzer
// then keeps the input as a crash artifact.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = std::string()) {
  std::fprintf(stderr, "\n*** fuzz check failed: %s\n", what);
  if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
  std::abort();
}

inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// The detail is worked out only when the check fails.
template <class Detail>
void Check(bool ok, const char* what, Detail&& detail) {
  if (!ok) Fail(what, detail());
}

// Printable form of a byte string for failure messages.
inline std::string Shown(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
    }
  }
  return out + "\"";
}

// "-name=..." or "--name=..." on libFuzzer's command line.
inline bool StartsWithFlag(std::string_view arg, std::string_view name) {
  while (!arg.empty() && arg[0] == '-') arg.remove_prefix(1);
  return arg.substr(0, name.size()) == name && arg.substr(name.size(), 1) == "=";
}

inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return ::remove(path);
}

inline std::string& WorkDirName() {
  static std::string name;
  return name;
}

inline void RemoveWorkDir() {
  if (!WorkDirName().empty()) nftw(WorkDirName().c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

inline std::string& HomeDirName() {
  static std::string name;
  return name;
}

// Creates a fresh directory (in memory where /dev/shm exists, or below
// $KANDU_FUZZ_TMP when set) that is removed when the process exits normally.
inline std::string MakeWorkDir() {
  std::string base;
  if (const char* chosen = std::getenv("KANDU_FUZZ_TMP"); chosen && *chosen) {
    base = chosen;
  } else {
    struct stat st;
    if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0)
      base = "/dev/shm";
    else if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) base = tmp;
    else base = "/tmp";
  }
  std::string pattern = base + "/kandu-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) Fail("cannot create the working directory", pattern);
  char resolved[4096];
  if (!realpath(pattern.c_str(), resolved)) Fail("cannot resolve the working directory", pattern);
  WorkDirName() = resolved;
  std::atexit(RemoveWorkDir);
  return resolved;
}

// The program talks to the console a lot; the fuzzer's own reports go to
// standard error. Set KANDU_FUZZ_CONSOLE to see the program's output.
inline void SilenceConsole() {
  if (std::getenv("KANDU_FUZZ_CONSOLE")) return;
  std::fflush(stdout);
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
}

// Prepares a target from LLVMFuzzerInitialize: quiet console, a working
// directory of its own, and crash files in the directory the fuzzer was
// started from (the target works in its own directory while it runs an
// input, and libFuzzer would otherwise write them there).
inline std::string Begin(int* argc, char*** argv) {
  SilenceConsole();
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) Fail("cannot tell the current directory");
  HomeDirName() = cwd;
  bool prefixed = false;
  for (int i = 1; i < *argc; ++i) {
    std::string_view arg((*argv)[i]);
    prefixed = prefixed || StartsWithFlag(arg, "artifact_prefix") ||
               StartsWithFlag(arg, "exact_artifact_path");
  }
  if (!prefixed) {
    static std::vector<char*> args;
    static std::string prefix;
    prefix = "-artifact_prefix=" + HomeDirName() + "/";
    args.assign(*argv, *argv + *argc);
    args.push_back(prefix.data());
    args.push_back(nullptr);
    *argv = args.data();
    *argc += 1;
  }
  return MakeWorkDir();
}

// Runs the program in the working directory for the life of the scope.
class InWorkDir {
 public:
  InWorkDir() {
    if (chdir(WorkDirName().c_str()) != 0) Fail("cannot enter the working directory", WorkDirName());
  }
  ~InWorkDir() {
    if (chdir(HomeDirName().c_str()) != 0) Fail("cannot return from the working directory");
  }
  InWorkDir(const InWorkDir&) = delete;
  InWorkDir& operator=(const InWorkDir&) = delete;
};

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Fail("cannot write a fuzz input file", path);
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    Fail("short write of a fuzz input file", path);
  if (std::fclose(f) != 0) Fail("cannot close a fuzz input file", path);
}

// False when the file does not exist.
inline bool ReadBytes(const std::string& path, std::string* bytes) {
  bytes->clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
  std::fclose(f);
  return true;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

inline std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

// Removes every entry of `dir` except the names in `keep`.
inline void ClearDir(const std::string& dir, const std::vector<std::string>& keep = {}) {
  for (const std::string& name : ListDir(dir)) {
    bool kept = false;
    for (const std::string& k : keep) kept = kept || k == name;
    if (kept) continue;
    std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    else unlink(path.c_str());
  }
}

// ---------------------------------------------------------------------------
// Reference readers, written from the file formats rather than from the
// program's code, so that a fuzz run compares two independent readings.

// The pieces in which a text stream delivers a line file: CR LF reads as
// "\n", a lone CR stays, a Ctrl-Z that is the very last byte ends the file,
// and a piece holds at most 1023 characters, its "\n" included.
inline std::vector<std::string> TextLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < bytes.size()) {
    std::string piece;
    while (piece.size() < 1023 && i < bytes.size()) {
      char c = bytes[i++];
      if (c == '\r' && i < bytes.size() && bytes[i] == '\n') {
        c = '\n';
        ++i;
      } else if (c == '\x1a' && i == bytes.size()) {
        break;
      }
      piece += c;
      if (c == '\n') break;
    }
    if (!piece.empty()) lines.push_back(piece);
  }
  return lines;
}

// A line's text: its bytes up to the first NUL. A piece cut short there
// keeps its line end, so that it stays a line of its own when written.
inline std::string LineText(const std::string& piece) {
  size_t nul = piece.find('\0');
  if (nul == std::string::npos) return piece;
  std::string text = piece.substr(0, nul);
  if (!piece.empty() && piece.back() == '\n') text += '\n';
  return text;
}

// A text as written to a text stream: every "\n" becomes CR LF.
inline std::string TextStreamBytes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\r\n";
    else out += c;
  }
  return out;
}

// Upper case with the three umlauts of code page 437: a-z, and 0x84, 0x94,
// 0x81 to 0x8E, 0x99, 0x9A.
inline std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') ch = static_cast<char>(c - 32);
    else if (c == 0x84) ch = '\x8E';
    else if (c == 0x94) ch = '\x99';
    else if (c == 0x81) ch = '\x9A';
  }
  return out;
}

// Blanks, CR, LF and TAB at the front.
inline std::string LeftTrimmed(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\r' || text[i] == '\n' || text[i] == '\t'))
    ++i;
  return std::string(text.substr(i));
}

// Blanks, CR and LF at the end (a TAB stops).
inline std::string RightTrimmed(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
  return std::string(text.substr(0, n));
}

inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The outcome of looking a framed tag up in a replacement-echo table: every
// "ECHOAREA " line whose text from the last character of its replacement tag
// on holds the framed tag is a match, and the last match wins.
struct EchoLookup {
  bool found = false;
  std::string replacement;
  std::string description;
};

struct TableLine {
  std::string searchText;  // from the replacement tag's last character on
  std::string replacement;
  std::string description;
};

inline std::vector<TableLine> TableLines(std::string_view tableBytes) {
  std::vector<TableLine> table;
  for (const std::string& piece : TextLines(tableBytes)) {
    std::string line = LineText(piece);
    std::string upper = Upper(line);
    if (!StartsWith(upper, "ECHOAREA ")) continue;
    std::string rest = LeftTrimmed(std::string_view(upper).substr(8));
    size_t blank = rest.find(' ');
    if (blank == std::string::npos) continue;
    // blank >= 1: the rest starts with no blank after trimming.
    size_t quote = line.find('"');
    table.push_back({rest.substr(blank - 1), rest.substr(0, blank),
                     quote == std::string::npos ? "Keine Beschreibung gefunden"
                                                : RightTrimmed(std::string_view(line).substr(quote))});
  }
  return table;
}

inline EchoLookup LookUpEcho(const std::vector<TableLine>& table, std::string_view framedTag) {
  EchoLookup result;
  for (const TableLine& line : table) {
    if (line.searchText.find(framedTag) == std::string::npos) continue;
    result.found = true;
    result.replacement = line.replacement;
    result.description = line.description;
  }
  return result;
}

// An address that a message or the configuration names, in the form it is
// written: "Z:N/F" or "Z:N/F.P" with every part 1 to 5 digits of at most
// 65535, without leading zeros and without a point 0. Empty when the text is
// no such address.
inline std::string AddressForm(const std::string& text) {
  static const std::regex kAddress("([0-9]{1,5}):([0-9]{1,5})/([0-9]{1,5})(\\.([0-9]{1,5}))?");
  std::smatch parts;
  if (!std::regex_match(text, parts, kAddress)) return std::string();
  long numbers[4] = {};
  for (int i = 0; i < 4; ++i) {
    const auto& part = parts[i == 3 ? 5 : i + 1];
    numbers[i] = part.matched ? std::stol(part.str()) : 0;
    if (numbers[i] > 65535) return std::string();
  }
  std::string form = std::to_string(numbers[0]) + ":" + std::to_string(numbers[1]) + "/" +
                     std::to_string(numbers[2]);
  if (numbers[3] > 0) form += "." + std::to_string(numbers[3]);
  return form;
}

}  // namespace fuzz
