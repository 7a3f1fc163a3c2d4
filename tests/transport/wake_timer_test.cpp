// The timer the built-in meter's line wakes its driver with: signalled from its due time until it
// is armed again or disarmed.
#include "transport/platform/wake_timer.h"

#include <gtest/gtest.h>

#include "foundation/platform/system.h"
#include "transport/platform/fd_state.h"

namespace nord5 {
namespace {

bool Signalled(const WakeTimer& t, int timeout_ms) {
  return WaitLineReady(t.Fd(), t.Event(), timeout_ms);
}

TEST(WakeTimer, SignalledFromItsDueTimeUntilArmedAgain) {
  WakeTimer t;
  ASSERT_TRUE(t.Valid());
  EXPECT_FALSE(Signalled(t, 0));  // never armed
  t.ArmAt(MonotonicMs() + 150);
  EXPECT_FALSE(Signalled(t, 0));
  EXPECT_TRUE(Signalled(t, 5000));
  EXPECT_TRUE(Signalled(t, 0));  // stays signalled while nobody re-arms it
  t.ArmAt(-1);
  EXPECT_FALSE(Signalled(t, 50));  // disarmed: quiet again
  t.ArmAt(0);                       // long past: at once
  EXPECT_TRUE(Signalled(t, 0) || Signalled(t, 100));
  t.ArmAt(MonotonicMs() + 60000);  // a new due time ends the signal
  EXPECT_FALSE(Signalled(t, 0));
}

}  // namespace
}  // namespace nord5
