// What one more record costs the "Archive" tab during an endless reading (record count 0): the
// answer is decoded, the grid model gets a row and `sgArchive` shows it, scrolled into view.
// The cost of one append is measured at several grid sizes; it should not grow with the rows.
//
//   bench_archive_append [rows]      (default 100000)
//
// Prints, for each size, the mean time of 200 appends starting there (wall clock and processor
// time of the thread: on a busy machine the wall clock also counts time the thread waited).
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "foundation/clock.h"
#include "sim/sim_serial_line.h"
#include "transport/usb_notifier.h"
#include "ui/archive_tab.h"
#include "ui/main_window.h"
#include "ui/window_host.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// RSP_UD long frame from address 5, identification 12345678, around `records`.
Bytes LongFrame(const Bytes& records) {
  Bytes f = {0x68, 0, 0, 0x68, 0x08, 0x05, 0x72, 0x78, 0x56, 0x34, 0x12,
             0x2D, 0x2C, 0x01, 0x04, 0x2A, 0x00, 0x00, 0x00};
  f.insert(f.end(), records.begin(), records.end());
  f[1] = f[2] = static_cast<std::uint8_t>(f.size() - 4);
  std::uint8_t sum = 0;
  for (std::size_t i = 4; i < f.size(); ++i) sum = static_cast<std::uint8_t>(sum + f[i]);
  f.push_back(sum);
  f.push_back(0x16);
  return f;
}

double ThreadCpuUs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const QByteArray data_home = qgetenv("XDG_DATA_HOME");
  if (data_home.isEmpty()) qputenv("XDG_DATA_HOME", "/tmp/nord5-bench-archive-append");
  QApplication app(argc, argv);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;

  using namespace nord5;
  ui::TfmTermuloConfig window;
  ui::MainWindowHost host(
      window,
      [](const std::string&) -> std::unique_ptr<SerialLine> {
        return std::make_unique<sim::SimSerialLine>(sim::MeterOptions{}, SystemClock::Instance());
      },
      std::make_unique<TUSBNotifier>(std::unique_ptr<DeviceMonitor>{}));
  window.show();
  QApplication::processEvents();

  // A day record: time stamp, heat energy, volume, flow, two temperatures.
  const Bytes frame = LongFrame({0x04, 0x6D, 0x1E, 0x0C, 0x4F, 0x26,  //
                                 0x04, 0x06, 0x39, 0x30, 0x00, 0x00,  //
                                 0x04, 0x13, 0xD2, 0x04, 0x00, 0x00,  //
                                 0x05, 0x3E, 0x00, 0x00, 0xC0, 0x3F,  //
                                 0x02, 0x59, 0x2A, 0x09,              //
                                 0x02, 0x5D, 0xD0, 0x07});
  const int limit = static_cast<int>(frame.size()) - 2;
  ui::ArchiveTab& tab = host.Archive();

  std::vector<int> marks;
  for (int m : {10, 1000, 10000, 100000, 1000000})
    if (m + 200 <= rows) marks.push_back(m);
  std::printf("%10s %14s %14s\n", "at row", "wall us/row", "cpu us/row");
  std::size_t next = 0;
  int done = 0;
  while (done < rows && next < marks.size()) {
    if (done == marks[next]) {
      QElapsedTimer wall;
      wall.start();
      const double cpu = ThreadCpuUs();
      for (int i = 0; i < 200; ++i) {
        tab.TakeAnswer(frame.data(), limit);
        QApplication::processEvents();
      }
      std::printf("%10d %14.1f %14.1f\n", marks[next], wall.nsecsElapsed() / 1e3 / 200.0,
                  (ThreadCpuUs() - cpu) / 200.0);
      std::fflush(stdout);
      done += 200;
      ++next;
      continue;
    }
    tab.TakeAnswer(frame.data(), limit);
    if (done % 64 == 0) QApplication::processEvents();
    ++done;
  }
  return 0;
}
