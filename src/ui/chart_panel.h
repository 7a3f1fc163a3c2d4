// A chart of a result grid's numeric columns: a check list of the columns beside a QCustomPlot
// with one y axis per unit, mouse zoom and "Save picture". It reads the grid, never writes it.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <qcustomplot.h>
#include <string>
#include <vector>

#include "foundation/dialogs.h"
#include "meterdata/chart_series.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace nord5::ui {

// The plot: rubber-band zoom with the left button, back to the whole data with a double click.
// Zooming stops the axes from following new readings until the double click.
class ChartPlot : public QCustomPlot {
  Q_OBJECT
 public:
  explicit ChartPlot(QWidget* parent = nullptr);
  bool Zoomed() const { return zoomed_; }
  void ClearZoom() { zoomed_ = false; }

 signals:
  void zoomed();
  void zoomReset();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool zoomed_ = false;
};

class ChartPanel : public QWidget {
  Q_OBJECT
 public:
  explicit ChartPanel(QWidget* parent = nullptr);
  ~ChartPanel() override;

  // Message boxes and the file dialog of "Save picture"; Qt's own when not set.
  void SetDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }
  // The separator the grid's numbers were written with; takes effect with the next Reset.
  void SetDecimalSeparator(char separator) { separator_ = separator; }
  // Asked for the separator at every Reset instead (a grid written with the system's separator,
  // which the program learns after the window is built).
  void SetDecimalSeparatorSource(std::function<char()> source) { separator_source_ = std::move(source); }

  // Feeding by hand: a new header (drops the rows), a header with more columns at the right,
  // one data row. Points reach the chart in batches (see Flush).
  void Reset(const std::vector<std::string>& header);
  void ExtendHeader(const std::vector<std::string>& header);
  void AppendRow(const std::vector<std::string>& cells);

  // Follows a grid whose row 0 holds the header: new rows and columns are charted as the grid
  // gets them; a grid that shrinks or changes its header is charted anew. Reads only.
  void Follow(QTableWidget* grid);
  // Reads the followed grid now instead of at the next pause of the event loop.
  void SyncWithGrid();

  // Hands the points gathered since the last batch to the chart, updates the axes and asks for
  // one redraw. Runs by itself a short while after points arrive (kFlushMs), so a reading costs
  // no redraw.
  void Flush();
  static constexpr int kFlushMs = 200;

  // Ticks or unticks the column of the grid; columns that are no numbers cannot be ticked.
  bool SetColumnChecked(int column, bool checked);
  // Writes the chart as a PNG picture; false when the file cannot be written.
  bool SavePicture(const QString& path);

  const ChartSeriesModel& Model() const { return model_; }
  ChartPlot* View() const { return plot_; }
  QListWidget* ColumnList() const { return list_; }
  QPushButton* SaveButton() const { return save_; }
  QCPAxis* XAxis() const { return plot_->xAxis; }
  // The y axes in use, one per unit of the ticked columns, in the order they were added.
  QList<QCPAxis*> YAxes() const;
  // The line of a ticked column, or nullptr.
  QCPGraph* Graph(int column) const;
  // Readings of column `column` taken into its line (the breaks not counted).
  std::size_t ChartedPoints(int column) const;

 private:
  // One ticked column: every reading of it, a NaN where a cell was no number (the line breaks
  // there). QCustomPlot draws a long line by the lowest and highest point per pixel column.
  struct Line {
    int column = 0;
    std::string units;
    QCPGraph* graph = nullptr;
    std::size_t taken = 0;   // points of the model's series taken so far
    std::size_t values = 0;  // of them, readings (not breaks)
  };

  void RebuildChart();
  void AddLine(int column);
  void RemoveLine(int column);
  void TakePoints(Line& line);
  QCPAxis* AxisForUnits(const std::string& units);
  void DropUnusedAxes();
  void UpdateZoomAxes();
  void UpdateRanges();
  void UpdateColumnList();
  void ScheduleFlush();
  void OnSavePicture();

  ChartSeriesModel model_;
  char separator_ = '.';
  std::function<char()> separator_source_;
  ChartPlot* plot_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* save_ = nullptr;
  QTimer* flush_timer_ = nullptr;
  QTimer* sync_timer_ = nullptr;
  std::vector<std::pair<std::string, QCPAxis*>> y_axes_;  // by unit, in the order added
  std::map<int, Line> lines_;
  QList<QString> checked_headers_;  // ticks kept across a new reading of the grid
  int next_color_ = 0;
  QPointer<QTableWidget> grid_;
  int grid_rows_taken_ = 0;  // data rows of the grid read so far
  Dialogs* dialogs_ = nullptr;
  std::unique_ptr<Dialogs> own_dialogs_;
};

// Puts `grid` on a "Table" tab and a chart that follows it on a "Chart" tab beside it, and gives
// the tab widget to lay out where the grid was to go. `separator` tells the separator the grid's
// numbers are written with. The tab widget is named after the grid ("sgArchiveViews"), the
// chart panel as well ("sgArchiveChart").
QTabWidget* GridWithChart(QTableWidget* grid, std::function<char()> separator);

}  // namespace nord5::ui
