#include "ui/qt_seams.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QHeaderView>
#include <QTreeView>
#include <QMessageBox>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "transport/usb_notifier.h"

namespace nord5::ui {

QtTimers::~QtTimers() {
  for (auto& [id, t] : timers_) delete t;
}

TimerId QtTimers::Start(std::int64_t interval_ms, bool periodic, std::function<void()> fn) {
  const TimerId id = next_++;
  const std::int64_t total = std::max<std::int64_t>(0, interval_ms);
  auto* t = new QTimer(this);
  t->setTimerType(Qt::PreciseTimer);
  // QTimer counts in int milliseconds (24.8 days); a longer interval runs as a chain of shorter
  // shots, with what is left counted here.
  const std::int64_t longest = std::max<std::int64_t>(1, max_qt_interval_ms);
  const bool chained = total > longest;
  t->setSingleShot(!periodic || chained);
  auto left = std::make_shared<std::int64_t>(total);
  auto arm = [t, left, longest] {
    const std::int64_t step = std::min(*left, longest);
    *left -= step;
    t->start(static_cast<int>(step));
  };
  connect(t, &QTimer::timeout, this,
          [this, id, periodic, chained, total, left, arm, fn = std::move(fn)] {
            if (*left > 0) {
              arm();  // a link of a long interval's chain
              return;
            }
            if (!periodic) {
              Stop(id);  // a single shot is over before it runs (fn may start another)
            } else if (chained) {
              *left = total;
              arm();
            }
            fn();
            if (after_fire) after_fire();
          });
  timers_[id] = t;
  if (chained) {
    arm();
  } else {
    *left = 0;
    t->start(static_cast<int>(total));
  }
  return id;
}

void QtTimers::Stop(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  QTimer* t = it->second;
  timers_.erase(it);
  t->stop();
  t->deleteLater();  // may be the timer whose timeout is running now
}

MsgResult QtDialogs::Message(const std::string& text, MsgIcon icon, MsgButtons buttons,
                             bool default_no) {
  return Show(text, {}, icon, buttons, default_no);
}

MsgResult QtDialogs::MessageWithDetail(const std::string& text, const std::string& detail,
                                       MsgIcon icon, MsgButtons buttons) {
  return Show(text, detail, icon, buttons, false);
}

MsgResult QtDialogs::Show(const std::string& text, const std::string& detail, MsgIcon icon,
                          MsgButtons buttons, bool default_no) {
  QMessageBox box(parent_);
  box.setWindowTitle(parent_ ? parent_->window()->windowTitle() : QString());
  // Texts may carry what a server or a file sent (a version, a file name): never markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(text).replace("\r\n", "\n").replace('\r', '\n'));
  // The detail (the operating system's reason, say) is shown under the message at once.
  if (!detail.empty()) box.setInformativeText(QString::fromStdString(detail));
  switch (icon) {
    case MsgIcon::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case MsgIcon::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MsgIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case MsgIcon::Question:
      box.setIcon(QMessageBox::Question);
      break;
  }
  switch (buttons) {
    case MsgButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MsgButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(default_no ? QMessageBox::No : QMessageBox::Yes);
      break;
    case MsgButtons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(default_no ? QMessageBox::Cancel : QMessageBox::Ok);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Yes:
      return MsgResult::Yes;
    case QMessageBox::No:
      return MsgResult::No;
    case QMessageBox::Cancel:
      return MsgResult::Cancel;
    default:
      return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
  }
}

QStringList QtDialogs::QtFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    const QString patterns = QString(parts[i + 1]).replace(';', ' ');
    if (!name.contains('(')) name += " (" + patterns + ")";
    out << name;
  }
  if (out.isEmpty() && !filter.empty()) out << QString::fromStdString(filter);
  return out;
}

void QtDialogs::FitFileDialog(QFileDialog& dlg) {
  // Qt's own dialog (no desktop dialog here) opens small, and its detail columns cut the sizes
  // and dates: room for about a hundred characters, the other columns as wide as their contents
  // and the name taking the rest.
  const QFontMetrics fm(dlg.font());
  dlg.resize(std::max(dlg.width(), fm.averageCharWidth() * 100),
             std::max(dlg.height(), fm.height() * 26));
  for (auto* tree : dlg.findChildren<QTreeView*>()) {
    QHeaderView* h = tree->header();
    h->setStretchLastSection(false);
    for (int i = 0; i < h->count(); ++i)
      h->setSectionResizeMode(i, i == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
  }
}

namespace {

// The extensions of one filter's patterns ("*.xls;*.xlsx" gives xls, xlsx); "*" for a pattern
// that takes any name ("*.*", "*").
QStringList FilterExtensions(const QString& patterns) {
  QStringList out;
  for (const QString& p : QString(patterns).replace(';', ' ').split(' ', Qt::SkipEmptyParts)) {
    if (p == "*" || p == "*.*") {
      out << "*";
    } else if (p.startsWith("*.")) {
      out << p.mid(2);
    }
  }
  return out;
}

}  // namespace

FileDialogResult QtDialogs::CompleteSavePath(const FileDialogRequest& r, const QString& path,
                                             int filter_index) {
  FileDialogResult out;
  out.FilterIndex = filter_index;
  const QStringList parts = QString::fromStdString(r.Filter).split('|');
  std::vector<QStringList> exts;  // per filter, in order
  for (int i = 0; i + 1 < parts.size(); i += 2) exts.push_back(FilterExtensions(parts[i + 1]));
  QString default_ext = QString::fromStdString(r.DefaultExt);
  while (default_ext.startsWith('*') || default_ext.startsWith('.')) default_ext.remove(0, 1);

  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf('.');
  const QString typed = dot > 0 && dot + 1 < name.size() ? name.mid(dot + 1) : QString();
  if (!typed.isEmpty()) {
    // The typed extension belongs to a filter: the chosen one first, then the others in order.
    auto has = [&](std::size_t i) { return exts[i].contains(typed, Qt::CaseInsensitive); };
    const auto chosen = static_cast<std::size_t>(filter_index - 1);
    if (chosen < exts.size() && has(chosen)) {
      out.Path = path.toStdString();
      return out;
    }
    for (std::size_t i = 0; i < exts.size(); ++i)
      if (has(i)) {
        out.Path = path.toStdString();
        out.FilterIndex = static_cast<int>(i) + 1;
        return out;
      }
    bool any = exts.empty();
    for (const QStringList& e : exts) any = any || e.contains("*");
    if (any) {
      out.Path = path.toStdString();
      return out;
    }
  }
  QString ext;
  const auto chosen = static_cast<std::size_t>(filter_index - 1);
  if (chosen < exts.size())
    for (const QString& e : exts[chosen])
      if (e != "*") {
        ext = e;
        break;
      }
  // The default extension spells the chosen one when they differ in case only ("*.TXT", "txt").
  if (ext.isEmpty() || ext.compare(default_ext, Qt::CaseInsensitive) == 0) ext = default_ext;
  QString full = path;
  if (!ext.isEmpty()) {
    if (full.endsWith('.')) full.chop(1);
    full += '.' + ext;
  }
  out.Path = full.toStdString();
  return out;
}

QString QtDialogs::StartFolder(const FileDialogRequest& r) {
  const QString wanted = r.Folder.empty() ? QDir::currentPath() : QString::fromStdString(r.Folder);
  if (!r.Save) return wanted;
  const QFileInfo info(wanted);
  if (info.isDir() && info.isWritable()) return wanted;
  const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!docs.isEmpty() && QFileInfo(docs).isDir()) return docs;
  return QDir::homePath();
}

std::optional<FileDialogResult> QtDialogs::FileDialog(const FileDialogRequest& r) {
  QFileDialog dlg(parent_, QString::fromStdString(r.Title), StartFolder(r));
  dlg.setAcceptMode(r.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(r.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The program asks itself before it replaces a file.
  dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  const QStringList filters = QtFilters(r.Filter);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    if (r.FilterIndex >= 1 && r.FilterIndex <= filters.size())
      dlg.selectNameFilter(filters[r.FilterIndex - 1]);
  }
  // A save dialog's extension follows the chosen type (CompleteSavePath), not one fixed suffix.
  QString ext = QString::fromStdString(r.DefaultExt);
  while (ext.startsWith('*') || ext.startsWith('.')) ext.remove(0, 1);
  if (!ext.isEmpty() && !r.Save) dlg.setDefaultSuffix(ext);
  if (!r.FileName.empty()) dlg.selectFile(QString::fromStdString(r.FileName));
  FitFileDialog(dlg);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  int index = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
  if (index < 1) index = 1;
  const QString chosen = QDir::toNativeSeparators(dlg.selectedFiles().first());
  if (r.Save) return CompleteSavePath(r, chosen, index);
  return FileDialogResult{chosen.toStdString(), index};
}

void QtDispatcher::Post(std::function<void()> fn) {
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void WatchDevices(TUSBNotifier& watcher, QObject* owner) {
  if (watcher.MonitorFd() >= 0) {
    auto* n = new QSocketNotifier(watcher.MonitorFd(), QSocketNotifier::Read, owner);
    QObject::connect(n, &QSocketNotifier::activated, owner, [&watcher] { watcher.Dispatch(); });
  }
  // Queued: the reaction may show a message box, which must not run inside the window message.
  QPointer<QObject> guard(owner);
  watcher.SetOnEventsWaiting([&watcher, guard] {
    if (guard)
      QMetaObject::invokeMethod(guard, [&watcher] { watcher.Dispatch(); }, Qt::QueuedConnection);
  });
}

}  // namespace nord5::ui
