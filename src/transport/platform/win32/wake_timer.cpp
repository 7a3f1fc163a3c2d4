#include "transport/platform/wake_timer.h"

#include <windows.h>

#include <algorithm>

#include "foundation/platform/system.h"

namespace nord5 {

WakeTimer::WakeTimer()
    : handle_(reinterpret_cast<std::intptr_t>(CreateWaitableTimerW(nullptr, TRUE, nullptr))) {}

WakeTimer::~WakeTimer() {
  if (handle_ != 0) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool WakeTimer::Valid() const { return handle_ != 0; }

int WakeTimer::Fd() const { return -1; }

void* WakeTimer::Event() const { return reinterpret_cast<void*>(handle_); }

void WakeTimer::ArmAt(std::int64_t due_ms) {
  if (handle_ == 0) return;
  const HANDLE timer = reinterpret_cast<HANDLE>(handle_);
  LARGE_INTEGER due{};
  if (due_ms < 0) {
    // A manual-reset timer stays signalled until it gets a new due time: one far away, then
    // cancelled.
    due.QuadPart = -(10000LL * 1000 * 3600 * 24 * 365);
    SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
    CancelWaitableTimer(timer);
    return;
  }
  // Relative, in 100 ns units (negative); 0 is a time long past, signalled at once.
  const std::int64_t delay_ms = std::max<std::int64_t>(0, due_ms - MonotonicMs());
  due.QuadPart = -10000LL * delay_ms;
  SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
}

}  // namespace nord5
