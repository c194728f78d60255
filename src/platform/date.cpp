#include "platform/date.h"

namespace tarvex {

DateValue dateValueFromTime(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return static_cast<DateValue>(timegm(&local));
}

std::time_t timeFromDateValue(DateValue value) {
  std::time_t wall = static_cast<std::time_t>(value);
  std::tm broken{};
  gmtime_r(&wall, &broken);
  broken.tm_isdst = -1;  // let the zone rules decide summer time
  return mktime(&broken);
}

DateValue nowDateValue() { return dateValueFromTime(std::time(nullptr)); }

}  // namespace tarvex
