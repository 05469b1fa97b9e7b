/*
 * Builds one log line from a text and its kind and appends it to the last stream in
 * settings.logStreams. The kind decides the mark in the first column and the line's ending.
 * Nothing is written when logging is off, the kind is unknown or no stream is open.
 */
#include "main/log.h"

#include <string>

#include "config/settings.h"
#include "main/version.h"
#include "util/dates.h"
#include "util/text.h"

void WriteLog(std::string_view text, int kind) {
  if (!settings.logEnabled) return;
  // The date comes month first and is turned round to day.month.year.
  std::string shortDate = ShortDateText();
  std::tm now = LocalTime(CurrentTime());
  std::string time = Format("%.2d:%.2d:%.2d", now.tm_hour, now.tm_min, now.tm_sec);
  // Positions count from 1: month 07, day 15 and year 12 become 15.07.12.
  std::string date = StrMid(shortDate, 4, 2) + "." + StrLeft(shortDate, 2) + "." + StrMid(shortDate, 7, 2);
  std::string line = "? " + date + " " + time + " - " + std::string(text);
  switch (kind) {
    case kLogSubscribed: line[0] = '!'; line += "\n"; break;
    case kLogNothingToDo: line[0] = '-'; line += "\n"; break;
    case kLogStart: line[0] = '+'; line += " V" + std::string(kVersionText) + " Start\n"; break;
    case kLogEnd: line[0] = '+'; line += " V" + std::string(kVersionText) + " Ende\n\n"; break;
    // Errors keep the question mark the line was built with.
    case kLogError: line += " \n"; break;
    case kLogDecision: line[0] = '!'; line += " \n"; break;
    case kLogAction: line[0] = '+'; line += "\n"; break;
    case kLogIrrelevant: line[0] = '-'; line += "\n"; break;
    default: return;
  }
  if (!settings.logStreams.empty()) settings.logStreams.back().Write(line);
}
