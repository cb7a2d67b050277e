// The "변경 기록" page on the offscreen platform: newest first, narrowed to one device by the keyboard, an entry
// recorded while it shows, the CSV export's exact safety rules, and a history file that cannot be used.
#include "history/HistoryModel.h"
#include "history/HistoryPage.h"
#include "support/TestShell.h"
#include "zone/ChangeHistory.h"

#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace joyra;

namespace {

const QString zone = QStringLiteral("ZONE-1");

HistoryEntry entry(const QString& mac, const QString& name, int volume)
{
    HistoryEntry e;
    e.zone = zone;
    e.mac = mac;
    e.deviceName = name;
    e.typeCode = QStringLiteral("1");
    e.variant = QStringLiteral("2");
    e.volume = HistoryChange{QStringLiteral("50"), QString::number(volume)};
    return e;
}

} // namespace

class TestHistoryPage : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(_dir.isValid()); }
    void listsFiltersAndGrows();
    void exportsHostileTextsSafely();
    void unusableFileIsReported();

private:
    QTemporaryDir _dir;
};

void TestHistoryPage::listsFiltersAndGrows()
{
    ChangeHistory history(_dir.filePath(QStringLiteral("a.sqlite")));
    history.record(entry(QStringLiteral("AA"), QStringLiteral("입구"), 10));
    history.record(entry(QStringLiteral("BB"), QString(), 20));
    history.record(entry(QStringLiteral("AA"), QStringLiteral("입구"), 30));
    auto* page = new HistoryPage(&history, zone);
    test::TestShell shell(page);
    shell.resize(1366, 768);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    auto* table = page->findChild<QTableView*>(QStringLiteral("historyTable"));
    QVERIFY(table && table->isVisible());
    QCOMPARE(table->model()->rowCount(), 3);
    QCOMPARE(table->model()->index(0, HistoryModel::ChangeColumn).data().toString(), QStringLiteral("볼륨 50% → 30%"));
    // A device without a nickname is named by its type.
    QCOMPARE(table->model()->index(1, HistoryModel::DeviceColumn).data().toString(), QStringLiteral("홉매트 (벽)"));

    auto* selector = page->findChild<QComboBox*>(QStringLiteral("historyDeviceSelector"));
    selector->setFocus();
    QTest::keyClick(selector, Qt::Key_Down);
    QCOMPARE(page->device(), QStringLiteral("AA"));
    QCOMPARE(table->model()->rowCount(), 2);
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("historyCount"))->text(), QStringLiteral("2건"));

    // Recorded while the page shows: at the top when it is the device's, not at all otherwise.
    history.record(entry(QStringLiteral("BB"), QString(), 40));
    QCOMPARE(table->model()->rowCount(), 2);
    history.record(entry(QStringLiteral("AA"), QStringLiteral("입구"), 45));
    QCOMPARE(table->model()->rowCount(), 3);
    QCOMPARE(table->model()->index(0, HistoryModel::ChangeColumn).data().toString(), QStringLiteral("볼륨 50% → 45%"));

    // Escape goes back.
    QSignalSpy finished(page, &Page::finished);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Escape);
    QCOMPARE(finished.size(), 1);
}

void TestHistoryPage::exportsHostileTextsSafely()
{
    ChangeHistory history(_dir.filePath(QStringLiteral("b.sqlite")));
    HistoryEntry hostile = entry(QStringLiteral("AA"), QStringLiteral("=cmd|' /C calc'!A0"), 10);
    hostile.time = QDateTime(QDate(2027, 1, 1), QTime(14, 5, 0));
    hostile.memo = HistoryChange{QString(), QStringLiteral("a,\"b\"\nc")};
    hostile.outcome = HistoryEntry::Outcome::Stored;
    history.record(hostile);
    auto* page = new HistoryPage(&history, zone);
    test::TestShell shell(page);
    const QString path = _dir.filePath(QStringLiteral("out.csv"));
    QCOMPARE(page->exportTo(path), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray expected =
        QByteArray("\xEF\xBB\xBF") + QStringLiteral("시간,구역,장치,MAC,구분,변경 내용,결과\r\n").toUtf8() +
        QStringLiteral("2027-01-01 14:05:00,ZONE-1,'=cmd|' /C calc'!A0,AA,장치 화면,\"볼륨 50% → 10%, 메모 “” → "
                       "“a,\"\"b\"\"\nc”\",서버에 저장됨\r\n")
            .toUtf8();
    QCOMPARE(file.readAll(), expected);
    // A folder that is no file: said so, nothing claimed.
    QVERIFY(!page->exportTo(_dir.path()).isEmpty());
}

void TestHistoryPage::unusableFileIsReported()
{
    const QString path = _dir.filePath(QStringLiteral("c.sqlite"));
    {
        QFile garbage(path);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(2048, '\x7f'));
    }
    ChangeHistory history(path);
    history.record(entry(QStringLiteral("AA"), QStringLiteral("입구"), 10));
    auto* page = new HistoryPage(&history, zone);
    test::TestShell shell(page);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    auto* problem = page->findChild<QLabel*>(QStringLiteral("historyProblem"));
    QVERIFY(problem->isVisible());
    QVERIFY(problem->text().contains(QStringLiteral("손상")));
    QVERIFY(problem->text().contains(path));
    // This run's entry is listed all the same.
    QCOMPARE(page->findChild<QTableView*>(QStringLiteral("historyTable"))->model()->rowCount(), 1);
}

QTEST_MAIN(TestHistoryPage)
#include "tst_historypage.moc"
