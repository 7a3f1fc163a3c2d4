// The "Meter history" window with a journal of 10,000 entries: opening it (the whole journal read
// and listed), switching the meter filter, reading on after one more entry, and showing the
// differences of one entry.
//
//   history_window_bench                        the benchmarks
//   history_window_bench --screenshot=FILE.png  a picture of the window after a read, a set
//                                               primary address and a full write of an edited
//                                               pulse value on the virtual meter (for the
//                                               README; run it under xvfb-run)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstring>
#include <memory>
#include <string>

#include "../../tests/ui/window_rig.h"
#include "foundation/settings.h"
#include "history/history_recorder.h"
#include "history/journal.h"
#include "sim/meter_memory.h"
#include "ui/history_window.h"

using namespace nord5;

namespace {

// A history folder with `count` entries of 20 meters, every entry with its two files.
struct BigHistory {
  // The temporary folder and everything written into it go away with the object, so each benchmark
  // reads only the journal it made itself.
  QTemporaryDir dir;
  std::string folder;
  explicit BigHistory(int count) {
    // The trailing slash lets file names be joined straight onto the folder, here and in the
    // appends of BM_RefreshAfterOneEntry.
    folder = dir.path().toStdString() + "/";
    const MeterImage image = sim::DefaultMeterImage(kFirmware17042702);
    sim::SaveMeterImageFile(folder + "before.meterConfig", image);
    MeterImage after = image;
    // The after image differs from the before image in one configuration byte, so every entry has
    // a difference to show.
    after.SetCfg<std::uint8_t>(0xE5, 17);
    sim::SaveMeterImageFile(folder + "after.meterConfig", after);
    std::string text;
    for (int i = 0; i < count; ++i) {
      JournalEntry e;
      e.time = "2026-12-13T06:03:42Z";
      e.program = "1.0.0.0";
      e.port = "/dev/ttyUSB0";
      e.address_mode = "primary";
      e.address = "254";
      char id[16];
      // Entry i gets ID 12345600 + i % 20, which gives 20 meters. The connected meter 12345607
      // owns entries 7, 27, 47 and so on: 500 of the 10,000.
      std::snprintf(id, sizeof id, "%08d", 12345600 + i % 20);
      e.id_before = e.id_after = id;
      e.firmware = kFirmware17042702;
      e.operation = "primary address";
      e.detail = "address 17";
      e.done = true;
      e.before = "before.meterConfig";
      e.before_source = "read";
      e.after = "after.meterConfig";
      e.after_source = "computed";
      // Every entry names the same two image files, so the folder holds only three files whatever
      // `count` is.
      text += JournalLine(e) + "\n";
    }
    // The journal is written in one piece. Binary mode keeps each line ending as the single
    // newline added above.
    std::FILE* f = std::fopen((folder + "journal.jsonl").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // The dialogs hook captures `this`, so the hooks must not outlive this BigHistory. The connected
  // meter is fixed, and every load reports success.
  ui::TfmMeterHistory::Hooks Hooks() {
    ui::TfmMeterHistory::Hooks h;
    h.folder = folder;
    h.connected = [] { return std::string("12345607"); };
    h.load = [](const std::string&) { return true; };
    h.dialogs = [this]() -> Dialogs& { return dialogs; };
    return h;
  }
  ScriptedDialogs dialogs;
};

// Each iteration builds a new window, which reads and lists the whole journal. The entry count is
// kept so the construction cannot be dropped as unused.
void BM_OpenWithTenThousandEntries(benchmark::State& state) {
  BigHistory history(10000);
  for (auto _ : state) {
    ui::TfmMeterHistory w(history.Hooks());
    benchmark::DoNotOptimize(w.Entries().size());
  }
}
BENCHMARK(BM_OpenWithTenThousandEntries)->Unit(benchmark::kMillisecond);

void BM_SwitchFilter(benchmark::State& state) {
  BigHistory history(10000);
  ui::TfmMeterHistory w(history.Hooks());
  auto* filter = w.findChild<QComboBox*>("cbHistoryMeters");
  int i = 0;
  // `++i % 2` alternates indexes 1 and 0, so every iteration really changes the selection. Setting
  // the index the combo box already has would do no work.
  for (auto _ : state) filter->setCurrentIndex(++i % 2);
}
BENCHMARK(BM_SwitchFilter)->Unit(benchmark::kMillisecond);

// One more entry appended: only it is read.
void BM_RefreshAfterOneEntry(benchmark::State& state) {
  BigHistory history(10000);
  ui::TfmMeterHistory w(history.Hooks());
  // The last entry is copied once and appended again on each iteration, so the journal grows by
  // one line per measured refresh.
  const JournalEntry e = w.Entries().back();
  for (auto _ : state) {
    // Only the refresh is timed, not the append.
    state.PauseTiming();
    AppendJournalEntry(history.folder + "journal.jsonl", e);
    state.ResumeTiming();
    w.Refresh();
  }
}
BENCHMARK(BM_RefreshAfterOneEntry)->Unit(benchmark::kMillisecond);

void BM_ShowDifferencesOfOneEntry(benchmark::State& state) {
  BigHistory history(10000);
  ui::TfmMeterHistory w(history.Hooks());
  w.findChild<QComboBox*>("cbHistoryMeters")->setCurrentIndex(1);  // all meters
  auto* list = w.findChild<QTreeWidget*>("lvHistory");
  int i = 0;
  // Alternating top-level items 1 and 0 makes every iteration a change of the current item.
  for (auto _ : state) list->setCurrentItem(list->topLevelItem(++i % 2));
}
BENCHMARK(BM_ShowDifferencesOfOneEntry)->Unit(benchmark::kMillisecond);

int Screenshot(const char* path) {
  // A fresh data folder and settings file keep the picture free of earlier history entries and
  // stored settings.
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  SetSettingsFileForTesting(data.filePath("settings.ini").toStdString());
  WindowRig r;
  // Fixed clock times give the journal entries in the picture fixed time stamps. The second time,
  // set later, keeps the two writes apart.
  r.clock.SetUtcTime({2026, 12, 13, 6, 10, 41, 0});
  if (!r.RunAndWait("caReadConfiguration")) return 1;
  r.form().SetText("textActMBusAddr", "5");
  // The button is enabled by hand before the click, because clicking a disabled button does
  // nothing.
  r.window.findChild<QPushButton*>("btSetMBusAddress")->setEnabled(true);
  r.window.findChild<QPushButton*>("btSetMBusAddress")->click();
  r.WaitUntilIdle();
  r.clock.SetUtcTime({2026, 12, 13, 6, 12, 5, 0});
  r.form().SetText("PulseValuetextBox1", "10");
  r.window.Action("caCheckManufacturerJumper")->setEnabled(true);
  if (!r.RunAndWait("caCheckManufacturerJumper")) return 1;
  r.window.Action("caMeterHistory")->trigger();
  ui::TfmMeterHistory* w = r.host.HistoryWindow();
  if (!w) return 1;
  w->resize(820, 380);
  auto* list = w->findChild<QTreeWidget*>("lvHistory");
  list->setCurrentItem(list->topLevelItem(0));
  QElapsedTimer shown;
  shown.start();
  while (shown.elapsed() < 300) QApplication::processEvents();
  return w->grab().save(path) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Tahoma is mapped to DejaVu Sans Condensed so the requested 8-point font can be drawn even
  // without Tahoma installed.
  QFont::insertSubstitution("Tahoma", "DejaVu Sans Condensed");
  QFont font("Tahoma");
  font.setPointSize(8);
  QApplication::setFont(font);
  SetSettingsFileForTesting(QDir::temp().filePath("nord5-history-bench.ini").toStdString());
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--screenshot=", 13) == 0) return Screenshot(argv[i] + 13);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
