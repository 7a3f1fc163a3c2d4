// The meter history against the virtual meter, through the window: a full write after an edited
// pulse value, a set primary address and a write to a silent meter leave their entries and files;
// the "Meter history" window lists them newest first, filters by the connected meter, shows the
// differences, compares with a file, and "Load" puts a configuration back that a full write then
// restores on the meter.
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>

#include "history/config_compare.h"
#include "history/history_recorder.h"
#include "history/journal.h"
#include "ui/history_window.h"
#include "ui_test_env.h"
#include "window_rig.h"

using namespace nord5;

namespace {

struct Rig : WindowRig {
  using WindowRig::WindowRig;
  std::vector<std::uint8_t> Memory() const {
    std::vector<std::uint8_t> m(meter.ConfigBlock(), meter.ConfigBlock() + kCfgSize);
    m.insert(m.end(), meter.CalibrationBlock(), meter.CalibrationBlock() + kCoefSize);
    return m;
  }
  QString Messages() const {
    QStringList out;
    for (const auto& t : dialogs.Texts()) out << QString::fromStdString(t);
    return out.join(" | ");
  }
  std::vector<JournalEntry> Journal() {
    return JournalReader(host.History().JournalPath()).ReadNew();
  }
  std::string File(const std::string& relative) { return host.History().Folder() + relative; }
  bool Click(const char* button) {
    auto* b = window.findChild<QPushButton*>(button);
    if (!b) return false;
    b->setEnabled(true);
    b->click();
    return WaitUntilIdle();
  }
  // Read, pulse value of channel 1 from 1 to 10 increments, full write.
  bool ReadEditWrite() {
    if (!RunAndWait("caReadConfiguration")) return false;
    form().SetText("PulseValuetextBox1", "10");
    window.Action("caCheckManufacturerJumper")->setEnabled(true);
    return RunAndWait("caCheckManufacturerJumper");
  }
};

QString Rows(const std::vector<FieldDifference>& diffs) {
  QStringList out;
  for (const auto& d : diffs)
    out << QString::fromStdString(d.page + " | " + d.group + " | " + d.caption + " | " + d.a +
                                  " -> " + d.b);
  return out.join("\n");
}

QString Rows(QTreeWidget* list, bool visible_only = true) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list->topLevelItem(i);
    if (visible_only && item->isHidden()) continue;
    QStringList cells;
    for (int c = 0; c < list->columnCount(); ++c) cells << item->text(c);
    out << cells.join(" | ");
  }
  return out.join("\n");
}

std::vector<FieldDifference> FileDiff(const std::string& a, const std::string& b) {
  std::string error;
  const auto ia = ReadConfigurationImage(a, error);
  const auto ib = ReadConfigurationImage(b, error);
  if (!ia || !ib) return {{"", "", "unreadable: " + error, "", "", "", ""}};
  return CompareImages(*ia, *ib);
}

const char* kPulseRow = "Configuration | Pulse channel 1 | Pulse value | 0.001 -> 0.01";

}  // namespace

class HistoryWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { env_.Reset(); }
  void FullWriteOfAnEditedPulseValue();
  void SetPrimaryAddressChangesOnlyTheAddress();
  void WriteToASilentMeterLeavesTheFailure();
  void WindowListsFiltersShowsAndLoads();

 private:
  UiTestEnv env_;
};

void HistoryWindowTest::FullWriteOfAnEditedPulseValue() {
  Rig r;
  QVERIFY(r.ReadEditWrite());
  QVERIFY2(r.dialogs.shown.empty(), qPrintable(r.Messages()));
  const auto entries = r.Journal();
  QCOMPARE(entries.size(), std::size_t(1));
  const JournalEntry& e = entries[0];
  QCOMPARE(QString::fromStdString(e.operation), QString("full configuration"));
  QVERIFY(e.done);
  QCOMPARE(QString::fromStdString(e.port), QString("Virtual meter"));
  QCOMPARE(QString::fromStdString(e.before_source), QString("read"));
  QCOMPARE(QString::fromStdString(e.after_source), QString("read"));
  QCOMPARE(e.id_before, e.id_after);
  QCOMPARE(e.firmware, kFirmware17042702);
  QVERIFY(std::filesystem::path(e.before).parent_path() == e.id_before);
  QCOMPARE(Rows(FileDiff(r.File(e.before), r.File(e.after))), QString(kPulseRow));

  // The command line says the same about the two files. It is built beside this program's
  // folder (tests/ and bin/ of one build), also when the build folder is seen through wine.
  const QString program = QCoreApplication::applicationDirPath() + "/../bin/nord5-cli";
  QProcess cli;
  cli.start(program, {"diff", QString::fromStdString(r.File(e.before)),
                                          QString::fromStdString(r.File(e.after))});
  QVERIFY(cli.waitForFinished(20000));
  QCOMPARE(cli.exitCode(), 6);
  // (A Windows console program ends its lines with CR LF.)
  QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()).remove('\r'),
           QString("Configuration / Pulse channel 1 / Pulse value: 0.001 -> 0.01\n"));
  cli.start(program, {"diff", QString::fromStdString(r.File(e.before)),
                                          QString::fromStdString(r.File(e.before))});
  QVERIFY(cli.waitForFinished(20000));
  QCOMPARE(cli.exitCode(), 0);
}

void HistoryWindowTest::SetPrimaryAddressChangesOnlyTheAddress() {
  Rig r;
  QVERIFY(r.RunAndWait("caReadConfiguration"));
  QVERIFY(r.Journal().empty());  // a read is no write
  r.form().SetText("textActMBusAddr", "17");
  QVERIFY(r.Click("btSetMBusAddress"));
  QVERIFY2(r.dialogs.shown.empty(), qPrintable(r.Messages()));
  QCOMPARE(r.meter.ConfigBlock()[0xE5], std::uint8_t(17));
  const auto entries = r.Journal();
  QCOMPARE(entries.size(), std::size_t(1));
  const JournalEntry& e = entries[0];
  QCOMPARE(QString::fromStdString(e.operation + " " + e.detail),
           QString("primary address address 17"));
  QCOMPARE(QString::fromStdString(e.after_source), QString("computed"));
  QCOMPARE(Rows(FileDiff(r.File(e.before), r.File(e.after))),
           QString("Actual | Status information | M-Bus address | 0 -> 17"));
  // The computed "after" is what the meter holds now.
  std::string error;
  const auto after = ReadConfigurationImage(r.File(e.after), error);
  QVERIFY(after);
  QVERIFY(std::equal(r.meter.ConfigBlock(), r.meter.ConfigBlock() + kCfgSize, after->CfgBlock()));
}

void HistoryWindowTest::WriteToASilentMeterLeavesTheFailure() {
  sim::MeterOptions options;
  options.mute = true;
  Rig r(options);
  r.window.Action("caCheckManufacturerJumper")->setEnabled(true);
  QVERIFY(r.RunAndWait("caCheckManufacturerJumper"));
  QCOMPARE(r.Messages(), QString("Device can't answer"));
  const auto entries = r.Journal();
  QCOMPARE(entries.size(), std::size_t(1));
  const JournalEntry& e = entries[0];
  QVERIFY(!e.done);
  QCOMPARE(QString::fromStdString(e.reason), QString("Device can't answer"));
  QVERIFY(e.after.empty());
  QCOMPARE(QString::fromStdString(e.after_source), QString("none"));
  QCOMPARE(QString::fromStdString(e.before_source), QString("unknown"));
  // No file of any meter was kept.
  int files = 0;
  for (const auto& f : std::filesystem::recursive_directory_iterator(r.host.History().Folder()))
    files += f.path().extension() == ".meterConfig";
  QCOMPARE(files, 0);
}

void HistoryWindowTest::WindowListsFiltersShowsAndLoads() {
  Rig r;
  QVERIFY(r.RunAndWait("caReadConfiguration"));
  const std::vector<std::uint8_t> original = r.Memory();
  const std::string id = r.host.History().LastReadIdentification();
  r.form().SetText("PulseValuetextBox1", "10");
  r.window.Action("caCheckManufacturerJumper")->setEnabled(true);
  QVERIFY(r.RunAndWait("caCheckManufacturerJumper"));
  // An entry of another meter, written by another program run.
  JournalEntry other = r.Journal().at(0);
  other.id_before = other.id_after = "99999999";
  other.operation = "time";
  other.before.clear();
  other.after.clear();
  QVERIFY(AppendJournalEntry(r.host.History().JournalPath(), other));

  r.window.Action("caMeterHistory")->trigger();
  ui::TfmMeterHistory* w = r.host.HistoryWindow();
  QVERIFY(w);
  auto* list = w->findChild<QTreeWidget*>("lvHistory");
  auto* filter = w->findChild<QComboBox*>("cbHistoryMeters");
  auto* diffs = w->findChild<QTreeWidget*>("lvDifferences");
  auto* load = w->findChild<QPushButton*>("btLoadHistory");
  QVERIFY(list && filter && diffs && load);
  QCOMPARE(w->findChild<QLabel*>("lbHistoryMeter")->text(),
           "Connected meter: " + QString::fromStdString(id));

  // The connected meter's entries only, then all, newest first.
  QCOMPARE(filter->currentIndex(), 0);
  QCOMPARE(list->topLevelItemCount(), 2);
  QVERIFY(Rows(list).startsWith(QString::fromStdString(r.Journal()[0].time + " | " + id +
                                                       " | full configuration | done | Virtual meter")));
  QCOMPARE(Rows(list).count('\n'), 0);
  filter->setCurrentIndex(1);
  QCOMPARE(Rows(list).count('\n'), 1);
  QVERIFY(Rows(list).startsWith(QString::fromStdString(other.time + " | 99999999 | time")));

  // A second write while the window is open comes in at the top.
  filter->setCurrentIndex(0);
  r.form().SetText("textActMBusAddr", "17");
  QVERIFY(r.Click("btSetMBusAddress"));
  QCOMPARE(Rows(list).count('\n'), 1);
  QVERIFY(list->topLevelItem(0)->text(2).startsWith("primary address"));

  // The differences of the full write, before -> after.
  QTreeWidgetItem* full = list->topLevelItem(2);
  QVERIFY(full->text(2).startsWith("full configuration"));
  QVERIFY(!load->isEnabled());
  list->setCurrentItem(full);
  QCOMPARE(Rows(diffs), QString("Configuration | Pulse channel 1 | Pulse value | 0.001 | 0.01"));
  // Both writes selected: from after the first to after the second.
  full->setSelected(true);
  list->topLevelItem(0)->setSelected(true);
  QCOMPARE(Rows(diffs), QString("Actual | Status information | M-Bus address | 0 | 17"));

  // "Compare with..." the full write's "before" file.
  list->clearSelection();
  list->setCurrentItem(list->topLevelItem(0));
  r.dialogs.QueueFile(r.File(r.Journal()[0].before));
  w->findChild<QPushButton*>("btCompareWith")->click();
  QCOMPARE(Rows(diffs), QString("Actual | Status information | M-Bus address | 17 | 0\n"
                                "Configuration | Pulse channel 1 | Pulse value | 0.01 | 0.001"));

  // "Load" the configuration before the full write, and write it: the meter is as it was.
  list->clearSelection();
  list->setCurrentItem(full);
  QVERIFY(load->isEnabled());
  load->click();
  QCOMPARE(QString::fromStdString(r.form().Text("PulseValuetextBox1")), QString("0.001"));
  QCOMPARE(QString::fromStdString(r.form().Text("textActMBusAddr")), QString("0"));
  QVERIFY(r.RunAndWait("caCheckManufacturerJumper"));
  QVERIFY2(r.dialogs.shown.empty(), qPrintable(r.Messages()));
  QVERIFY(r.Memory() == original);
  QCOMPARE(r.Journal().size(), std::size_t(4));
}

#include "history_window_test.moc"
NORD5_UI_TEST(HistoryWindowTest);
