// SPDX-License-Identifier: GPL-3.0-or-later
// A followed log rotated under a running receiver: the window says that the log was replaced
// and how many frames the old one held, and the notice stays before the frames that keep
// arriving for at least ten seconds and until the operator acts.
#include <QProcess>
#include <QtTest>

#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::FrameText;
using teska::ui::test::WindowFixture;

namespace {

constexpr int Patience = 20000;  // ms a followed change may take to show on a busy machine
const QString Replaced =
    QStringLiteral("Following pass.txt: the log was replaced; read again from its start");

QString Status(const test::FormControls& ui) {
  return ui.Text7->toolTip().isEmpty() ? ui.Text7->text() : ui.Text7->toolTip();
}

// The receiver: appends syst SYST lines to log, a line every two pauses.
void StartWriter(QProcess& writer, const QString& log, int syst, int pauseMs) {
  writer.start(QStringLiteral(PASS_WRITER),
               {log, QString::number(syst), QStringLiteral("0"), QString::number(pauseMs)});
  QVERIFY(writer.waitForStarted());
}

void EndWriter(QProcess& writer) {
  writer.kill();
  writer.waitForFinished(30000);
}

}  // namespace

class RotationNoticeTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  void aRotatedLogIsToldUntilTheOperatorHasSeenIt_data() {
    QTest::addColumn<bool>("actedEarly");
    QTest::newRow("a key pressed in the first seconds") << true;
    QTest::newRow("nothing done for a while") << false;
  }

  void aRotatedLogIsToldUntilTheOperatorHasSeenIt() {
    QFETCH(bool, actedEarly);
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), FrameText(20, 14));
    f.OpenThroughMenu(log);
    ui.MenuFileFollow->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(ui.Label4->text(), QStringLiteral("SYST: 20   |   MEMS: 14"), Patience);

    // Lines arrive; the receiver then moves its log aside and goes on in a new one of the same name.
    QProcess before;
    StartWriter(before, log, 200, 20);
    QTRY_VERIFY_WITH_TIMEOUT(w.State().SystCount() >= 23, Patience);
    const int held = w.State().SystCount() + w.State().MemsCount();  // nothing is read in between
    QVERIFY(QFile::rename(log, log + QStringLiteral(".1")));
    QProcess after;
    StartWriter(after, log, 40, 100);
    QTRY_VERIFY2_WITH_TIMEOUT(Status(ui).startsWith(Replaced), qPrintable(Status(ui)), Patience);
    QElapsedTimer sinceNotice;
    sinceNotice.start();
    const QString oldFrames = QStringLiteral("; the old log held %1 frames").arg(held);
    QVERIFY2(Status(ui).endsWith(oldFrames), qPrintable(Status(ui)));

    // Frame after frame arrives; the notice stays in front, counting the new log's frames.
    QSet<QString> counts;
    while (sinceNotice.elapsed() < 4000) {
      QTest::qWait(50);
      counts.insert(ui.Label4->text());
      QVERIFY2(Status(ui).startsWith(Replaced) && Status(ui).endsWith(oldFrames), qPrintable(Status(ui)));
    }
    QVERIFY2(counts.size() >= 3, qPrintable(QStringList(counts.values()).join(", ")));
    QVERIFY2(Status(ui).contains(QStringLiteral(": %1 frames, ").arg(w.State().SystCount())),
             qPrintable(Status(ui)));

    if (actedEarly) {
      QTest::keyClick(ui.HScroll1, Qt::Key_PageUp);
      // The notice still holds its ten seconds, then gives way to the frames that came since.
      QTRY_VERIFY2_WITH_TIMEOUT(!Status(ui).startsWith(Replaced), qPrintable(Status(ui)), Patience);
      QVERIFY2(sinceNotice.elapsed() >= 9000, qPrintable(QString::number(sinceNotice.elapsed())));
    } else {
      while (sinceNotice.elapsed() < 11500) {
        QTest::qWait(100);
        QVERIFY2(Status(ui).startsWith(Replaced), qPrintable(Status(ui)));
      }
      // The operator acts: the notice gives way at once.
      QTest::mouseClick(ui.Text7, Qt::LeftButton, Qt::NoModifier, QPoint(10, ui.Text7->height() / 2));
      QVERIFY2(!Status(ui).startsWith(Replaced), qPrintable(Status(ui)));
    }
    QVERIFY2(Status(ui).startsWith(QStringLiteral("Following pass.txt: ")) &&
                 Status(ui).contains(QStringLiteral(" new frames, ")),
             qPrintable(Status(ui)));
    EndWriter(before);
    EndWriter(after);
  }
};

QTEST_MAIN(RotationNoticeTest)
#include "tst_rotation_notice.moc"
