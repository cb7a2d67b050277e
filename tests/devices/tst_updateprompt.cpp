// The update prompt with versions of any length: one line, never wider than its window, "업데이트" in view.
#include "devices/UpdatePrompt.h"
#include "support/TestShell.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace joyra;

// Checks that an update prompt stays usable whatever version text it is given. Two tests show a
// real prompt over a shell window through a shared helper, then measure the prompt's width, its
// button and its content label. The third calls the static text shortening directly and needs no
// window. Qt Test runs each _data slot before its namesake and repeats the test once per row.
class TestUpdatePrompt : public QObject
{
    Q_OBJECT
private slots:
    void longVersionStaysInsideTheWindow_data();
    void longVersionStaysInsideTheWindow();
    void windowResizedWhileOpen();
    void shownVersionIsOneBoundedLine_data();
    void shownVersionIsOneBoundedLine();

private:
    // Opens the prompt over a window of the given width; the test owns the window.
    UpdatePrompt* open(const QString& version, int windowWidth);

    // Kept as a member so the window outlives open(). Each call to open() replaces it, destroying
    // the window of the previous row or test.
    std::unique_ptr<test::TestShell> _shell;
};

// Returns null if the window is not exposed in time, so callers verify the pointer first. They
// also wait for visibility themselves, since this does not wait after opening the prompt.
UpdatePrompt* TestUpdatePrompt::open(const QString& version, int windowWidth)
{
    auto* list = new QWidget;
    _shell = std::make_unique<test::TestShell>(list);
    _shell->resize(windowWidth, 600);
    _shell->show();
    if (!QTest::qWaitForWindowExposed(_shell.get()))
        return nullptr;
    auto* prompt = new UpdatePrompt(QStringLiteral("2.0"), version, list);
    prompt->open();
    return prompt;
}

void TestUpdatePrompt::longVersionStaysInsideTheWindow_data()
{
    // The last column says whether an ellipsis is expected. The row with line breaks expects none:
    // its three short versions fit once joined on one line.
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<bool>("elided");
    QTest::newRow("short") << QStringLiteral("2.1") << 1295 << false;
    QTest::newRow("150 characters without a space") << QString(150, QLatin1Char('9')) << 1295 << true;
    QTest::newRow("150 characters without a space, narrow window") << QString(150, QLatin1Char('9')) << 420 << true;
    QTest::newRow("words that could wrap") << QStringLiteral("2.1 beta ").repeated(20) << 1295 << true;
    QTest::newRow("Hangul, which breaks anywhere") << QStringLiteral("최신버전").repeated(40) << 800 << true;
    QTest::newRow("line breaks") << QStringLiteral("2.1\n2.2\n2.3\u2028") << 800 << false;
    // 2 * 1024 * 1024 UTF-16 units of two bytes each make the 4 MiB.
    QTest::newRow("4 MiB") << QString(2 * 1024 * 1024, QLatin1Char('W')) << 1295 << true;
}

void TestUpdatePrompt::longVersionStaysInsideTheWindow()
{
    QFETCH(QString, version);
    QFETCH(int, windowWidth);
    QFETCH(bool, elided);
    UpdatePrompt* prompt = open(version, windowWidth);
    QVERIFY(prompt);
    QTRY_VERIFY(prompt->isVisible());
    QVERIFY2(prompt->width() <= windowWidth, qPrintable(QString::number(prompt->width())));
    auto* update = prompt->findChild<QPushButton*>(QStringLiteral("updateButton"));
    QVERIFY(update->isVisible());
    // The button's position is relative to its own parent, so it is mapped into the prompt's
    // coordinates before the containment check.
    const QRect button(update->mapTo(prompt, QPoint(0, 0)), update->size());
    QVERIFY2(prompt->rect().contains(button), "the update button is cut off");

    // One line for the version: the content is exactly as tall as with a short one.
    auto* content = prompt->findChild<QLabel*>(QStringLiteral("updateContent"));
    // Never shown; only its label is measured. Both labels are asked for their height at the same
    // width, so a version wrapping onto a second line would make the heights differ.
    UpdatePrompt reference(QStringLiteral("2.0"), QStringLiteral("2.1"), _shell->findChild<QWidget*>());
    auto* referenceContent = reference.findChild<QLabel*>(QStringLiteral("updateContent"));
    QCOMPARE(content->heightForWidth(content->width()), referenceContent->heightForWidth(content->width()));
    QCOMPARE(prompt->contentText().contains(QChar(0x2026)), elided);
    // The shown part is the version's beginning.
    QVERIFY(prompt->contentText().contains(version.left(3).toHtmlEscaped().trimmed()));
}

void TestUpdatePrompt::windowResizedWhileOpen()
{
    UpdatePrompt* prompt = open(QString(150, QLatin1Char('9')), 1295);
    QVERIFY(prompt);
    QTRY_VERIFY(prompt->isVisible());
    _shell->resize(400, 600);
    // Waits for the shell to reach its new width first, then gives the prompt time to follow, as
    // layout may need the event loop.
    QTRY_COMPARE(_shell->width(), 400);
    QTRY_VERIFY(prompt->width() <= 400);
    auto* update = prompt->findChild<QPushButton*>(QStringLiteral("updateButton"));
    QVERIFY(prompt->rect().contains(QRect(update->mapTo(prompt, QPoint(0, 0)), update->size())));
}

void TestUpdatePrompt::shownVersionIsOneBoundedLine_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("shown");
    QTest::newRow("fits") << QStringLiteral("2.1") << QStringLiteral("2.1");
    QTest::newRow("direction override") << QStringLiteral("\u202e1.2") << QStringLiteral("1.2");
    QTest::newRow("line breaks become spaces") << QStringLiteral("2.1\n2.2") << QStringLiteral("2.1 2.2");
    // Cut where only a beginning is measured: it says so even where that beginning would fit.
    QTest::newRow("cut before measuring")
        << QString(300, QLatin1Char('.')) << QString(256, QLatin1Char('.')) + QChar(0x2026);
    // Each emoji takes two UTF-16 units, at indexes 255 and 256 for the first. Cutting at 256
    // would keep half of it, so only the 255 dots remain.
    QTest::newRow("never inside a surrogate pair")
        << QString(255, QLatin1Char('.')) + QStringLiteral("\U0001F600\U0001F600")
        << QString(255, QLatin1Char('.')) + QChar(0x2026);
}

void TestUpdatePrompt::shownVersionIsOneBoundedLine()
{
    QFETCH(QString, version);
    QFETCH(QString, shown);
    // The huge pixel width rules out shortening by measurement, leaving only character clean-up
    // and the length cap to affect the result.
    QCOMPARE(UpdatePrompt::shownVersion(version, QFont(), 100'000), shown);
    // Narrower than the text: its beginning and "…", no wider than asked.
    const QString narrow = UpdatePrompt::shownVersion(version + QString(300, QLatin1Char('W')), QFont(), 120);
    QVERIFY(narrow.endsWith(QChar(0x2026)));
    QVERIFY(QFontMetrics(QFont()).horizontalAdvance(narrow) <= 120);
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below it.
QTEST_MAIN(TestUpdatePrompt)
#include "tst_updateprompt.moc"
