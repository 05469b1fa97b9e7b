// Text operations with 1-based positions (see text.h).
#include "util/text.h"

#include <climits>
#include <cstdarg>
#include <cstdio>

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
  if (take <= 0 || static_cast<long>(start) + take - 1 > length) take = rest;
  return std::string(source.substr(start - 1, take));
}

std::string StrLeft(std::string_view source, unsigned count) {
  return std::string(source.substr(0, count));
}

std::string StrRight(std::string_view source, int count) {
  if (count <= 0) return std::string();
  if (static_cast<size_t>(count) >= source.size()) return std::string(source);
  return std::string(source.substr(source.size() - count));
}

std::string& TrimLeft(std::string& text) {
  size_t skip = 0;
  while (skip < text.size() && (text[skip] == ' ' || text[skip] == '\r' ||
                                text[skip] == '\n' || text[skip] == '\t'))
    ++skip;
  text.erase(0, skip);
  return text;
}

std::string& TrimRight(std::string& text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\r' || text[end - 1] == '\n'))
    --end;
  text.resize(end);
  return text;
}

std::string& TrimBoth(std::string& text) { return TrimRight(TrimLeft(text)); }

std::string& ToUpperDe(std::string& text) {
  for (char& ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    else if (c == 132) c = 142;  // a umlaut
    else if (c == 148) c = 153;  // o umlaut
    else if (c == 129) c = 154;  // u umlaut
    ch = static_cast<char>(c);
  }
  return text;
}

std::string& ToLowerDe(std::string& text) {
  for (char& ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    else if (c == 142) c = 132;
    else if (c == 153) c = 148;
    else if (c == 154) c = 129;
    ch = static_cast<char>(c);
  }
  return text;
}

std::string UpperCopy(std::string_view text) {
  std::string copy(text);
  return ToUpperDe(copy);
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
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate as strtol does (saturating at the long range), then narrow as
  // atoi does on this platform.
  long value = 0;
  bool saturated = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    if (saturated) continue;
    if (value > (LONG_MAX - digit) / 10) {
      saturated = true;
      continue;
    }
    value = value * 10 + digit;
  }
  if (saturated) value = negative ? LONG_MIN : LONG_MAX;
  else if (negative) value = -value;
  return static_cast<int>(value);
}

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string result;
  if (needed > 0) {
    result.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(result.data(), result.size(), format, args);
    result.resize(static_cast<size_t>(needed));
  }
  va_end(args);
  return result;
}
