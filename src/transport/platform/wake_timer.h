// A timer that can be waited on like a line: armed for a millisecond of the monotonic clock
// (MonotonicMs(), the clock SystemClock reads), it is signalled from then on until it is armed
// again or disarmed. On Linux a timer descriptor (readable while signalled), on Windows a
// manual-reset waitable timer.
#pragma once

#include <cstdint>

namespace nord5 {

class WakeTimer {
 public:
  WakeTimer();
  ~WakeTimer();
  WakeTimer(const WakeTimer&) = delete;
  WakeTimer& operator=(const WakeTimer&) = delete;

  // False when the system had no timer to give.
  bool Valid() const;
  // Signalled from `due_ms` on (at once when it has passed); a negative `due_ms` disarms it.
  void ArmAt(std::int64_t due_ms);
  // What to wait on: the descriptor on Linux (else -1), the timer's HANDLE on Windows (else null).
  int Fd() const;
  void* Event() const;

 private:
  std::intptr_t handle_;
};

}  // namespace nord5
