// Macintosh dates: unsigned seconds since 1904-01-01 00:00, no time zone.
#pragma once

#include <cstdint>

namespace quillow {

struct CalendarDate {
    std::uint16_t year;  // 1904 to 2040
    std::uint8_t month;  // 1 to 12
    std::uint8_t day;    // 1 to 31
};

CalendarDate mac_seconds_to_date(const std::uint8_t* field);

}  // namespace quillow
