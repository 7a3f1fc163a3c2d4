/*
 * Builds the windows' string grid and the factory helpers for their controls. StringGrid keeps its
 * own count of fixed rows and columns, and StyleItem turns that count into each cell's flags and
 * background, so every change of size or fixed count restyles the cells it touches. GridDelegate
 * reads the grid's fixed counts, highlight switch, key filter and edit_started hook each time it
 * paints or opens an editor. With PinHeaderRow on, row 0 is hidden and its texts are copied into
 * the horizontal header items whenever the model reports a change starting at row 0 or new
 * columns. Each Make helper creates a control under `parent` and sets its objectName to `name`.
 */
#include "ui/widgets.h"

#include <QHeaderView>
#include <QPainter>

#include "foundation/utils.h"
#include "ui/input_filters.h"

namespace nord5::ui {
namespace {

// Colours of the current cell's background, the rest of its row and column, and the fixed cells.
const QColor kSilver(192, 192, 192);
const QColor kCyan(0, 255, 255);
const QColor kFixed(236, 233, 216);

}  // namespace

StringGrid::StringGrid(QWidget* parent, int cols, int rows, int fixed_cols, int fixed_rows)
    : QTableWidget(rows, cols, parent), fixed_cols_(fixed_cols), fixed_rows_(fixed_rows) {
  horizontalHeader()->hide();
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(17);
  verticalHeader()->setMinimumSectionSize(14);
  horizontalHeader()->setDefaultSectionSize(72);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setItemDelegate(new GridDelegate(this));
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  // Every cell gets an item up front; with 3 columns, 2 rows and one fixed row and column, cells
  // (0,0), (1,0), (2,0) and (0,1) are greyed and read-only.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) StyleItem(c, r);
  // The view repaints only the cells whose state changed; the highlight of the current row and
  // column moves with the current cell, so the whole grid is drawn again.
  connect(this, &QTableWidget::currentCellChanged, this, [this] {
    // Without the highlight the view's own partial repaint is enough.
    if (cross_highlight_) viewport()->update();
  });
}

void StringGrid::SetFixedRows(int rows) {
  // The fixed boundary moved, so every cell's flags and background are set again, and the pinned
  // header follows because it depends on fixed_rows_.
  fixed_rows_ = rows;
  for (int r = 0; r < rowCount(); ++r)
    for (int c = 0; c < columnCount(); ++c) StyleItem(c, r);
  UpdatePinnedHeader();
}

void StringGrid::PinHeaderRow(bool on) {
  // The model signals are connected when switching from off to on; the handlers check pin_header_,
  // so they do nothing while it is off.
  if (on && !pin_header_) {
    connect(model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
              // Only a changed range that starts at row 0 reaches the header.
              if (pin_header_ && from.row() == 0) SyncHeaderText(from.column(), to.column());
            });
    connect(model(), &QAbstractItemModel::columnsInserted, this,
            [this](const QModelIndex&, int first, int last) {
              if (pin_header_) SyncHeaderText(first, last);
            });
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Scrolling by item counts the hidden rows above the target on every scroll to the last
    // row, which makes each new row of a long reading slower; by pixel it does not.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  }
  pin_header_ = on;
  UpdatePinnedHeader();
}

void StringGrid::UpdatePinnedHeader() {
  // With no rows there is no row 0 to hide or copy.
  if (!pin_header_ || rowCount() < 1) return;
  const bool pinned = fixed_rows_ >= 1;
  // With no fixed row, row 0 is shown again and the header hidden.
  setRowHidden(0, pinned);
  horizontalHeader()->setVisible(pinned);
  if (pinned) SyncHeaderText(0, columnCount() - 1);
}

void StringGrid::SyncHeaderText(int first_col, int last_col) {
  // The range is clamped to existing columns, so (0, -1) on an empty grid does nothing.
  for (int c = std::max(first_col, 0); c <= last_col && c < columnCount(); ++c) {
    QTableWidgetItem* h = horizontalHeaderItem(c);
    if (!h) {
      h = new QTableWidgetItem;
      setHorizontalHeaderItem(c, h);
    }
    const QString text = CellText(c, 0);
    // Items already showing the text are left untouched.
    if (h->text() != text) h->setText(text);
  }
}

void StringGrid::StyleItem(int col, int row) {
  QTableWidgetItem* it = item(row, col);
  if (!it) {
    it = new QTableWidgetItem();
    setItem(row, col, it);
  }
  // A cell is fixed by its row or its column: with one fixed row and column, both (2,0) and (0,3)
  // are fixed.
  const bool fixed = row < fixed_rows_ || col < fixed_cols_;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (!fixed) flags |= Qt::ItemIsEditable;
  it->setFlags(flags);
  // The empty brush clears the grey from a cell that is no longer fixed.
  it->setBackground(fixed ? QBrush(kFixed) : QBrush());
}

QString StringGrid::CellText(int col, int row) const {
  const QTableWidgetItem* it = item(row, col);
  return it ? it->text() : QString();
}

void StringGrid::SetCellText(int col, int row, const QString& text) {
  QTableWidgetItem* it = item(row, col);
  if (!it) {
    // A cell without an item is made and styled first, so it gets the flags of its place.
    StyleItem(col, row);
    it = item(row, col);
  }
  it->setText(text);
}

void StringGrid::Resize(int cols, int rows) {
  const int old_rows = rowCount();
  const int old_cols = columnCount();
  setColumnCount(cols);
  setRowCount(rows);
  // Cells of the rows that were there already: only the new columns.
  if (cols > old_cols)
    for (int r = 0; r < std::min(old_rows, rows); ++r)
      for (int c = old_cols; c < cols; ++c) StyleItem(c, r);
  for (int r = old_rows; r < rows; ++r)
    for (int c = 0; c < cols; ++c) StyleItem(c, r);
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  const int row = index.row();
  const int col = index.column();
  const bool fixed = row < grid_->FixedRows() || col < grid_->FixedCols();
  // Fixed cells, a grid without the highlight, or a grid with no rows below the fixed ones use the
  // standard painting.
  if (fixed || !grid_->CrossHighlight() || grid_->rowCount() <= grid_->FixedRows()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const QModelIndex cur = grid_->currentIndex();
  QColor back = grid_->palette().color(QPalette::Base);
  QColor fore = grid_->palette().color(QPalette::Text);
  QFont font = grid_->font();
  if (cur.isValid() && cur.row() == row && cur.column() == col) {
    back = kSilver;
    fore = Qt::red;
    font.setBold(true);
  } else if (cur.isValid() && (cur.row() == row || cur.column() == col)) {
    back = kCyan;
  }
  painter->save();
  // The highlight path draws only the fill and the text, inset two pixels at the sides and one at
  // the top.
  painter->fillRect(option.rect, back);
  painter->setPen(fore);
  painter->setFont(font);
  painter->drawText(option.rect.adjusted(2, 1, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(Qt::DisplayRole).toString());
  painter->restore();
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  // The hook runs before the editor is shown, so it still sees the cell's text from before the
  // edit.
  if (grid_->edit_started)
    grid_->edit_started(index.column(), index.row(), grid_->CellText(index.column(), index.row()));
  // The filter applies only to line-edit editors and only when a kind of 0 or more is set.
  if (auto* e = qobject_cast<QLineEdit*>(editor); e && grid_->KeyFilterType() >= 0)
    InstallKeyFilter(e, static_cast<ui::KeyFilterKind>(grid_->KeyFilterType()));
  return editor;
}

void ScaleFormTo96(QWidget* w) {
  const int p = ScaleFormTo96Percent(static_cast<int>(w->logicalDpiX()));
  // Otherwise the font's point size is multiplied by the percentage: 75 turns 12 pt into 9 pt.
  if (p == 100) return;
  QFont f = w->font();
  f.setPointSizeF(f.pointSizeF() * p / 100.0);
  w->setFont(f);
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& caption) {
  // "Save && exit" is shown as "Save & exit"; the caption as given is kept in the "caption"
  // property.
  auto* w = new QLabel(QString(caption).replace("&&", "&"), parent);
  w->setObjectName(name);
  w->setProperty("caption", caption);
  return w;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& name, const QString& text, bool read_only) {
  auto* w = new QLineEdit(text, parent);
  w->setObjectName(name);
  w->setReadOnly(read_only);
  return w;
}

QCheckBox* MakeCheck(QWidget* parent, const QString& name, const QString& caption, bool checked) {
  auto* w = new QCheckBox(caption, parent);
  w->setObjectName(name);
  w->setChecked(checked);
  return w;
}

QRadioButton* MakeRadio(QWidget* parent, const QString& name, const QString& caption,
                        bool checked) {
  auto* w = new QRadioButton(caption, parent);
  w->setObjectName(name);
  w->setChecked(checked);
  return w;
}

QComboBox* MakeCombo(QWidget* parent, const QString& name, const QStringList& items, int index) {
  auto* w = new QComboBox(parent);
  w->setObjectName(name);
  w->addItems(items);
  // The default index -1 leaves no item selected.
  w->setCurrentIndex(index);
  return w;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption) {
  auto* w = new QPushButton(caption, parent);
  w->setObjectName(name);
  // An auto-default button in a dialog becomes the default when it has focus; turning that off
  // keeps Enter from pressing it.
  w->setAutoDefault(false);
  return w;
}

QGroupBox* MakeGroup(QWidget* parent, const QString& name, const QString& caption) {
  auto* w = new QGroupBox(caption, parent);
  w->setObjectName(name);
  return w;
}

QSpinBox* MakeSpin(QWidget* parent, const QString& name, int min, int max, int value) {
  auto* w = new QSpinBox(parent);
  w->setObjectName(name);
  w->setRange(min, max);
  w->setValue(value);
  return w;
}

StringGrid* MakeGrid(QWidget* parent, const QString& name, int cols, int rows, int fixed_cols,
                     int fixed_rows) {
  auto* w = new StringGrid(parent, cols, rows, fixed_cols, fixed_rows);
  w->setObjectName(name);
  return w;
}

QTreeWidget* MakeCheckList(QWidget* parent, const QString& name, const QStringList& items,
                           const QString& header) {
  auto* w = new QTreeWidget(parent);
  w->setObjectName(name);
  w->setColumnCount(1);
  w->setRootIsDecorated(false);
  w->setSelectionBehavior(QAbstractItemView::SelectRows);
  w->setEditTriggers(QAbstractItemView::NoEditTriggers);
  if (header.isEmpty()) {
    w->setHeaderHidden(true);
  } else {
    w->setHeaderLabel(header);
  }
  for (const QString& text : items) {
    auto* it = new QTreeWidgetItem(w, QStringList{text});
    // The items can be checked but not edited, and start unchecked.
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    it->setCheckState(0, Qt::Unchecked);
  }
  return w;
}

}  // namespace nord5::ui
