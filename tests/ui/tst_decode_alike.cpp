// The window's files after File/Open, a step to a frame and a look at a MEMS channel, beside
// teska-decode's files for the same log: byte for byte the same.
#include <QtTest>

#include "core/ingest.h"
#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::FrameText;
using teska::ui::test::WindowFixture;

namespace {

// A missing or unreadable file gives the marker "<missing>", which the comparison below checks
// for.
QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString SampleLogText() {
  // The Latin-1 round trip keeps every byte of the example log unchanged.
  return QString::fromLatin1(Contents(QStringLiteral(TESKA_SOURCE_DIR "/examples/sample_pass.txt")));
}

const QStringList OutputSuffixes{QStringLiteral(".info"), QStringLiteral("_syst.csv"),
                                 QStringLiteral("_mems.csv")};

}  // namespace

class DecodeAlikeTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  void filesAreTheWindows_data() {
    // Row columns: the log's bytes, the --frame value, and whether the decoder is left to its own
    // decimal separator.
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>(
        "frame");  // as teska-decode takes it (none: its default); the window steps there
    QTest::addColumn<bool>("regionalDefault");
    // "last" is handed to the decoder as it stands; the window turns it into its last position.
    const QByteArray sample = SampleLogText().toLatin1();
    QTest::newRow("the sample log") << sample << QStringLiteral("1") << false;
    QTest::newRow("the sample log at its last frame") << sample << QStringLiteral("last") << false;
    QTest::newRow("the sample log with the regional separator") << sample << QStringLiteral("3") << true;
    QTest::newRow("frame 7 of 12") << QByteArray::fromStdString(FrameText(12, 5)) << QStringLiteral("7")
                                   << false;
    // An empty frame means the decoder gets no --frame option and the window stays at 1.
    QTest::newRow("a log without frames") << QByteArray("no beacon heard\r\n") << QString() << false;
    QTest::newRow("an empty log") << QByteArray() << QStringLiteral("last") << false;
    QTest::newRow("more frames than a table holds")
        << QByteArray::fromStdString(FrameText(2003, 2)) << QStringLiteral("last") << false;
    // The same frames with every CR LF turned into a bare LF.
    QByteArray lineFeeds = QByteArray::fromStdString(FrameText(3, 4));
    lineFeeds.replace("\r\n", "\n");
    QTest::newRow("line feeds only") << lineFeeds << QStringLiteral("2") << false;
  }

  void filesAreTheWindows() {
    QFETCH(QByteArray, log);
    QFETCH(QString, frame);
    QFETCH(bool, regionalDefault);
    WindowFixture f;
    Form1& w = *f.window;
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("pass.txt"), log.toStdString()));
    // The scroll bar holds position 1 also while the count is 0.
    const int target = frame == QStringLiteral("last") ? std::max(w.HScroll1->Maximum(), 1)
                       : frame.isEmpty()               ? 1
                                                       : frame.toInt();
    w.HScroll1->SetPosition(target);  // as a thumb released there
    QCOMPARE(w.HScroll1->Position(), target);
    // Clicking Option1[25] chooses channel 25, and the check below shows it took.
    w.Option1[25]->click();
    QCOMPARE(w.SelectedChannel(), 25);

    QTemporaryDir logs;
    QTemporaryDir out;
    // The log is copied into a folder of its own, and the decoder writes into another, so its
    // files can never overwrite the window's files beside the fixture's log.
    QVERIFY(QFile::copy(f.Path(QStringLiteral("pass.txt")),
                        QDir(logs.path()).filePath(QStringLiteral("pass.txt"))));
    QStringList arguments{QStringLiteral("--output-dir"), out.path()};
    if (!frame.isEmpty()) arguments << QStringLiteral("--frame") << frame;
    if (!regionalDefault) {
      // Passing the system locale's decimal point makes the decoder use it explicitly; the
      // regional row leaves the option out to test the decoder's own default.
      arguments << QStringLiteral("--decimal-separator") << QLocale::system().decimalPoint();
    }
    arguments << QDir(logs.path()).filePath(QStringLiteral("pass.txt"));
    QProcess decoder;
    decoder.start(QStringLiteral(TESKA_DECODE_PROGRAM), arguments);
    QVERIFY(decoder.waitForFinished(60000));
    QCOMPARE(decoder.exitCode(), 0);
    for (const QString& suffix : OutputSuffixes) {
      const QByteArray windows = Contents(f.Path(QStringLiteral("pass") + suffix));
      QVERIFY2(windows != "<missing>", qPrintable(suffix));
      const QByteArray decoders = Contents(QDir(out.path()).filePath(QStringLiteral("pass") + suffix));
      // Without a SYST frame there is no frame to report: the report is the load's banner.
      if (suffix == QStringLiteral(".info") && w.State().SystCount() == 0) {
        QCOMPARE(decoders, QByteArray::fromStdString(teska::ReportBanner()));
        continue;
      }
      // Every other file must match the window's byte for byte.
      QCOMPARE(decoders, windows);
    }
  }
};

QTEST_MAIN(DecodeAlikeTest)
#include "tst_decode_alike.moc"
