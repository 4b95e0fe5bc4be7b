// SPDX-License-Identifier: GPL-3.0-or-later
// No value the satellite did not send is shown, charted or written: damaged frames
// leave their missing values empty, and a kind without frames shows no frame at all.
#include <QLineSeries>
#include <QToolTip>
#include <QValueAxis>
#include <QtTest>

#include "core/ingest.h"
#include "core/parser.h"
#include "present/frame_view.h"
#include "present/output_files.h"
#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::FrameText;
using teska::ui::test::MemsLine;
using teska::ui::test::SystLine;
using teska::ui::test::WindowFixture;

namespace {

const teska::NumberStyle Dot{"."};

QString Replaced(const std::string& line, const char* what, const char* with) {
  return QString::fromStdString(line).replace(QLatin1String(what), QLatin1String(with));
}

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The status line's whole text: a text too long for the line is elided, and whole in its
// tooltip, which puts each part on a line of its own.
QString Status(const test::FormControls& ui) {
  return ui.Text7->toolTip().isEmpty()
             ? ui.Text7->text()
             : ui.Text7->toolTip().replace(QLatin1Char('\n'), QStringLiteral("  |  "));
}

// Every row of every drawn run of the chart.
QList<double> ChartedRows(const ChannelChart& chart) {
  QList<double> rows;
  for (const QLineSeries* segment : chart.Segments()) {
    for (const QPointF& point : segment->points()) rows.append(point.x());
  }
  return rows;
}

}  // namespace

Q_DECLARE_METATYPE(QList<int>)

class MissingValuesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  // Frame 2 of three is damaged; frames 1 and 3 are whole.
  void aDamagedFrameShowsOnlyTheValuesItCarried_data() {
    QTest::addColumn<QString>("damaged");
    QTest::addColumn<QList<int>>("missing");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("reportLine");
    const std::string whole = SystLine(2);
    const QString absent = QStringLiteral("not in the frame");
    const QString noNumber = QStringLiteral("not a number in the frame");
    QTest::newRow("cut 20 characters short")
        << QString::fromStdString(whole.substr(0, whole.size() - 20)) << QList<int>{16, 18, 19, 20}
        << "Light Sensor 6, Battery Voltage, Bus Voltage, Battery Current" << absent
        << "Battery Voltage    :  V";
    QTest::newRow("cut after a blank")
        << QString::fromStdString(whole.substr(0, whole.size() - 14)) << QList<int>{18, 19, 20}
        << "Battery Voltage, Bus Voltage, Battery Current" << absent << "Bus Voltage        :  V";
    QTest::newRow("hex field without a hex digit") << Replaced(whole, " 0800 ", " ZZZZ ") << QList<int>{19}
                                                   << "Bus Voltage" << noNumber << "Bus Voltage        :  V";
    QTest::newRow("decimal field that is no number") << Replaced(whole, " 60 1 ", " 60 l ") << QList<int>{4}
                                                     << "Sensor Mode" << noNumber << "Sensor Mode        :  ";
    QTest::newRow("missing time") << Replaced(whole, "727 ", " ") << QList<int>{0} << "Time" << absent
                                  << "Time               :  s --> ";
  }

  void aDamagedFrameShowsOnlyTheValuesItCarried() {
    QFETCH(QString, damaged);
    QFETCH(QList<int>, missing);
    QFETCH(QString, names);
    QFETCH(QString, why);
    QFETCH(QString, reportLine);
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const std::string text = SystLine(1) + "\r\n" + damaged.toStdString() + "\r\n" + SystLine(3) + "\r\n";
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("pass.txt"), text));
    ui.HScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #2 / 3"));

    teska::LoadState whole;
    teska::ClassifyLine(whole, SystLine(2));
    const teska::FrameView wholeView = teska::BuildSystView(whole, 1, Dot);
    for (int k = 0; k < teska::FirstMemsChannel; ++k) {
      const QLineEdit* box = ui.Text1[static_cast<std::size_t>(k)];
      if (missing.contains(k)) {
        QVERIFY2(box->text().isEmpty(), qPrintable(QString::number(k)));
        QVERIFY2(box->toolTip().contains(why + QLatin1Char(':')), qPrintable(box->toolTip()));
      } else {
        QCOMPARE(box->text(), QString::fromStdString(wholeView.ChannelTexts[k]));
        QVERIFY2(!box->toolTip().contains(QStringLiteral(" in the frame")), qPrintable(QString::number(k)));
      }
    }
    QCOMPARE(ui.Text4->text().isEmpty(), missing.contains(0));
    QCOMPARE(ui.Text4->toolTip().startsWith(why + QLatin1Char(':')), missing.contains(0));
    QCOMPARE(
        Status(ui),
        QStringLiteral("SYST frame 2: %1 %2  |  %3").arg(names, why, f.Path(QStringLiteral("pass.txt"))));
    const QByteArray report = Bytes(f.Path(QStringLiteral("pass.info")));
    QVERIFY2(report.contains("\r\n" + reportLine.toUtf8() + "\r\n"), report.constData());
    QCOMPARE(report, Bytes(teska::FrameReportText(w.State(), teska::BuildSystView(w.State(), 2, Dot))));

    // The chart of the first missing channel leaves row 2 out: no point, no line through it.
    ui.Option1[missing.first()]->click();
    const QList<double> rows = ChartedRows(*ui.MSChart1);
    QCOMPARE(rows, (QList<double>{1.0, 3.0}));
    QCOMPARE(ui.MSChart1->Segments().size(), 2);

    // A whole frame clears the note and the tooltips.
    ui.Option1[0]->click();
    ui.HScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #3 / 3"));
    QCOMPARE(Status(ui), f.Path(QStringLiteral("pass.txt")));
    for (const int k : missing)
      QVERIFY(!ui.Text1[static_cast<std::size_t>(k)]->toolTip().contains(" in the frame"));
  }

  // Mended: a damage list too long for the status line is read whole, in the line's tooltip
  // and at a click on the line; a field that is no number is told from one the frame lacked.
  void aLongDamageListIsReadWholeAndTellsNoNumbersApart() {
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const QString log = f.Path(QStringLiteral("pass.txt"));
    const std::string damaged =
        Replaced(SystLine(2), "1A40 01F6 1980 0200 1900 0000", "ZZZZ ZZZZ ZZZZ ZZZZ ZZZZ ZZZZ").toStdString();
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("pass.txt"),
                                  SystLine(1) + "\r\n" + damaged.substr(0, damaged.size() - 20) + "\r\n"));
    ui.HScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const QString note = QStringLiteral(
        "SYST frame 2: Light Sensor 6, Battery Voltage, Bus Voltage, Battery Current not in the frame; "
        "Temp Sensor 1, Light Sensor 1, Temp Sensor 2, Light Sensor 2, Temp Sensor 3, Light Sensor 3 "
        "not a number in the frame");
    QVERIFY2(ui.Text7->text().contains(QChar(0x2026)), qPrintable(ui.Text7->text()));
    QCOMPARE(ui.Text7->toolTip(), note + QLatin1Char('\n') + log);

    QTest::mouseClick(ui.Text7, Qt::LeftButton, Qt::NoModifier, QPoint(20, ui.Text7->height() / 2));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), note + QLatin1Char('\n') + log);

    for (int k : {5, 6, 7, 8, 9, 10})
      QVERIFY2(ui.Text1[k]->toolTip().startsWith(QStringLiteral("not a number in the frame:")),
               qPrintable(ui.Text1[k]->toolTip()));
    for (int k : {16, 18, 19, 20})
      QVERIFY2(ui.Text1[k]->toolTip().contains(QStringLiteral("not in the frame:")),
               qPrintable(ui.Text1[k]->toolTip()));
    // A whole frame: nothing to read whole any more, and a click shows nothing.
    QToolTip::hideText();
    ui.HScroll1->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(ui.Text7->text(), log);
    QVERIFY(ui.Text7->toolTip().isEmpty());
    QTest::mouseClick(ui.Text7, Qt::LeftButton, Qt::NoModifier, QPoint(20, ui.Text7->height() / 2));
    QVERIFY(!QToolTip::isVisible());
  }

  // The export of a damaged load is the whole load with an empty field for each missing
  // value; every whole row is as it always was.
  void theExportsWriteAMissingValueAsAnEmptyField() {
    WindowFixture f;
    const std::string cut = SystLine(2).substr(0, SystLine(2).size() - 20);
    std::string mems = MemsLine(2);
    mems.replace(0, 9, "MEMS ????");
    f.Paste(SystLine(1) + "\r\n" + cut + "\r\n" + MemsLine(1) + "\r\n" + mems + "\r\n");
    teska::LoadState expected;
    teska::ClassifyLine(expected, SystLine(1));
    teska::ClassifyLine(expected, cut);
    teska::ClassifyLine(expected, MemsLine(1));
    teska::ClassifyLine(expected, mems);
    QCOMPARE(Bytes(f.Path(QStringLiteral("temp_syst.csv"))), Bytes(teska::SystCsvText(expected, Dot)));
    QCOMPARE(Bytes(f.Path(QStringLiteral("temp_mems.csv"))), Bytes(teska::MemsCsvText(expected, Dot)));
    const QList<QByteArray> syst = Bytes(f.Path(QStringLiteral("temp_syst.csv"))).split('\n');
    QVERIFY2(syst.at(2).endsWith(";-1.00;;0.00;;;;\r"), syst.at(2).constData());
    const QList<QByteArray> memsRows = Bytes(f.Path(QStringLiteral("temp_mems.csv"))).split('\n');
    QVERIFY2(memsRows.at(2).startsWith(";0.50;"), memsRows.at(2).constData());
  }

  void aMemsFrameWithoutItsTimeLeavesBothTimeBoxesEmpty() {
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    std::string mems = MemsLine(1);
    mems.replace(0, 9, "MEMS T+1");
    f.Paste(SystLine(1) + "\r\n" + mems + "\r\n");
    ui.Option1[23]->click();
    QVERIFY(ui.Text1[21]->text().isEmpty());
    QVERIFY(ui.Text5->text().isEmpty());
    // "T+1" is a field, but no number.
    QVERIFY(ui.Text5->toolTip().startsWith(QStringLiteral("not a number in the frame:")));
    QCOMPARE(ui.Text1[22]->text(), QStringLiteral("0.50"));
    QVERIFY2(
        Status(ui).startsWith(QStringLiteral("MEMS frame 1: Time not a number in the frame  |  Pasted text")),
        qPrintable(Status(ui)));
  }

  // Mended: a kind without frames shows no frame of zeros, and its chart no older range.
  void aKindWithoutFramesShowsNoFrame_data() {
    QTest::addColumn<QString>("road");
    QTest::newRow("MEMS channel after pasting SYST lines only") << "mems";
    QTest::newRow("Clear after a load") << "clear";
  }

  void aKindWithoutFramesShowsNoFrame() {
    QFETCH(QString, road);
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("pass.txt"), FrameText(10, 4)));
    ui.Option1[25]->click();  // a MEMS series, far from 0..1
    QVERIFY(ui.MSChart1->AxisY()->min() > 20);
    const bool mems = road == "mems";
    if (mems) {
      f.Paste(FrameText(5, 0));
      ui.Option1[25]->click();
    } else {
      QTest::mouseClick(ui.Command1, Qt::LeftButton);
    }
    const int first = mems ? teska::FirstMemsChannel : 0;
    const int end = mems ? teska::ChannelCount : teska::FirstMemsChannel;
    for (int k = first; k < end; ++k)
      QVERIFY2(ui.Text1[static_cast<std::size_t>(k)]->text().isEmpty(), qPrintable(QString::number(k)));
    QVERIFY((mems ? ui.Text5 : ui.Text4)->text().isEmpty());
    QVERIFY(ui.Text6->text().isEmpty());
    QCOMPARE(ui.Text2->text(), mems ? QStringLiteral("MEMS: #1 / 0") : QStringLiteral("SYST: #1 / 0"));
    QCOMPARE(ui.MSChart1->Model().RowCount(), 0);
    QVERIFY(ui.MSChart1->Segments().isEmpty());
    QCOMPARE(ui.MSChart1->AxisY()->min(), 0.0);
    QCOMPARE(ui.MSChart1->AxisY()->max(), 1.0);
    const teska::LoadState empty;
    QCOMPARE(Bytes(f.Path(QStringLiteral("temp_mems.csv"))), Bytes(teska::MemsCsvText(empty, Dot)));
    if (!mems) {
      // No SYST frame to report: the load's banner stays.
      QCOMPARE(Bytes(f.Path(QStringLiteral("temp.info"))), Bytes(teska::ReportBanner()));
      QCOMPARE(Bytes(f.Path(QStringLiteral("temp_syst.csv"))), Bytes(teska::SystCsvText(empty, Dot)));
    }
  }
};

QTEST_MAIN(MissingValuesTest)
#include "tst_missing_values.moc"
