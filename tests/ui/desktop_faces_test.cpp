// What the window program takes from the desktop beside its windows: device-change events that
// arrive through the message loop, and reports handed to the shell.
#include <QtTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/dialogs.h"
#include "foundation/shell.h"
#include "foundation/timers.h"
#include "meterdata/report.h"
#include "sim/sim_serial_line.h"
#include "sim/virtual_meter.h"
#include "transport/usb_notifier.h"
#include "ui/main_window.h"
#include "ui/report_opener.h"
#include "ui/window_host.h"
#include "ui_test_env.h"

using namespace nord5;

namespace {

// A device source like the hidden window of Windows: no descriptor; it tells its owner from
// inside a window message that events are kept.
class MessageLoopMonitor final : public DeviceMonitor {
 public:
  int Fd() const override { return -1; }
  std::vector<DeviceEvent> Receive() override { return std::exchange(kept, {}); }
  void SetOnEvents(std::function<void()> fn) override { on_events = std::move(fn); }

  // The window message: keeps the event and tells the owner.
  void Message(DeviceChange change, const std::string& port) {
    kept.push_back(DeviceEvent{change, "tty", "", port});
    if (on_events) on_events();
  }

  std::vector<DeviceEvent> kept;
  std::function<void()> on_events;
};

}  // namespace

class DesktopFacesTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { env_.Reset(); }
  void DeviceEventsFromTheMessageLoopReachTheWindow();
  void ShellOpensEveryReportKind_data();
  void ShellOpensEveryReportKind();

 private:
  UiTestEnv env_;
};

void DesktopFacesTest::DeviceEventsFromTheMessageLoopReachTheWindow() {
  ManualClock clock;
  ManualTimers timers{clock};
  sim::VirtualMeter meter({}, clock);
  ui::TfmTermuloConfig window;
  auto source = std::make_unique<MessageLoopMonitor>();
  MessageLoopMonitor& monitor = *source;
  ui::MainWindowHost host(
      window, [&](const std::string&) { return std::make_unique<sim::SimSerialLine>(meter, clock); },
      std::make_unique<TUSBNotifier>(std::move(source)), &clock, &timers);
  QVERIFY(monitor.on_events);

  monitor.Message(DeviceChange::Removal, "COM7");
  monitor.Message(DeviceChange::Arrival, "COM8");
  // Not inside the window message: a message box there would block the sender.
  QVERIFY(host.Watcher()->LastEvent().DevNode.empty());
  QVERIFY(!monitor.kept.empty());
  QTRY_COMPARE(host.Watcher()->LastEvent().DevNode, std::string("COM8"));
  QVERIFY(monitor.kept.empty());
  QCOMPARE(host.Watcher()->LastEvent().Change, DeviceChange::Arrival);
}

void DesktopFacesTest::ShellOpensEveryReportKind_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<bool>("shell_starts");
  QTest::addColumn<QString>("error");
  QTest::newRow("spreadsheet") << 1 << true << "";
  QTest::newRow("spreadsheet, nothing started") << 1 << false << "Can't open MS Excel";
  QTest::newRow("word processor") << 2 << true << "";
  QTest::newRow("word processor, nothing started") << 2 << false << "Can't open MS Word";
  QTest::newRow("web page, nothing started") << 3 << false << "";
}

void DesktopFacesTest::ShellOpensEveryReportKind() {
  QFETCH(int, kind);
  QFETCH(bool, shell_starts);
  QFETCH(QString, error);
  const std::string path = env_.dir->filePath("Ataskaita \u017Eiema.xls").toStdString();
  RecordingShell shell;
  shell.result = shell_starts;
  ui::ShellReportOpener opener(shell);
  ScriptedDialogs dialogs;
  ManualClock clock;
  const std::vector<ReportGrid> grids = {{"Hours", {"Date", "E"}, {{"2026-12-13", "1.5"}}}};
  QCOMPARE(MakeReport(kind, path, grids, clock, dialogs, &opener), ReportOutcome::Written);
  QVERIFY(QFileInfo::exists(QString::fromStdString(path)));
  QCOMPARE(shell.opened, std::vector<std::string>{path});  // the same UTF-8 name the file got
  if (error.isEmpty()) {
    QVERIFY(dialogs.shown.empty());
  } else {
    QCOMPARE(dialogs.shown.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(dialogs.shown[0].Text), error);
  }
}

NORD5_UI_TEST(DesktopFacesTest);
#include "desktop_faces_test.moc"
