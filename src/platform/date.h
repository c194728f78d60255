// The program's date value: seconds since 1970-01-01 00:00 in local time (the
// local wall clock read as if it were UTC), held in 64 bits.
#pragma once

#include <cstdint>
#include <ctime>

namespace tarvex {

using DateValue = std::int64_t;

// The current local date and time.
DateValue nowDateValue();
// Real time (seconds since the epoch, UTC) to the local date value, and back.
DateValue dateValueFromTime(std::time_t t);
std::time_t timeFromDateValue(DateValue value);

}  // namespace tarvex
