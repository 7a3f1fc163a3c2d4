// "Logging data" in the main window on the manual clock: a run that cannot go on ends visibly, a
// reading cut short is followed by the next one. And the Qt timers under it, whose interval may
// be longer than a QTimer counts.
#include <QAction>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <iterator>

#include "foundation/platform/system.h"
#include "meterdata/data_logging.h"
#include "ui/qt_seams.h"
#include "ui_test_env.h"
#include "window_rig.h"

using namespace nord5;

namespace {

int LineCount(const QString& path) {
  std::ifstream in(FsPath(path.toStdString()), std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  int n = 0;
  for (std::size_t at = all.find("\r\n"); at != std::string::npos; at = all.find("\r\n", at + 2))
    ++n;
  return n;
}

}  // namespace

class DataLoggingWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { env_.Reset(); }

  // "Time, sec.:" 0 has no next reading: after the first one the box unticks itself with
  // "Logging data stop", as when the user ends it.
  void PauseOfZeroEndsVisibly() {
    WindowRig rig;
    const QString log = env_.dir->filePath("log.csv");
    rig.dialogs.QueueFile(log.toStdString());
    rig.form().SetText("edLogingTime", "0");
    rig.form().SetChecked("cbLogingData", true);
    QVERIFY(rig.host.Logger().Active());
    QVERIFY(rig.RunUntil([&] { return !rig.host.Logger().Active(); }));
    QVERIFY(!rig.form().Checked("cbLogingData"));
    QCOMPARE(rig.dialogs.Texts().back(), std::string(kTextLoggingStop));
    QCOMPARE(rig.host.Logger().ReceiveCount(), 1);
    QCOMPARE(LineCount(log), 2);
    QVERIFY(!rig.host.Engine().Running());
  }

  // A plugged USB device or advanced mode switched off ends the exchange in the middle of a
  // reading; the logging goes on with the next one.
  void ReadingCutShortIsFollowedByTheNext() {
    for (const char* cut : {"device change", "advanced off"}) {
      env_.Reset();
      WindowRig rig;
      QAction* advanced = rig.window.Action("caAdvaced");
      advanced->setChecked(true);
      const QString log = env_.dir->filePath("log.csv");
      rig.dialogs.QueueFile(log.toStdString());
      rig.form().SetText("edLogingTime", "1");
      rig.form().SetChecked("cbLogingData", true);
      rig.timers.RunFor(150);  // the link start-up has gone out
      QVERIFY2(rig.host.Engine().Running(), cut);
      if (std::string(cut) == "device change")
        rig.host.DeviceChanged();
      else
        advanced->setChecked(false);
      QVERIFY2(!rig.host.Engine().Running(), cut);
      QVERIFY2(rig.RunUntil([&] { return rig.host.Logger().ReceiveCount() >= 2; }, 20000), cut);
      QVERIFY(rig.form().Checked("cbLogingData"));
      rig.form().SetChecked("cbLogingData", false);
      QCOMPARE(LineCount(log), 3);
    }
  }

  // A file named in letters outside Windows' ANSI code page: each reading adds one line, under
  // the one header the new file got.
  void FileWithANonAnsiNameGetsOneHeader() {
    WindowRig rig;
    const QString log = env_.dir->filePath(QString::fromUtf8("Журнал.csv"));
    rig.dialogs.QueueFile(log.toStdString());
    rig.form().SetText("edLogingTime", "1");
    rig.form().SetChecked("cbLogingData", true);
    QVERIFY(rig.RunUntil([&] { return rig.host.Logger().ReceiveCount() >= 3; }, 20000));
    rig.form().SetChecked("cbLogingData", false);
    QCOMPARE(LineCount(log), 4);
  }

 private:
  UiTestEnv env_;
};

NORD5_UI_TEST(DataLoggingWindowTest);

class QtTimersTest : public QObject {
  Q_OBJECT
 private slots:
  // An interval beyond the int milliseconds of a QTimer (24.8 days) is kept, not wrapped into
  // a negative or a short one.
  void LongIntervalIsKept() {
    ui::QtTimers timers;
    int fired = 0;
    timers.Start(3'000'000'000, false, [&] { ++fired; });
    const auto qt = timers.findChildren<QTimer*>();
    QCOMPARE(qt.size(), qsizetype(1));
    QVERIFY(qt[0]->isActive());
    QVERIFY(qt[0]->remainingTime() > 2'000'000'000);
    QTest::qWait(20);
    QCOMPARE(fired, 0);
  }

  // The chain of shorter shots a long interval runs as: one call at the end, single or periodic.
  void ChainFiresAtTheEnd() {
    ui::QtTimers timers;
    timers.max_qt_interval_ms = 20;
    int once = 0, every = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 once_at = -1, third_at = -1;
    timers.Start(70, false, [&] {
      ++once;
      once_at = clock.elapsed();
    });
    const TimerId periodic = timers.Start(50, true, [&] {
      if (++every == 3) third_at = clock.elapsed();
    });
    QVERIFY(QTest::qWaitFor([&] { return every >= 3; }, 5000));
    timers.Stop(periodic);
    QVERIFY(QTest::qWaitFor([&] { return once == 1; }, 5000));
    QVERIFY(once_at >= 70);
    QTest::qWait(100);
    QCOMPARE(once, 1);
    QVERIFY(third_at >= 150);  // three periods of 50 ms, not three links of 20
    QCOMPARE(timers.ActiveCount(), std::size_t{0});
  }
};

NORD5_UI_TEST(QtTimersTest);
#include "data_logging_window_test.moc"
