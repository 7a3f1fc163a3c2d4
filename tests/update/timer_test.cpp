// The automatic check: the timer that starts it, "Autoupdate", and the about window keeping it
// off. The timers run on a manual clock; the check itself has no description address and so
// ends at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "foundation/clock.h"
#include "foundation/settings.h"
#include "test_servers.h"
#include "update/update_service.h"

using namespace nord5;
using namespace nord5::update;

namespace {

// Every window call does nothing; these tests watch only the timer, the dialogs and the state
// listener.
struct NoWindows final : UpdateWindows {
  void CreateDownloadingWindow() override {}
  void CloseDownloadingWindow() override {}
  void DownloadProgress(std::int64_t, std::int64_t, bool) override {}
  void CloseAboutWindow() override {}
  void ShowHelpItem(int) override {}
};

class TimerTest : public ::testing::Test {
 protected:
  // Data and settings are sent into tmp, so the service reads and writes only there; TearDown
  // clears the settings override again.
  void SetUp() override {
    setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
    SetSettingsFileForTesting(tmp / "settings.ini");
  }
  void TearDown() override { SetSettingsFileForTesting({}); }
  UpdateEnvironment Env() {
    UpdateEnvironment env;
    env.dispatcher = &dispatcher;
    env.dialogs = &dialogs;
    env.windows = &windows;
    env.timers = &timers;
    env.file_version = "1.0.0.0";
    return env;
  }
  // Runs queued dispatcher work every millisecond until the check ends, with up to 10 s allowed
  // before the assertion fails.
  void FinishCheck(TUpdateService& s) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s.Running() && std::chrono::steady_clock::now() < deadline) {
      dispatcher.RunPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(s.Running());
  }
  test::TempFolder tmp;
  QueueDispatcher dispatcher;
  ScriptedDialogs dialogs;
  NoWindows windows;
  // Declared before timers, which is built from it.
  ManualClock clock;
  ManualTimers timers{clock};
};

}  // namespace

TEST_F(TimerTest, FirstCheckAfterThreeSecondsThenEveryFourteenDays) {
  TUpdateService s(Env());
  EXPECT_TRUE(s.Timer().Enabled());
  EXPECT_EQ(s.Timer().Interval(), 3000);
  EXPECT_EQ(SettingsValue(SettingsMode::Read, "Autoupdate", "").Text(), "True");
  // One millisecond short of the 3000 ms first interval; the next millisecond fires it.
  timers.RunFor(2999);
  EXPECT_FALSE(s.Running());
  timers.RunFor(1);
  ASSERT_TRUE(s.Running());
  EXPECT_FALSE(s.Timer().Enabled());  // off while the check runs
  EXPECT_EQ(timers.ActiveCount(), 0u);
  FinishCheck(s);
  EXPECT_TRUE(dialogs.shown.empty());  // automatic: silent
  EXPECT_TRUE(s.Timer().Enabled());
  EXPECT_EQ(s.Timer().Interval(), kCheckIntervalMs);
  // Once the check ends, the timer is armed again, counted from the current manual time.
  EXPECT_EQ(timers.NextDeadline(), clock.NowMs() + kCheckIntervalMs);
}

TEST_F(TimerTest, AutoupdateOffKeepsTheTimerOff) {
  // Written before the service is built, so its constructor finds Autoupdate off.
  SettingsValue(SettingsMode::Write, "Autoupdate", SettingsDefault(false));
  TUpdateService s(Env());
  EXPECT_FALSE(s.Timer().Enabled());
  ASSERT_TRUE(s.StartCheck(kManualCheck));
  EXPECT_FALSE(s.StartCheck(kManualCheck));  // one at a time
  FinishCheck(s);
  // Unlike the automatic check, a manual one tells the user why it ended.
  EXPECT_EQ(dialogs.Texts(),
            std::vector<std::string>{"This program build has no update server. It cannot check "
                                     "for or download new versions."});
  EXPECT_FALSE(s.Timer().Enabled());
  EXPECT_EQ(timers.ActiveCount(), 0u);
}

TEST_F(TimerTest, TheAboutWindowHoldsTheTimerWhileOpen) {
  TUpdateService s(Env());
  int notified = 0;
  s.AddStateListener(this, [&] { ++notified; });
  s.AboutWindowOpened();
  EXPECT_FALSE(s.Timer().Enabled());
  ASSERT_TRUE(s.StartCheck(kManualCheck));
  FinishCheck(s);
  // Once when the check started and once when it ended.
  EXPECT_EQ(notified, 2);             // started, ended
  EXPECT_FALSE(s.Timer().Enabled());  // a check ending while the window is open leaves it off
  s.AboutWindowClosed();
  EXPECT_TRUE(s.Timer().Enabled());
  // Removed by the same key, the fixture pointer, that was given to AddStateListener.
  s.RemoveStateListener(this);
}
