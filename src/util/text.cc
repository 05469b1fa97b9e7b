// Text operations with 1-based positions (see text.h).
#include "util/text.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

// These helpers search, cut, trim, convert and format byte strings, and none keeps state between
// calls. The search functions turn a miss into 0 and shift a hit up by one, so a result can go
// straight into StrMid as its start. Trimming and case mapping change the caller's string in place
// and return it, which lets calls nest. UpToNul and WithoutBlanksAround return views that are
// valid only as long as the text passed in.
int StrPos(std::string_view text, std::string_view sought) {
  size_t found = text.find(sought);
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

int StrRPos(std::string_view text, char c) {
  size_t found = text.rfind(c);
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

std::string StrMid(std::string_view source, int start, int count) {
  long length = static_cast<long>(source.size());
  if (start < 1 || start > length + 1) return std::string();
  long rest = length - start + 1;
  long take = count;
  // For "ABCDE", start 4 and count 5, the end would be 8, beyond 5, so the rest of 2 is taken:
  // "DE". A start of length + 1 passes the check above with a rest of 0.
  if (take <= 0 || static_cast<long>(start) + take - 1 > length) take = rest;
  return std::string(source.substr(start - 1, take));
}

std::string StrLeft(std::string_view source, unsigned count) {
  return std::string(source.substr(0, count));
}

std::string StrRight(std::string_view source, int count) {
  // This must come before the cast to size_t, which would turn a negative count into a huge one
  // and return the whole text.
  if (count <= 0) return std::string();
  if (static_cast<size_t>(count) >= source.size()) return std::string(source);
  return std::string(source.substr(source.size() - count));
}

std::string& TrimLeft(std::string& text) {
  size_t skip = 0;
  while (skip < text.size() &&
         (text[skip] == ' ' || text[skip] == '\r' || text[skip] == '\n' || text[skip] == '\t'))
    ++skip;
  text.erase(0, skip);
  return text;
}

std::string& TrimRight(std::string& text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
  text.resize(end);
  return text;
}

// The two ends differ for a TAB: "\tA\t" becomes "A\t".
std::string& TrimBoth(std::string& text) { return TrimRight(TrimLeft(text)); }

std::string& ToUpperDe(std::string& text) {
  // Whole message chunks pass through here.
  unsigned char* p = reinterpret_cast<unsigned char*>(text.data());
  for (size_t i = 0, n = text.size(); i < n; ++i) p[i] = UpperDe(p[i]);
  return text;
}

std::string& ToLowerDe(std::string& text) {
  unsigned char* p = reinterpret_cast<unsigned char*>(text.data());
  for (size_t i = 0, n = text.size(); i < n; ++i) {
    uint8_t c = p[i];
    // The unsigned subtraction wraps below 'A' ('@' gives 255), so one comparison checks both ends
    // of the range.
    uint8_t up = static_cast<uint8_t>(static_cast<uint8_t>(c - 'A') < 26 ? 32 : 0);
    // At most one of the four conditions holds, and the sum wraps modulo 256: for 142, up is 246,
    // and 142 + 246 = 388 leaves 132.
    up = static_cast<uint8_t>(up - (c == 142 ? 142 - 132 : 0));
    up = static_cast<uint8_t>(up - (c == 153 ? 153 - 148 : 0));
    up = static_cast<uint8_t>(up - (c == 154 ? 154 - 129 : 0));
    p[i] = static_cast<uint8_t>(c + up);
  }
  return text;
}

std::string UpperCopy(std::string_view text) {
  std::string copy(text);
  return ToUpperDe(copy);
}

std::string Cp437ToUtf8(std::string_view text) {
  static const char16_t kUpperHalf[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
      0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
      0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
      0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
      0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
      0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
  };
  std::string utf8;
  utf8.reserve(text.size());
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      utf8 += ch;
      continue;
    }
    unsigned cp = kUpperHalf[c - 0x80];
    // Table values lie between 0x80 and 0xFFFF, so two or three bytes suffice. Byte 0x81 maps to
    // 0xFC and gives C3 BC; byte 0xB0 maps to 0x2591 and gives E2 96 91.
    if (cp < 0x800) {
      utf8 += static_cast<char>(0xC0 | (cp >> 6));
    } else {
      utf8 += static_cast<char>(0xE0 | (cp >> 12));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    utf8 += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return utf8;
}

std::string Blanks(int count) {
  if (count <= 0) return std::string();
  return std::string(count > 1024 ? 1024 : count, ' ');
}

int AtoiValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  return NumberAtStart(text.substr(i));
}

int NumberAtStart(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  // Just one sign is taken, so "+-5" stops at the second and gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate as strtol does (saturating at the long range), then narrow as
  // atoi does on this platform.
  long value = 0;
  bool saturated = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    if (saturated) continue;
    // Tested before multiplying, because signed overflow is undefined. The value stays
    // non-negative until the sign is applied after the loop.
    if (value > (LONG_MAX - digit) / 10) {
      saturated = true;
      continue;
    }
    value = value * 10 + digit;
  }
  if (saturated) value = negative ? LONG_MIN : LONG_MAX;
  else if (negative) value = -value;
  // With a 64-bit long and a 32-bit int the low half remains: "4294967297" gives 1, and a number
  // saturated at LONG_MAX gives -1.
  return static_cast<int>(value);
}

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the table at a time: row[j] is the distance of the first i
  // characters of `a` to the first j of `b`.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous row's entry for j - 1, which the loop overwrites before it is needed.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      // The three candidates are removing from `a`, inserting from `b`, and replacing or keeping.
      // The old row[j] is saved first as the next diagonal. For "ab" and "b" the row goes from 0 1
      // through 1 1 to 2 1, a distance of 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // Formatting uses up an argument list, so the first pass works on the copy and `args` stays
  // fresh for a second one.
  va_copy(copy, args);
  // Most texts fit the buffer on the stack, and are formatted once.
  char buffer[256];
  int needed = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  std::string result;
  // The count excludes the closing NUL, so 255 characters still fit and 256 do not. An error gives
  // a negative count and leaves the result empty.
  if (needed > 0 && static_cast<size_t>(needed) < sizeof buffer) {
    result.assign(buffer, static_cast<size_t>(needed));
  } else if (needed > 0) {
    // The extra byte makes room for the NUL that vsnprintf writes, and is cut off afterwards.
    result.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(result.data(), result.size(), format, args);
    result.resize(static_cast<size_t>(needed));
  }
  va_end(args);
  return result;
}

std::string ControlsAsBlanks(std::string_view text) {
  std::string plain(text);
  // Without the unsigned cast, bytes from 128 up would be negative where char is signed, and
  // umlauts would turn into blanks.
  for (char& c : plain)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return plain;
}

std::string ShownPath(std::string_view path) {
  std::string shown = ControlsAsBlanks(path);
  std::replace(shown.begin(), shown.end(), '\x7f', ' ');
  return shown;
}

std::string_view WithoutBlanksAround(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string_view();
  // A non-blank was found, so the search from the end succeeds too: "  ab " has first 2 and last
  // 3, a length of 2.
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

std::string DirectoryOf(const std::string& path) {
  // The last separator of any of the three kinds decides: "C:FILE" gives "C:".
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}
