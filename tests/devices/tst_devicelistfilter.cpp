// Search and the offline switch over the loaded records: which rows and headings remain, and what the figures say.
#include "devices/DeviceListModel.h"
#include "devices/DeviceSearch.h"
#include "protocol/ZoneProtocol.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace joyra;

namespace {

struct Device
{
    QString group;
    QString type;
    QString mac;
    QString info;
    QString variant;
    QString online;
    QString nickname;
    QString note;
    QString memo;
};

QString record(const Device& d)
{
    return QStringList{d.group,
                       d.type,
                       d.mac,
                       d.info,
                       d.variant,
                       QStringLiteral("ssid"),
                       QStringLiteral("pw"),
                       QStringLiteral("0"),
                       QStringLiteral("50"),
                       d.online,
                       QStringLiteral("x"),
                       QStringLiteral("y"),
                       d.nickname,
                       d.note,
                       d.memo,
                       QStringLiteral("2.0")}
        .join(QLatin1Char('/'));
}

QString decomposed(const QString& text)
{
    return text.normalized(QString::NormalizationForm_D);
}

// A small zone with a record of each kind the search must handle. Positions: 0 and 1 on the first floor, 2 and 5 in
// the second floor's family zone, 3 a record without a card, 4 an empty record, 6 on the third floor.
QString zone()
{
    const QList<Device> devices{
        {"1층 점프존", "1", "AA:BB:CC:DD:EE:01", "fw 1.4", "1", "1", "점프 매트", "주말 점검", "스프링 교체 필요"},
        {"1층 점프존", "2", "AA:BB:CC:DD:EE:02", "fw 1.5", "2", "0", {}, "주말 점검", {}},
        {"2층 가족존", "3", "AA-BB-CC-DD-EE-03", "fw 1.4", "1", "0", "Blue Pad", {}, {}},
        {"2층 기둥", "4", "AA:BB:CC:DD:EE:04", "fw 1.4", "1", "1", "점프 기둥", {}, {}},
    };
    QStringList records;
    for (const Device& d : devices)
        records << record(d);
    records << QString();
    // Hangul as a decomposing keyboard or file system can send it, and full-width Latin letters.
    records << record({"2층 가족존", "1", "AA:BB:CC:DD:EE:05", "fw 2.0", "2", "1", decomposed("가족 벽"), {}, {}});
    records << record({"3층", "2", "AA:BB:CC:DD:EE:06", "fw 1.4", "1", {}, "ＲＥＤ ｍａｔ", {}, "점검 완료"});
    return records.join(QLatin1Char('|'));
}

// The rows as "H[heading lines] <last two MAC digits>", or "-" for an empty row, "H[...]" alone for a heading alone.
QStringList describe(const DeviceListModel& model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        QStringList parts;
        const QStringList heading = index.data(DeviceListModel::HeadingLinesRole).toStringList();
        if (!heading.isEmpty())
            parts << QStringLiteral("H[%1]").arg(heading.join(QStringLiteral(" / ")));
        if (index.data(DeviceListModel::HasCardRole).toBool())
            parts << index.data(DeviceListModel::MacRole).toString().right(2);
        rows << (parts.isEmpty() ? QStringLiteral("-") : parts.join(QLatin1Char(' ')));
    }
    return rows;
}

} // namespace

class TestDeviceListFilter : public QObject
{
    Q_OBJECT
private slots:
    void queriesToShownRowsAndHeadings_data();
    void queriesToShownRowsAndHeadings();
    void figuresCountDevicesNotRows();
    void filterOutlivesReloadsAndStaysConsistent();
    void memoStateBelongsToTheRecordNotTheRow();
    void submittedMemoIsFoundByItsNewText();
};

void TestDeviceListFilter::queriesToShownRowsAndHeadings_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("offlineOnly");
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<QStringList>("rows");

    const QStringList everything{"H[1층 점프존] 01", "02",       "H[2층 가족존] 03", "H[2층 기둥]", "-",
                                 "H[2층 가족존] 05", "H[3층] 06"};
    QTest::newRow("no filter: the unfiltered rows, heading-only and empty ones too")
        << QString() << false << false << everything;
    QTest::newRow("blanks are no filter") << QStringLiteral("  \t ") << false << false << everything;

    // Among the shown cards each compares its group with the card shown before it: 05 follows 03 now.
    QTest::newRow("every card matches: only cards, headings among them")
        << QStringLiteral("aa") << false << false
        << QStringList{"H[1층 점프존] 01", "02", "H[2층 가족존] 03", "05", "H[3층] 06"};
    QTest::newRow("a group with no shown card has no heading")
        << QStringLiteral("fw 1.4") << false << false
        << QStringList{"H[1층 점프존] 01", "H[2층 가족존] 03", "H[3층] 06"};

    // Initial consonants: consecutive syllables, in labels and groups.
    QTest::newRow("initials find a nickname and a group")
        << QStringLiteral("ㅈㅍ") << false << false << QStringList{"H[1층 점프존] 01", "02"};
    QTest::newRow("initials find a group")
        << QStringLiteral("ㄱㅈ") << false << false << QStringList{"H[2층 가족존] 03", "05"};
    QTest::newRow("initials find decomposed Hangul")
        << QStringLiteral("ㄱㅈ ㅂ") << false << false << QStringList{"H[2층 가족존] 05"};
    QTest::newRow("initials of syllables that do not follow each other")
        << QStringLiteral("ㅈㅁ") << false << false << QStringList{};
    QTest::newRow("initials find a default label")
        << QStringLiteral("ㅁㅌ ㄱㄱ") << false << false << QStringList{"H[1층 점프존] 02"};
    QTest::newRow("a word with a syllable is compared as text")
        << QStringLiteral("점ㅍ") << false << false << QStringList{};

    // Width, composition and case.
    QTest::newRow("full-width query finds plain letters")
        << QStringLiteral("ＢＬＵＥ") << false << false << QStringList{"H[2층 가족존] 03"};
    QTest::newRow("plain query finds full-width letters")
        << QStringLiteral("Red MAT") << false << false << QStringList{"H[3층] 06"};
    QTest::newRow("composed query finds decomposed text")
        << QStringLiteral("가족 벽") << false << false << QStringList{"H[2층 가족존] 05"};
    QTest::newRow("decomposed query finds composed text")
        << decomposed(QStringLiteral("매트")) << false << false << QStringList{"H[1층 점프존] 01"};

    // MAC with and without its separators.
    QTest::newRow("MAC as shown, any case")
        << QStringLiteral("ee:01") << false << false << QStringList{"H[1층 점프존] 01"};
    QTest::newRow("MAC without separators")
        << QStringLiteral("ee01") << false << false << QStringList{"H[1층 점프존] 01"};
    QTest::newRow("MAC with dashes, without separators")
        << QStringLiteral("DDEE03") << false << false << QStringList{"H[2층 가족존] 03"};
    QTest::newRow("other separators than the MAC's") << QStringLiteral("ee:03") << false << false << QStringList{};

    // Memos and group notes only for the administrator.
    QTest::newRow("memo, operator") << QStringLiteral("스프링") << false << false << QStringList{};
    QTest::newRow("memo, administrator") << QStringLiteral("스프링") << false << true
                                         << QStringList{"H[1층 점프존 / (주말 점검)] 01"};
    QTest::newRow("group note, operator") << QStringLiteral("주말") << false << false << QStringList{};
    QTest::newRow("group note, administrator")
        << QStringLiteral("주말") << false << true << QStringList{"H[1층 점프존 / (주말 점검)] 01", "02"};
    QTest::newRow("initials in a memo, administrator")
        << QStringLiteral("ㅈㄱ ㅇㄹ") << false << true << QStringList{"H[3층] 06"};

    // Several words: each must be found, in any of the texts.
    QTest::newRow("words in different texts")
        << QStringLiteral("점프 ee02") << false << false << QStringList{"H[1층 점프존] 02"};
    QTest::newRow("one word missing") << QStringLiteral("점프 없음") << false << false << QStringList{};
    QTest::newRow("info text") << QStringLiteral("FW 2.0") << false << false << QStringList{"H[2층 가족존] 05"};
    QTest::newRow("a word never spans two texts") << QStringLiteral("매트aa") << false << false << QStringList{};

    // Offline only: every device whose online field is not exactly "1".
    QTest::newRow("offline only") << QString() << true << false
                                  << QStringList{"H[1층 점프존] 02", "H[2층 가족존] 03", "H[3층] 06"};
    QTest::newRow("offline only and a search")
        << QStringLiteral("ㄱㅈ") << true << false << QStringList{"H[2층 가족존] 03"};
    QTest::newRow("offline only, nothing matches") << QStringLiteral("매트") << true << false << QStringList{};
}

void TestDeviceListFilter::queriesToShownRowsAndHeadings()
{
    QFETCH(QString, query);
    QFETCH(bool, offlineOnly);
    QFETCH(bool, administrator);
    QFETCH(QStringList, rows);

    DeviceListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRecords(readDeviceList(zone()), administrator);
    model.setFilter(query, offlineOnly);
    QCOMPARE(describe(model), rows);
    // Each row hands on its own record, the list's shared one.
    for (int row = 0; row < model.rowCount(); ++row) {
        const int position = model.recordPosition(row);
        QVERIFY(position >= 0);
        QCOMPARE(model.recordAt(row).get(), model.records().at(position).get());
        QCOMPARE(model.index(row).data(DeviceListModel::RecordRole).value<std::shared_ptr<DeviceRecord>>().get(),
                 model.records().at(position).get());
    }
    // Set first and loaded after, the filter gives the same rows.
    DeviceListModel later;
    later.setFilter(query, offlineOnly);
    later.setRecords(readDeviceList(zone()), administrator);
    QCOMPARE(describe(later), rows);
}

void TestDeviceListFilter::figuresCountDevicesNotRows()
{
    DeviceListModel model;
    model.setRecords(readDeviceList(zone()), false);
    // Seven records, five devices (one record has no card, one is empty), two of them online.
    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(model.deviceCount(), 5);
    QCOMPARE(model.onlineCount(), 2);
    QCOMPARE(model.shownDeviceCount(), 5);
    QVERIFY(!model.isFiltering());
    model.setFilter(QString(), true);
    QVERIFY(model.isFiltering());
    QCOMPARE(model.shownDeviceCount(), 3);
    QCOMPARE(model.deviceCount(), 5);
    QCOMPARE(model.onlineCount(), 2);
    model.setFilter(QStringLiteral("ee0"), false);
    QCOMPARE(model.shownDeviceCount(), 5);
    model.setFilter(QStringLiteral("zzz"), false);
    QCOMPARE(model.shownDeviceCount(), 0);
    QCOMPARE(model.rowCount(), 0);

    model.setRecords(readDeviceList(QString()), false);
    QCOMPARE(model.deviceCount(), 0);
    QCOMPARE(model.onlineCount(), 0);
}

void TestDeviceListFilter::filterOutlivesReloadsAndStaysConsistent()
{
    DeviceListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setRecords(readDeviceList(zone()), true);
    model.setFilter(QStringLiteral("ㅈㅍ"), false);
    QCOMPARE(model.rowCount(), 2);
    // Typing a blank, or the same words again, changes nothing and so resets nothing.
    const qsizetype before = resets.size();
    model.setFilter(QStringLiteral(" ㅈㅍ "), false);
    model.setFilter(QStringLiteral("ㅈㅍ ㅈㅍ"), false);
    QCOMPARE(resets.size(), before);

    // A reload keeps narrowing: the new records are filtered as they come.
    model.setRecords({}, true);
    QCOMPARE(model.rowCount(), 0);
    model.setRecords(readDeviceList(record({"새 구역", "1", "A1", {}, "1", "0", "점프대", {}, {}}) +
                                    QStringLiteral("|") + record({"새 구역", "1", "A2", {}, "1", "0", "벽", {}, {}})),
                     true);
    QCOMPARE(describe(model), QStringList{"H[새 구역] A1"});
    QCOMPARE(model.shownDeviceCount(), 1);
    QCOMPARE(model.deviceCount(), 2);

    // Thousands of records through a run of keystrokes, each consistent for the tester.
    QStringList many;
    for (int i = 0; i < 3000; ++i) {
        many << record({QStringLiteral("G%1").arg(i / 9),
                        QString::number(i % 5),
                        QStringLiteral("M%1").arg(i),
                        {},
                        QString::number(i % 4),
                        QString::number(i % 2),
                        i % 3 ? QStringLiteral("점프 %1").arg(i) : QString(),
                        {},
                        {}});
    }
    model.setRecords(readDeviceList(many.join(QLatin1Char('|'))), false);
    for (const char* typed : {"ㅈ", "ㅈㅍ", "점프", "점프 1", "점프 12", "점프 1", "", "m29", "m2"})
        model.setFilter(QString::fromUtf8(typed), false);
    model.setFilter(QStringLiteral("m2"), true);
    for (int row = 0; row < model.rowCount(); ++row) {
        QVERIFY(!model.recordAt(row)->isOnline());
        QVERIFY(model.recordAt(row)->mac().startsWith(QStringLiteral("M2")));
    }
    model.setFilter(QString(), false);
    QCOMPARE(model.rowCount(), 3000);
}

void TestDeviceListFilter::memoStateBelongsToTheRecordNotTheRow()
{
    DeviceListModel model;
    model.setRecords(readDeviceList(zone()), true);
    // The field of the card at row 5 (record 5) is being written in; the filter moves that card to row 1.
    QCOMPARE(model.recordPosition(5), 5);
    model.setMemoText(5, QStringLiteral("쓰는 중"));
    model.setFilter(QStringLiteral("ㄱㅈ"), false);
    QCOMPARE(model.recordPosition(1), 5);
    QCOMPARE(model.memoText(1), QStringLiteral("쓰는 중"));
    QCOMPARE(model.memoText(0), QString());
    QSignalSpy submitted(&model, &DeviceListModel::memoSubmitted);
    QVERIFY(model.submitMemo(1, QStringLiteral("보냄")));
    QCOMPARE(submitted.size(), 1);
    QCOMPARE(submitted.at(0).at(0).value<std::shared_ptr<DeviceRecord>>().get(), model.records().at(5).get());
    model.setFilter(QString(), false);
    QCOMPARE(model.memoText(5), QStringLiteral("쓰는 중"));
    QCOMPARE(model.lastSubmitted(5), QStringLiteral("보냄"));
}

void TestDeviceListFilter::submittedMemoIsFoundByItsNewText()
{
    DeviceListModel model;
    model.setRecords(readDeviceList(zone()), true);
    model.setFilter(QStringLiteral("스프링"), false);
    QCOMPARE(model.rowCount(), 1);
    model.submitMemo(0, QStringLiteral("바닥 고무 교체"));
    // The card stays while the filter stands; the next search finds it by its new memo only.
    QCOMPARE(model.rowCount(), 1);
    model.setFilter(QStringLiteral("스프링 "), false);
    QCOMPARE(model.rowCount(), 1);
    model.setFilter(QStringLiteral("고무"), false);
    QCOMPARE(describe(model), QStringList{"H[1층 점프존 / (주말 점검)] 01"});
    model.setFilter(QStringLiteral("스프링"), false);
    QCOMPARE(model.rowCount(), 0);
}

QTEST_MAIN(TestDeviceListFilter)
#include "tst_devicelistfilter.moc"
