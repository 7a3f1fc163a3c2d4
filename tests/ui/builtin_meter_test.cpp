// The built-in meter's line wakes the driver when an answer byte has arrived, and only then.
#include "ui/builtin_meter.h"

#include <QtTest>

#include "transport/platform/fd_state.h"
#include "ui_test_env.h"

namespace {

// Whether the line wakes its driver within the time: its descriptor readable on Linux, its
// ready event signalled on Windows.
bool Wakes(const nord5::SerialLine& line, int timeout_ms) {
  return nord5::WaitLineReady(line.PollFd(), line.ReadyEvent(), timeout_ms);
}

bool Closed(const nord5::SerialLine& line) {
  return line.PollFd() == -1 && line.ReadyEvent() == nullptr;
}

}  // namespace

class BuiltinMeterTest : public QObject {
  Q_OBJECT
 private slots:
  void LineWakesWhenAnAnswerArrives();
};

void BuiltinMeterTest::LineWakesWhenAnAnswerArrives() {
  nord5::ui::BuiltinMeter meter;
  auto line = meter.CreateLine();
  QVERIFY(Closed(*line));
  QVERIFY(line->Open("Virtual meter"));
  QVERIFY(line->Apply(nord5::LineSettings{}));
  QVERIFY(!Closed(*line));
  QVERIFY(!Wakes(*line, 0));  // nothing on its way: the driver may sleep
  const std::uint8_t init[] = {0x10, 0x40, 0xFE, 0x3E, 0x16};
  QVERIFY(line->Write(init, sizeof init));
  // The answer E5h comes after the telegram has gone out at 2400 baud and the reply delay.
  QVERIFY(Wakes(*line, 5000));
  QVERIFY(line->InQueue() > 0);
  std::uint8_t got[8] = {};
  QCOMPARE(line->Read(got, sizeof got), 1L);
  QCOMPARE(int(got[0]), 0xE5);
  QVERIFY(!Wakes(*line, 50));  // taken: asleep again
  line->Close();
  QVERIFY(Closed(*line));
}

NORD5_UI_TEST(BuiltinMeterTest);
#include "builtin_meter_test.moc"
