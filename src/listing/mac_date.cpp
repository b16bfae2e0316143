/*
 * Turns a four-byte big-endian count of seconds into a calendar date by estimating the year from
 * whole days, correcting it, then walking the months.
 */
#include "listing/mac_date.h"

#include <array>

#include "runtime/format.h"

namespace quillow {

namespace {

constexpr std::array<std::uint8_t, 12> leap_year_months = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<std::uint8_t, 12> common_year_months = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

CalendarDate mac_seconds_to_date(const std::uint8_t* field) {
    const std::uint32_t seconds = read_be32(field);
    // 86400 does not fit 16 bits: whole days by quarter days.
    const std::uint32_t days = divide_32_by_16(divide_32_by_16(seconds, 21600).quotient, 4).quotient;
    std::int32_t y = static_cast<std::int32_t>(divide_32_by_16(days, 365).quotient);
    // Leap days in the years before y. Day 365 gives y = 1, leap = 1 and d = -1, so the step back
    // yields year 0, d = 365: 31 December 1904.
    const std::int32_t leap = (y + 3) / 4;
    std::int32_t d = static_cast<std::int32_t>(days) - 365 * y - leap;
    if (d < 0) {
        --y;
        d += 365;
        if (y % 4 == 0) ++d;
    }
    const auto& months = (y % 4 == 0) ? leap_year_months : common_year_months;
    std::uint8_t month = 1;
    while (month < 12 && d >= months[month - 1]) {
        d -= months[month - 1];
        ++month;
    }
    return {static_cast<std::uint16_t>(1904 + y), month, static_cast<std::uint8_t>(d + 1)};
}

}  // namespace quillow
