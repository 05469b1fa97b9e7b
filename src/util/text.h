// Text operations in the manner of a line-oriented scripting language:
// positions count from 1 and 0 means "not found"; a substring is cut with a
// start and a count, where a count of 0 or less means "to the end".
// Case mapping knows the three German umlauts of code page 437/850.
#pragma once

#include <string>
#include <string_view>

// Position of the first occurrence of `sought` in `text`, 0 when absent;
// an empty `sought` gives 1.
int StrPos(std::string_view text, std::string_view sought);

// Position of the last occurrence of `c`, 0 when absent.
int StrRPos(std::string_view text, char c);

// `count` characters from position `start` (1 to length + 1). A count of 0
// or less, or one reaching beyond the end, takes the rest of the text. A
// start outside 1 to length + 1 gives the empty text.
std::string StrMid(std::string_view source, int start, int count);

// The first `count` characters, the whole text when count exceeds its length.
std::string StrLeft(std::string_view source, unsigned count);

// The last `count` characters; a count above the length gives the whole text.
std::string StrRight(std::string_view source, int count);

// Removes blanks, CR, LF and TAB at the front.
std::string& TrimLeft(std::string& text);
// Removes blanks, CR and LF at the end; a TAB stops the walk.
std::string& TrimRight(std::string& text);
std::string& TrimBoth(std::string& text);
// The directory part of a held file path, its separator included ("" for
// the working directory); a slash counts as a backslash, and a drive's
// colon ends the directory part too.
std::string DirectoryOf(const std::string& path);
// `text` without the blanks at its front and end, as a view into it.
std::string_view WithoutBlanksAround(std::string_view text);

// a-z and the umlauts 132, 148, 129 to A-Z and 142, 153, 154; nothing else.
std::string& ToUpperDe(std::string& text);
// ToUpperDe of one character. Byte arithmetic rather than branches, so that
// a loop over a text can take many characters at once.
constexpr unsigned char UpperDe(unsigned char c) {
  unsigned char down = static_cast<unsigned char>(static_cast<unsigned char>(c - 'a') < 26 ? 32 : 0);
  down = static_cast<unsigned char>(down - (c == 132 ? 142 - 132 : 0));  // a umlaut
  down = static_cast<unsigned char>(down - (c == 148 ? 153 - 148 : 0));  // o umlaut
  down = static_cast<unsigned char>(down - (c == 129 ? 154 - 129 : 0));  // u umlaut
  return static_cast<unsigned char>(c - down);
}
std::string& ToLowerDe(std::string& text);
std::string UpperCopy(std::string_view text);

// Code page 437 text as UTF-8; bytes below 128 stay as they are.
std::string Cp437ToUtf8(std::string_view text);

// `text` with every byte below 32 as a blank: a text taken from a message
// that no line end, kludge or escape sequence of its own can come out of.
std::string ControlsAsBlanks(std::string_view text);
// A path as the console, the log and standard error show it: every byte
// below 32 and 127 as a blank, so that a file name planted in a directory
// the program reads can neither forge a log line nor drive the terminal.
std::string ShownPath(std::string_view path);

// `count` blanks, at most 1024; none for a count of 0 or less.
std::string Blanks(int count);

// The value that the C library's atoi gives: leading white space, an
// optional sign, digits up to the first other character; no digits give 0.
int AtoiValue(std::string_view text);
// The same without the leading white space: the number must stand at the
// very start. "\v9" gives 0.
int NumberAtStart(std::string_view text);

// The text up to, not including, its first NUL: a line read from a text file
// is a zero-terminated text, and what stands behind a NUL is not part of it.
std::string_view UpToNul(std::string_view text);

// The edit distance of two texts (Levenshtein): how many characters must be
// inserted, removed or replaced to make one the other.
size_t EditDistance(std::string_view a, std::string_view b);

// printf-style formatting into a string. Outside data goes in through %s,
// never as the format itself.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
