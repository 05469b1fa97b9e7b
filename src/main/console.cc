// Console output and colours (see console.h).
#include "main/console.h"

#include <cstdio>

#include "util/text.h"

void ConsoleWrite(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void ReportFailure(std::string_view consoleText) { ConsoleWrite(consoleText); }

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
  ConsoleWrite(Format("\x1b[%i;%i;%im", bold, fore, back));
  std::fflush(stdout);
}
