// SPDX-License-Identifier: GPL-3.0-or-later
// The layout table's rules, and the window built from it.
#include <QtTest>
#include <set>

#include "ui/window/layout_table.h"
#include "window_fixture.h"

using namespace teska::ui;

namespace {

bool Overlap(const TwipRect& a, const TwipRect& b) {
  return a.Left < b.Right() && b.Left < a.Right() && a.Top < b.Bottom() && b.Top < a.Bottom();
}

bool IsChannel17(const LayoutRow& entry) {
  return entry.Index == 17;
}

// The grid's rows are 240 twips apart while its boxes are up to 285 high, so a
// control may reach into the same control of the row below by up to 45 twips.
bool IsStackedGridNeighbour(const LayoutRow& a, const LayoutRow& b) {
  if (a.Index < 0 || b.Index < 0 || a.Name != b.Name || a.Place.Left != b.Place.Left) return false;
  const int overlap = std::min(a.Place.Bottom(), b.Place.Bottom()) - std::max(a.Place.Top, b.Place.Top);
  return overlap <= 45;
}

bool IsDrawnOverPicture(const LayoutRow& a, const LayoutRow& b) {
  return (a.Name == "Command1" && b.Name == "Image1") || (a.Name == "Image1" && b.Name == "Command1");
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void everyControlLiesInsideItsContainer() {
    for (const LayoutRow& entry : MainWindowLayout()) {
      if (IsChannel17(entry) || entry.Name == "Line1") continue;  // checked below
      const TwipRect area = ContainerArea(entry.Parent);
      const TwipRect& r = entry.Place;
      QVERIFY2(r.Left >= 0 && r.Top >= 0 && r.Right() <= area.Width && r.Bottom() <= area.Height,
               qPrintable(QStringLiteral("%1(%2)").arg(entry.Name.data()).arg(entry.Index)));
    }
  }

  void channel17LiesRightOfTheClientArea() {
    int controls = 0;
    for (const LayoutRow& entry : MainWindowLayout()) {
      if (!IsChannel17(entry)) continue;
      ++controls;
      QCOMPARE(entry.Parent, Container::Form);
      QVERIFY(entry.Place.Left >= ClientWidthTwips);
    }
    QCOMPARE(controls, 4);
  }

  void theTopLineRunsAlongTheClientAreaTop() {
    const auto& layout = MainWindowLayout();
    const auto line =
        std::find_if(layout.begin(), layout.end(), [](const LayoutRow& s) { return s.Name == "Line1"; });
    QVERIFY(line != layout.end());
    QCOMPARE(line->Place.Top, 0);
    QCOMPARE(line->Place.Height, 0);
    QVERIFY(line->Place.Width >= ClientWidthTwips);
  }

  void noTwoControlsOverlapUnlessTheLayoutStacksThem() {
    const auto& layout = MainWindowLayout();
    for (std::size_t i = 0; i < layout.size(); ++i) {
      for (std::size_t j = i + 1; j < layout.size(); ++j) {
        const LayoutRow& a = layout[i];
        const LayoutRow& b = layout[j];
        if (a.Parent != b.Parent || !Overlap(a.Place, b.Place)) continue;
        if (IsStackedGridNeighbour(a, b) || IsDrawnOverPicture(a, b)) continue;
        QFAIL(qPrintable(QStringLiteral("%1(%2) overlaps %3(%4)")
                             .arg(a.Name.data())
                             .arg(a.Index)
                             .arg(b.Name.data())
                             .arg(b.Index)));
      }
    }
  }

  void everyChannelHasItsFourControlsSideBySideOnOneRow() {
    for (int k = 0; k < teska::ChannelCount; ++k) {
      std::vector<const LayoutRow*> row;
      for (const LayoutRow& entry : MainWindowLayout()) {
        if (entry.Index == k) row.push_back(&entry);
      }
      QCOMPARE(row.size(), std::size_t{4});
      const char* order[] = {"Option1", "Label1", "Text1", "Label2"};
      for (std::size_t c = 0; c < 4; ++c) {
        QCOMPARE(row[c]->Name, std::string_view(order[c]));
        QCOMPARE(row[c]->Place.Top, row[0]->Place.Top);
        if (c > 0) QVERIFY(row[c]->Place.Left >= row[c - 1]->Place.Right());
        QCOMPARE(row[c]->Parent, row[0]->Parent);
      }
    }
  }

  // Every row makes one control, found by its form name, at its place in its container.
  void theWindowIsBuiltFromTheTable() {
    test::WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    for (const LayoutRow& row : MainWindowLayout()) {
      const QString form = QString::fromLatin1(row.Name.data(), static_cast<qsizetype>(row.Name.size()));
      const QString name = row.Index < 0 ? form : QStringLiteral("%1_%2").arg(form).arg(row.Index);
      const QList<QWidget*> found = w.findChildren<QWidget*>(name);
      QCOMPARE(found.size(), 1);
      QWidget* widget = found.front();
      const TwipRect& r = row.Place;
      QCOMPARE(widget->pos(), QPoint(w.Pixels(r.Left), w.Pixels(r.Top)));
      if (r.Height > 0) QCOMPARE(widget->size(), QSize(w.Pixels(r.Width), w.Pixels(r.Height)));
      QWidget* expectedParent = row.Parent == Container::Frame1   ? static_cast<QWidget*>(ui.Frame1)
                                : row.Parent == Container::Frame2 ? static_cast<QWidget*>(ui.Frame2)
                                : row.Parent == Container::Frame3 ? static_cast<QWidget*>(ui.Frame3)
                                                                  : ui.ClientArea;
      QCOMPARE(widget->parentWidget(), expectedParent);
    }
    QCOMPARE(ui.Option1[17]->parentWidget(), ui.ClientArea);
    QVERIFY(ui.Option1[17]->x() >= ui.ClientArea->width());
  }

  void theWindowHasAFixedClientAreaWithoutMinimiseOrMaximise() {
    test::WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    QCOMPARE(ui.ClientArea->size(), QSize(w.Pixels(ClientWidthTwips), w.Pixels(ClientHeightTwips)));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
  }

  void twipsConvertAtTheScreensLogicalDpi() {
    QCOMPARE(TwipsToPixels(1440, 96.0), 96);
    QCOMPARE(TwipsToPixels(11460, 96.0), 764);
    QCOMPARE(TwipsToPixels(1440, 144.0), 144);
    QCOMPARE(TwipsToPixels(255, 96.0), 17);
  }
};

QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
