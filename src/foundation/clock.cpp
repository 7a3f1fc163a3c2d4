/*
 * Supplies the single process-wide SystemClock. NowMs passes through the platform's monotonic
 * milliseconds. LocalTime and UtcTime each read the wall clock once, convert it with the platform
 * calendar call, and add the millisecond within that second.
 */
#include "foundation/clock.h"

#include <chrono>
#include <ctime>

#include "foundation/platform/system.h"

namespace nord5 {
namespace {

DateTime FromTm(const std::tm& tm, int ms) {
  // std::tm counts years from 1900 and months from 0, so March 2024 arrives as tm_year 124, tm_mon
  // 2 and leaves as 2024, 3.
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms};
}

}  // namespace

std::int64_t SystemClock::NowMs() const {
  return MonotonicMs();
}

DateTime SystemClock::LocalTime() const {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  LocalCalendar(t, tm);
  // The milliseconds come from the same `now` as the seconds, so both describe one instant;
  // 1700000000123 ms since the epoch gives 123.
  return FromTm(tm, static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000));
}

DateTime SystemClock::UtcTime() const {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  UtcCalendar(t, tm);
  return FromTm(tm, static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000));
}

SystemClock& SystemClock::Instance() {
  // A function-local static is constructed once, on the first call, and every caller shares it.
  static SystemClock clock;
  return clock;
}

}  // namespace nord5
