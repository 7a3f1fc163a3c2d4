// "Read full configuration" that cannot start: the user's unsaved edits stay on the pages, and
// "Can't open COM port" says why under the message.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "ui/qt_seams.h"
#include "ui_test_env.h"
#include "window_rig.h"

using namespace nord5;

class RefusedReadTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { env_.Reset(); }

  // The two rows expect different refusals. Address 300 is above 255 and gives "Check parameters",
  // and a port that is not there gives "Can't open COM port".
  void RefusalKeepsThePages_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    QTest::newRow("address above 255") << "300" << "Virtual meter" << "Check parameters";
    QTest::newRow("port not there") << "254" << "/dev/ttyGONE" << "Can't open COM port";
  }
  void RefusalKeepsThePages() {
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, message);
    WindowRig r;
    // A first read that succeeds, so the pages hold a configuration and no message has been shown.
    QVERIFY(r.RunAndWait("caReadConfiguration"));
    QVERIFY(r.dialogs.shown.empty());
    // The line count must not change, which shows that the refusal opened no line for either row.
    const int opened = r.lines_opened;
    // Edits made after the read must survive the refused read.
    r.form().SetText("textBoxP1D", "1.234");  // an edit not yet written
    r.form().SetText("textBoxQf", "9.000E+0");
    r.window.findChild<QLineEdit*>("ledMBusAddr")->setText(address);
    r.host.Port().SetPort(port.toStdString());
    QVERIFY(r.RunAndWait("caReadConfiguration"));
    QCOMPARE(r.dialogs.Texts(), std::vector<std::string>{message.toStdString()});
    QCOMPARE(r.lines_opened, opened);
    QCOMPARE(r.form().Text("textBoxP1D"), std::string("1.234"));
    QCOMPARE(r.form().Text("textBoxQf"), std::string("9.000E+0"));
    QVERIFY(r.host.Engine().State().NoConfiguration);
    // Only the port failure is expected to carry a detail under its message.
    if (message == "Can't open COM port")
      QVERIFY(!r.dialogs.shown[0].Detail.empty());
  }

  // The reason is shown with the message, not behind a button.
  void ReasonIsShownUnderTheMessage() {
    QString informative;
    // The zero-delay timer fires once the modal box is running its event loop. The box's text is
    // read and the box accepted, so Error returns.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      informative = box->informativeText();
      box->accept();
    });
    ui::QtDialogs(nullptr).Error("Can't open COM port",
                                 "Permission denied: add your user to the dialout group");
    QCOMPARE(informative, QString("Permission denied: add your user to the dialout group"));
  }

 private:
  UiTestEnv env_;
};

NORD5_UI_TEST(RefusedReadTest);
#include "refused_read_test.moc"
