/*
 * Turns a calendar date and time into a count of seconds by way of a day number. days_from_civil
 * counts days from 1970, a constant moves the start to 1904, and mac_seconds adds the time of day
 * and clamps the sum to 32 bits. The sums are signed 64-bit, so dates before 1904 come out
 * negative and can be told apart before the value is narrowed.
 */
#include "wrap/mac_time.h"

namespace quillow {

namespace {

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar
// (H. Hinnant's days_from_civil).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    // The year is counted from March, which puts the leap day at its end: January and February
    // belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are moved down first: year -1 gives -400 /
    // 400 = -1, not 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);                    // 0 to 399
    // 1 March gives (0 + 2) / 5 + 0 = 0, and 28 February gives (153 * 11 + 2) / 5 + 27 = 364.
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;  // 0 to 365
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // An era of 400 years has 146097 days; 719468 is the day number of 1970-01-01 counted from
    // 0000-03-01.
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// 66 years of 365 days and the 17 leap days of 1904 to 1968: 24090 + 17.
constexpr std::int64_t DAYS_1904_TO_1970 = 24107;

}  // namespace

std::uint32_t mac_seconds(const LocalTime& time) {
    const std::int64_t days =
        days_from_civil(time.year, static_cast<unsigned>(time.month), static_cast<unsigned>(time.day)) + DAYS_1904_TO_1970;
    const std::int64_t seconds = days * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
    if (seconds < 0) return 0;
    if (seconds > 0xFFFFFFFFll) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(seconds);
}

}  // namespace quillow
