// SPDX-License-Identifier: GPL-3.0-or-later
// The layout table's rules.
#include <QtTest>
#include <algorithm>

#include "ui/form/layout_table.h"

using namespace teska::ui;

namespace {

// Comparisons are strict on both axes, so rectangles that only share an edge do not overlap: a box
// at Left 0, Width 100 has Right 100, and a box starting at Left 100 passes.
bool Overlap(const TwipRect& a, const TwipRect& b) {
  return a.Left < b.Right() && b.Left < a.Right() && a.Top < b.Bottom() && b.Top < a.Bottom();
}

// Channel 17's rows are picked by array index alone, whatever their control name.
bool IsChannel17(const LayoutRow& entry) {
  return entry.Index == 17;
}

// The grid's rows are 240 twips apart while its boxes are up to 285 high, so a
// control may reach into the same control of the row below by up to 45 twips.
bool IsStackedGridNeighbour(const LayoutRow& a, const LayoutRow& b) {
  // A row with a negative Index never qualifies. Both rows must have the same name and the same
  // left edge, so only one column of the grid is stacked.
  if (a.Index < 0 || b.Index < 0 || a.Name != b.Name || a.Place.Left != b.Place.Left) return false;
  // This is the height the two boxes share. For example, Top 0 and height 285 give Bottom 285, and
  // the next row at Top 240 gives min(285, 525) − max(0, 240) = 45, which is allowed. A 300-high
  // box would share 60 and fail.
  const int overlap = std::min(a.Place.Bottom(), b.Place.Bottom()) - std::max(a.Place.Top, b.Place.Top);
  return overlap <= 45;
}

// The pair is accepted in either order, because the loop below visits each pair only once and the
// table order decides which comes first.
bool IsDrawnOverPicture(const LayoutRow& a, const LayoutRow& b) {
  return (a.Name == "Command1" && b.Name == "Image1") || (a.Name == "Image1" && b.Name == "Command1");
}

}  // namespace

class LayoutTableTest : public QObject {
  Q_OBJECT

 private slots:
  // Places are relative to their own container, so a control is inside when it starts at or after
  // 0,0 and ends within the container's width and height.
  void everyControlLiesInsideItsContainer() {
    for (const LayoutRow& entry : MainWindowLayout()) {
      if (IsChannel17(entry) || entry.Name == "Line1") continue;  // checked below
      const TwipRect area = ContainerArea(entry.Parent);
      const TwipRect& r = entry.Place;
      QVERIFY2(r.Left >= 0 && r.Top >= 0 && r.Right() <= area.Width && r.Bottom() <= area.Height,
               qPrintable(QStringLiteral("%1(%2)").arg(entry.Name.data()).arg(entry.Index)));
    }
  }

  // The expected count of 4 matches the four controls every channel has on its row, checked in the
  // channel-row test below.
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
    // Only the first row named Line1 is found and checked. A height of 0 makes it a horizontal
    // line.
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
        // Rows in different containers are never compared, because their places are measured from
        // different origins.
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

  // Rows are gathered in table order, so this also pins the table order of each channel's
  // controls. Each control's left edge must be at or past the previous one's right edge, which
  // allows touching but never overlapping.
  void everyChannelHasItsFourControlsSideBySideOnOneRow() {
    for (int k = 0; k < teska::ChannelCount; ++k) {
      std::vector<const LayoutRow*> row;
      for (const LayoutRow& entry : MainWindowLayout()) {
        if (entry.Index == k) row.push_back(&entry);
      }
      // Exactly four rows must be found before the loop indexes row[0] to row[3].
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

  // Two rows kept in one place would leave the window's logic driving only the later widget.
  void everyRowKeepsItsWidgetInAPlaceOfItsOwn() {
    const auto& layout = MainWindowLayout();
    for (std::size_t i = 0; i < layout.size(); ++i) {
      for (std::size_t j = i + 1; j < layout.size(); ++j) {
        const LayoutRow& a = layout[i];
        const LayoutRow& b = layout[j];
        const QString rows = QStringLiteral("%1(%2) and %3(%4)")
                                 .arg(a.Name.data())
                                 .arg(a.Index)
                                 .arg(b.Name.data())
                                 .arg(b.Index);
        // Rows in the same place are allowed only when their Index differs, as elements of one
        // control array.
        QVERIFY2(a.Slot != b.Slot || a.Index != b.Index, qPrintable(rows));
      }
    }
  }

  // Pixels are twips × dpi / 1440: 11460 × 96 / 1440 = 764, and 255 × 96 / 1440 = 17. Every case
  // here divides exactly.
  void twipsConvertAtTheScreensLogicalDpi() {
    QCOMPARE(TwipsToPixels(1440, 96.0), 96);
    QCOMPARE(TwipsToPixels(11460, 96.0), 764);
    QCOMPARE(TwipsToPixels(1440, 144.0), 144);
    QCOMPARE(TwipsToPixels(255, 96.0), 17);
  }
};

QTEST_MAIN(LayoutTableTest)
#include "tst_layout_table.moc"
