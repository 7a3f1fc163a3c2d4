/*
 * Connects the main window's archive grid `sgArchive` to an archive reading. `ArchiveTab` builds
 * an `ArchiveGrid` model that measures text with the view's font and hands that model to
 * `ArchiveReading`. The reading reports each finished row through `on_row`, and `ShowRow` then
 * copies the model's cells into the view. `ReadData` must run before answers are fed to
 * `TakeAnswer`, because it resets the view and starts the reading. When the window has no
 * `sgArchive`, every view step is skipped and only the model fills.
 */
#include "ui/archive_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QTreeWidget>

#include "foundation/atomic_file.h"
#include "foundation/clock.h"
#include "foundation/dialogs.h"
#include "foundation/settings.h"
#include "mbus/decoder.h"
#include "meterdata/report_texts.h"
#include "ui/main_window.h"
#include "ui/report_opener.h"
#include "ui/widgets.h"

namespace nord5::ui {

namespace {

const QColor kSelectedBack(0xC0, 0xC0, 0xC0);
const QColor kCrossBack(0x00, 0xFF, 0xFF);  // aqua: $FFFF00 as a Windows (BGR) colour value

// The operating system's decimal separator, as the archive grid shows numbers with it. A
// separator that is not one ASCII character cannot be written by the formatter; '.' then.
char LocaleDecimalSeparator() {
  // Only one printable ASCII character from 0x21 to 0x7E is accepted. For example "," gives ','. A
  // space, or a separator of several characters, falls back to '.'.
  const QString point = QLocale::system().decimalPoint();
  if (point.size() == 1 && point[0].unicode() > 0x20 && point[0].unicode() < 0x7F)
    return static_cast<char>(point[0].unicode());
  return '.';
}

}  // namespace

ArchiveCellDelegate::ArchiveCellDelegate(StringGrid* grid)
    : QStyledItemDelegate(grid), grid_(grid) {}

void ArchiveCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  // Row 0 stays the only row until the first data row arrives, so `rowCount() <= 1` means the grid
  // holds just the header.
  const bool fixed = index.row() < grid_->FixedRows() || index.column() < grid_->FixedCols();
  if (fixed || grid_->rowCount() <= 1) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const QModelIndex cur = grid_->currentIndex();
  QColor back = grid_->palette().color(QPalette::Base);
  QColor fore = grid_->palette().color(QPalette::Text);
  QFont font = grid_->font();
  // The exact match is tested first, so the selected cell never takes the aqua colour of its row
  // and column.
  if (cur.isValid() && cur.row() == index.row() && cur.column() == index.column()) {
    back = kSelectedBack;
    fore = Qt::red;
    font.setBold(true);
  } else if (cur.isValid() && (cur.row() == index.row() || cur.column() == index.column())) {
    back = kCrossBack;
  }
  // The fill reaches 4 pixels into the left neighbour. The clip keeps the fill and the text inside
  // that area, and save/restore stops the pen, font and clip from leaking into the next cell.
  const QRect area = option.rect.adjusted(-4, 0, 0, 0);
  painter->save();
  painter->setClipRect(area);
  painter->fillRect(area, back);
  painter->setPen(fore);
  painter->setFont(font);
  painter->drawText(area.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                    index.data(Qt::DisplayRole).toString());
  painter->restore();
}

ArchiveTab::ArchiveTab(TfmTermuloConfig& window, TProtocolEngine& engine,
                       std::function<Dialogs&()> dialogs)
    : window_(window),
      dialogs_(std::move(dialogs)),
      view_(window.findChild<StringGrid*>("sgArchive")),
      grid_(
          [this](std::string_view text) {
            // `view_` is declared before `grid_`, so it is already set when this measurer is
            // built. Without a view every text measures 0.
            return view_ ? QFontMetrics(view_->font())
                               .horizontalAdvance(QString::fromUtf8(
                                   text.data(), static_cast<qsizetype>(text.size())))
                         : 0;
          },
          view_ ? view_->horizontalHeader()->defaultSectionSize() : ArchiveGrid::kDefaultColWidth),
      reading_(engine, grid_),
      default_opener_(CreateSystemReportOpener(shell_)),
      opener_(default_opener_.get()) {
  // This is set before any reading starts, so the model formats every number with the system
  // separator.
  SetSystemDecimalSeparator(LocaleDecimalSeparator());
  reading_.on_row = [this](int row) { ShowRow(row); };
  if (view_) {
    // The delegate's parent is the view, so the delegate is deleted together with the view.
    view_->setItemDelegate(new ArchiveCellDelegate(view_));
    // The header row stays in view while the grid scrolls to the newest record.
    view_->PinHeaderRow(true);
    // A click moves the highlight of the row and column with the selected cell.
    connect(view_, &QTableWidget::currentCellChanged, view_,
            [this] { view_->viewport()->update(); });
    connect(view_, &QTableWidget::cellClicked, view_, [this] { view_->viewport()->update(); });
  }
}

ArchiveTab::~ArchiveTab() = default;

void ArchiveTab::SetClock(const Clock* clock) { clock_ = clock; }

void ArchiveTab::ReadData() {
  if (view_) {
    // With no fixed rows and one empty cell, the delegate paints the standard way until the first
    // data row arrives.
    view_->SetFixedRows(0);
    view_->Resize(1, 1);
    view_->SetCellText(0, 0, QString());
  }
  // These are the indexes of the checked top-level items of `lvParamList`. If none are checked, or
  // the list is absent, `Start` gets an empty vector.
  std::vector<int> rows;
  if (auto* list = window_.findChild<QTreeWidget*>("lvParamList"))
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->checkState(0) == Qt::Checked) rows.push_back(i);
  reading_.Start(rows);
  // This runs after `Start`, so exact widths follow the new reading's model, and a column left
  // wide by the last reading narrows again.
  ApplyWidths(true);
  emit GridChanged();
}

void ArchiveTab::TakeAnswer(const std::uint8_t* frame, int limit) {
  reading_.TakeAnswer(frame, limit);
}

void ArchiveTab::ShowRow(int row) {
  if (!view_) return;
  const int cols = grid_.ColCount();
  view_->Resize(cols, row + 1);
  // Row 1 is the first data row. The header row 0 was blanked by `ReadData`, so it is copied once
  // at this point.
  if (row == 1)
    for (int c = 0; c < cols; ++c)
      view_->SetCellText(c, 0, QString::fromStdString(grid_.Cell(c, 0)));
  for (int c = 0; c < cols; ++c)
    view_->SetCellText(c, row, QString::fromStdString(grid_.Cell(c, row)));
  // From the first data row on, the header is fixed, which also makes the delegate skip it.
  if (view_->FixedRows() != 1) view_->SetFixedRows(1);
  ApplyWidths(false);
  auto* scroll = window_.findChild<QCheckBox*>("cbAutoScroll");
  if (scroll && scroll->isChecked()) {
    // `currentColumn()` is -1 when no cell is current, so the scroll falls back to column 0.
    const int col = std::max(view_->currentColumn(), 0);
    view_->setCurrentCell(row, col);
    view_->scrollToItem(view_->item(row, col));
  }
  view_->viewport()->update();
  emit GridChanged();
}

void ArchiveTab::ApplyWidths(bool exact) {
  if (!view_) return;
  // While rows come in, columns only widen: a column the user made wider stays so.
  for (int c = 0; c < grid_.ColCount() && c < view_->columnCount(); ++c) {
    const int want = grid_.ColWidth(c);
    // Example: the view column is 80 wide and the model wants 60. An exact pass sets 60, while a
    // widening pass keeps 80.
    if (exact ? view_->columnWidth(c) != want : view_->columnWidth(c) < want)
      view_->setColumnWidth(c, want);
  }
}

void ArchiveTab::MakeReportClicked() {
  // Without a clock set by `SetClock`, the system clock is used.
  const Clock& clock = clock_ ? *clock_ : SystemClock::Instance();
  const QLocale locale = QLocale::system();
  MonthNames months;
  WeekdayNames days;
  // Qt numbers months 1..12 and days 1..7, so index i of each array holds name i + 1. The names
  // feed the proposed file name.
  for (int i = 0; i < 12; ++i)
    months[static_cast<std::size_t>(i)] = locale.monthName(i + 1).toStdString();
  for (int i = 0; i < 7; ++i)
    days[static_cast<std::size_t>(i)] = locale.dayName(i + 1).toStdString();

  FileDialogRequest request;
  request.Save = true;
  request.Title = std::string(kTextSaveReport);
  request.Folder = SettingsValue(SettingsMode::Read, "ReportFilePath", ProgramFolder()).Text();
  request.FileName = ProposedReportName(clock.LocalTime(), months, days);
  request.Filter = std::string(kTextReportFilter);
  request.DefaultExt = std::string(kTextReportDefaultExt);
  request.FilterIndex =
      static_cast<int>(SettingsValue(SettingsMode::Read, "FileTypeIndex", 1).AsInt());
  Dialogs& dialogs = dialogs_();
  const auto chosen = dialogs.FileDialog(request);
  // A cancelled dialog changes no setting.
  if (!chosen) return;
  // The chosen file type is stored even when the report later fails.
  SettingsValue(SettingsMode::Write, "FileTypeIndex", chosen->FilterIndex);
  std::string name;
  // The report is named from the `cbReadData` text. The name is empty if the combo box is absent.
  if (auto* kind = window_.findChild<QComboBox*>("cbReadData"))
    name = kind->currentText().toStdString();
  // The folder is remembered only for a report that was written.
  if (MakeReport(chosen->FilterIndex, chosen->Path, {grid_.ToReport(name)}, clock, dialogs,
                 opener_) == ReportOutcome::Written)
    SettingsValue(SettingsMode::Write, "ReportFilePath", FolderOf(chosen->Path));
}

}  // namespace nord5::ui
