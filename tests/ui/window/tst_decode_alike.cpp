// SPDX-License-Identifier: GPL-3.0-or-later
// The window's files after File/Open, a step to a frame and a look at a MEMS channel, beside
// teska-decode's files for the same log: byte for byte the same.
#include <locale.h>

#include <QtTest>

#include "present/regional_style.h"
#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::FrameText;
using teska::ui::test::WindowFixture;

namespace {

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString SampleLogText() {
  return QString::fromLatin1(Contents(QStringLiteral(TESKA_SOURCE_DIR "/examples/sample_pass.txt")));
}

const QStringList OutputSuffixes{QStringLiteral(".info"), QStringLiteral("_syst.csv"),
                                 QStringLiteral("_mems.csv")};

bool Installed(const char* locale) {
  const locale_t loaded = ::newlocale(LC_ALL_MASK, locale, nullptr);
  if (loaded == nullptr) return false;
  ::freelocale(loaded);
  return true;
}

// A locale that writes numbers with a comma and that this system has not generated, where
// there is one: the window's toolkit knows every locale, the C library only the generated ones.
QString CommaLocaleNotInstalled() {
  const char* candidates[] = {"fr_FR.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8", "nl_NL.UTF-8",
                              "pt_BR.UTF-8", "pl_PL.UTF-8", "sv_SE.UTF-8", "de_DE.UTF-8"};
  for (const char* name : candidates) {
    if (!Installed(name)) return QString::fromLatin1(name);
  }
  return QString::fromLatin1(candidates[0]);
}

// This process's environment with every locale variable naming locale.
QProcessEnvironment EnvironmentWithLocale(const QString& locale) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("LC_NUMERIC"));
  environment.insert(QStringLiteral("LANG"), locale);
  environment.insert(QStringLiteral("LC_ALL"), locale);
  return environment;
}

}  // namespace

class DecodeAlikeTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  void filesAreTheWindows_data() {
    QTest::addColumn<QByteArray>("log");
    // As teska-decode takes it (none: its default); the window steps there.
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("regionalDefault");
    const QByteArray sample = SampleLogText().toLatin1();
    QTest::newRow("the sample log") << sample << QStringLiteral("1") << false;
    QTest::newRow("the sample log at its last frame") << sample << QStringLiteral("last") << false;
    QTest::newRow("the sample log with the regional separator") << sample << QStringLiteral("3") << true;
    QTest::newRow("frame 7 of 12") << QByteArray::fromStdString(FrameText(12, 5)) << QStringLiteral("7")
                                   << false;
    QTest::newRow("a log without frames") << QByteArray("no beacon heard\r\n") << QString() << false;
    QTest::newRow("an empty log") << QByteArray() << QStringLiteral("last") << false;
    QTest::newRow("more frames than a table holds")
        << QByteArray::fromStdString(FrameText(2003, 2)) << QStringLiteral("last") << false;
    QByteArray lineFeeds = QByteArray::fromStdString(FrameText(3, 4));
    lineFeeds.replace("\r\n", "\n");
    QTest::newRow("line feeds only") << lineFeeds << QStringLiteral("2") << false;
  }

  void filesAreTheWindows() {
    QFETCH(QByteArray, log);
    QFETCH(QString, frame);
    QFETCH(bool, regionalDefault);
    // The regional row reads the separator as the program's start does; the others fix a full stop.
    WindowFixture f(regionalDefault ? teska::ReadRegionalStyle() : test::FullStop);
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("pass.txt"), log.toStdString()));
    // The scroll bar holds position 1 also while the count is 0.
    const int target = frame == QStringLiteral("last") ? std::max(ui.HScroll1->Maximum(), 1)
                       : frame.isEmpty()               ? 1
                                                       : frame.toInt();
    ui.HScroll1->SetPosition(target);  // as a thumb released there
    QCOMPARE(ui.HScroll1->Position(), target);
    ui.Option1[25]->click();
    QCOMPARE(w.SelectedChannel(), 25);

    QTemporaryDir logs;
    QTemporaryDir out;
    QVERIFY(QFile::copy(f.Path(QStringLiteral("pass.txt")),
                        QDir(logs.path()).filePath(QStringLiteral("pass.txt"))));
    QStringList arguments{QStringLiteral("--output-dir"), out.path()};
    if (!frame.isEmpty()) arguments << QStringLiteral("--frame") << frame;
    if (!regionalDefault) {
      arguments << QStringLiteral("--decimal-separator") << QStringLiteral(".");
    }
    arguments << QDir(logs.path()).filePath(QStringLiteral("pass.txt"));
    QProcess decoder;
    decoder.start(QStringLiteral(TESKA_DECODE_PROGRAM), arguments);
    QVERIFY(decoder.waitForFinished(60000));
    QCOMPARE(decoder.exitCode(), 0);
    for (const QString& suffix : OutputSuffixes) {
      const QByteArray windows = Contents(f.Path(QStringLiteral("pass") + suffix));
      QVERIFY2(windows != "<missing>", qPrintable(suffix));
      QCOMPARE(Contents(QDir(out.path()).filePath(QStringLiteral("pass") + suffix)), windows);
    }
  }

  // Mended: under a locale the environment names but the system cannot load, the window used
  // its toolkit's own locale data and wrote commas, while teska-decode wrote full stops. Both
  // programs, run for real, now read the separator alike and write the same files.
  void bothProgramsWriteAlikeUnderALocaleTheSystemCannotLoad() {
    const QString locale = CommaLocaleNotInstalled();
    QTemporaryDir windowDir;
    QTemporaryDir decodeDir;
    const QByteArray log = QByteArray::fromStdString(test::FrameText(4, 2)).replace("SYST 72", "SYST 7.2");
    for (const QTemporaryDir* dir : {&windowDir, &decodeDir}) {
      QFile file(QDir(dir->path()).filePath(QStringLiteral("pass.txt")));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(log);
    }

    QProcess window;
    window.setProcessEnvironment(EnvironmentWithLocale(locale));
    window.start(QStringLiteral(TESKA_WINDOW_PROGRAM),
                 {QDir(windowDir.path()).filePath(QStringLiteral("pass.txt"))});
    QVERIFY(window.waitForStarted());
    // The report is written before the export, so the export's arrival means both are there.
    const QString windowExport = QDir(windowDir.path()).filePath(QStringLiteral("pass_syst.csv"));
    for (int i = 0; i < 600 && !QFile::exists(windowExport); ++i) QVERIFY(!window.waitForFinished(100));
    window.terminate();
    QVERIFY(window.waitForFinished(30000));

    QProcess decoder;
    decoder.setProcessEnvironment(EnvironmentWithLocale(locale));
    decoder.start(QStringLiteral(TESKA_DECODE_PROGRAM),
                  {QDir(decodeDir.path()).filePath(QStringLiteral("pass.txt"))});
    QVERIFY(decoder.waitForFinished(60000));
    QCOMPARE(decoder.exitCode(), 0);
    if (!Installed(locale.toLatin1().constData())) {
      QVERIFY2(decoder.readAllStandardError().contains("cannot load; numbers are written with \".\""),
               qPrintable(locale));
    }
    for (const QString& suffix : {QStringLiteral(".info"), QStringLiteral("_syst.csv")}) {
      const QByteArray windows = Contents(QDir(windowDir.path()).filePath(QStringLiteral("pass") + suffix));
      QVERIFY2(windows != "<missing>", qPrintable(suffix));
      QCOMPARE(Contents(QDir(decodeDir.path()).filePath(QStringLiteral("pass") + suffix)), windows);
    }
  }
};

QTEST_MAIN(DecodeAlikeTest)
#include "tst_decode_alike.moc"
