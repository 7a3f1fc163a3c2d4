// The core's seams on Qt: timers on the GUI thread, modal message boxes and file dialogs, and
// running a function on the GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <map>

#include "foundation/dialogs.h"
#include "foundation/dispatcher.h"
#include "foundation/timers.h"

class QFileDialog;
class QTimer;
class QWidget;

namespace nord5 {
class TUSBNotifier;
}

namespace nord5::ui {

class QtTimers final : public QObject, public Timers {
 public:
  explicit QtTimers(QObject* parent = nullptr) : QObject(parent) {}
  ~QtTimers() override;
  TimerId Start(std::int64_t interval_ms, bool periodic, std::function<void()> fn) override;
  void Stop(TimerId id) override;
  std::size_t ActiveCount() const { return timers_.size(); }
  // Runs after every timer function (the window re-checks the line's descriptor).
  std::function<void()> after_fire;
  // The longest interval one QTimer runs (its int milliseconds); a longer one is a chain of
  // these. Tests shorten it to see a chain in milliseconds.
  std::int64_t max_qt_interval_ms = 2147483647;

 private:
  TimerId next_ = 1;
  std::map<TimerId, QTimer*> timers_;
};

// Message boxes with the window as parent; "\r" in the program's texts is a line break.
class QtDialogs final : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent) : parent_(parent) {}
  MsgResult Message(const std::string& text, MsgIcon icon, MsgButtons buttons,
                    bool default_no = false) override;
  // The detail is the box's informative text, in a smaller line under the message.
  MsgResult MessageWithDetail(const std::string& text, const std::string& detail, MsgIcon icon,
                              MsgButtons buttons) override;
  std::optional<FileDialogResult> FileDialog(const FileDialogRequest& request) override;

  // Turns "Config files (*.meterConfig)|*.meterConfig|All files (*.*)|*.*" into Qt's filter list.
  static QStringList QtFilters(const std::string& filter);
  // Size and columns of a file dialog so that names, sizes, types and dates are readable.
  static void FitFileDialog(QFileDialog& dialog);
  // The chosen name of a save dialog completed as the chosen type asks: a name without an
  // extension gets the one of the chosen filter ("HTML format" gives ".htm"; a filter for all
  // files gives the request's default extension). A name typed with the extension of one of the
  // filters keeps it, and the type follows that extension ("log.rtf" saves rich text).
  static FileDialogResult CompleteSavePath(const FileDialogRequest& request, const QString& path,
                                           int filter_index);
  // Where a dialog opens: the requested folder (the working folder when none is given); a save
  // dialog whose folder is missing or not writable (the program's folder of an installed
  // package) opens in the user's documents folder, or the home folder when there is none.
  static QString StartFolder(const FileDialogRequest& request);

 private:
  MsgResult Show(const std::string& text, const std::string& detail, MsgIcon icon,
                 MsgButtons buttons, bool default_no);
  QPointer<QWidget> parent_;
};

class QtDispatcher final : public QObject, public Dispatcher {
 public:
  explicit QtDispatcher(QObject* parent = nullptr) : QObject(parent) {}
  void Post(std::function<void()> fn) override;
};

// Runs the device watcher's Dispatch() on the GUI thread while `owner` lives: when its descriptor
// is readable (Linux), and soon after a source served by the message loop (Windows) has kept
// events, outside the window message that brought them.
void WatchDevices(TUSBNotifier& watcher, QObject* owner);

}  // namespace nord5::ui
