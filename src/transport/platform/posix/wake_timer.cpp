#include "transport/platform/wake_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

namespace nord5 {

WakeTimer::WakeTimer() : handle_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

WakeTimer::~WakeTimer() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

bool WakeTimer::Valid() const { return handle_ >= 0; }

int WakeTimer::Fd() const { return static_cast<int>(handle_); }

void* WakeTimer::Event() const { return nullptr; }

void WakeTimer::ArmAt(std::int64_t due_ms) {
  if (handle_ < 0) return;
  const int fd = static_cast<int>(handle_);
  // Takes a past expiry, so that the descriptor is readable only from the new due time on.
  std::uint64_t expirations = 0;
  [[maybe_unused]] const ssize_t r = read(fd, &expirations, sizeof expirations);
  itimerspec when{};  // all zero: disarmed
  if (due_ms >= 0) {
    when.it_value.tv_sec = static_cast<time_t>(due_ms / 1000);
    when.it_value.tv_nsec = static_cast<long>(due_ms % 1000) * 1000000L;
    if (due_ms == 0) when.it_value.tv_nsec = 1;  // in the past, but not all zero
  }
  timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr);
}

}  // namespace nord5
