// The save dialogs with a choice of file types, driven as a user would drive Qt's dialog: the
// file gets the extension of the type chosen, a typed extension is kept, and a dialog whose
// folder cannot take the file opens in the documents folder.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include "foundation/dialogs.h"
#include "meterdata/data_logging.h"
#include "ui/archive_tab.h"
#include "ui/archive_window.h"
#include "ui/log_window.h"
#include "ui/qt_seams.h"
#include "ui_test_env.h"
#include "window_rig.h"

using namespace nord5;

namespace {

// The request each window makes, taken from a scripted dialog that cancels.
FileDialogRequest RequestOf(const QString& dialog) {
  ScriptedDialogs scripted;
  if (dialog == "report") {
    WindowRig rig;
    rig.host.SetDialogs(&scripted);
    rig.host.Archive().MakeReportClicked();
  } else if (dialog == "archive window") {
    ui::TfmArchiveWindow window;
    window.SetDialogs(&scripted);
    window.MakeReportClicked();
  } else if (dialog == "log window") {
    ui::TfmLogWindow window;
    window.SetDialogs(&scripted);
    QTest::mouseClick(window.findChild<QPushButton*>("btStoreLog"), Qt::LeftButton);
  } else if (dialog == "logging") {
    ChooseLogFile(scripted, QDir::tempPath().toStdString());
  }
  return scripted.file_requests.empty() ? FileDialogRequest{} : scripted.file_requests.back();
}

// Runs Qt's dialog for `request`: chooses filter `filter` (from 1), types `name`, presses Save.
std::optional<FileDialogResult> Answer(const FileDialogRequest& request, int filter,
                                       const QString& name) {
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [=] {
    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dlg) return;
    poll->stop();
    poll->deleteLater();
    dlg->selectNameFilter(dlg->nameFilters().at(filter - 1));
    dlg->selectFile(name);
    QMetaObject::invokeMethod(dlg, "accept");
  });
  poll->start();
  FileDialogRequest r = request;
  return ui::QtDialogs(nullptr).FileDialog(r);
}

}  // namespace

class SaveDialogTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // Windows shows its own file dialog, which is no Qt widget to drive; the choice of type and
    // the name typed go through Qt's dialog here, and the program's completion of the path is
    // the same for both.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
  }

  void init() {
    env_.Reset();
    folder_ = std::make_unique<QTemporaryDir>();
  }

  void ExtensionFollowsTheChosenType_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<int>("kind");
    QTest::newRow("report as HTML") << "report" << 3 << "2026 December 12" << "2026 December 12.htm" << 3;
    QTest::newRow("report for Word") << "report" << 2 << "r" << "r.doc" << 2;
    QTest::newRow("report for Excel") << "report" << 1 << "r" << "r.xls" << 1;
    QTest::newRow("report typed .htm under Excel") << "report" << 1 << "r.htm" << "r.htm" << 3;
    QTest::newRow("report with a dot in the name") << "report" << 3 << "v1.2" << "v1.2.htm" << 3;
    QTest::newRow("archive window as HTML") << "archive window" << 3 << "a" << "a.htm" << 3;
    QTest::newRow("archive window for Word") << "archive window" << 2 << "a" << "a.doc" << 2;
    QTest::newRow("log as rich text") << "log window" << 2 << "Log file" << "Log file.rtf" << 2;
    QTest::newRow("log as text") << "log window" << 1 << "Log file" << "Log file.txt" << 1;
    QTest::newRow("log typed .rtf under text") << "log window" << 1 << "l.rtf" << "l.rtf" << 2;
    QTest::newRow("logging as Excel csv") << "logging" << 1 << "data" << "data.csv" << 1;
    QTest::newRow("logging as all files") << "logging" << 2 << "data" << "data.txt" << 2;
    QTest::newRow("logging keeps its own extension") << "logging" << 1 << "data.log" << "data.log" << 1;
  }
  void ExtensionFollowsTheChosenType() {
    QFETCH(QString, dialog);
    QFETCH(int, filter);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QFETCH(int, kind);
    FileDialogRequest request = RequestOf(dialog);
    QVERIFY2(request.Save && !request.Filter.empty(), "the window asked for a save dialog");
    request.Folder = folder_->path().toStdString();
    const auto chosen = Answer(request, filter, typed);
    QVERIFY(chosen.has_value());
    QCOMPARE(QString::fromStdString(chosen->Path),
             QDir::toNativeSeparators(QDir(folder_->path()).filePath(saved)));
    QCOMPARE(chosen->FilterIndex, kind);
  }

  void StartsInTheDocumentsFolderWhereTheFolderCannotTakeFiles() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString fallback = QFileInfo(docs).isDir() ? docs : QDir::homePath();
    FileDialogRequest r;
    r.Save = true;
    r.Folder = folder_->path().toStdString();
    QCOMPARE(ui::QtDialogs::StartFolder(r), folder_->path());
    r.Folder = folder_->filePath("gone").toStdString();
    QCOMPARE(ui::QtDialogs::StartFolder(r), fallback);
    QFile file(folder_->filePath("a file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    r.Folder = file.fileName().toStdString();
    QCOMPARE(ui::QtDialogs::StartFolder(r), fallback);
    QVERIFY(QFile::setPermissions(folder_->path(), QFile::ReadOwner | QFile::ExeOwner));
    // Still writable for the superuser, and on Windows, which keeps no such mode for folders.
    if (!QFileInfo(folder_->path()).isWritable()) {
      r.Folder = folder_->path().toStdString();
      QCOMPARE(ui::QtDialogs::StartFolder(r), fallback);
    }
    QFile::setPermissions(folder_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // An open dialog reads: its folder stays.
    r.Save = false;
    r.Folder = folder_->filePath("gone").toStdString();
    QCOMPARE(ui::QtDialogs::StartFolder(r), folder_->filePath("gone"));
  }

 private:
  UiTestEnv env_;
  std::unique_ptr<QTemporaryDir> folder_;
};

NORD5_UI_TEST(SaveDialogTest);
#include "save_dialog_test.moc"
