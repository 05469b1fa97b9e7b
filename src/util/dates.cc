// The clock, date texts and day numbers (see dates.h).
#include "util/dates.h"

#include <optional>

#include "util/text.h"

namespace {
std::optional<std::time_t> testClock;
std::time_t testClockTick = 0;

// The zone as the last tzset() (or the first conversion) left it: a time
// converted in one zone is never reused in another.
struct Zone {
  const char* standardName = nullptr;
  const char* summerName = nullptr;
  long offset = 0;
  int summer = 0;
  bool operator==(const Zone&) const = default;
};
Zone CurrentZone() { return Zone{tzname[0], tzname[1], timezone, daylight}; }

// The last second converted and the last date text made: a run asks for
// the same second's local time and texts for many messages in a row.
struct Converted {
  std::time_t when = 0;
  Zone zone;
  bool known = false;
  std::tm local{};
};
Converted lastConverted;

struct MadeText {
  std::time_t when = 0;
  const char* format = nullptr;
  Zone zone;
  std::string text;
};
MadeText lastMade;

std::string FormatNow(const char* format, size_t limit) {
  std::time_t when = CurrentTime();
  if (lastMade.format == format && lastMade.when == when && lastMade.zone == CurrentZone())
    return lastMade.text;
  std::tm now = LocalTime(when);
  char buffer[64];
  size_t n = std::strftime(buffer, limit, format, &now);
  lastMade = MadeText{when, format, CurrentZone(), std::string(buffer, n)};
  return lastMade.text;
}
}  // namespace

std::time_t CurrentTime() {
  if (!testClock) return std::time(nullptr);
  std::time_t now = *testClock;
  *testClock += testClockTick;
  return now;
}

std::tm LocalTime(std::time_t when) {
  if (lastConverted.known && lastConverted.when == when && lastConverted.zone == CurrentZone())
    return lastConverted.local;
  std::tm result{};
  localtime_r(&when, &result);
  lastConverted = Converted{when, CurrentZone(), true, result};
  return result;
}

void SetClockForTesting(std::time_t when, std::time_t tick) {
  testClock = when;
  testClockTick = tick;
}
void ClearClockForTesting() {
  testClock.reset();
  testClockTick = 0;
}

int32_t DayNumber(int32_t day, int32_t month, int32_t year) {
  // March-based year: January and February are months 13 and 14 of the
  // previous year. Computed wide so that odd arguments cannot overflow.
  int64_t y = month <= 2 ? int64_t{year} - 1 : year;
  int64_t m = month <= 2 ? int64_t{month} + 13 : int64_t{month} + 1;
  return static_cast<int32_t>(day + (y * 1461) / 4 + (m * 153) / 5);
}

int32_t DayNumberOfText(std::string_view text) {
  return DayNumber(AtoiValue(StrLeft(text, 2)), AtoiValue(StrMid(text, 4, 2)),
                   AtoiValue(StrMid(text, 7, 4)));
}

std::string NowText(int kind) {
  if (kind == 1) return FormatNow("%d.%m.%y %H:%M:%S", 18);
  if (kind == 2) return FormatNow("%d.%m.%Y %H:%M:%S", 20);
  return std::string();
}

std::string ShortDateText() { return FormatNow("%m/%d/%y", 9); }
