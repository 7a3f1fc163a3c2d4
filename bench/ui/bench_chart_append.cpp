// How the chart copes with long lines, on the offscreen platform.
//
// Appending: a feeder timer adds readings one by one (a flow, two temperatures and a power, a
// second apart, as the archive window gets them while logging) with the four columns ticked; the
// chart's own batch timer and the repaints run in between. The stall is the longest time from the
// end of one feeder tick to the start of the next, or of one tick itself: the longest the window
// could not react. The goal: at most 50 ms over 24 hours of 1 s logging (86,400 readings).
//
// Drawing: one column of a million readings is taken into the chart, then the chart is drawn
// anew into its 1000 x 600 window again and again, the x range a little wider each time so that
// nothing drawn before can be reused.
//
//   bench_chart_append [readings] [direct|grid|naive|draw]
//     direct: rows handed to the panel (the model and the chart only)
//     grid:   rows written into a grid that the panel follows (as in the windows)
//     naive:  every reading handed to a plot and drawn at once (the cost the batches avoid)
//     draw:   the drawing figure for `readings` points (1,000,000 without arguments)
//   Without arguments: direct and grid with 86,400 readings, then draw with 1,000,000.
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <qcustomplot.h>
#include <string>
#include <vector>

#include "mbus/dates.h"
#include "ui/chart_panel.h"

namespace {

const std::vector<std::string> kHeader = {"Number", "1. DeviceID", "2. Timestamp", "3. Flow, m^3/h",
                                          "4. Flow temperature, °C", "5. Return temperature, °C",
                                          "6. Power, kW"};
constexpr int kCharted[] = {3, 4, 5, 6};

std::vector<std::string> Reading(int i) {
  const QDateTime t = QDateTime(QDate(2026, 12, 1), QTime(0, 0)).addSecs(i);
  const std::string stamp = t.toString("yyyy-MM-dd HH:mm:ss").toStdString();
  const double flow = 0.5 + 0.25 * ((i / 600) % 4);
  return {std::to_string(i + 1),
          "12345678",
          stamp,
          std::to_string(flow).substr(0, 5),
          std::to_string(60 + (i % 3600) / 360.0).substr(0, 6),
          std::to_string(40 + (i % 7)) + ".5",
          std::to_string(flow * 23.2).substr(0, 6)};
}

// Processor time of this thread in milliseconds: on a busy machine a wall-clock stall may be
// time the thread was not scheduled at all, which says nothing about the chart.
double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Stalls {
  QElapsedTimer clock;
  qint64 last_end = -1;
  double last_end_cpu = 0;
  qint64 worst = 0;
  int worst_at = 0;
  double worst_cpu = 0;  // the longest stall counted in processor time of the thread
  int worst_cpu_at = 0;
  std::vector<qint64> all;
  void Tick(qint64 start, double start_cpu, qint64 end, double end_cpu, int i) {
    qint64 s = end - start;
    double c = end_cpu - start_cpu;
    if (last_end >= 0) {
      s = std::max(s, start - last_end);
      c = std::max(c, start_cpu - last_end_cpu);
    }
    all.push_back(s);
    if (s > worst) {
      worst = s;
      worst_at = i;
    }
    if (c > worst_cpu) {
      worst_cpu = c;
      worst_cpu_at = i;
    }
    last_end = end;
    last_end_cpu = end_cpu;
  }
};

int Append(int readings, const std::string& mode) {
  nord5::SetDateTimeFormats({"yyyy-MM-dd", "HH:mm:ss"});
  nord5::ui::ChartPanel panel;
  panel.resize(1000, 600);
  QTableWidget grid(1, static_cast<int>(kHeader.size()));
  for (std::size_t c = 0; c < kHeader.size(); ++c)
    grid.setItem(0, static_cast<int>(c), new QTableWidgetItem(QString::fromStdString(kHeader[c])));

  // The naive way: a graph per column, a point, a range change and a drawing per reading.
  QCustomPlot naive_plot;
  std::vector<QCPGraph*> naive;
  if (mode == "naive") {
    naive_plot.resize(1000, 600);
    naive_plot.show();
    for (std::size_t k = 0; k < std::size(kCharted); ++k) naive.push_back(naive_plot.addGraph());
  } else {
    panel.show();
    if (mode == "grid")
      panel.Follow(&grid);
    else
      panel.Reset(kHeader);
  }

  Stalls st;
  st.clock.start();
  QElapsedTimer total;
  total.start();
  int i = 0;
  bool ticked = false;
  QTimer feeder;
  feeder.setInterval(0);
  QObject::connect(&feeder, &QTimer::timeout, [&] {
    const qint64 start = st.clock.elapsed();
    const double start_cpu = ThreadCpuMs();
    const std::vector<std::string> row = Reading(i);
    if (mode == "naive") {
      for (std::size_t k = 0; k < naive.size(); ++k)
        naive[k]->addData(i, std::stod(row[static_cast<std::size_t>(kCharted[k])]));
      naive_plot.xAxis->setRange(0, i + 1);
      naive_plot.yAxis->setRange(0, 100);
      naive_plot.replot(QCustomPlot::rpQueuedReplot);
    } else if (mode == "grid") {
      const int r = grid.rowCount();
      grid.insertRow(r);
      for (std::size_t c = 0; c < row.size(); ++c)
        grid.setItem(r, static_cast<int>(c), new QTableWidgetItem(QString::fromStdString(row[c])));
    } else {
      panel.AppendRow(row);
    }
    if (!ticked && mode != "naive") {
      panel.SyncWithGrid();
      panel.Flush();
      for (int c : kCharted) panel.SetColumnChecked(c, true);
      ticked = true;
    }
    st.Tick(start, start_cpu, st.clock.elapsed(), ThreadCpuMs(), i);
    if (++i >= readings) {
      feeder.stop();
      QTimer::singleShot(nord5::ui::ChartPanel::kFlushMs * 2, qApp, &QCoreApplication::quit);
    }
  });
  feeder.start();
  QApplication::exec();
  if (mode != "naive") panel.SyncWithGrid(), panel.Flush();

  std::vector<qint64> sorted = st.all;
  std::sort(sorted.begin(), sorted.end());
  const qint64 p99 = sorted.empty() ? 0 : sorted[sorted.size() * 99 / 100];
  const auto over = std::count_if(st.all.begin(), st.all.end(), [](qint64 s) { return s > 50; });
  std::printf("%-6s readings=%d total=%.1f s longest stall=%lld ms (at reading %d) p99=%lld ms "
              ">50ms=%lld longest in thread cpu=%.1f ms (at reading %d)",
              mode.c_str(), readings, total.elapsed() / 1000.0, static_cast<long long>(st.worst),
              st.worst_at, static_cast<long long>(p99), static_cast<long long>(over), st.worst_cpu,
              st.worst_cpu_at);
  if (mode != "naive")
    std::printf(" charted=%lld", static_cast<long long>(panel.ChartedPoints(kCharted[0])));
  std::printf("\n");
  std::fflush(stdout);
  return 0;
}

// Draws the chart anew with the x range [lo, hi].
void Frame(nord5::ui::ChartPanel& panel, double lo, double hi) {
  panel.View()->xAxis->setRange(lo, hi);
  panel.View()->replot(QCustomPlot::rpImmediateRefresh);
}

int Draw(int points) {
  nord5::ui::ChartPanel panel;
  panel.resize(1000 + panel.ColumnList()->width(), 600);
  panel.show();
  QApplication::processEvents();
  QElapsedTimer clock;
  clock.start();
  const double cpu0 = ThreadCpuMs();
  panel.Reset({"Number", "1. Flow, m^3/h"});
  for (int i = 1; i <= points; ++i)
    panel.AppendRow({std::to_string(i), std::to_string(0.5 + 0.25 * ((i / 600) % 4) + (i % 7) * 0.01)});
  const double parse_ms = ThreadCpuMs() - cpu0;
  panel.Flush();
  const double cpu1 = ThreadCpuMs();
  panel.SetColumnChecked(1, true);
  panel.Flush();
  const double take_ms = ThreadCpuMs() - cpu1;
  QApplication::processEvents();

  constexpr int kFrames = 20;
  std::vector<double> frames;
  for (int k = 0; k < kFrames; ++k) {
    const double start = ThreadCpuMs();
    Frame(panel, 0, points + 1 + k * (points / 1000.0));
    frames.push_back(ThreadCpuMs() - start);
  }
  std::sort(frames.begin(), frames.end());
  double sum = 0;
  for (double f : frames) sum += f;
  std::printf("draw   points=%d view=%dx%d reading the rows=%.0f ms taking them into the chart=%.1f ms "
              "frame mean=%.1f ms median=%.1f ms max=%.1f ms (thread cpu, %d frames) charted=%lld\n",
              points, panel.View()->width(), panel.View()->height(), parse_ms, take_ms,
              sum / kFrames, frames[kFrames / 2], frames.back(), kFrames,
              static_cast<long long>(panel.ChartedPoints(1)));
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int readings = argc > 1 ? std::max(1, std::atoi(argv[1])) : 86400;
  if (argc > 2) {
    const std::string mode = argv[2];
    return mode == "draw" ? Draw(readings) : Append(readings, mode);
  }
  Append(readings, "direct");
  Append(readings, "grid");
  return Draw(argc > 1 ? readings : 1000000);
}
