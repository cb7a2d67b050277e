// Where the main window opens on screens of every size, worked out without a screen.
#include "ui/Theme.h"
#include "ui/WindowFit.h"

#include <QTest>

using namespace joyra;

class TestWindowFit : public QObject
{
    Q_OBJECT
private slots:
    void defaultSizeFitsTheFreeArea_data();
    void defaultSizeFitsTheFreeArea();
    void minimumHoldsOnAScreenTooSmall();
};

void TestWindowFit::defaultSizeFitsTheFreeArea_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("expected");
    const QSize preferred = theme::preferredWindowSize;
    const int margins = 2 * theme::windowScreenMargin;
    const QSize frame = theme::windowFrameAllowance;
    // The laptop screen that cut the old window's notice off: 768 high less a 40-pixel task bar.
    QTest::newRow("1366x768, task bar below")
        << QRect(0, 0, 1366, 728) << QSize(preferred.width(), 728 - frame.height() - margins);
    QTest::newRow("1366x768, task bar on the left")
        << QRect(60, 0, 1306, 768) << QSize(preferred.width(), 768 - frame.height() - margins);
    // The same screen at 150 %: 911 x 512 device-independent pixels.
    QTest::newRow("1366x768 at 150 %") << QRect(0, 0, 911, 512)
                                       << QSize(911 - frame.width() - margins, 512 - frame.height() - margins);
    QTest::newRow("1280x900") << QRect(0, 0, 1280, 860) << QSize(preferred.width(), 860 - frame.height() - margins);
    QTest::newRow("1920x1080 has room for all of it") << QRect(0, 0, 1920, 1040) << preferred;
    QTest::newRow("second screen to the right") << QRect(1920, 0, 2560, 1400) << preferred;
    QTest::newRow("a narrow portrait screen")
        << QRect(0, 0, 800, 1240) << QSize(800 - frame.width() - margins, preferred.height());
}

void TestWindowFit::defaultSizeFitsTheFreeArea()
{
    QFETCH(QRect, available);
    QFETCH(QSize, expected);
    const QSize size = defaultWindowSize(available);
    QCOMPARE(size, expected);
    QVERIFY(size.width() >= theme::minimumWindowSize.width());
    QVERIFY(size.height() >= theme::minimumWindowSize.height());
    // With its frame the window lies inside the free area, centred, the margin kept on every side.
    const QRect content = defaultWindowGeometry(available);
    QCOMPARE(content.size(), size);
    const int border = theme::windowFrameAllowance.width() / 2;
    const QRect frame = content.adjusted(-border, -(theme::windowFrameAllowance.height() - border), border, border);
    QVERIFY2(
        available
            .adjusted(theme::windowScreenMargin, theme::windowScreenMargin, -theme::windowScreenMargin,
                      -theme::windowScreenMargin)
            .contains(frame),
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    QVERIFY(std::abs((frame.left() - available.left()) - (available.right() - frame.right())) <= 1);
    QVERIFY(std::abs((frame.top() - available.top()) - (available.bottom() - frame.bottom())) <= 1);
}

void TestWindowFit::minimumHoldsOnAScreenTooSmall()
{
    const QRect tiny(0, 0, 640, 440);
    QCOMPARE(defaultWindowSize(tiny).height(), theme::minimumWindowSize.height());
    QCOMPARE(defaultWindowSize(tiny).width(),
             640 - theme::windowFrameAllowance.width() - 2 * theme::windowScreenMargin);
    // Too large for the area: it starts at the area's top-left, so the title bar is on the screen.
    const QRect content = defaultWindowGeometry(tiny);
    QVERIFY(content.top() > tiny.top());
    QVERIFY(content.top() < tiny.top() + theme::windowFrameAllowance.height() + 1);
    QVERIFY(tiny.contains(content.topLeft()));
}

QTEST_APPLESS_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
