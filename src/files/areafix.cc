// The areafix request: one line per subscription, from the template.
#include "files/areafix.h"

// Standard library.
#include <cerrno>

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

RequestAppended AppendAreafixRequest(const std::string& address) {
  RequestAppended appended;
  File request = File::Open(settings.areafixPath, OpenMode::kAppend, true);
  appended.created = request.IsOpen();
  if (!appended.created) {
    appended.error = errno;
    return appended;
  }
  std::string line = FillIn(settings.areafixTemplate, "@DOWNLINK", address);
  line = FillIn(line, "@ERSATZECHO", runState.replacementEcho);
  // The size before the line, known when the open cut no closing Ctrl-Z.
  FileState before;
  const bool sizeKnown = request.OpenState(&before) && before.isRegular;
  // One write at the end of the file, whoever else appends there.
  request.WriteAtOnce(line + "\n");
  if (request.Failed()) appended.error = errno;
  appended.written = request.Close();
  if (appended.written) return appended;
  if (appended.error == 0) appended.error = errno;
  if (sizeKnown) TruncateFile(settings.areafixPath, before.size);
  return appended;
}

void LogSubscription(const std::string& address) {
  WriteLog("Echo: " + runState.replacementEcho + " fuer " + address + " aufgeschaltet.",
           LogKind::kSubscribed);
}
