// The main window with its engine host on a virtual meter: reading and writing the
// configuration, the address box, the close guard and the second instance.
#include "ui/main_window.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QtTest>

#include "foundation/clock.h"
#include "foundation/dialogs.h"
#include "foundation/settings.h"
#include "foundation/timers.h"
#include "foundation/utils.h"
#include "sim/sim_serial_line.h"
#include "sim/virtual_meter.h"
#include "ui/single_instance.h"
#include "ui/status_panels.h"
#include "ui/window_host.h"
#include "ui_test_env.h"
#include "window_rig.h"

using namespace nord5;

namespace {

using Rig = WindowRig;

// Formats v as eight upper-case hexadecimal digits with leading zeros, so 0xAB12CD becomes
// "00AB12CD". This is the form the identification field shows, and the form that is typed into the
// address box in "Device ID" mode.
std::string Hex8(std::uint32_t v) {
  return QString("%1").arg(v, 8, 16, QChar('0')).toUpper().toStdString();
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls init before every test function and every data row, so each case starts from a
  // freshly reset environment and does not see settings or files left by an earlier one.
  void init() { env_.Reset(); }
  void TitleCarriesTheFileVersion();
  void ReadConfigurationFillsThePages();
  void WrittenConfigurationReadsBack();
  void TestModeMeterIsAskedForTheJumper();
  void ButtonsReachTheMeter();
  void SecondaryAddressingByDeviceId();
  void SavedConfigurationLoadsBack();
  void BadParametersShowTheInput_data();
  void BadParametersShowTheInput();
  void AddressBoxRules();
  void RulesPassKeepsControlsInTheirState();
  void StoredAddressThatIsNoNumber();
  void AddressAbove255IsRefused();
  void MBusAddressFieldIsLimitedTo250();
  void TypingFilters_data();
  void TypingFilters();
  void CloseGuardAsksWhileCommunicating();
  void SecondInstanceSignalsTheFirst();
  void SecondProcessExitsWithZero();
  void TitleOnX11IsExactlyTheTitle();

 private:
  UiTestEnv env_;
};

// The expected title is the same string that TitleOnX11IsExactlyTheTitle looks for on the X
// server, so a change to the title or version must be made in both.
void MainWindowTest::TitleCarriesTheFileVersion() {
  ui::TfmTermuloConfig w;
  QCOMPARE(w.windowTitle(), QString("VARMELINOX NORD5 User configurator [v1.0.0.0]"));
}

void MainWindowTest::ReadConfigurationFillsThePages() {
  Rig r;
  // Saving is off before any read, because there is nothing yet to save. The same action is
  // expected to be on after the read.
  QVERIFY(!r.window.Action("caSaveConfiguration")->isEnabled());
  QVERIFY(r.RunAndWait("caReadConfiguration"));
  QVERIFY2(r.dialogs.shown.empty(),
           r.dialogs.shown.empty() ? "" : r.dialogs.shown.front().Text.c_str());
  FormView& f = r.form();
  // Live values, identity, calibration grids and the user configuration.
  QCOMPARE(f.Text("textActDeviceID"), Hex8(r.meter.Identification()));
  QVERIFY(f.Text("edHeatingEnergy").find("MWh") != std::string::npos);
  // "XXXXXX" is what these cells and fields hold before a read. A different value proves that the
  // read filled the calibration grids and the calibration fields.
  QVERIFY(f.Cell("dataGridView_Q", 0, 1) != "XXXXXX");
  QVERIFY(f.Cell("tempDataGridView", 0, 1) != "XXXXXX");
  QVERIFY(f.Text("textBoxQf") != "XXXXXX");
  QVERIFY(f.Text("textBoxThreshold1") != "XXXXXX");
  QCOMPARE(f.Text("edManufac"), DecodeManufacturer(r.meter.Manufacturer()));
  QCOMPARE(f.Text("edManufacture1"), f.Text("edManufac"));
  // Panel 1 is set by the read itself. Panel 2, which shows the device mode, only follows after an
  // explicit rules pass.
  QCOMPARE(r.window.Status().Text(1), QString("Done"));
  r.window.RunStateRules();
  QCOMPARE(r.window.Status().Text(2), QString("Device in manufacturer mode"));
  QVERIFY(r.window.Status().Text(3).startsWith("Virtual meter[2400,Even,1]"));
  // The rules now allow writing, saving and editing.
  QVERIFY(r.window.Action("caWriteConfiguration")->isEnabled());
  QVERIFY(r.window.Action("caSaveConfiguration")->isEnabled());
  QVERIFY(f.Enabled("gbPulsChannel1"));
  // Closing the port is expected to be off once the read has finished, because no exchange is
  // running any more.
  QVERIFY(!r.window.Action("caClosePort")->isEnabled());
}

void MainWindowTest::WrittenConfigurationReadsBack() {
  Rig r;
  QVERIFY(r.RunAndWait("caReadConfiguration"));
  r.form().SetText("numericUpDown_mDay", "17");
  r.form().SetText("textBoxQf", "2.5");
  QVERIFY(r.RunAndWait("caCheckManufacturerJumper"));  // "Write full configuration"
  QVERIFY2(r.dialogs.shown.empty(),
           r.dialogs.shown.empty() ? "" : r.dialogs.shown.front().Text.c_str());
  // Monthly reporting day: low byte 0xE0 + day at Cfg 146; the write ends with a fresh read.
  QCOMPARE(int(r.meter.ConfigBlock()[146]), 0xE0 + 17);
  QCOMPARE(r.form().Text("numericUpDown_mDay"), std::string("17"));
  // "2.5" comes back as "2.500E+0" because the fields are refilled from the fresh read in the
  // exponent format, not left as they were typed.
  QCOMPARE(r.form().Text("textBoxQf"), std::string("2.500E+0"));
}

void MainWindowTest::TestModeMeterIsAskedForTheJumper() {
  sim::MeterOptions test_mode;
  // Mode byte 0x04 is what the status reads as "Device in test mode", as the next lines check.
  test_mode.mode = 0x04;
  Rig r(test_mode);
  QVERIFY(r.RunAndWait("caReadConfiguration"));
  r.window.RunStateRules();
  QCOMPARE(r.window.Status().Text(2), QString("Device in test mode"));
  // The rules keep the full write off; run it anyway: the mode check asks, No ends it.
  QVERIFY(!r.window.Action("caCheckManufacturerJumper")->isEnabled());
  QVERIFY(r.form().Enabled("gbPulsChannel1"));
  // The answer is queued before the action so that the Yes/No question finds it. With No the write
  // stops after the question, and that question is the only dialog shown.
  r.dialogs.QueueAnswer(MsgResult::No);
  r.window.Action("caCheckManufacturerJumper")->setEnabled(true);
  // The write is still expected to come back idle (true) although the answer ended it early.
  QVERIFY(r.RunAndWait("caCheckManufacturerJumper"));
  QCOMPARE(r.dialogs.Texts(), std::vector<std::string>{"Check manufacturer jumper"});
  QCOMPARE(r.dialogs.shown[0].Icon, MsgIcon::Warning);
  QCOMPARE(r.dialogs.shown[0].Buttons, MsgButtons::YesNo);
}

void MainWindowTest::ButtonsReachTheMeter() {
  Rig r;
  QVERIFY(r.RunAndWait("caReadConfiguration"));
  auto press = [&r](const char* button) {
    // Fires the form's handler directly instead of clicking a widget, then waits until the engine
    // is idle again. A false result means the wait failed.
    r.form().FireHandler(button);
    return r.WaitUntilIdle();
  };
  // "Set" of the primary address.
  r.form().SetText("textActMBusAddr", "17");
  QVERIFY(press("btSetMBusAddress"));
  QCOMPARE(int(r.meter.PrimaryAddress()), 17);
  // Raw memory read of the mode byte 10033h, typed as hexadecimal.
  r.window.Action("caAdvaced")->trigger();
  // With the hexadecimal address box checked, "10033" is read as 0x10033. One byte is read, and
  // the value box is emptied first so that the shown result is surely new.
  r.form().SetChecked("cbAddrHEX", true);
  r.form().SetText("edAddr", "10033");
  r.form().SetText("spByte", "1");
  r.form().SetText("edValue", "");
  QVERIFY(press("btRead"));
  QVERIFY2(r.dialogs.shown.empty(),
           r.dialogs.shown.empty() ? "" : r.dialogs.shown.front().Text.c_str());
  // 0x22 is 34 in decimal. The data box is still in decimal mode here, and checking cbDataHEX
  // below shows the same byte as "22".
  QCOMPARE(r.form().Text("edValue"), std::string("34"));  // manufacturer mode 22h, in decimal
  r.form().SetChecked("cbDataHEX", true);
  QVERIFY(press("btRead"));
  QCOMPARE(r.form().Text("edValue"), std::string("22"));
  // A value that is no number is refused before anything is sent.
  r.form().SetChecked("cbDataHEX", false);
  // "1x" cannot be parsed as a decimal number. The press still ends idle, and the only dialog is
  // "Check parameters".
  r.form().SetText("edValue", "1x");
  QVERIFY(press("btWrite"));
  QCOMPARE(r.dialogs.Texts(), std::vector<std::string>{"Check parameters"});
}

void MainWindowTest::SecondaryAddressingByDeviceId() {
  Rig r;
  r.window.findChild<QRadioButton*>("rbDeviceID")->click();
  auto* box = r.window.findChild<QLineEdit*>("ledMBusAddr");
  // In "Device ID" mode the box takes the meter's identification as eight hexadecimal digits, so
  // the read addresses the meter secondarily.
  box->setText(QString::fromStdString(Hex8(r.meter.Identification())));
  QVERIFY(r.RunAndWait("caReadConfiguration"));
  QVERIFY2(r.dialogs.shown.empty(),
           r.dialogs.shown.empty() ? "" : r.dialogs.shown.front().Text.c_str());
  // After the secondary read the engine state's NoConfiguration flag is expected to be set.
  QVERIFY(r.host.Engine().State().NoConfiguration);
}

void MainWindowTest::SavedConfigurationLoadsBack() {
  Rig r;
  QVERIFY(r.RunAndWait("caReadConfiguration"));
  const std::string qf = r.form().Text("textBoxQf");
  const QString path = env_.dir->filePath("meter.meterConfig");
  // A file path is queued before each action that asks for a file, both the save and the load.
  r.dialogs.QueueFile(path.toStdString());
  r.window.Action("caSaveConfiguration")->trigger();
  // The saved file must be exactly 748 bytes long.
  QCOMPARE(QFileInfo(path).size(), qint64(748));
  QCOMPARE(r.dialogs.file_requests.back().Title, std::string("Save configuration file"));
  // Overwriting the flow coefficient before the load proves that the load, not the earlier read,
  // puts the value back.
  r.form().SetText("textBoxQf", "9.000E+0");
  r.dialogs.QueueFile(path.toStdString());
  r.window.Action("caLoadConfiguration")->trigger();
  QVERIFY(r.dialogs.shown.empty());
  QCOMPARE(r.form().Text("textBoxQf"), qf);
  // The folder is remembered for the next dialog.
  QCOMPARE(
      QDir(QString::fromStdString(SettingsValue(SettingsMode::Read, "ConfigFilePath", "").Text())),
      QDir(env_.dir->path()));
}

void MainWindowTest::BadParametersShowTheInput_data() {
  // A col of -1 means the control is a line edit. Otherwise the bad text goes into grid cell (col,
  // row). The page column holds the object name of the page that must be current afterwards.
  QTest::addColumn<QString>("control");
  QTest::addColumn<int>("col");
  QTest::addColumn<int>("row");
  QTest::addColumn<QString>("page");
  QTest::newRow("identification") << "textActDeviceID" << -1 << -1 << "tbActual";
  QTest::newRow("flow coefficient") << "textBoxQf" << -1 << -1 << "tbVarme2";
  QTest::newRow("temperature grid cell") << "tempDataGridView" << 1 << 2 << "tbVarme2";
  QTest::newRow("flow grid cell") << "dataGridView_Qt" << 2 << 5 << "tbVarme2";
}

void MainWindowTest::BadParametersShowTheInput() {
  // "Bad parameters" stays as it is; the input that could not be read is brought to the front,
  // focused and selected, so the technician sees which one.
  QFETCH(QString, control);
  QFETCH(int, col);
  QFETCH(int, row);
  QFETCH(QString, page);
  Rig r;
  // The window is shown and made active because QApplication::focusWidget only reports a widget of
  // the active window.
  r.window.show();
  r.window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&r.window));
  QVERIFY(r.RunAndWait("caReadConfiguration"));
  r.window.Action("caAdvaced")->trigger();  // the calibration pages
  r.window.RunStateRules();
  // A page is brought to the front first, so the check on the current page depends on what the
  // refused write selects.
  r.window.Pages().setCurrentIndex(2);
  if (col < 0) {
    r.form().SetText(control.toStdString(), "1x5");
  } else {
    r.form().SetCell(control.toStdString(), col, row, "1x5");
  }
  // Snapshot of the first 256 configuration bytes. Comparing it at the end proves that nothing
  // reached the meter.
  const std::vector<std::uint8_t> before(r.meter.ConfigBlock(), r.meter.ConfigBlock() + 256);
  r.window.Action("caWriteConfiguration")->trigger();
  QCOMPARE(r.dialogs.Texts(), std::vector<std::string>{"Bad parameters"});
  // The refusal happens before any exchange starts, so the engine is not running.
  QVERIFY(!r.host.Engine().Running());
  QCOMPARE(r.window.Pages().currentWidget()->objectName(), page);
  QWidget* input = r.window.findChild<QWidget*>(control);
  QCOMPARE(QApplication::focusWidget(), input);
  if (auto* e = qobject_cast<QLineEdit*>(input)) {
    QCOMPARE(e->selectedText(), QString("1x5"));
  } else {
    auto* g = qobject_cast<QTableWidget*>(input);
    QCOMPARE(g->currentRow(), row);
    QCOMPARE(g->currentColumn(), col);
    QVERIFY(g->currentItem()->isSelected());
  }
  QVERIFY(std::equal(before.begin(), before.end(), r.meter.ConfigBlock()));
}

void MainWindowTest::RulesPassKeepsControlsInTheirState() {
  // A pass whose inputs did not change still puts back what other code switched.
  ui::TfmTermuloConfig w;
  // The first pass enables reading. The manual changes below leave the rules' inputs untouched,
  // yet the second pass must undo them.
  w.RunStateRules();
  QVERIFY(w.Action("caReadConfiguration")->isEnabled());
  w.Action("caReadConfiguration")->setEnabled(false);
  w.Form().SetVisible("gbUnlookDevice", true);
  w.RunStateRules();
  QVERIFY(w.Action("caReadConfiguration")->isEnabled());
  QVERIFY(!w.Form().Visible("gbUnlookDevice"));
  // A changed input is followed: advanced mode shows its pages.
  const int varme = w.Pages().indexOf(w.findChild<QWidget*>("tbVARME"));
  QVERIFY(!w.Pages().isTabVisible(varme));
  w.Action("caAdvaced")->trigger();
  w.RunStateRules();
  QVERIFY(w.Pages().isTabVisible(varme));
}

void MainWindowTest::AddressBoxRules() {
  ui::TfmTermuloConfig w;
  auto* box = w.findChild<QLineEdit*>("ledMBusAddr");
  auto* mbus = w.findChild<QRadioButton*>("rbMBusAddr");
  auto* id = w.findChild<QRadioButton*>("rbDeviceID");
  // With no stored address the box starts at "254".
  QCOMPARE(box->text(), QString("254"));
  box->selectAll();
  // Every keystroke that leaves a number in the box stores it, so "1" and then "12" are written to
  // the settings.
  QTest::keyClicks(box, "12");
  QCOMPARE(SettingsValue(SettingsMode::Read, "MBusAddress", "").Text(), std::string("12"));
  QTest::keyClicks(box, "x");  // "12x" is no number: nothing stored
  QCOMPARE(SettingsValue(SettingsMode::Read, "MBusAddress", "").Text(), std::string("12"));
  // "Device ID  :" empties the box to "0" without touching the stored address.
  id->click();
  QCOMPARE(box->text(), QString("0"));
  QTest::keyClicks(box, "1234");
  QCOMPARE(SettingsValue(SettingsMode::Read, "MBusAddress", "").Text(), std::string("12"));
  QVERIFY(!w.AddressModeMBus());
  // Back in "MBus addr.:" mode the box shows the stored "12" again. The "1234" typed in Device ID
  // mode was never stored.
  mbus->click();
  QCOMPARE(box->text(), QString("12"));
}

void MainWindowTest::AddressAbove255IsRefused() {
  Rig r;
  auto* box = r.window.findChild<QLineEdit*>("ledMBusAddr");
  box->selectAll();
  // The digit filter drops "a" and "x", so the box receives "3", "30" and "300" in turn.
  QTest::keyClicks(box, "3a0x0");  // digits only in "MBus addr.:" mode
  QCOMPARE(box->text(), QString("300"));
  // Every change is stored while it is an address: "30" was, "300" is not.
  QCOMPARE(SettingsValue(SettingsMode::Read, "MBusAddress", "").Text(), std::string("30"));
  // 300 would reach the meter at 44: refused before the port is even opened.
  QVERIFY(r.RunAndWait("caReadConfiguration"));
  QCOMPARE(r.dialogs.Texts(), std::vector<std::string>{"Check parameters"});
  // lines_opened counts the lines the rig created, so 0 shows that no serial line was opened for
  // the refused address.
  QCOMPARE(r.lines_opened, 0);
  // 255 keeps its M-Bus meaning (broadcast): stored, and the exchange starts.
  box->selectAll();
  QTest::keyClicks(box, "255");
  QCOMPARE(SettingsValue(SettingsMode::Read, "MBusAddress", "").Text(), std::string("255"));
  r.dialogs.shown.clear();
  r.window.Action("caReadConfiguration")->trigger();
  QVERIFY(r.host.Engine().Running());
  QCOMPARE(r.lines_opened, 1);
  // The exchange is stopped here so that the rig is not destroyed while a read is still running.
  r.host.Engine().StopExchange();
  QVERIFY(r.dialogs.shown.empty());
  // "Device ID  :" takes hexadecimal digits again.
  r.window.findChild<QRadioButton*>("rbDeviceID")->click();
  box->selectAll();
  // In Device ID mode the letters A to F pass the filter, while in M-Bus mode "a" was dropped.
  QTest::keyClicks(box, "00AB12CD");
  QCOMPARE(box->text(), QString("00AB12CD"));
}

void MainWindowTest::StoredAddressThatIsNoNumber() {
  // A stored address that is not a number is replaced by the default 254. Building the window
  // writes 254 back to the settings.
  SettingsValue(SettingsMode::Write, "MBusAddress", "abc");
  ui::TfmTermuloConfig w;
  QCOMPARE(w.AddressText(), QString("254"));
  QCOMPARE(SettingsValue(SettingsMode::Read, "MBusAddress", "").Text(), std::string("254"));
}

void MainWindowTest::MBusAddressFieldIsLimitedTo250() {
  ui::TfmTermuloConfig w;
  auto* e = w.findChild<QLineEdit*>("textActMBusAddr");
  e->setEnabled(true);
  e->clear();
  // Typing "2", "5", "1" gives "251", which is above the 250 limit, and the field shows "250"
  // instead.
  QTest::keyClicks(e, "251");
  QCOMPARE(e->text(), QString("250"));
  e->clear();
  QTest::keyClicks(e, "2a5");  // letters are dropped by the digit filter
  QCOMPARE(e->text(), QString("25"));
}

void MainWindowTest::TypingFilters_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<bool>("hex");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("shown");
  // Each row types the text into a fresh window. "hex" checks both hexadecimal boxes first, which
  // changes what edAddr and edValue accept.
  QTest::newRow("calibration comma") << "textBoxR1lo" << false << "1,5"
                                     << "1.5";
  // A comma is shown as a point, and a second point is dropped, so "1.5.2" shows as "1.52".
  QTest::newRow("calibration second point") << "textBoxR1lo" << false << "1.5.2"
                                            << "1.52";
  QTest::newRow("calibration exponent") << "textBoxTEMP_MAX" << false << "-1e3x"
                                        << "-1e3";
  QTest::newRow("identity digits") << "textActDeviceID" << false << "12ab34"
                                   << "1234";
  // Only letters are kept in this field, and they are shown in upper case: "z1vq" shows as "ZVQ".
  QTest::newRow("manufacturer letters") << "edManufacture1" << false << "z1vq"
                                        << "ZVQ";
  QTest::newRow("address decimal") << "edAddr" << false << "10a8"
                                   << "108";
  QTest::newRow("address hex") << "edAddr" << true << "10a8g"
                               << "10A8";
  QTest::newRow("value hex") << "edValue" << true << "ff"
                             << "FF";
}

void MainWindowTest::TypingFilters() {
  QFETCH(QString, field);
  QFETCH(bool, hex);
  QFETCH(QString, typed);
  QFETCH(QString, shown);
  ui::TfmTermuloConfig w;
  auto* e = w.findChild<QLineEdit*>(field);
  QVERIFY(e);
  // The field is enabled and made writable first, so that typing reaches the filter even where the
  // window starts it disabled or read-only.
  e->setEnabled(true);
  e->setReadOnly(false);
  e->clear();
  if (hex) {
    w.Form().SetChecked("cbAddrHEX", true);
    w.Form().SetChecked("cbDataHEX", true);
  }
  QTest::keyClicks(e, typed);
  QCOMPARE(e->text(), shown);
}

void MainWindowTest::CloseGuardAsksWhileCommunicating() {
  Rig r;
  r.window.show();
  // With no exchange running, close succeeds without any question.
  QVERIFY(r.window.close());  // idle: no question
  QVERIFY(r.dialogs.shown.empty());
  r.window.show();
  r.window.Action("caReadConfiguration")->trigger();
  QVERIFY(r.host.Engine().Running());
  r.dialogs.QueueAnswer(MsgResult::No);
  // During a read the close guard asks, and the queued No keeps the window open. The Yes queued
  // next lets close succeed.
  QVERIFY(!r.window.close());
  QCOMPARE(r.dialogs.shown.size(), std::size_t(1));
  QCOMPARE(r.dialogs.shown[0].Text, std::string("Now device communicate. Close program anyway?"));
  QCOMPARE(r.dialogs.shown[0].Icon, MsgIcon::Warning);
  QCOMPARE(r.dialogs.shown[0].Buttons, MsgButtons::YesNo);
  r.dialogs.QueueAnswer(MsgResult::Yes);
  QVERIFY(r.window.close());
  // The exchange that was still running is stopped before the rig is destroyed.
  r.host.Engine().StopExchange();
}

void MainWindowTest::SecondInstanceSignalsTheFirst() {
  // The process id in the name keeps concurrent test runs from meeting each other's instance.
  const QString name = "nord5-ui-test-" + QString::number(QCoreApplication::applicationPid());
  ui::SingleInstance first(name);
  // Signalling waits at most 200 ms. Before Listen nobody answers, so it fails.
  QVERIFY(!first.SignalRunningInstance(200));  // nobody there yet
  QVERIFY(first.Listen());
  QSignalSpy spy(&first, &ui::SingleInstance::activationRequested);
  ui::SingleInstance second(name);
  QVERIFY(second.SignalRunningInstance(200));
  // The first instance must emit activationRequested within five seconds of being signalled.
  QVERIFY(spy.wait(5000));
}

void MainWindowTest::SecondProcessExitsWithZero() {
#ifdef Q_OS_WIN
  QSKIP("waits for the first program's local socket file, which Windows has not");
#endif
  const QString exe = QString(NORD5_BIN_DIR) + "/nord5-config";
  if (!QFileInfo::exists(exe)) QSKIP("nord5-config is not built");
  QTemporaryDir tmp;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // The data folder and TMPDIR point into a temporary folder, so both programs keep their files
  // there and meet each other through the socket in it.
  env.insert("XDG_DATA_HOME", tmp.filePath("data"));
  env.insert("TMPDIR", tmp.path());  // the local socket lives here
  QProcess first;
  first.setProcessEnvironment(env);
  first.start(exe, {});
  QVERIFY(first.waitForStarted());
  const QString socket = tmp.filePath(ui::SingleInstance::DefaultName());
  // The second program starts only once the first one's socket file exists; started earlier, it
  // would find nobody to signal.
  QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 20000));
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(exe, {});
  QVERIFY(second.waitForFinished(20000));
  QCOMPARE(second.exitStatus(), QProcess::NormalExit);
  QCOMPARE(second.exitCode(), 0);
  // Signalling must not stop the first program, which is then terminated, or killed if it has not
  // ended within five seconds.
  QCOMPARE(first.state(), QProcess::Running);
  first.terminate();
  if (!first.waitForFinished(5000)) first.kill();
}

void MainWindowTest::TitleOnX11IsExactlyTheTitle() {
#ifdef Q_OS_WIN
  QSKIP("X11 only");
#endif
  // The platform plugin of X11 appends an application display name to window titles; the
  // program's title must reach the window manager as it is.
  const QString exe = QString(NORD5_BIN_DIR) + "/nord5-config";
  if (!QFileInfo::exists(exe)) QSKIP("nord5-config is not built");
  if (QStandardPaths::findExecutable("xvfb-run").isEmpty() ||
      QStandardPaths::findExecutable("xwininfo").isEmpty())
    QSKIP("needs xvfb-run and xwininfo (packages xvfb, x11-utils)");
  QTemporaryDir tmp;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Removing QT_QPA_PLATFORM lets the program choose its platform plugin under the X server that
  // xvfb-run starts, instead of offscreen.
  env.remove("QT_QPA_PLATFORM");
  env.insert("XDG_DATA_HOME", tmp.filePath("data"));
  env.insert("TMPDIR", tmp.path());
  QProcess x;
  x.setProcessEnvironment(env);
  // Waits until a top-level window carries the program's title, then lists the titles.
  const QString script =
      "\"$0\" & p=$!; for i in $(seq 1 300); do sleep 0.2; "
      "xwininfo -root -tree | grep -q 'VARMELINOX NORD5' && break; done; "
      "xwininfo -root -tree | grep 'VARMELINOX NORD5'; kill $p; wait $p";
  // xvfb-run -a picks a free display number. The executable is passed as $0 of the script, which
  // polls up to 300 times at 0.2 s, about a minute, then prints the matching window lines and
  // stops the program.
  x.start("xvfb-run", {"-a", "sh", "-c", script, exe});
  // A sanitizer build on a busy machine can take many seconds to show its window.
  QVERIFY(x.waitForFinished(120000));
  const QString out = QString::fromLocal8Bit(x.readAllStandardOutput());
  const QString err = QString::fromLocal8Bit(x.readAllStandardError());
  if (err.contains("xvfb-run: error")) QSKIP(qPrintable("the X server did not start: " + err));
  // xwininfo prints each name in quotes followed by a colon. Matching the closing quote and colon
  // fails if anything was appended to the title.
  QVERIFY2(out.contains("\"VARMELINOX NORD5 User configurator [v1.0.0.0]\":"),
           qPrintable(out + err));
}

NORD5_UI_TEST(MainWindowTest);
#include "main_window_test.moc"
