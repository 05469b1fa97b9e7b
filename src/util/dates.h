// The current day and time, and serial day numbers that turn a waiting period
// in days into a plain subtraction. Every year divisible by 4 counts as a leap
// year; only differences of day numbers carry meaning.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The one place where the program reads the clock. Tests may set it, to
// `when` for every reading or, with `tick`, to `when` for the first reading
// and `tick` seconds later for each one behind it.
std::time_t CurrentTime();
std::tm LocalTime(std::time_t when);
void SetClockForTesting(std::time_t when, std::time_t tick = 0);
void ClearClockForTesting();

int32_t DayNumber(int32_t day, int32_t month, int32_t year);
// Day number of a text that begins dd.mm.yyyy.
int32_t DayNumberOfText(std::string_view text);

// Kind 1 "%d.%m.%y %H:%M:%S", kind 2 "%d.%m.%Y %H:%M:%S", otherwise empty.
std::string NowText(int kind);
// "%m/%d/%y" of today.
std::string ShortDateText();
