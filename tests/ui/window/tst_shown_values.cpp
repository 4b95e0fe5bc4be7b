// SPDX-License-Identifier: GPL-3.0-or-later
// No value is shown as current that is not: both panels after a load and a step,
// a log that cannot be read, pasted characters, and the status line's whole text.
#include <sys/stat.h>

#include <QtTest>

#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::FrameText;
using teska::ui::test::MemsLine;
using teska::ui::test::SystLine;
using teska::ui::test::WindowFixture;

namespace {

// A file written anew is a new file renamed over the old one: a file left alone keeps its inode.
ino_t Inode(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList BoxTexts(const test::FormControls& ui) {
  QStringList texts;
  for (const QLineEdit* box : ui.Text1) texts << box->text();
  texts << ui.Text4->text() << ui.Text5->text() << ui.Text6->text();
  return texts;
}

}  // namespace

class ShownValuesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  // Mended: a load shows a SYST frame, and its MEMS panel this load's MEMS frame at the same
  // position (its last when it has fewer), never one of an earlier load.
  void aLoadShowsItsOwnFramesInBothPanels_data() {
    QTest::addColumn<QString>("road");
    QTest::newRow("File/Open") << "open";
    QTest::newRow("paste") << "paste";
    QTest::newRow("Clear") << "clear";
  }

  void aLoadShowsItsOwnFramesInBothPanels() {
    QFETCH(QString, road);
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    f.OpenThroughMenu(f.WriteFile("first.txt", FrameText(10, 4)));
    ui.Option1[25]->click();
    ui.HScroll1->SetPosition(3);
    QCOMPARE(ui.Text1[25]->text(), QStringLiteral("25.40"));
    QVERIFY(ui.Text6->text().startsWith(QStringLiteral("MEMS")));
    if (road == "open") f.OpenThroughMenu(f.WriteFile("second.txt", FrameText(3, 2)));
    if (road == "paste") f.Paste(FrameText(3, 2));
    if (road == "clear") QTest::mouseClick(ui.Command1, Qt::LeftButton);
    if (road == "clear") {
      for (const QLineEdit* box : ui.Text1) QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName()));
      QVERIFY(ui.Text5->text().isEmpty());
      QVERIFY(ui.Text6->text().isEmpty());
      return;
    }
    // SYST frame 3 and the MEMS load's last frame, 2; the raw line is the SYST frame's.
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #3 / 3"));
    QCOMPARE(ui.Text1[0]->text(), QStringLiteral("728"));
    QCOMPARE(ui.Text1[21]->text(), QStringLiteral("3602"));
    QCOMPARE(ui.Text1[25]->text(), QStringLiteral("25.30"));
    QCOMPARE(ui.Text5->text(), QStringLiteral("01 hr 00 min 02 sec"));
    QCOMPARE(ui.Text6->text(), QString::fromStdString(SystLine(3)));
  }

  // Mended: the panel of the kind not chosen follows the position as the chosen one does,
  // and only the boxes change: that kind's files are written when its own frames are shown.
  void thePanelNotChosenShowsItsFrameAtTheSamePosition() {
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    f.OpenThroughMenu(f.WriteFile("pass.txt", FrameText(15, 30)));
    QCOMPARE(ui.Text1[21]->text(), QStringLiteral("3601"));  // at once, no MEMS channel chosen
    const QString report = f.Path("pass.info");
    const QString memsExport = f.Path("pass_mems.csv");
    const ino_t memsBefore = Inode(memsExport);
    QVERIFY(memsBefore != 0);
    const struct {
      QString Position;
      int SystFrame;
      int MemsFrame;
    } stops[] = {{QStringLiteral("SYST: #7 / 15"), 7, 7}, {QStringLiteral("SYST: #15 / 15"), 15, 15}};
    for (const auto& stop : stops) {
      ui.HScroll1->SetPosition(stop.SystFrame);
      QCOMPARE(ui.Text2->text(), stop.Position);
      QCOMPARE(ui.Text1[0]->text(), QString::number(725 + stop.SystFrame));
      QCOMPARE(ui.Text1[21]->text(), QString::number(3600 + stop.MemsFrame));
      QCOMPARE(ui.Text6->text(), QString::fromStdString(SystLine(stop.SystFrame)));
    }
    QCOMPARE(Inode(memsExport), memsBefore);

    // A MEMS channel: the SYST panel follows, and its last frame stands for positions beyond it.
    ui.Option1[25]->click();
    const ino_t reportBefore = Inode(report);
    const QByteArray reportText = Contents(report);
    for (const int position : {20, 4}) {
      ui.HScroll1->SetPosition(position);
      QCOMPARE(ui.Text1[21]->text(), QString::number(3600 + position));
      QCOMPARE(ui.Text1[0]->text(), QString::number(725 + std::min(position, 15)));
      QCOMPARE(ui.Text6->text(), QString::fromStdString(MemsLine(position)));
    }
    QCOMPARE(Inode(report), reportBefore);
    QCOMPARE(Contents(report), reportText);
  }

  // Mended: every load writes both exports of its own tables, the kind not looked at too.
  void everyLoadWritesBothExportsOfItsOwnTables_data() {
    QTest::addColumn<QString>("road");
    QTest::newRow("File/Open") << "open";
    QTest::newRow("paste") << "paste";
  }

  void everyLoadWritesBothExportsOfItsOwnTables() {
    QFETCH(QString, road);
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const bool open = road == "open";
    const QString stem = open ? QStringLiteral("pass") : QStringLiteral("temp");
    if (open) {
      f.OpenThroughMenu(f.WriteFile("pass.txt", FrameText(2, 5)));
    } else {
      f.Paste(FrameText(2, 5));
    }
    ui.Option1[22]->click();  // the MEMS export of this first load is written
    if (open) {
      f.OpenThroughMenu(f.WriteFile("pass.txt", FrameText(3, 1)));
    } else {
      f.Paste(FrameText(3, 1));
    }
    QCOMPARE(w.SelectedChannel(), 0);  // only SYST frames shown since
    QFile mems(f.Path(stem + QStringLiteral("_mems.csv")));
    QVERIFY(mems.open(QIODevice::ReadOnly));
    const QByteArray text = mems.readAll();
    QCOMPARE(text.count("\r\n"), 1 + 1);
    QVERIFY(text.contains("\r\n3601.00;"));
    QCOMPARE(QString::fromStdString(w.State().CsvPath), f.Path(stem + QStringLiteral("_syst.csv")));
  }

  // Mended: after a paste the status line says so and where the files went, not the log before.
  void thePasteSaysWhereItsFilesWent() {
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    f.OpenThroughMenu(f.WriteFile("pass.txt", FrameText(2, 1)));
    QCOMPARE(ui.Text7->text(), f.Path("pass.txt"));
    f.Paste(FrameText(1, 1));
    const QString status = ui.Text7->toolTip().isEmpty() ? ui.Text7->text() : ui.Text7->toolTip();
    QCOMPARE(status, QStringLiteral("Pasted text; files in ") + f.dir.path());
    QVERIFY(QFile::exists(f.Path("temp.info")));
    QVERIFY(QFile::exists(f.Path("temp_syst.csv")));
    QVERIFY(QFile::exists(f.Path("temp_mems.csv")));
  }

  // A log that cannot be read loads nothing and changes no box.
  void anUnreadableLogLeavesEveryBoxAsItWas_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("a missing file") << "missing";
    QTest::newRow("a folder") << "folder";
  }

  void anUnreadableLogLeavesEveryBoxAsItWas() {
    QFETCH(QString, what);
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    f.OpenThroughMenu(f.WriteFile("beacon.txt", FrameText(10, 4)));
    ui.HScroll1->setValue(6);
    const QStringList before = BoxTexts(ui);
    QVERIFY(!before.first().isEmpty());
    QString unreadable = f.Path("gone.txt");
    if (what == "folder") QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("gone.txt")));
    f.OpenThroughMenu(unreadable);
    QCOMPARE(f.errors.size(), 1);
    QCOMPARE(BoxTexts(ui), before);
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #6 / 10"));
  }

  // The same characters pasted or read from a file decode to the same frames.
  void pastedCharactersReachTheCoreAsTyped_data() {
    QTest::addColumn<QString>("text");
    const QString syst1 = QString::fromStdString(SystLine(1));
    const QString syst2 = QString::fromStdString(SystLine(2));
    const QString mems1 = QString::fromStdString(MemsLine(1));
    const QString nbsp(QChar::Nbsp);
    const QString lineSeparator(QChar::LineSeparator);
    QTest::newRow("no-break space between two tokens")
        << QString(syst1).replace(syst1.indexOf(' '), 1, nbsp) + "\n" + syst2 + "\n";
    QTest::newRow("no-break space at the end of a frame") << syst1 + nbsp + "\n" + mems1 + "\n";
    QTest::newRow("line separator between two frames") << syst1 + lineSeparator + syst2 + "\n" + mems1 + "\n";
    QTest::newRow("line separator inside a value")
        << QString(syst1).insert(syst1.indexOf(' ', 8), lineSeparator) + "\n" + syst2 + "\n";
  }

  void pastedCharactersReachTheCoreAsTyped() {
    QFETCH(QString, text);
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    f.OpenThroughMenu(f.WriteFile("beacon.txt", text.toUtf8().toStdString()));
    const int systFromFile = w.State().SystCount();
    const int memsFromFile = w.State().MemsCount();
    std::vector<std::string> rawFromFile;
    std::vector<double> valuesFromFile;
    for (int i = 1; i <= systFromFile; ++i) {
      rawFromFile.push_back(w.State().SystRecords(i).RawText);
      valuesFromFile.push_back(w.State().SystRecords(i).Value[1]);
    }
    ui.Text3->setPlainText(text);
    QCOMPARE(w.State().SystCount(), systFromFile);
    QCOMPARE(w.State().MemsCount(), memsFromFile);
    for (int i = 1; i <= systFromFile; ++i) {
      QCOMPARE(w.State().SystRecords(i).RawText, rawFromFile[static_cast<std::size_t>(i - 1)]);
      QCOMPARE(w.State().SystRecords(i).Value[1], valuesFromFile[static_cast<std::size_t>(i - 1)]);
    }
  }

  // A break typed with Enter still ends a line.
  void enterInThePasteBoxEndsALine() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    ui.Text3->clear();
    QTest::keyClicks(ui.Text3, QString::fromStdString(SystLine(1)));
    QTest::keyClick(ui.Text3, Qt::Key_Return);
    QTest::keyClicks(ui.Text3, QString::fromStdString(SystLine(2)));
    QTest::keyClick(ui.Text3, Qt::Key_Return);
    QCOMPARE(w.State().SystCount(), 2);
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 2   |   MEMS: 0"));
  }

  // A status text too long for the line keeps its start and its end; the tooltip holds it all.
  void aLongStatusIsElidedInTheMiddle() {
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    const QString deep = QStringLiteral("a-folder-with-a-long-name-for-the-passes-of-the-winter-campaign/") +
                         QStringLiteral("ground-station-north-receiver-2/december");
    QVERIFY(QDir(f.dir.path()).mkpath(deep));
    // A folder where the report goes makes a write failure, whose message names the report.
    QVERIFY(QDir(f.dir.path()).mkdir(deep + QStringLiteral("/beacon.info")));
    const QString log = f.WriteFile(deep + QStringLiteral("/beacon.txt"), FrameText(10, 4));
    f.OpenThroughMenu(log);
    const QString full = ui.Text7->toolTip();
    QVERIFY2(full.contains(f.Path(deep + QStringLiteral("/beacon.info"))), qPrintable(full));
    const QString shown = ui.Text7->text();
    QVERIFY(shown.contains(QChar(0x2026)));
    QVERIFY(shown.size() < full.size());
    const QString head = shown.section(QChar(0x2026), 0, 0);
    const QString tail = shown.section(QChar(0x2026), 1);
    QVERIFY(head.size() > 5 && tail.size() > 5);
    QVERIFY(full.startsWith(head));
    QVERIFY(full.endsWith(tail));
    QVERIFY(ui.Text7->fontMetrics().horizontalAdvance(shown) <= ui.Text7->width());
    // MEMS frames write no report: the log's path returns, and it too is elided.
    ui.Option1[21]->click();
    QCOMPARE(ui.Text7->toolTip(), log);
    QVERIFY(log.endsWith(ui.Text7->text().section(QChar(0x2026), 1)));
  }

  void aShortStatusIsShownWholeWithoutATooltip() {
    WindowFixture f;
    const QString log = f.WriteFile("beacon.txt", FrameText(2, 2));
    f.OpenThroughMenu(log);
    QCOMPARE(f.ui.Text7->text(), log);
    QVERIFY(f.ui.Text7->toolTip().isEmpty());
  }
};

QTEST_MAIN(ShownValuesTest)
#include "tst_shown_values.moc"
