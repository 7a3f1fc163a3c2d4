/*
 * Builds a modal dialog for the serial link settings of a TCommPort: radio groups and check boxes
 * are seeded from the port's configuration, and a list shows the ports found by the port list. Any
 * user click on a control enables Apply, and that enabled state also serves as the mark of
 * unapplied changes that RefreshPorts reads. Apply, or Ok while Apply is enabled, closes the port,
 * copies the checked ids and the picked port into the configuration, writes the ini file and
 * disables Apply again. The port list is rebuilt at start, on USB arrival or removal, and when the
 * virtual port folder changes.
 */
#include "ui/options_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include "transport/comm_port.h"
#include "transport/port_list.h"
#include "transport/usb_notifier.h"
#include "transport/virtual_ports.h"
#include "ui/qt_seams.h"
#include "ui/widgets.h"

namespace nord5::ui {
namespace {

// A port row: the name in the list's text colour on its background (grey only when the list is
// disabled, so that a usable port never looks unusable), the selected row in the highlight
// colours.
class PortRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Fills the whole cell itself, base colour or highlight, then draws the name inset 3 pixels on
  // the left and 2 on the right, vertically centred.
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    p->save();
    p->fillRect(option.rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    const bool enabled = option.state & QStyle::State_Enabled;
    p->setPen(selected ? pal.color(QPalette::HighlightedText)
                       : pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p->drawText(option.rect.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                index.data(Qt::DisplayRole).toString());
    p->restore();
  }
};

}  // namespace

// The port must outlive the dialog. When close_port is set, SetAplly calls it instead of
// port_.Close(). A null watcher makes the dialog create its own TUSBNotifier.
TfmOptions::TfmOptions(TCommPort& port, QWidget* parent, std::function<void()> close_port,
                       std::unique_ptr<TUSBNotifier> watcher)
    : QDialog(parent), port_(port), close_port_(std::move(close_port)) {
  setObjectName("TfmOptions");
  setWindowTitle("Program options");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::CustomizeWindowHint);
  setModal(true);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(4, 4, 4, 4);
  auto* pages = new QTabWidget(this);
  pages->setObjectName("pcOptions");
  auto* tab = new QWidget;
  tab->setObjectName("tbCommunication");
  auto* tl = new QVBoxLayout(tab);
  tl->setContentsMargins(3, 3, 3, 3);
  QGroupBox* com = MakeGroup(tab, "gbCOMportOptions", "COM port options");
  auto* g = new QGridLayout(com);
  g->setContentsMargins(3, 3, 3, 3);
  g->setSpacing(2);
  const TPortCong& pc = port_.PC();
  // Ten rates in 3 columns give 4 rows. Only index 3 is enabled. The checked button is FBaudRate
  // cast to int, so the enum's order must match this list.
  baud_ = RadioGroup(
      com, "BaudRate", "Baud rate",
      {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}, 3, 3,
      static_cast<int>(pc.FBaudRate), g, 0, 0, 1);
  // Only index 3 can be clicked; the configured value stays checked even if its button is
  // disabled.
  bits_ = RadioGroup(com, "Bits", "Bits", {"5", "6", "7", "8"}, 1, 3, static_cast<int>(pc.FBits), g,
                     0, 1, 1);
  // Only index 2 is enabled; the group id is what SetAplly casts to TParity.
  parity_ =
      RadioGroup(com, "cbParityList1", "Parity", {"&None", "&Odd", "&Even", "&Mark", "&Sapce"}, 2,
                 2, static_cast<int>(pc.FParity), g, 1, 0, 1);
  // Only the first button, index 0, is enabled.
  stop_ = RadioGroup(com, "StopBits", "Stop Bits", {"1    bit", "1.5 bit", "2    bit"}, 1, 0,
                     static_cast<int>(pc.FStopBits), g, 1, 1, 1);
  auto* lines = new QWidget(com);
  auto* ll = new QHBoxLayout(lines);
  ll->setContentsMargins(4, 0, 0, 0);
  dtr_ = MakeCheck(lines, "DTR", "DTR", pc.FDTR);
  rts_ = MakeCheck(lines, "RTS", "RTS", pc.FRTS);
  ll->addWidget(dtr_);
  ll->addWidget(rts_);
  ll->addStretch(1);
  g->addWidget(lines, 2, 0, 1, 2);
  QGroupBox* mbus = MakeGroup(com, "gbMBusPort", "M-Bus port");
  auto* ml = new QVBoxLayout(mbus);
  ml->setContentsMargins(4, 2, 4, 4);
  ports_ = new QListWidget(mbus);
  ports_->setObjectName("lvMBusPort");
  ports_->setItemDelegate(new PortRowDelegate(ports_));
  // Ignoring the vertical size hint keeps a long port list from growing the fixed-size dialog. Row
  // stretch gives it the height instead, at least 60 pixels.
  ports_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  ports_->setMinimumHeight(60);
  ml->addWidget(ports_);
  g->addWidget(mbus, 3, 0, 1, 2);
  g->setRowStretch(3, 1);
  tl->addWidget(com);
  pages->addTab(tab, "Communication");
  lay->addWidget(pages, 1);

  auto* buttons = new QHBoxLayout;
  QPushButton* ok = MakeButton(this, "btOk", "&Ok");
  QPushButton* no = MakeButton(this, "btNo", "&No");
  apply_ = MakeButton(this, "btAplly", "&Apply");
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(no);
  buttons->addWidget(apply_);
  lay->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &TfmOptions::accept);
  connect(no, &QPushButton::clicked, this, &TfmOptions::reject);
  // Apply writes the settings but leaves the dialog open.
  connect(apply_, &QPushButton::clicked, this, &TfmOptions::SetAplly);

  // Only user clicks mark a change. setCurrentRow in RefreshPorts emits no itemClicked, so a
  // refresh never enables Apply.
  for (QButtonGroup* grp : {baud_, bits_, parity_, stop_})
    connect(grp, &QButtonGroup::buttonClicked, this, &TfmOptions::Changed);
  connect(dtr_, &QCheckBox::clicked, this, &TfmOptions::Changed);
  connect(rts_, &QCheckBox::clicked, this, &TfmOptions::Changed);
  connect(ports_, &QListWidget::itemClicked, this, &TfmOptions::Changed);

  RefreshPorts();
  watcher_ = watcher ? std::move(watcher) : std::make_unique<TUSBNotifier>();
  watcher_->SetOnUSBArrival([this](TUSBNotifier&) { RefreshPorts(); });
  watcher_->SetOnUSBRemove([this](TUSBNotifier&) { RefreshPorts(); });
  WatchDevices(*watcher_, this);
  WatchVirtualPorts();
  // Disabled after the first refresh, so the dialog opens with nothing to apply.
  apply_->setEnabled(false);
  ScaleFormTo96(this);
  // The design size, unless the fonts of this desktop need more room.
  setFixedSize(sizeHint().expandedTo(QSize(291, 317)));
  // Centred on the parent's top-level window, after the size is fixed.
  if (parent) move(parent->window()->geometry().center() - rect().center());
}

TfmOptions::~TfmOptions() = default;

// Places items column by column: rows = ceil(items / columns), and item i goes to row i % rows,
// column i / rows. For example, 10 items in 3 columns give 4 rows, and item 9 lands at row 1,
// column 2. Each button's group id is its index. Only the button at allowed is enabled. A selected
// value outside the range leaves none checked.
QButtonGroup* TfmOptions::RadioGroup(QWidget* parent, const QString& name, const QString& caption,
                                     const QStringList& items, int columns, int allowed,
                                     int selected, QGridLayout* into, int row, int col,
                                     int rowspan) {
  QGroupBox* box = MakeGroup(parent, name, caption);
  auto* gl = new QGridLayout(box);
  gl->setContentsMargins(4, 0, 4, 2);
  gl->setHorizontalSpacing(6);
  gl->setVerticalSpacing(0);
  auto* group = new QButtonGroup(box);
  const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
  for (int i = 0; i < items.size(); ++i) {
    auto* rb = new QRadioButton(items[i], box);
    rb->setObjectName(QString("%1_%2").arg(name).arg(i));
    rb->setEnabled(i == allowed);
    rb->setChecked(i == selected);
    group->addButton(rb, i);
    gl->addWidget(rb, i % rows, i / rows);
  }
  into->addWidget(box, row, col, rowspan, 1);
  return group;
}

void TfmOptions::Changed() { apply_->setEnabled(true); }
bool TfmOptions::ApplyEnabled() const { return apply_->isEnabled(); }

// Rescans the system ports and rebuilds the list. It then picks the user's unapplied choice if
// that port is still listed, else the configured port, else no row.
void TfmOptions::RefreshPorts() {
  TPortList& list = port_.PortList();
  list.FindPCPorts();
  // A port the user has picked and not applied yet stays picked while it is there.
  QString picked;
  // A pick counts only while Apply is enabled. Otherwise the selection only mirrors the
  // configuration, and the configured port is used.
  if (QListWidgetItem* it = ports_->currentItem(); it && it->isSelected() && apply_->isEnabled())
    picked = it->text();
  ports_->clear();
  for (const std::string& n : list.Names()) ports_->addItem(QString::fromStdString(n));
  int i = picked.isEmpty() ? -1 : list.IndexOf(picked.toStdString());
  if (i < 0) i = list.IndexOf(port_.Port());
  ports_->setCurrentRow(i);
  // With no row selected, SetAplly leaves FPort unchanged.
  if (i < 0) ports_->clearSelection();
}

void TfmOptions::WatchVirtualPorts() {
  // Virtual meters publish their ports as links in a folder; the device watcher only sees
  // kernel devices. The folder's parent is watched too, for the folder to be made.
  std::string where = port_.PortList().Discovery().VirtualFolder;
  // The discovery setting's folder wins over the platform default.
  if (where.empty()) where = VirtualPortsFolder();
  if (where.empty()) return;  // a system without published virtual ports
  QString folder = QString::fromStdString(where);
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  const QString parent = QFileInfo(folder).absolutePath();
  folder_watch_ = new QFileSystemWatcher(this);
  // Adds each directory once and only while it exists. A folder made later is added when its
  // parent's change fires.
  auto watch = [this, folder, parent] {
    for (const QString& p : {parent, folder})
      if (!folder_watch_->directories().contains(p) && QFileInfo(p).isDir())
        folder_watch_->addPath(p);
  };
  watch();
  connect(folder_watch_, &QFileSystemWatcher::directoryChanged, this, [this, watch] {
    watch();
    RefreshPorts();
  });
}

// Closes the port first, so its next open uses the new settings. FPort changes only when a row is
// selected.
void TfmOptions::SetAplly() {
  if (close_port_) {
    close_port_();
  } else {
    port_.Close();
  }
  TPortCong& pc = port_.PC();
  if (QListWidgetItem* it = ports_->currentItem(); it && it->isSelected())
    pc.FPort = it->text().toStdString();
  // checkedId is -1 when no button is checked; the field then keeps its value.
  if (baud_->checkedId() >= 0) pc.FBaudRate = static_cast<TBaudRate>(baud_->checkedId());
  if (bits_->checkedId() >= 0) pc.FBits = static_cast<TBits>(bits_->checkedId());
  if (stop_->checkedId() >= 0) pc.FStopBits = static_cast<TStopBits>(stop_->checkedId());
  if (parity_->checkedId() >= 0) pc.FParity = static_cast<TParity>(parity_->checkedId());
  pc.FDTR = dtr_->isChecked();
  pc.FRTS = rts_->isChecked();
  // Persists the configuration through the port list's ini file.
  port_.PortList().WriteIniFile();
  apply_->setEnabled(false);
}

void TfmOptions::accept() {
  // Ok writes only when there are unapplied changes.
  if (apply_->isEnabled()) SetAplly();
  QDialog::accept();
}

}  // namespace nord5::ui
