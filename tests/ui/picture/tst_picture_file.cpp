// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of a plot as both windows save them: what is drawn lands in the file, at
// twice the pixels for a PNG, and a file that cannot be written is told, not half made.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

#include "ui/picture/picture_file.h"

using namespace teska::ui;

Q_DECLARE_METATYPE(teska::ui::PictureFormat)

namespace {

const QSize Shown(120, 80);
const QRect Square(10, 20, 30, 30);

// A red square on whatever the picture's ground is.
void DrawSquare(QPainter& painter) {
  painter.fillRect(Square, Qt::red);
}

}  // namespace

class PictureFileTest : public QObject {
  Q_OBJECT

 private slots:
  void aPngHasTwiceThePixelsOnWhite() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plot.png"));
    QVERIFY(SavePicture(path, PictureFormat::Png, Shown, QStringLiteral("Plot"), DrawSquare));
    const QImage image(path);
    QCOMPARE(image.size(), Shown * 2);
    // Drawn in the shown area's coordinates, so the square lands at twice its place.
    QCOMPARE(image.pixelColor(Square.center() * 2), QColor(Qt::red));
    QCOMPARE(image.pixelColor(Square.topLeft() * 2 - QPoint(2, 2)), QColor(Qt::white));
    QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), QColor(Qt::white));
  }

  void anSvgSpansTheShownAreaUnderItsTitle() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plot.svg"));
    QVERIFY(SavePicture(path, PictureFormat::Svg, Shown, QStringLiteral("Mission trend"), DrawSquare));
    QSvgRenderer svg(path);
    QVERIFY(svg.isValid());
    QCOMPARE(svg.viewBoxF(), QRectF(QPointF(0, 0), QSizeF(Shown)));
    QImage drawn(Shown, QImage::Format_ARGB32);
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    svg.render(&painter);
    painter.end();
    QCOMPARE(drawn.pixelColor(Square.center()), QColor(Qt::red));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("<title>Mission trend</title>"));
  }

  void aPathThatCannotBeWrittenIsToldAndLeavesNoFile_data() {
    QTest::addColumn<PictureFormat>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG in a missing folder") << PictureFormat::Png << "missing/plot.png";
    QTest::newRow("SVG in a missing folder") << PictureFormat::Svg << "missing/plot.svg";
    QTest::newRow("PNG over a folder") << PictureFormat::Png << "folder.png";
    QTest::newRow("SVG over a folder") << PictureFormat::Svg << "folder.svg";
  }

  void aPathThatCannotBeWrittenIsToldAndLeavesNoFile() {
    QFETCH(PictureFormat, format);
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.svg")));
    QVERIFY(!SavePicture(dir.filePath(name), format, Shown, QStringLiteral("Plot"), DrawSquare));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
  }
};

QTEST_MAIN(PictureFileTest)
#include "tst_picture_file.moc"
