// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm list on its own: its rows sorted by what they hold (numbers as numbers), and a
// double click on a sorted row asking for that row's excursion.
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include "support/find_control.h"
#include "support/row_double_click.h"
#include "ui/limits/alarm_list.h"

using namespace teska::ui;
using teska::limits::Excursion;
using teska::limits::LimitLevel;
using teska::limits::ValueState;

namespace {

Excursion At(int channel, std::int64_t first, std::int64_t frames, LimitLevel level) {
  const ValueState state = level == LimitLevel::Critical ? ValueState::CriticalHigh : ValueState::WarningHigh;
  return Excursion{channel, level, first, first + frames - 1, frames, 30.0 + static_cast<double>(first),
                   state,   first, false};
}

QStringList Column(QTableView* table, int column) {
  QStringList cells;
  for (int row = 0; row < table->model()->rowCount(); ++row)
    cells << table->model()->index(row, column).data().toString();
  return cells;
}

}  // namespace

class AlarmListTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  void sortsEachColumnByWhatItHoldsAndGoesToTheSortedRowsFrame() {
    AlarmList list(teska::NumberStyle{","});
    list.Show({At(25, 9, 2, LimitLevel::Warning), At(25, 100, 12, LimitLevel::Critical),
               At(22, 10, 3, LimitLevel::Warning)},
              QStringLiteral("/etc/teska/limits.toml"));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    auto* table = teska::testing::Find<QTableView>(list, QStringLiteral("AlarmTable"));
    // The list's own order until a header is clicked.
    QCOMPARE(Column(table, AlarmList::FirstColumn), (QStringList{"9", "100", "10"}));
    // Numbers sort as numbers, not as their texts ("10" < "100" < "9").
    QTest::mouseClick(
        table->horizontalHeader()->viewport(), Qt::LeftButton, {},
        QPoint(table->horizontalHeader()->sectionViewportPosition(AlarmList::FirstColumn) + 5, 5));
    QCOMPARE(Column(table, AlarmList::FirstColumn), (QStringList{"9", "10", "100"}));
    table->sortByColumn(AlarmList::FramesColumn, Qt::DescendingOrder);
    QCOMPARE(Column(table, AlarmList::FramesColumn), (QStringList{"12", "3", "2"}));
    // Worst values in the window's decimal separator, with the channel's unit.
    QCOMPARE(Column(table, AlarmList::WorstColumn), (QStringList{"130,00 C", "40,00 rpm", "39,00 C"}));
    QCOMPARE(Column(table, AlarmList::LevelColumn), (QStringList{"CRITICAL", "WARNING", "WARNING"}));

    QSignalSpy chosen(&list, &AlarmList::FrameChosen);
    teska::testing::DoubleClickRow(*table, table->model()->index(1, AlarmList::SideColumn));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.front().at(0).toInt(), 22);
    QCOMPARE(chosen.front().at(1).toInt(), 10);
    QCOMPARE(teska::testing::Find<QLabel>(list, QStringLiteral("AlarmSummary"))->text(),
             QStringLiteral("3 excursions over the load; no alarm raised at its last frame; limits from "
                            "/etc/teska/limits.toml"));
  }
};

QTEST_MAIN(AlarmListTest)
#include "tst_alarm_list.moc"
