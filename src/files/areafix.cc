// The areafix request: one line per subscription, from the template.
#include "files/areafix.h"

// Utility library and platform layer.
#include "os/platform.h"
#include "util/text.h"

// Records and output.
#include "core/log.h"
#include "core/run_state.h"
#include "core/settings.h"

namespace {
// Replaces the first occurrence of `placeholder`, found in any case; the
// rest of the text keeps its own case.
std::string FillIn(const std::string& text, std::string_view placeholder, const std::string& value) {
  int pos = StrPos(UpperCopy(text), placeholder);
  if (pos == 0) return text;
  return StrLeft(text, pos - 1) + value + StrMid(text, pos + static_cast<int>(placeholder.size()), 0);
}
}  // namespace

void WriteAreafixRequest(const std::string& address) {
  File request = File::Open(settings.areafixPath, OpenMode::kAppend, true);
  std::string line = FillIn(settings.areafixTemplate, "@DOWNLINK", address);
  line = FillIn(line, "@ERSATZECHO", runState.replacementEcho);
  request.Write(line + "\n");
  WriteLog("Echo: " + runState.replacementEcho + " fuer " + address + " aufgeschaltet.",
           LogKind::kSubscribed);
  request.Close();
}
