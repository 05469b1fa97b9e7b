// Console output and colours (see console.h).
#include "core/console.h"

// Standard library.
#include <cstdio>
#include <cstring>
#include <string>

// Utility library and platform layer.
#include "os/platform.h"
#include "util/text.h"

// Records.
#include "core/run_state.h"

void ConsoleWrite(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::string PlainLine(std::string_view consoleText) {
  std::string plain;
  for (size_t i = 0; i < consoleText.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(consoleText[i]);
    if (c == 0x1b && i + 1 < consoleText.size() && consoleText[i + 1] == '[') {
      // An escape sequence ends with its first letter.
      for (i += 2; i < consoleText.size(); ++i) {
        unsigned char e = static_cast<unsigned char>(consoleText[i]);
        if ((e >= 'A' && e <= 'Z') || (e >= 'a' && e <= 'z')) break;
      }
      continue;
    }
    if (c < 32 || c == 127) c = ' ';
    if (c == ' ' && (plain.empty() || plain.back() == ' ')) continue;
    plain += static_cast<char>(c);
  }
  TrimRight(plain);
  return Cp437ToUtf8(plain);
}

void ReportToStderr(std::string_view text, int error) {
  runState.failureReported = 1;
  std::string line = "kandu: " + PlainLine(text);
  if (error != 0) {
    // The reason says more than the console's "!?!".
    if (line.ends_with("!?!")) line.resize(line.size() - 3);
    TrimRight(line);
    line += ": ";
    line += std::strerror(error);
  }
  line += "\n";
  // What went to standard output so far comes first where both streams
  // share one file or pipe.
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void ReportFailure(std::string_view consoleText, int error) {
  runState.failureReported = 1;
  ConsoleWrite(consoleText);
  if (!StdoutAndStderrAreOneTerminal()) ReportToStderr(consoleText, error);
}

namespace {

std::string Around(std::string_view before, std::string_view path, std::string_view after) {
  std::string text(before);
  text.append(ShownPath(path)).append(after);
  return text;
}

}  // namespace

void ReportFileFailure(std::string_view before, const std::string& path, std::string_view after,
                       int error) {
  runState.failureReported = 1;
  ConsoleWrite(Around(before, path, after));
  if (!StdoutAndStderrAreOneTerminal()) ReportToStderr(Around(before, HostPath(path), after), error);
}

void ReportFileToStderr(std::string_view before, const std::string& path, std::string_view after,
                        int error) {
  ReportToStderr(Around(before, HostPath(path), after), error);
}

void SetColour(int foreground, int background) {
  // ANSI numbers colours with red in bit 0 and blue in bit 2, the PC the
  // other way round; bit 3 of the PC colour is the intensity.
  static const int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int bold = 0;
  int fore = 37;
  if (foreground >= 0 && foreground <= 15) {
    bold = foreground >= 8 ? 1 : 0;
    fore = 30 + kAnsiOfPc[foreground & 7];
  }
  int back = background >= 0 && background <= 7 ? 40 + kAnsiOfPc[background] : background;
  std::string sequence = "\x1b[";
  sequence.append(std::to_string(bold)).append(";").append(std::to_string(fore)).append(";");
  sequence.append(std::to_string(back)).append("m");
  ConsoleWrite(sequence);
  // A terminal shows each colour as it comes. Into a pipe or a file the
  // stream is flushed only before standard error is written and at the end,
  // which keeps the order a reader of both sees.
  if (StdoutIsTerminal()) std::fflush(stdout);
}
