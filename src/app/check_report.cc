// The report of `kandu --check` (see check_report.h).
#include "app/check_report.h"

// Standard library.
#include <cstdio>
#include <string_view>

namespace {

// Plain ASCII: code page 437 letters and control characters become '?'.
std::string Ascii(std::string_view text) {
  // Works byte by byte, so the copy keeps the length of the text. A line feed inside a text turns
  // into '?' as well, which keeps a finding on one line.
  std::string plain(text);
  for (char& ch : plain)
    if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) > 126) ch = '?';
  return plain;
}

// The line feed is added after Ascii has run, since Ascii would turn it into '?'.
void WriteLine(const std::string& text) {
  std::string out = Ascii(text) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
}

std::string Where(const std::string& file, int line) {
  return line > 0 ? file + ":" + std::to_string(line) : file;
}

}  // namespace

void Error(Findings* findings, const std::string& file, int line, const std::string& text) {
  WriteLine(Where(file, line) + ": Fehler: " + text);
  ++findings->errors;
}

void Warn(Findings* findings, const std::string& file, int line, const std::string& text) {
  WriteLine(Where(file, line) + ": Warnung: " + text);
  ++findings->warnings;
}

void Hint(Findings* findings, const std::string& file, int line, const std::string& text) {
  WriteLine(Where(file, line) + ": Hinweis: " + text);
  ++findings->hints;
}

void ShowPath(const std::string& file, int line, const std::string& text) {
  WriteLine(Where(file, line) + ": Pfad: " + text);
}

int FinishReport(const Findings& findings, const std::string& file) {
  std::string warnings = findings.warnings == 0 ? "keine Warnungen"
                                                : std::to_string(findings.warnings) + " Warnung(en)";
  std::string errors = findings.errors == 0 ? "" : std::to_string(findings.errors) + " Fehler, ";
  WriteLine(file + ": Pruefung beendet, " + errors + warnings + ", " + std::to_string(findings.hints) +
            " Hinweis(e)");
  // Hands the buffered report to the system before the caller gets the exit code.
  std::fflush(stdout);
  return findings.errors == 0 && findings.warnings == 0 ? 0 : 1;
}
