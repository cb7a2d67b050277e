// The list's selection rules without a list: what each click or key leaves selected, given the cards shown.
#include "zone/DeviceSelection.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using namespace joyra;

namespace {

// Empty parts are kept so that "A,,C" gives three cards, the middle one without a MAC. An empty
// text gives one empty entry and not an empty list, so callers deal with that case first.
QStringList words(const QString& text)
{
    return text.split(QLatin1Char(','), Qt::KeepEmptyParts);
}

// The early return keeps "keep " and "replace " from meaning a set that holds one empty MAC.
QSet<QString> macSet(const QString& text)
{
    if (text.isEmpty())
        return {};
    const QStringList list = words(text);
    return QSet<QString>(list.cbegin(), list.cend());
}

// A QSet has no defined order, so the MACs are sorted before they are compared as text.
QString sorted(const QSet<QString>& macs)
{
    QStringList list(macs.cbegin(), macs.cend());
    std::sort(list.begin(), list.end());
    return list.join(QLatin1Char(','));
}

} // namespace

// A table of short scripts drives one DeviceSelection per row. The selection does not know the
// list, so the shown cards are kept by the test and handed in with the calls that depend on them.
class TestDeviceSelection : public QObject
{
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
};

// Each step is one of: "shown A,B,C" (the cards the list shows now, in order), "toggle A", "shift A", "all",
// "clear", "replace A,B", "keep A,B" (a reload that lists these).
void TestDeviceSelection::steps_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("selected");
    // The MAC a shift range is measured from, empty when there is none.
    QTest::addColumn<QString>("anchor");
    // How often changed() is emitted over all the steps. A step that leaves the set as it was must
    // not add to it.
    QTest::addColumn<int>("changes");

    const QString five = QStringLiteral("shown A,B,C,D,E");
    // The set goes A, then A and B, then B. The anchor is the card toggled last, even when that
    // toggle took it out of the selection.
    QTest::newRow("toggle on, another, off again") << QStringList{five, "toggle A", "toggle B", "toggle A"} << "B"
                                                   << "A" << 3;
    QTest::newRow("toggle an empty MAC does nothing") << QStringList{five, "toggle "} << ""
                                                      << "" << 0;
    QTest::newRow("shift range downwards") << QStringList{five, "toggle B", "shift D"} << "B,C,D"
                                           << "B" << 2;
    QTest::newRow("shift range upwards") << QStringList{five, "toggle D", "shift B"} << "B,C,D"
                                         << "D" << 2;
    // A shift adds its range and takes nothing away: E stays while A to B joins it.
    QTest::newRow("shift range adds to what is selected")
        << QStringList{five, "toggle E", "toggle A", "shift B"} << "A,B,E"
        << "A" << 3;
    // The shift does not move the anchor, so the second range runs from A to C and not from A to
    // E.
    QTest::newRow("second shift measures from the same anchor")
        << QStringList{five, "toggle C", "shift E", "shift A"} << "A,B,C,D,E"
        << "C" << 3;
    // The range is C alone, which is already selected, so there is no second signal.
    QTest::newRow("shift on the anchor itself") << QStringList{five, "toggle C", "shift C"} << "C"
                                                << "C" << 1;
    QTest::newRow("shift without an anchor selects one card") << QStringList{five, "shift C"} << "C"
                                                              << "C" << 1;
    // B is not among the shown cards and cannot start a range. E is added alone and becomes the
    // new anchor.
    QTest::newRow("shift with the anchor hidden selects one card, the hidden one stays")
        << QStringList{five, "toggle B", "shown C,D,E", "shift E"} << "B,E"
        << "E" << 2;
    // The target must be shown. Neither the selection nor the anchor moves.
    QTest::newRow("shift onto a card not shown does nothing")
        << QStringList{five, "toggle B", "shown A,B", "shift D"} << "B"
        << "B" << 1;
    QTest::newRow("shift skips a card without a MAC") << QStringList{"shown A,,C", "toggle A", "shift C"} << "A,C"
                                                      << "A" << 2;
    // The range follows the shown cards, so B and D, which lie between in the full list, are left
    // out.
    QTest::newRow("shift range over a search's cards only")
        << QStringList{five, "shown A,C,E", "toggle A", "shift E"} << "A,C,E"
        << "A" << 2;
    // This replaces the selection and drops A, which is not shown. The anchor stays on A although
    // A is no longer selected.
    QTest::newRow("select all is exactly the shown cards") << QStringList{five, "toggle A", "shown B,C", "all"} << "B,C"
                                                           << "A" << 2;
    QTest::newRow("select all leaves out a card without a MAC") << QStringList{"shown A,,C", "all"} << "A,C"
                                                                << "" << 1;
    QTest::newRow("select all twice is one change") << QStringList{five, "all", "all"} << "A,B,C,D,E"
                                                    << "" << 1;
    QTest::newRow("select all with nothing shown empties") << QStringList{five, "toggle A", "shown ", "all"} << ""
                                                           << "A" << 2;
    QTest::newRow("clear") << QStringList{five, "toggle A", "shift C", "clear"} << ""
                           << "" << 3;
    QTest::newRow("clear when nothing is selected is no change") << QStringList{five, "clear"} << ""
                                                                 << "" << 0;
    // D is listed but was not selected, so the reload does not add it.
    QTest::newRow("reload drops the unlisted, keeps the listed anchor")
        << QStringList{five, "toggle A", "toggle B", "toggle C", "keep A,C,D"} << "A,C"
        << "C" << 4;
    // B was the anchor and goes with the reload. The shift then adds D alone, not a range, and D
    // becomes the anchor.
    QTest::newRow("reload that drops the anchor: the next shift starts afresh")
        << QStringList{five, "toggle A", "toggle B", "keep A,C,D,E", "shift D"} << "A,D"
        << "D" << 4;
    QTest::newRow("reload listing everything is no change") << QStringList{five, "toggle A", "keep A,B"} << "A"
                                                            << "A" << 1;
    QTest::newRow("reload listing nothing empties") << QStringList{five, "all", "keep "} << ""
                                                    << "" << 2;
    // With the anchor A forgotten, the shift adds C alone to B and D.
    QTest::newRow("replace sets and forgets the anchor")
        << QStringList{five, "toggle A", "replace B,D", "shift C"} << "B,C,D"
        << "C" << 3;
    // The anchor is forgotten here too, yet no signal follows: changed() tells of the set, not of
    // the anchor.
    QTest::newRow("replace with the same devices is no change") << QStringList{five, "toggle A", "replace A"} << "A"
                                                                << "" << 1;
}

void TestDeviceSelection::steps()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, selected);
    QFETCH(QString, anchor);
    QFETCH(int, changes);

    DeviceSelection selection;
    // Connected before the first step, so the count covers the whole script.
    QSignalSpy changed(&selection, &DeviceSelection::changed);
    QStringList shown;
    for (const QString& step : steps) {
        // Split at the first blank. "all" has none and gets an empty argument, and "toggle " gets
        // an empty one as well, which is how a card without a MAC is written.
        const qsizetype space = step.indexOf(QLatin1Char(' '));
        const QString verb = space < 0 ? step : step.left(space);
        const QString argument = space < 0 ? QString() : step.mid(space + 1);
        if (verb == QLatin1String("shown"))
            shown = argument.isEmpty() ? QStringList() : words(argument);
        else if (verb == QLatin1String("toggle"))
            selection.toggle(argument);
        else if (verb == QLatin1String("shift"))
            selection.extendTo(shown, argument);
        else if (verb == QLatin1String("all"))
            selection.selectAll(shown);
        else if (verb == QLatin1String("clear"))
            selection.clear();
        else if (verb == QLatin1String("replace"))
            selection.replace(macSet(argument));
        else if (verb == QLatin1String("keep"))
            selection.keepOnly(macSet(argument));
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
    QCOMPARE(sorted(selection.macs()), selected);
    QCOMPARE(selection.count(), int(macSet(selected).size()));
    QCOMPARE(selection.isEmpty(), selected.isEmpty());
    QCOMPARE(selection.anchor(), anchor);
    QCOMPARE(changed.size(), changes);
}

QTEST_GUILESS_MAIN(TestDeviceSelection)
#include "tst_deviceselection.moc"
