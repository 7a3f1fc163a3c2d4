// "Program options" and the device watcher reactions of the main window and of the dialog.
#include "ui/options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "foundation/clock.h"
#include "foundation/dialogs.h"
#include "foundation/settings.h"
#include "sim/sim_serial_line.h"
#include "sim/virtual_meter.h"
#include "transport/port_list.h"
#include "ui/main_window.h"
#include "ui/window_host.h"
#include "ui_test_env.h"

using namespace nord5;

namespace {

// Bundles a virtual meter, the main window, scripted dialogs and the host that joins them. Members
// are built in declaration order and destroyed in reverse, so the host goes before the meter that
// its line factory reaches through `this`.
struct Rig {
  sim::VirtualMeter meter;
  ui::TfmTermuloConfig window;
  ScriptedDialogs dialogs;
  ui::MainWindowHost host;
  Rig()
      : meter({}, SystemClock::Instance()),
        host(
            window,
            [this](const std::string&) -> std::unique_ptr<SerialLine> {
              // The port name is ignored: whatever port is chosen, the host opens a simulated line
              // that talks to this rig's meter.
              return std::make_unique<sim::SimSerialLine>(meter, SystemClock::Instance());
            },
            std::make_unique<TUSBNotifier>(std::unique_ptr<DeviceMonitor>{})) {
    // The host's message boxes go to the scripted dialogs, which lets tests read what was shown
    // from r.dialogs.shown.
    host.SetDialogs(&dialogs);
  }
};

// A notifier with no monitor, so a dialog given it reacts to device changes only when a test
// injects them.
std::unique_ptr<TUSBNotifier> NoWatcher() {
  return std::make_unique<TUSBNotifier>(std::unique_ptr<DeviceMonitor>{});
}

// Finds a radio button by the object name "<group>_<i>", for example "BaudRate_3". It returns null
// if there is no such button, and callers dereference the result without a check.
QRadioButton* Item(QWidget& dlg, const char* group, int i) {
  return dlg.findChild<QRadioButton*>(QString("%1_%2").arg(group).arg(i));
}

}  // namespace

class OptionsDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { env_.Reset(); }
  void OnlyTheMBusLineFormatCanBeChosen();
  void OkWithoutChangeStoresNothing();
  void OkAfterChangeStoresTheSettings();
  void DialogWatcherRefreshesThePortList();
  void DialogFollowsVirtualPorts();
  void UnpluggingDuringAnExchangeWarnsOfTheLostPort();
  void PluggingDuringAnExchangeEndsItSilently();
  void PortNamesAreDrawnInTheTextColour();

 private:
  UiTestEnv env_;
};

void OptionsDialogTest::OnlyTheMBusLineFormatCanBeChosen() {
  Rig r;
  // 9600 is stored before the dialog opens. The dialog must still show it as checked at index 5,
  // even though that button stays disabled.
  r.host.Port().PC().FBaudRate = TBaudRate::br_9600;  // stored earlier, e.g. by hand
  ui::TfmOptions dlg(r.host.Port(), &r.window, {}, NoWatcher());
  QVERIFY(Item(dlg, "BaudRate", 5)->isChecked());
  QVERIFY(!Item(dlg, "BaudRate", 5)->isEnabled());
  // In each of the four groups only one button may be chosen. In this baud-rate loop that is index
  // 3, which applies as br_2400.
  for (int i = 0; i < 10; ++i) QCOMPARE(Item(dlg, "BaudRate", i)->isEnabled(), i == 3);
  for (int i = 0; i < 4; ++i) QCOMPARE(Item(dlg, "Bits", i)->isEnabled(), i == 3);
  for (int i = 0; i < 5; ++i) QCOMPARE(Item(dlg, "cbParityList1", i)->isEnabled(), i == 2);
  for (int i = 0; i < 3; ++i) QCOMPARE(Item(dlg, "StopBits", i)->isEnabled(), i == 0);
  // Apply starts disabled, is enabled by a change, and is disabled again once SetAplly has written
  // the value to the port.
  QVERIFY(!dlg.ApplyEnabled());
  Item(dlg, "BaudRate", 3)->click();
  QVERIFY(dlg.ApplyEnabled());
  dlg.SetAplly();
  QCOMPARE(r.host.Port().BaudRate(), TBaudRate::br_2400);
  QVERIFY(!dlg.ApplyEnabled());
  // The ampersand marks the mnemonic letter in Qt's button text.
  QCOMPARE(dlg.findChild<QPushButton*>("btAplly")->text(), QString("&Apply"));
}

void OptionsDialogTest::OkWithoutChangeStoresNothing() {
  Rig r;
  // The port is stored before the dialog opens. Accepting without any change must leave the stored
  // text as it was.
  SettingsValue(SettingsMode::Write, "Port", "/dev/ttyS7", kComSettings);
  ui::TfmOptions dlg(r.host.Port(), &r.window, {}, NoWatcher());
  dlg.accept();
  QCOMPARE(SettingsValue(SettingsMode::Read, "Port", "", kComSettings).Text(),
           std::string("/dev/ttyS7"));
}

void OptionsDialogTest::OkAfterChangeStoresTheSettings() {
  Rig r;
  ui::TfmOptions dlg(r.host.Port(), &r.window, {}, NoWatcher());
  auto* ports = dlg.findChild<QListWidget*>("lvMBusPort");
  const auto found = ports->findItems("Virtual meter", Qt::MatchExactly);
  QCOMPARE(found.size(), 1);
  ports->setCurrentItem(found[0]);
  // setCurrentItem does not emit itemClicked, so the signal is emitted by hand to run the dialog's
  // click handling.
  emit ports->itemClicked(found[0]);
  dlg.findChild<QCheckBox*>("DTR")->click();
  // The state is read after the click, not assumed, because the starting DTR value depends on what
  // is stored.
  const bool dtr = dlg.findChild<QCheckBox*>("DTR")->isChecked();
  dlg.accept();
  QCOMPARE(r.host.Port().Port(), std::string("Virtual meter"));
  QCOMPARE(SettingsValue(SettingsMode::Read, "Port", "", kComSettings).Text(),
           std::string("Virtual meter"));
  QCOMPARE(SettingsValue(SettingsMode::Read, "DTR", "", kComSettings).AsBool(), dtr);
}

void OptionsDialogTest::DialogWatcherRefreshesThePortList() {
  Rig r;
  // A reference to the port list the dialog reads. The test edits the list before each injected
  // event so that the refresh sees the change.
  TPortList& list = r.host.Port().PortList();
  list.AddExtraPort("/dev/ttyUSB7");
  r.host.Port().SetPort("/dev/ttyUSB7");
  ui::TfmOptions dlg(r.host.Port(), &r.window, {}, NoWatcher());
  auto* ports = dlg.findChild<QListWidget*>("lvMBusPort");
  QVERIFY(ports->currentItem() && ports->currentItem()->text() == "/dev/ttyUSB7");
  list.RemoveExtraPort("/dev/ttyUSB7");
  dlg.Watcher()->InjectEvent(DeviceChange::Removal);
  QVERIFY(ports->findItems("/dev/ttyUSB7", Qt::MatchExactly).isEmpty());
  // After the selected port disappears, no item may be left selected.
  QVERIFY(ports->selectedItems().isEmpty());
  list.AddExtraPort("/dev/ttyUSB7");
  dlg.Watcher()->InjectEvent(DeviceChange::Arrival);
  // After the port returns, it becomes current again, because the port's setting still names it.
  QVERIFY(ports->currentItem() && ports->currentItem()->text() == "/dev/ttyUSB7");
}

void OptionsDialogTest::DialogFollowsVirtualPorts() {
#ifdef Q_OS_WIN
  QSKIP("virtual meters publish no ports on Windows");
#endif
  // A simulator started while the dialog is open publishes its port in a folder that may not
  // exist yet; the list follows without any device event.
  QTemporaryDir runtime;
  // qgetenv gives a null array when the variable is unset. The null check further down tells that
  // case apart from an empty value.
  const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  {
    Rig r;
    ui::TfmOptions dlg(r.host.Port(), &r.window, {}, NoWatcher());
    auto* ports = dlg.findChild<QListWidget*>("lvMBusPort");
    // The user picks a port and has not applied it yet.
    const auto virt = ports->findItems("Virtual meter", Qt::MatchExactly);
    QCOMPARE(virt.size(), 1);
    ports->setCurrentItem(virt[0]);
    emit ports->itemClicked(virt[0]);
    const QString folder = runtime.filePath("nord5-ports");
    const QString link = folder + "/nord5-meter-1";
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(QFile::link("/dev/null", link));
    // Waits up to 10000 ms while processing events, since the list must pick up the link without
    // any injected event. The entry is expected to be the link's full path.
    QTRY_VERIFY_WITH_TIMEOUT(!ports->findItems(link, Qt::MatchExactly).isEmpty(), 10000);
    // A choice not yet applied stays current while the list changes around it.
    QVERIFY(ports->currentItem() && ports->currentItem()->text() == "Virtual meter");
    QVERIFY(QFile::remove(link));
    QTRY_VERIFY_WITH_TIMEOUT(ports->findItems(link, Qt::MatchExactly).isEmpty(), 10000);
  }
  if (before.isNull()) {
    qunsetenv("XDG_RUNTIME_DIR");
  } else {
    qputenv("XDG_RUNTIME_DIR", before);
  }
}

void OptionsDialogTest::UnpluggingDuringAnExchangeWarnsOfTheLostPort() {
  Rig r;
  r.host.Port().PortList().AddExtraPort("/dev/ttyUSB5");
  r.host.Port().SetPort("/dev/ttyUSB5");
  // Idle: nothing happens.
  r.host.Watcher()->InjectEvent(DeviceChange::Removal);
  // With no exchange running, losing the port shows nothing.
  QVERIFY(r.dialogs.shown.empty());
  r.window.Action("caReadConfiguration")->trigger();
  QVERIFY(r.host.Engine().Running());
  // The port is taken out of the list before the event, so the refresh finds it missing while a
  // read is running.
  r.host.Port().PortList().RemoveExtraPort("/dev/ttyUSB5");
  r.host.Watcher()->InjectEvent(DeviceChange::Removal);
  QVERIFY(!r.host.Engine().Running());
  // The exchange stops and exactly one warning names the lost port.
  QCOMPARE(r.dialogs.Texts(), std::vector<std::string>{"Program lost com port \"/dev/ttyUSB5\""});
  QCOMPARE(r.dialogs.shown[0].Icon, MsgIcon::Warning);
}

void OptionsDialogTest::PluggingDuringAnExchangeEndsItSilently() {
  Rig r;
  r.host.Port().SetPort("Virtual meter");
  r.window.Action("caReadConfiguration")->trigger();
  QVERIFY(r.host.Engine().Running());
  // Unlike a removal, an arrival during an exchange ends it with no message at all.
  r.host.Watcher()->InjectEvent(DeviceChange::Arrival);
  QVERIFY(!r.host.Engine().Running());
  QVERIFY(r.dialogs.shown.empty());
}

NORD5_UI_TEST(OptionsDialogTest);
#include "options_dialog_test.moc"

// A port that can be chosen does not look disabled: its name is drawn in the list's text colour
// (black here), not in grey; grey is left to a disabled list.
void OptionsDialogTest::PortNamesAreDrawnInTheTextColour() {
  Rig r;
  r.host.Port().PortList().AddExtraPort("/dev/ttyUSB7");
  r.host.Port().SetPort("/dev/ttyUSB7");
  ui::TfmOptions dlg(r.host.Port(), &r.window, {}, NoWatcher());
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  auto* ports = dlg.findChild<QListWidget*>("lvMBusPort");
  const auto found = ports->findItems("Virtual meter", Qt::MatchExactly);
  QCOMPARE(found.size(), 1);
  // An unselected item, so the selection highlight cannot supply the darkest pixel.
  QVERIFY(!found[0]->isSelected());
  // Grabs the list's viewport and returns the lowest grey level (0 to 255) inside the item's
  // rectangle. It starts from 255, which is white.
  auto darkest = [ports](QListWidgetItem* item) {
    const QImage image = ports->viewport()->grab().toImage();
    const QRect rect = ports->visualItemRect(item);
    int low = 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      for (int x = rect.left(); x <= rect.right(); ++x)
        low = std::min(low, qGray(image.pixel(x, y)));
    return low;
  };
  const int text = qGray(ports->palette().color(QPalette::Active, QPalette::Text).rgb());
  // The tolerance is 0x30, which is 48 levels. With black text (grey 0), the check passes when the
  // darkest pixel is at most 48.
  QVERIFY2(darkest(found[0]) <= text + 0x30, "the name is drawn in the text colour");
  ports->setEnabled(false);
  // Disabling the list must draw the same name lighter than that bound.
  QVERIFY(darkest(found[0]) > text + 0x30);
}
