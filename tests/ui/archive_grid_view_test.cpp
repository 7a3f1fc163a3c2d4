// How the archive grids look while records come in: the header row stays in view when the grid
// scrolls to the newest record (and its column borders can be dragged), a record time at
// midnight keeps its time, and the highlight of the current row and column is drawn again when
// the current cell moves.
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

#include "../mbus/test_frames.h"
#include "ui/archive_tab.h"
#include "ui/archive_window.h"
#include "ui_test_env.h"
#include "window_rig.h"

using namespace nord5;

namespace {

// Time stamp 12 December 2026 00:00 (type F) and a volume.
const testing::Bytes kMidnightRecord =
    testing::LongFrame({0x04, 0x6D, 0x00, 0x00, 0x4C, 0x3C, 0x04, 0x13, 0xD2, 0x04, 0x00, 0x00});

TFullRecord Reading(int n) {
  TFullRecord dr;
  dr.Rec[0].Name = "DeviceID";
  dr.Rec[0].Value = std::int64_t{12345678};
  dr.Rec[1].Name = "Timestamp";
  dr.Rec[1].Value = DateTime{2026, 12, 12, 0, 0, 0, 0};
  dr.Rec[2].Name = "Volume";
  dr.Rec[2].Units = "m3";
  dr.Rec[2].Value = 1.5 + n;
  dr.Count = 3;
  return dr;
}

// The grid scrolled away from its first rows, with row 0 shown as the column header.
void VerifyHeaderRowInView(ui::StringGrid* g) {
  QVERIFY(g->verticalScrollBar()->value() > 0);
  QVERIFY(g->horizontalHeader()->isVisible());
  QVERIFY(g->horizontalHeader()->height() > 0);
  QVERIFY(g->isRowHidden(0));
  QCOMPARE(g->rowAt(0) > 1, true);  // the first data rows are out of view
  for (int c = 0; c < g->columnCount(); ++c) {
    QCOMPARE(g->model()->headerData(c, Qt::Horizontal).toString(), g->CellText(c, 0));
    QCOMPARE(g->horizontalHeader()->sectionResizeMode(c), QHeaderView::Interactive);
  }
  QCOMPARE(g->model()->headerData(0, Qt::Horizontal).toString(), QString("Number"));
}

}  // namespace

class ArchiveGridViewTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { env_.Reset(); }

  void HeaderRowStaysInViewOfTheArchiveTab() {
    WindowRig rig;
    auto* g = rig.window.findChild<ui::StringGrid*>("sgArchive");
    rig.window.resize(1000, 700);
    rig.window.show();
    rig.window.Pages().setCurrentWidget(rig.window.findChild<QWidget*>("tbArchive"));
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    QVERIFY(!g->horizontalHeader()->isVisible());  // nothing read yet: no header row
    for (int i = 0; i < 80; ++i)
      rig.host.Archive().TakeAnswer(kMidnightRecord.data(), testing::Limit(kMidnightRecord));
    QCoreApplication::processEvents();
    QCOMPARE(g->rowCount(), 81);
    QCOMPARE(g->currentRow(), 80);  // auto scroll
    VerifyHeaderRowInView(g);
    // A column the user widened keeps its width while records come in.
    g->horizontalHeader()->resizeSection(2, 300);
    rig.host.Archive().TakeAnswer(kMidnightRecord.data(), testing::Limit(kMidnightRecord));
    QCOMPARE(g->columnWidth(2), 300);
  }

  void HeaderRowStaysInViewOfTheArchiveWindow() {
    ui::TfmArchiveWindow w;
    w.resize(800, 400);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (int i = 0; i < 80; ++i) QVERIFY(w.FillArray(Reading(i)));
    QCoreApplication::processEvents();
    ui::StringGrid* g = w.Grid();
    QCOMPARE(g->rowCount(), 81);
    VerifyHeaderRowInView(g);
  }

  // Every time cell has the date and the time, midnight too: grid, CSV, JSON and report.
  void MidnightKeepsItsTime() {
    WindowRig rig;
    rig.host.Archive().TakeAnswer(kMidnightRecord.data(), testing::Limit(kMidnightRecord));
    auto* g = rig.window.findChild<ui::StringGrid*>("sgArchive");
    QCOMPARE(g->CellText(1, 1), QString("2026-12-12 00:00:00"));
    const ArchiveGrid& model = rig.host.Archive().Grid();
    QVERIFY(model.ToCsv().find(",2026-12-12 00:00:00,") != std::string::npos);
    QVERIFY(model.ToJson("Days statistic data").find("\"2026-12-12 00:00:00\"") !=
            std::string::npos);
    QCOMPARE(model.ToReport("Days statistic data").Rows.at(0).at(1),
             std::string("2026-12-12 00:00:00"));

    ui::TfmArchiveWindow w;
    QVERIFY(w.FillArray(Reading(0)));
    QCOMPARE(w.Grid()->CellText(2, 1), QString("2026-12-12 00:00:00"));
  }

  // A click moves the highlight of the row and column: the grid is drawn again as a whole,
  // not only the two cells whose selection changed.
  void ArchiveWindowRedrawsTheHighlightOnAClick() {
    ui::TfmArchiveWindow w;
    w.resize(800, 400);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (int i = 0; i < 5; ++i) QVERIFY(w.FillArray(Reading(i)));
    ui::StringGrid* g = w.Grid();
    g->setFocus();  // a focus change alone draws the whole grid
    QTest::qWait(20);
    QCoreApplication::processEvents();
    const QRect target = g->visualRect(g->model()->index(2, 2));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, target.center());
    QCOMPARE(g->currentRow(), 2);
    QCoreApplication::processEvents();
    // What the screen shows now (not a fresh drawing of the grid): the current cell silver, the
    // rest of its row and column aqua, and the old cross (row 5, column 1) gone.
    const QImage shown = w.screen()->grabWindow(w.winId()).toImage();
    auto back = [&](int row, int col) {
      const QRect cell = g->visualRect(g->model()->index(row, col));
      const QPoint at = g->viewport()->mapTo(&w, cell.bottomRight() - QPoint(3, 2));
      return shown.pixelColor(at * shown.devicePixelRatio());
    };
    QCOMPARE(back(2, 2), QColor(0xC0, 0xC0, 0xC0));
    QCOMPARE(back(4, 2), QColor(0x00, 0xFF, 0xFF));
    QCOMPARE(back(2, 3), QColor(0x00, 0xFF, 0xFF));
    QCOMPARE(back(5, 3), g->palette().color(QPalette::Base));
    QCOMPARE(back(3, 1), g->palette().color(QPalette::Base));
  }

 private:
  UiTestEnv env_;
};

NORD5_UI_TEST(ArchiveGridViewTest);
#include "archive_grid_view_test.moc"
