// The main window watches the open line's descriptor with a socket notifier. A read that ends
// inside the notifier's own handler closes the descriptor there; the notifier must not be
// switched on again afterwards, or Qt warns "QSocketNotifier: Invalid socket ... disabling".
// The reads go to nord5-meter-sim on a pseudo-terminal; any Qt warning during them fails the
// test.
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <functional>
#include <QtTest>

#include "foundation/dialogs.h"
#include "transport/comm_port.h"
#include "transport/port_list.h"
#include "transport/usb_notifier.h"
#include "ui/archive_tab.h"
#include "ui/main_window.h"
#include "ui/window_host.h"
#include "ui_test_env.h"

using namespace nord5;

namespace {

QStringList& Warnings() {
  static QStringList w;
  return w;
}

void FailOnWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtDebugMsg && type != QtInfoMsg) Warnings() << text;
}

}  // namespace

class LineNotifierTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { env_.Reset(); }

  void ReadsLeaveNoNotifierOnAClosedDescriptor() {
    QProcess sim;
    sim.start(QString(NORD5_BIN_DIR) + "/nord5-meter-sim", {});
    QVERIFY(sim.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([&] { return sim.canReadLine(); }, 10000));
    const std::string port = sim.readLine().trimmed().toStdString();
    ui::TfmTermuloConfig window;
    ScriptedDialogs dialogs;
    ui::MainWindowHost host{window, {},
                            std::make_unique<TUSBNotifier>(std::unique_ptr<DeviceMonitor>{})};
    host.SetDialogs(&dialogs);
    host.Port().PortList().AddExtraPort(port);
    host.Port().SetPort(port);

    Warnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler(FailOnWarnings);
    // Each read runs in an event loop of its own, as the program's main loop runs it (a
    // notifier deleted later outlives the next poll there).
    auto run = [&](const std::function<void()>& start) {
      QEventLoop loop;
      QTimer watch;
      QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (!host.Engine().Running()) loop.quit();
      });
      QTimer::singleShot(60000, &loop, [&] { loop.exit(1); });
      start();
      watch.start(20);
      return loop.exec() == 0;
    };
    bool idle = true;
    for (int read = 0; read < 2 && idle; ++read)
      idle = run([&] {
        window.Form().SetItemIndex("cbReadData", 0);  // "Current data": one answer
        window.Form().FireHandler("btReadData");
      });
    if (idle) idle = run([&] { window.Action("caReadConfiguration")->trigger(); });
    qInstallMessageHandler(previous);
    sim.terminate();
    sim.waitForFinished(5000);
    QVERIFY(idle);
    QVERIFY2(dialogs.shown.empty(), dialogs.shown.empty() ? "" : dialogs.shown[0].Text.c_str());
    QVERIFY2(Warnings().isEmpty(), qPrintable(Warnings().join('\n')));
    QCOMPARE(host.Archive().Grid().RowCount(), 2);
  }

 private:
  UiTestEnv env_;
};

NORD5_UI_TEST(LineNotifierTest);
#include "line_notifier_test.moc"
