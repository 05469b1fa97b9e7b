// Unit tests of the dates: day numbers and the clock texts.
#include "util/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "support/harness.h"

namespace {

TEST(DayNumbers, CalendarDates) {
  struct Case {
    int day, month, year;
    int32_t expected;
  };
  const Case cases[] = {
      {31, 12, 1999, 730562},
      {1, 1, 2000, 730563},
      {28, 2, 2000, 730621},
      {29, 2, 2000, 730622},
      {1, 3, 2000, 730623},
      {28, 2, 1999, 730256},
      {1, 3, 1999, 730257},
      {5, 3, 1997, 729531},
      // Every year divisible by 4 is a leap year, 2100 too.
      {28, 2, 2100, 767146},
      {1, 3, 2100, 767148},
      // Divisions truncate toward zero: -1461 / 4 is -365.
      {1, 1, 0, 64},
      {0, 0, 0, 32},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DayNumber(c.day, c.month, c.year), c.expected) << c.day << "." << c.month << "." << c.year;
}

TEST(DayNumbers, ConsecutiveDaysAcrossMonthAndYearEnds) {
  const int lengths[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int year : {1996, 1999, 2000}) {
    int32_t previous = DayNumber(31, 12, year - 1);
    for (int month = 1; month <= 12; ++month) {
      int days = lengths[month - 1] - (month == 2 && year % 4 != 0 ? 1 : 0);
      for (int day = 1; day <= days; ++day) {
        int32_t number = DayNumber(day, month, year);
        ASSERT_EQ(number, previous + 1) << day << "." << month << "." << year;
        previous = number;
      }
    }
  }
}

TEST(DayNumbers, OfText) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  const Case cases[] = {
      {"05.03.1997 14:07:09", 729531},
      {"05.03.1997", 729531},
      // A two-digit year reads as "97 1": the year 97.
      {"05.03.97 14:07:09", 35556},
      // Not zero-padded: month ".1" is 0 and the year "97" is 97.
      {"5.3.1997", DayNumber(5, 0, 97)},
      // Pieces beyond the end of a short text count 0.
      {"05.03", DayNumber(5, 3, 0)},
      {"05", DayNumber(5, 0, 0)},
      {"", 32},
      // The separators are not examined.
      {"05x03y1997", 729531},
  };
  for (const Case& c : cases) EXPECT_EQ(DayNumberOfText(c.text), c.expected) << c.text;
}

class ClockTexts : public ::testing::Test {
 protected:
  testing_support::ScopedUtcClock clock_{"1997-03-05 14:07:09"};
};

TEST_F(ClockTexts, NowTextKinds) {
  EXPECT_EQ(NowText(1), "05.03.97 14:07:09");
  EXPECT_EQ(NowText(2), "05.03.1997 14:07:09");
  EXPECT_EQ(NowText(0), "");
  EXPECT_EQ(NowText(3), "");
  EXPECT_EQ(ShortDateText(), "03/05/97");
}

TEST_F(ClockTexts, TextsFollowTheLocalZone) {
  // 22:07:09 UTC is past midnight three hours east.
  clock_.Set("1999-12-31 22:07:09");
  setenv("TZ", "XYZ-3", 1);
  tzset();
  EXPECT_EQ(NowText(2), "01.01.2000 01:07:09");
  EXPECT_EQ(ShortDateText(), "01/01/00");
  EXPECT_EQ(DayNumberOfText(NowText(2)), DayNumber(1, 1, 2000));
}

}  // namespace
