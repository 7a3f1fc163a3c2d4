#include "ui/chart_panel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "mbus/dates.h"
#include "ui/qt_seams.h"

namespace nord5::ui {
namespace {

const QColor kColors[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                          QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
                          QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                          QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f)};

std::vector<std::string> RowTexts(const QTableWidget* grid, int row) {
  std::vector<std::string> cells(static_cast<std::size_t>(grid->columnCount()));
  for (int c = 0; c < grid->columnCount(); ++c)
    if (const QTableWidgetItem* item = grid->item(row, c))
      cells[static_cast<std::size_t>(c)] = item->text().toStdString();
  return cells;
}

// A range with a little room around it; a single value gets a unit-wide band.
void Padded(double lo, double hi, double& out_lo, double& out_hi) {
  const double span = hi - lo;
  const double pad = span > 0 ? span * 0.05 : std::max(1.0, std::fabs(lo) * 0.05);
  out_lo = lo - pad;
  out_hi = hi + pad;
}

// A tick step of 1, 2 or 5 times a power of ten, at least 1: row numbers are whole.
double WholeStep(double span) {
  const double raw = std::max(1.0, span / 5);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (raw <= m * power) return m * power;
  return 10 * power;
}

class RowNumberTicker : public QCPAxisTicker {
 protected:
  double getTickStep(const QCPRange& range) override { return WholeStep(range.size()); }
  int getSubTickCount(double) override { return 0; }
};

// The x of a timestamp column is the meter's wall-clock time counted in seconds without any time
// zone (WallSeconds), so ticks fall on whole minutes, hours and days by plain arithmetic and the
// labels are written from the same count, never shifted by the computer's time zone.
class WallClockTicker : public QCPAxisTicker {
 protected:
  double getTickStep(const QCPRange& range) override {
    static const QVector<double> kSteps = {
        1,    2,    5,     10,    15,    30,    60,    120,   300,    600,    900,
        1800, 3600, 7200,  10800, 21600, 43200, 86400, 172800, 604800, 1209600, 2419200};
    const double target = range.size() / std::max(1, tickCount());
    step_ = target > kSteps.back() ? WholeStep(target / 86400) * 86400 : pickClosest(target, kSteps);
    return step_;
  }
  int getSubTickCount(double step) override {
    if (step == 604800) return 6;                                 // days
    return step == 86400 || step == 3600 || step == 60 ? 3 : 1;  // quarters or halves
  }
  QString getTickLabel(double tick, const QLocale&, QChar, int) override {
    const DateTime t = FromWallSeconds(tick);
    return QString::fromStdString(FormatDateTimePattern(t, step_ < 60 ? "dd.MM\nHH:mm:ss" : "dd.MM\nHH:mm"));
  }

 private:
  double step_ = 60;
};

}  // namespace

ChartPlot::ChartPlot(QWidget* parent) : QCustomPlot(parent) {
  setSelectionRectMode(QCP::srmZoom);
  // Lines of many thousand points: without antialiasing they draw several times faster, and a
  // one-pixel line shows the readings just as well.
  setNotAntialiasedElements(QCP::aePlottables);
  // Connected after QCustomPlot's own zoom, so the axes have their new ranges when it runs.
  connect(selectionRect(), &QCPSelectionRect::accepted, this, [this] {
    zoomed_ = true;
    emit zoomed();
  });
}

void ChartPlot::mousePressEvent(QMouseEvent* event) {
  // Only the left button draws the zoom rectangle; the double click is the one way back.
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  QCustomPlot::mousePressEvent(event);
}

void ChartPlot::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  QCustomPlot::mouseReleaseEvent(event);
}

void ChartPlot::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  zoomed_ = false;
  emit zoomReset();
}

ChartPanel::ChartPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("pnChart");
  plot_ = new ChartPlot(this);
  plot_->setObjectName("chChart");
  // The y axes are made one per unit (AxisForUnits); the default box's two are not used.
  plot_->axisRect()->removeAxis(plot_->yAxis);
  plot_->axisRect()->removeAxis(plot_->yAxis2);
  // The legend in a row of its own below the plot, its entries side by side.
  auto* legend_row = new QCPLayoutGrid;
  plot_->plotLayout()->addElement(1, 0, legend_row);
  plot_->plotLayout()->setRowStretchFactor(1, 0.001);
  legend_row->setMargins(QMargins(4, 0, 4, 4));
  legend_row->addElement(0, 0, plot_->legend);
  plot_->legend->setFillOrder(QCPLegend::foColumnsFirst);
  plot_->legend->setBorderPen(Qt::NoPen);
  connect(plot_, &QCustomPlot::beforeReplot, this, [this] {
    // As many x labels as fit: about one per 80 pixels.
    plot_->xAxis->ticker()->setTickCount(std::clamp(plot_->axisRect()->width() / 80, 2, 8));
    // As many legend entries side by side as fit; the rest wrap to further rows.
    QCPLegend* legend = plot_->legend;
    int widest = 1;
    for (int i = 0; i < legend->itemCount(); ++i)  // cells of the legend's grid, some empty
      if (const QCPAbstractLegendItem* item = legend->item(i))
        widest = std::max(widest, item->minimumOuterSizeHint().width());
    const int columns = std::clamp((plot_->width() - 16) / (widest + legend->columnSpacing()), 1, 8);
    if (legend->wrap() != columns) {
      legend->setWrap(columns);
      legend->setFillOrder(QCPLegend::foColumnsFirst, true);  // lays the entries out again
    }
  });

  list_ = new QListWidget(this);
  list_->setObjectName("lvChartColumns");
  list_->setFixedWidth(180);
  save_ = new QPushButton("Save picture", this);
  save_->setObjectName("btSavePicture");

  auto* side = new QVBoxLayout;
  side->addWidget(list_, 1);
  side->addWidget(save_);
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(plot_, 1);
  lay->addLayout(side);

  flush_timer_ = new QTimer(this);
  flush_timer_->setSingleShot(true);
  flush_timer_->setInterval(kFlushMs);
  connect(flush_timer_, &QTimer::timeout, this, &ChartPanel::Flush);
  sync_timer_ = new QTimer(this);
  sync_timer_->setSingleShot(true);
  sync_timer_->setInterval(50);
  connect(sync_timer_, &QTimer::timeout, this, &ChartPanel::SyncWithGrid);

  connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const int column = item->data(Qt::UserRole).toInt();
    const bool on = item->checkState() == Qt::Checked;
    const QString header = item->data(Qt::UserRole + 1).toString();
    checked_headers_.removeAll(header);
    if (on) {
      checked_headers_.append(header);
      AddLine(column);
    } else {
      RemoveLine(column);
    }
    UpdateRanges();
    plot_->replot(QCustomPlot::rpQueuedReplot);
  });
  connect(save_, &QPushButton::clicked, this, &ChartPanel::OnSavePicture);
  connect(plot_, &ChartPlot::zoomReset, this, [this] {
    UpdateRanges();
    plot_->replot(QCustomPlot::rpQueuedReplot);
  });
  save_->setEnabled(false);
  RebuildChart();
}

ChartPanel::~ChartPanel() = default;

void ChartPanel::Reset(const std::vector<std::string>& header) {
  if (separator_source_) separator_ = separator_source_();
  model_ = ChartSeriesModel(separator_, CurrentDateTimeFormats());
  model_.Reset(header);
  plot_->ClearZoom();
  RebuildChart();
}

void ChartPanel::ExtendHeader(const std::vector<std::string>& header) {
  if (!model_.ExtendHeader(header)) {
    RebuildChart();  // another grid: the model started again
    return;
  }
  UpdateColumnList();
}

void ChartPanel::AppendRow(const std::vector<std::string>& cells) {
  model_.AppendRow(cells);
  ScheduleFlush();
}

void ChartPanel::ScheduleFlush() {
  if (!flush_timer_->isActive()) flush_timer_->start();
}

void ChartPanel::RebuildChart() {
  flush_timer_->stop();
  plot_->clearGraphs();
  lines_.clear();
  for (auto& [units, axis] : y_axes_) plot_->axisRect()->removeAxis(axis);
  y_axes_.clear();
  next_color_ = 0;
  QCPAxis* x = plot_->xAxis;
  if (model_.XKind() == ChartXKind::Timestamp) {
    x->setTicker(QSharedPointer<WallClockTicker>::create());
    x->setLabel("Timestamp");
  } else {
    x->setTicker(QSharedPointer<RowNumberTicker>::create());
    x->setNumberFormat("f");
    x->setNumberPrecision(0);
    x->setLabel("Number");
  }
  list_->blockSignals(true);
  list_->clear();
  list_->blockSignals(false);
  UpdateColumnList();
  UpdateZoomAxes();
  UpdateRanges();
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ChartPanel::UpdateColumnList() {
  // Items for the columns that have shown a number, in grid order.
  QList<int> listed;
  for (int i = 0; i < list_->count(); ++i) listed.append(list_->item(i)->data(Qt::UserRole).toInt());
  for (const ChartSeries& s : model_.Series()) {
    if (!s.Numeric || listed.contains(s.Column)) continue;
    const QString header = QString::fromStdString(s.Header);
    auto* item = new QListWidgetItem(header);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setData(Qt::UserRole, s.Column);
    item->setData(Qt::UserRole + 1, header);
    const bool on = checked_headers_.contains(header);
    int row = 0;
    while (row < list_->count() && list_->item(row)->data(Qt::UserRole).toInt() < s.Column) ++row;
    list_->blockSignals(true);
    list_->insertItem(row, item);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    list_->blockSignals(false);
    if (on) AddLine(s.Column);
  }
  save_->setEnabled(model_.Rows() > model_.SkippedRows());
}

bool ChartPanel::SetColumnChecked(int column, bool checked) {
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* item = list_->item(i);
    if (item->data(Qt::UserRole).toInt() != column) continue;
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return true;
  }
  return false;
}

QCPAxis* ChartPanel::AxisForUnits(const std::string& units) {
  for (const auto& [u, axis] : y_axes_)
    if (u == units) return axis;
  // A new unit goes to the side with fewer axes, the left first; further ones stack outward.
  QCPAxisRect* rect = plot_->axisRect();
  const bool left = rect->axes(QCPAxis::atLeft).size() <= rect->axes(QCPAxis::atRight).size();
  QCPAxis* axis = rect->addAxis(left ? QCPAxis::atLeft : QCPAxis::atRight);
  axis->setLabel(QString::fromStdString(units));
  axis->setObjectName(QString::fromStdString("chartYAxis " + units));
  axis->setLowerEnding(QCPLineEnding());
  axis->setUpperEnding(QCPLineEnding());
  axis->grid()->setVisible(y_axes_.empty());  // one set of grid lines: the first axis's
  y_axes_.emplace_back(units, axis);
  UpdateZoomAxes();
  return axis;
}

void ChartPanel::DropUnusedAxes() {
  for (auto it = y_axes_.begin(); it != y_axes_.end();) {
    const bool used = std::any_of(lines_.begin(), lines_.end(),
                                  [&](const auto& l) { return l.second.units == it->first; });
    if (used) {
      ++it;
      continue;
    }
    plot_->axisRect()->removeAxis(it->second);
    it = y_axes_.erase(it);
  }
  if (!y_axes_.empty()) y_axes_.front().second->grid()->setVisible(true);
  UpdateZoomAxes();
}

// The zoom rectangle zooms the x axis and every y axis alike.
void ChartPanel::UpdateZoomAxes() {
  QList<QCPAxis*> vertical;
  for (const auto& [units, axis] : y_axes_) vertical.append(axis);
  plot_->axisRect()->setRangeZoomAxes({plot_->xAxis}, vertical);
}

void ChartPanel::AddLine(int column) {
  if (lines_.count(column)) return;
  const ChartSeries* s = model_.SeriesOfColumn(column);
  if (!s) return;
  Line& line = lines_[column];
  line.column = column;
  line.units = s->Units;
  line.graph = plot_->addGraph(plot_->xAxis, AxisForUnits(s->Units));
  line.graph->setName(QString::fromStdString(s->Header));
  QPen pen(kColors[next_color_++ % std::size(kColors)], 1);
  pen.setCosmetic(true);
  line.graph->setPen(pen);
  TakePoints(line);
}

void ChartPanel::RemoveLine(int column) {
  auto it = lines_.find(column);
  if (it == lines_.end()) return;
  plot_->removeGraph(it->second.graph);
  lines_.erase(it);
  DropUnusedAxes();
}

// Hands the model's points that are new since the last call to the line in one piece.
void ChartPanel::TakePoints(Line& line) {
  const ChartSeries* s = model_.SeriesOfColumn(line.column);
  if (!s || line.taken >= s->Points.size()) return;
  QVector<QCPGraphData> batch;
  batch.reserve(static_cast<qsizetype>(s->Points.size() - line.taken));
  bool sorted = true;
  for (; line.taken < s->Points.size(); ++line.taken) {
    const ChartPoint& p = s->Points[line.taken];
    if (!batch.isEmpty() && p.X < batch.back().key) sorted = false;
    batch.append(QCPGraphData(p.X, p.Gap ? std::numeric_limits<double>::quiet_NaN() : p.Y));
    if (!p.Gap) ++line.values;
  }
  // Records read newest first come in falling time; QCustomPlot keeps a line sorted by x.
  line.graph->data()->add(batch, sorted);
}

void ChartPanel::Flush() {
  flush_timer_->stop();
  UpdateColumnList();
  for (auto& [column, line] : lines_) TakePoints(line);
  UpdateRanges();
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

void ChartPanel::UpdateRanges() {
  plot_->legend->setVisible(!lines_.empty());
  if (plot_->Zoomed()) return;  // the technician looks at a part; keep it still
  const bool have_x = model_.Rows() > model_.SkippedRows();
  double lo = 0, hi = 1;
  if (have_x) Padded(model_.MinX(), model_.MaxX(), lo, hi);
  if (model_.XKind() == ChartXKind::Timestamp) {
    // Padding a time axis by less than a minute or two makes no sense; keep a minute at least.
    if (have_x && hi - lo < 120) {
      lo -= 60;
      hi += 60;
    }
  } else {
    lo = have_x ? std::max(0.0, lo) : 0;
  }
  plot_->xAxis->setRange(lo, hi);
  for (auto& [units, axis] : y_axes_) {
    bool any = false;
    double ylo = 0, yhi = 0;
    for (const auto& [column, line] : lines_) {
      if (line.units != units) continue;
      const ChartSeries* s = model_.SeriesOfColumn(column);
      if (!s || s->Values == 0) continue;
      ylo = any ? std::min(ylo, s->MinY) : s->MinY;
      yhi = any ? std::max(yhi, s->MaxY) : s->MaxY;
      any = true;
    }
    if (!any) continue;
    double a, b;
    Padded(ylo, yhi, a, b);
    axis->setRange(a, b);
  }
}

void ChartPanel::Follow(QTableWidget* grid) {
  if (grid_) disconnect(grid_->model(), nullptr, this, nullptr);
  grid_ = grid;
  grid_rows_taken_ = 0;
  if (!grid) return;
  QAbstractItemModel* m = grid->model();
  auto later = [this] {
    if (!sync_timer_->isActive()) sync_timer_->start();
  };
  connect(m, &QAbstractItemModel::rowsInserted, this, later);
  connect(m, &QAbstractItemModel::rowsRemoved, this, later);
  connect(m, &QAbstractItemModel::columnsInserted, this, later);
  connect(m, &QAbstractItemModel::columnsRemoved, this, later);
  connect(m, &QAbstractItemModel::dataChanged, this, later);
  connect(m, &QAbstractItemModel::modelReset, this, later);
  Reset(grid->rowCount() > 0 ? RowTexts(grid, 0) : std::vector<std::string>{});
  SyncWithGrid();
}

void ChartPanel::SyncWithGrid() {
  sync_timer_->stop();
  if (!grid_) return;
  const int rows = grid_->rowCount();
  const std::vector<std::string> header =
      rows > 0 ? RowTexts(grid_, 0) : std::vector<std::string>{};
  const int data_rows = std::max(0, rows - 1);
  const bool same_rows = data_rows >= grid_rows_taken_;
  if (!same_rows || header != model_.Header()) {
    if (!same_rows || !model_.ExtendHeader(header)) {
      // Another grid (a new reading emptied it): start again from its first row.
      Reset(header);
      grid_rows_taken_ = 0;
    } else {
      UpdateColumnList();
    }
  }
  for (; grid_rows_taken_ < data_rows; ++grid_rows_taken_)
    model_.AppendRow(RowTexts(grid_, grid_rows_taken_ + 1));
  ScheduleFlush();
}

QList<QCPAxis*> ChartPanel::YAxes() const {
  QList<QCPAxis*> axes;
  for (const auto& [units, axis] : y_axes_) axes.append(axis);
  return axes;
}

QCPGraph* ChartPanel::Graph(int column) const {
  auto it = lines_.find(column);
  return it == lines_.end() ? nullptr : it->second.graph;
}

std::size_t ChartPanel::ChartedPoints(int column) const {
  auto it = lines_.find(column);
  return it == lines_.end() ? 0 : it->second.values;
}

bool ChartPanel::SavePicture(const QString& path) {
  Flush();
  const QPixmap picture = plot_->toPixmap();
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (!picture.save(&file, "PNG")) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

void ChartPanel::OnSavePicture() {
  if (!dialogs_) {
    own_dialogs_ = std::make_unique<QtDialogs>(this);
    dialogs_ = own_dialogs_.get();
  }
  FileDialogRequest request;
  request.Save = true;
  request.Title = "Save picture";
  request.FileName = "chart.png";
  request.Filter = "PNG picture (*.png)|*.png";
  request.DefaultExt = "png";
  const std::optional<FileDialogResult> chosen = dialogs_->FileDialog(request);
  if (!chosen || chosen->Path.empty()) return;
  const QString path = QString::fromStdString(chosen->Path);
  if (QFileInfo::exists(path) &&
      !dialogs_->AskYesNo("File name exists.\r\"" + chosen->Path + "\"\r rewrite?"))
    return;
  if (!SavePicture(path)) dialogs_->Error("Can't write the picture \"" + chosen->Path + "\"");
}

QTabWidget* GridWithChart(QTableWidget* grid, std::function<char()> separator) {
  auto* tabs = new QTabWidget(grid->parentWidget());
  tabs->setObjectName(grid->objectName() + "Views");
  tabs->setTabPosition(QTabWidget::South);
  tabs->setDocumentMode(true);
  tabs->addTab(grid, "Table");
  auto* chart = new ChartPanel(tabs);
  chart->setObjectName(grid->objectName() + "Chart");
  chart->SetDecimalSeparatorSource(std::move(separator));
  chart->Follow(grid);
  tabs->addTab(chart, "Chart");
  return tabs;
}

}  // namespace nord5::ui
