/*
 * Shows the journal of meter operations in a window. Refresh reads only the entries appended since
 * its last call, adds them to entries_ (oldest first) and inserts their rows at the top of the
 * list (newest first). Each row keeps its entry's index under kIndexRole, and ApplyFilter,
 * SelectedEntries and the methods after them use it to map rows back to entries_. ApplyFilter
 * hides the rows of other meters and ends in ShowSelection, which compares configuration images
 * read from files named relative to the history folder.
 */
#include "ui/history_window.h"

#include <QComboBox>
#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "history/config_compare.h"

namespace nord5::ui {
namespace {

// Role under which column 0 of each row holds its entry's index in entries_; the rows are newest
// first, so a row's position is not that index.
constexpr int kIndexRole = Qt::UserRole + 1;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Worked cases for the identification before and after: both empty gives "unknown"; "A" and "A",
// or "A" and empty, give "A"; "A" and "B" give "A -> B"; empty and "B" give "unknown -> B".
QString Meter(const JournalEntry& e) {
  if (e.id_before.empty() && e.id_after.empty()) return "unknown";
  if (e.id_after.empty() || e.id_before == e.id_after) return Q(e.id_before.empty() ? e.id_after : e.id_before);
  return Q((e.id_before.empty() ? std::string("unknown") : e.id_before) + " -> " + e.id_after);
}

}  // namespace

// hooks_ is declared before reader_, so it is already moved in when reader_ joins the folder to
// "journal.jsonl"; that path lies inside the folder only if the folder ends with '/'.
TfmMeterHistory::TfmMeterHistory(Hooks hooks, QWidget* parent)
    : QWidget(parent, Qt::Window), hooks_(std::move(hooks)), reader_(hooks_.folder + "journal.jsonl") {
  setObjectName("fmMeterHistory");
  setWindowTitle("Meter history");
  setAttribute(Qt::WA_DeleteOnClose);
  resize(900, 560);
  auto* lay = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Show:", this));
  filter_ = new QComboBox(this);
  filter_->setObjectName("cbHistoryMeters");
  filter_->addItems({"Connected meter", "All meters"});
  top->addWidget(filter_);
  meter_ = new QLabel(this);
  meter_->setObjectName("lbHistoryMeter");
  top->addWidget(meter_, 1);
  compare_ = new QPushButton("Compare with...", this);
  compare_->setObjectName("btCompareWith");
  top->addWidget(compare_);
  load_ = new QPushButton("Load", this);
  load_->setObjectName("btLoadHistory");
  load_->setToolTip("Puts the configuration before the selected write on the pages");
  top->addWidget(load_);
  lay->addLayout(top);

  auto* split = new QSplitter(Qt::Vertical, this);
  list_ = new QTreeWidget(split);
  list_->setObjectName("lvHistory");
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  // Several rows may be selected, so that two entries can be compared.
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setHeaderLabels({"Time (UTC)", "Meter", "Operation", "Result", "Port"});
  list_->header()->resizeSection(0, 150);
  list_->header()->resizeSection(1, 150);
  list_->header()->resizeSection(2, 220);
  list_->header()->resizeSection(3, 160);
  auto* lower = new QWidget(split);
  auto* ll = new QVBoxLayout(lower);
  ll->setContentsMargins(0, 0, 0, 0);
  compared_ = new QLabel(lower);
  compared_->setObjectName("lbCompared");
  ll->addWidget(compared_);
  differences_ = new QTreeWidget(lower);
  differences_->setObjectName("lvDifferences");
  differences_->setRootIsDecorated(false);
  differences_->setHeaderLabels({"Page", "Group", "Caption", "Before", "After"});
  differences_->header()->resizeSection(0, 170);
  differences_->header()->resizeSection(1, 150);
  differences_->header()->resizeSection(2, 200);
  ll->addWidget(differences_);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  lay->addWidget(split, 1);

  // The new index is not passed on, so a change of filter rechecks every row (fresh = -1).
  connect(filter_, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { ShowSelection(); });
  connect(compare_, &QPushButton::clicked, this, [this] { CompareWith(); });
  connect(load_, &QPushButton::clicked, this, [this] { LoadBefore(); });
  Refresh();
  ShowSelection();
}

// When the reader reports Restarted(), the earlier entries and rows are dropped before the new
// ones go in, so indexes start again from zero and still match entries_.
void TfmMeterHistory::Refresh() {
  std::vector<JournalEntry> fresh = reader_.ReadNew();
  if (reader_.Restarted()) {
    entries_.clear();
    list_->clear();
  }
  if (!fresh.empty()) {
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(fresh.size()));
    // Newest first: the last entry read goes to the top.
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
      const JournalEntry& e = *it;
      // The index the entry will have once fresh is appended. With 10 entries held and 3 fresh,
      // the reverse loop gives 10 + 3 - 1 = 12 for fresh[2], then 11, then 10 for fresh[0].
      const int index = static_cast<int>(entries_.size() + static_cast<std::size_t>(fresh.rend() - it) - 1);
      auto* item = new QTreeWidgetItem(
          QStringList{Q(e.time), Meter(e),
                      Q(e.operation + (e.detail.empty() ? "" : " (" + e.detail + ")")),
                      e.done ? QString("done") : Q("failed: " + e.reason), Q(e.port)});
      item->setData(0, kIndexRole, index);
      items.append(item);
    }
    entries_.insert(entries_.end(), std::make_move_iterator(fresh.begin()),
                    std::make_move_iterator(fresh.end()));
    // Inserting the whole list at row 0 keeps its order, so the last entry read becomes the top
    // row.
    list_->insertTopLevelItems(0, items);
  }
  // After a restart every row is rechecked; otherwise only the fresh rows at the top are checked,
  // and the older rows keep their hidden state.
  ApplyFilter(reader_.Restarted() ? -1 : static_cast<int>(fresh.size()));
}

void TfmMeterHistory::ApplyFilter(int fresh) {
  const std::string id = hooks_.connected ? hooks_.connected() : std::string();
  const bool all = filter_->currentIndex() == 1;
  meter_->setText(id.empty() ? QString("No meter read yet") : "Connected meter: " + Q(id));
  // After a refresh with the same meter and filter, only the new items (at the top) are looked at.
  const bool same = filtered_id_ == id && filtered_all_ == all && fresh >= 0;
  filtered_id_ = id;
  filtered_all_ = all;
  // Example: 3 fresh entries under the same meter and filter check rows 0 to 2 only; a refresh
  // that read nothing checks no row.
  const int count = same ? std::min(fresh, list_->topLevelItemCount()) : list_->topLevelItemCount();
  for (int i = 0; i < count; ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    const JournalEntry& e = entries_[static_cast<std::size_t>(item->data(0, kIndexRole).toInt())];
    // With "Connected meter", a row stays visible only if a meter is known and its identification
    // matches the entry's before or after value. With no meter read yet, every row is hidden.
    item->setHidden(!all && (id.empty() || (e.id_before != id && e.id_after != id)));
  }
  ShowSelection();
}

std::vector<int> TfmMeterHistory::SelectedEntries() const {
  std::vector<int> out;
  // Hidden rows are left out, even if they were still selected when the filter hid them.
  for (QTreeWidgetItem* item : list_->selectedItems())
    if (!item->isHidden()) out.push_back(item->data(0, kIndexRole).toInt());
  // Sorted indexes run oldest first, because entries_ is kept in reading order.
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<MeterImage> TfmMeterHistory::Image(const std::string& relative) const {
  // An empty name means the journal recorded no file on that side. A file that cannot be read also
  // gives no image; its error text is dropped.
  if (relative.empty()) return std::nullopt;
  std::string error;
  return ReadConfigurationImage(hooks_.folder + relative, error);
}

void TfmMeterHistory::ShowSelection() {
  const auto sel = SelectedEntries();
  // "Load" needs exactly one visible selected entry that has a "before" file, the same conditions
  // LoadBefore checks.
  load_->setEnabled(sel.size() == 1 && !entries_[static_cast<std::size_t>(sel[0])].before.empty());
  if (sel.empty()) {
    compared_->setText("Select an entry to see what it changed, or two entries to compare them.");
    differences_->clear();
    return;
  }
  if (sel.size() == 1) {
    const JournalEntry& e = entries_[static_cast<std::size_t>(sel[0])];
    ShowDifferences(Image(e.before), Image(e.after),
                    e.before.empty() ? QString("before: unknown") : QString("before"),
                    e.after.empty() ? QString("after: none") : Q("after (" + e.after_source + ")"));
    return;
  }
  // Two or more: the configuration after the oldest selected against the one after the newest.
  const JournalEntry& a = entries_[static_cast<std::size_t>(sel.front())];
  const JournalEntry& b = entries_[static_cast<std::size_t>(sel.back())];
  auto state = [this](const JournalEntry& e) { return Image(e.after.empty() ? e.before : e.after); };
  ShowDifferences(state(a), state(b), Q("after " + a.time), Q("after " + b.time));
}

void TfmMeterHistory::ShowDifferences(const std::optional<MeterImage>& a,
                                      const std::optional<MeterImage>& b, const QString& what_a,
                                      const QString& what_b) {
  differences_->clear();
  differences_->headerItem()->setText(3, what_a);
  differences_->headerItem()->setText(4, what_b);
  if (!a || !b) {
    // Names the first missing side, checking a before b, and leaves the table empty.
    compared_->setText(QString("Nothing to compare: %1").arg(!a ? what_a : what_b));
    return;
  }
  const auto diffs = CompareImages(*a, *b);
  compared_->setText(diffs.empty() ? QString("The configurations are equal.")
                   : diffs.size() == 1 ? QString("1 field differs.")
                                       : QString("%1 fields differ.").arg(diffs.size()));
  QList<QTreeWidgetItem*> items;
  for (const auto& d : diffs) {
    const QString unit = d.unit.empty() ? QString() : " " + Q(d.unit);
    items.append(new QTreeWidgetItem(
        QStringList{Q(d.page), Q(d.group), Q(d.caption), Q(d.a) + unit, Q(d.b) + unit}));
  }
  differences_->addTopLevelItems(items);
}

void TfmMeterHistory::CompareWith() {
  Dialogs& dialogs = hooks_.dialogs();
  FileDialogRequest r;
  r.Title = "Compare with configuration file";
  r.Filter = "Configuration files (*.meterConfig)|*.meterConfig|All files (*.*)|*.*";
  r.DefaultExt = "meterConfig";
  r.Folder = hooks_.folder;
  // The selected entry's configuration (after, else before), or a first file.
  const auto sel = SelectedEntries();
  std::optional<MeterImage> base;
  QString base_name;
  if (!sel.empty()) {
    const JournalEntry& e = entries_[static_cast<std::size_t>(sel.back())];
    base = Image(e.after.empty() ? e.before : e.after);
    base_name = Q((e.after.empty() ? "before " : "after ") + e.time);
  }
  std::string error;
  // Also reached when the selected entry's file cannot be read; the user then picks the first
  // file.
  if (!base) {
    const auto first = dialogs.FileDialog(r);
    // Cancelling either file dialog returns and leaves the differences pane as it was.
    if (!first) return;
    base = ReadConfigurationImage(first->Path, error);
    if (!base) {
      dialogs.Error(error);
      return;
    }
    base_name = Q(first->Path);
  }
  const auto chosen = dialogs.FileDialog(r);
  if (!chosen) return;
  auto other = ReadConfigurationImage(chosen->Path, error);
  if (!other) {
    dialogs.Error(error);
    return;
  }
  ShowDifferences(base, other, base_name, Q(chosen->Path));
}

void TfmMeterHistory::LoadBefore() {
  const auto sel = SelectedEntries();
  if (sel.size() != 1) return;
  const JournalEntry& e = entries_[static_cast<std::size_t>(sel[0])];
  // Nothing is loaded without a "before" file or a load hook. Whether the pages accepted the file
  // is not looked at here.
  if (e.before.empty() || !hooks_.load) return;
  hooks_.load(hooks_.folder + e.before);
}

}  // namespace nord5::ui
