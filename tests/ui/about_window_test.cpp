// The about window, the downloading window and the update hooks of the main window.
#include "ui/about_window.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "foundation/settings.h"
#include "ui/download_window.h"
#include "ui/main_window.h"
#include "ui/qt_seams.h"
#include "ui/status_panels.h"
#include "ui_test_env.h"

using namespace nord5;
using namespace nord5::ui;

namespace {

// Tests the about window (TfmUpdata), the downloading window and the update hooks of the main
// window against a ProgramUpdates built from a Deployment. RecordingShell collects the addresses
// the windows ask to open, and ScriptedDialogs collects the message texts. Injected terminate and
// start_installer callbacks stand in for ending the program and launching the installer. Settings
// written by one test are read back through Autoupdate and cleared by init before the next test.
update::Deployment Maker(const std::string& url) {
  update::Deployment d;
  d.MakerUrl = url;
  return d;
}

// Reads the "Autoupdate" setting as text, empty when unset, so a test sees what the check box
// stored.
std::string Autoupdate() { return SettingsValue(SettingsMode::Read, "Autoupdate", "").Text(); }

}  // namespace

class AboutWindowTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt calls init before every slot, so the Autoupdate setting written by one test does not carry
  // over into the next.
  void init() { env_.Reset(); }
  void AutoCheckBoxDrivesAutoupdateAndTheTimer();
  void LogoAndLinkOpenTheMakerPage();
  void UpdateButtonsAreOffWhileACheckRuns();
  void DownloadingWindowShowsPercentages();
  void ReadyInstallerEndsTheProgramAndStartsAtTheEnd();
  void MessageBoxesShowTheirTextAsPlainText();

 private:
  UiTestEnv env_;
};

void AboutWindowTest::AutoCheckBoxDrivesAutoupdateAndTheTimer() {
  ProgramUpdates updates(Maker(""));
  RecordingShell shell;
  update::TUpdataTimer& timer = updates.Service().Timer();
  QVERIFY(timer.Enabled());
  {
    TfmUpdata about(updates.Service(), shell, "");
    QCOMPARE(about.windowTitle(), QString("Update program"));
    QVERIFY(!timer.Enabled());  // off while the window is open
    auto* cb = about.findChild<QCheckBox*>("cbAutoCheckVersion1");
    QVERIFY(cb->isChecked());
    cb->click();
    QCOMPARE(Autoupdate(), std::string("False"));
    // Unchecking the box keeps the check interval unchanged; it only keeps the timer from
    // restarting.
    QCOMPARE(timer.Interval(), update::kCheckIntervalMs);
    QVERIFY(!timer.Enabled());
  }
  QVERIFY(!timer.Enabled());  // closed with the box unchecked: stays off
  {
    TfmUpdata about(updates.Service(), shell, "");
    auto* cb = about.findChild<QCheckBox*>("cbAutoCheckVersion1");
    QVERIFY(!cb->isChecked());
    cb->click();
    QCOMPARE(Autoupdate(), std::string("True"));
    QVERIFY(!timer.Enabled());
  }
  // The second window closed with the box checked, so the timer runs again at the same interval.
  QVERIFY(timer.Enabled());
  QCOMPARE(timer.Interval(), update::kCheckIntervalMs);
}

void AboutWindowTest::LogoAndLinkOpenTheMakerPage() {
  ProgramUpdates updates(Maker(""));
  RecordingShell shell;
  {
    // With a maker address, both the link and the logo open it through the shell, so two identical
    // entries are recorded.
    TfmUpdata about(updates.Service(), shell, "https://maker.example/");
    auto* link = about.findChild<QLabel*>("lbLink");
    QCOMPARE(link->text(), QString("https://maker.example/"));
    QVERIFY(about.findChild<QLabel*>("lbAboutUs")->isVisibleTo(&about));
    QTest::mouseClick(link, Qt::LeftButton);
    QTest::mouseClick(about.findChild<QLabel*>("imMakerLogo"), Qt::LeftButton);
    QCOMPARE(shell.opened,
             (std::vector<std::string>{"https://maker.example/", "https://maker.example/"}));
    QVERIFY(about.findChild<QLabel*>("imMakerLogo")->isVisibleTo(&about));
    QVERIFY(!about.findChild<QLabel*>("imPartnerLogo1")->isVisibleTo(&about));
  }
  // The record is cleared so the empty-address half starts counting from nothing.
  shell.opened.clear();
  TfmUpdata about(updates.Service(), shell, "");
  auto* link = about.findChild<QLabel*>("lbLink");
  QVERIFY(!link->isEnabled());
  // Without a maker address neither "About us:" nor the empty link is shown.
  QVERIFY(!about.findChild<QLabel*>("lbAboutUs")->isVisibleTo(&about));
  QVERIFY(!link->isVisibleTo(&about));
  // With an empty address, a click on the logo opens nothing.
  QTest::mouseClick(about.findChild<QLabel*>("imMakerLogo"), Qt::LeftButton);
  QVERIFY(shell.opened.empty());
}

void AboutWindowTest::UpdateButtonsAreOffWhileACheckRuns() {
  ProgramUpdates updates(Maker(""));  // no description address: every check ends at once
  ScriptedDialogs dialogs;
  // Messages go to the scripted dialogs, which record them instead of showing a modal box.
  updates.SetDialogs(&dialogs);
  TfmTermuloConfig window;
  // Attaching the main window lets the service disable the Chackupdate1 action and write status
  // panel 2 while a check runs.
  updates.Attach(window);
  RecordingShell shell;
  TfmUpdata about(updates.Service(), shell, "", &window);
  auto* check = about.findChild<QPushButton*>("btCheckNewVersion");
  auto* download = about.findChild<QLabel*>("lbDownloadProgram1");
  QVERIFY(check->isEnabled());
  check->click();
  QVERIFY(updates.Service().Running());
  QVERIFY(!check->isEnabled());
  QVERIFY(!download->isEnabled());
  QVERIFY(!window.findChild<QAction*>("Chackupdate1")->isEnabled());
  QCOMPARE(window.Status().Text(2), QString("Checking updates"));
  // The check ends outside this call, so QTRY keeps the event loop running for up to 10 s while it
  // waits.
  QTRY_VERIFY_WITH_TIMEOUT(!updates.Service().Running(), 10000);
  // A build without an update server says so rather than "not detected" (up to date).
  QCOMPARE(dialogs.Texts(),
           std::vector<std::string>{"This program build has no update server. It cannot check "
                                    "for or download new versions."});
  QVERIFY(check->isEnabled());
  QVERIFY(download->isEnabled());
  QVERIFY(window.findChild<QAction*>("Chackupdate1")->isEnabled());
  QCOMPARE(window.Status().Text(2), QString());

  // "Download program" starts a check of its own kind, which says the same.
  QTest::mouseClick(download, Qt::LeftButton);
  QVERIFY(updates.Service().Running());
  QVERIFY(!download->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(!updates.Service().Running(), 10000);
  // A second message confirms that the download check also reached the dialogs.
  QCOMPARE(dialogs.Texts().size(), 2u);
}

void AboutWindowTest::DownloadingWindowShowsPercentages() {
  // Instance returns this form until it is closed.
  auto* w = new TfmDownloadingForm(nullptr);
  QCOMPARE(TfmDownloadingForm::Instance(), w);
  QCOMPARE(w->PercentText(), QString("0"));
  // 512 of 2048 is 0.25, shown with two decimals and a leading space as " 25.00%". Position and
  // maximum keep the raw counts.
  w->FileServerProgress(512, 2048);
  QCOMPARE(w->PercentText(), QString(" 25.00%"));
  QCOMPARE(w->Position(), 512);
  QCOMPARE(w->Maximum(), 2048);
  w->WebProgress(100, 0);  // no total: ignored
  QCOMPARE(w->Position(), 512);
  // 1 of 3 is 33.333…, shown as " 33.33%". The maximum follows the new total.
  w->WebProgress(1, 3);
  QCOMPARE(w->PercentText(), QString(" 33.33%"));
  QCOMPARE(w->Maximum(), 3);
  w->close();
  QVERIFY(!TfmDownloadingForm::Instance());
}

void AboutWindowTest::ReadyInstallerEndsTheProgramAndStartsAtTheEnd() {
  ProgramUpdates updates(Maker(""));
  int ended = 0;
  std::vector<std::string> started;
  // Recording callbacks replace ending the program and launching the installer, so the test
  // process neither exits nor starts anything.
  updates.terminate = [&] { ++ended; };
  updates.start_installer = [&](const std::string& p) {
    started.push_back(p);
    return 1L;
  };
  QTemporaryDir dir;
  // Only the path is built here; the file does not exist until the write further down.
  const std::string script = dir.filePath("nord5-config.sh").toStdString();
  {
    TfmTermuloConfig window;
    updates.Attach(window);
    // With no installer named, the rule does nothing.
    window.RunStateRules();
    QCOMPARE(ended, 0);
    updates.Service().SetInstallerFileName(script);
    window.RunStateRules();
    QCOMPARE(ended, 0);  // named but not written
    std::ofstream(script) << "#!/bin/sh\n";
    window.RunStateRules();
    window.RunStateRules();
    QCOMPARE(ended, 1);  // once: the rule detaches itself
    QVERIFY(started.empty());
  }
  // The installer starts only when the window is destroyed at the end of the block, once, with the
  // script path, and the service then forgets the file name.
  QCOMPARE(started, std::vector<std::string>{script});
  QCOMPARE(updates.Service().InstallerFileName(), std::string());
}

void AboutWindowTest::MessageBoxesShowTheirTextAsPlainText() {
  // A version text from a server that carries markup is shown as it is, never rendered.
  const std::string text = "Detected new program version v<img src=x><b>9</b>. Update?";
  QString shown;
  Qt::TextFormat format = Qt::AutoText;
  // A zero-delay timer fires once the message box's own event loop runs. It records the box's text
  // and format, then clicks No so that Message returns.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // If no modal box is up, shown stays empty and the comparison below fails.
    if (!box) return;
    shown = box->text();
    format = box->textFormat();
    box->button(QMessageBox::No)->click();
  });
  QtDialogs dialogs(nullptr);
  QCOMPARE(dialogs.Message(text, MsgIcon::Information, MsgButtons::YesNo), MsgResult::No);
  QCOMPARE(shown, QString::fromStdString(text));
  QCOMPARE(format, Qt::PlainText);
}

NORD5_UI_TEST(AboutWindowTest);
#include "about_window_test.moc"
