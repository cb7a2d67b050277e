// The list's CSV export as bytes: what a spreadsheet program gets for hostile zone texts, and that no Wi-Fi secret is
// ever among them.
#include "protocol/DeviceRecord.h"
#include "zone/DeviceColumns.h"
#include "zone/DeviceCsv.h"

#include <QtTest>

using namespace joyra;

namespace {

const QString password = QStringLiteral("P@ss,word\"1");
const QString ssid = QStringLiteral("ZONE-NET");

// A record with every field the list reads; the Wi-Fi fields always hold the secret above.
std::shared_ptr<DeviceRecord> record(const QString& group, const QString& type, const QString& mac,
                                     const QString& variant, const QString& rotation, const QString& volume,
                                     const QString& online, const QString& nickname, const QString& memo)
{
    return std::make_shared<DeviceRecord>(QStringList{group, type, mac, QStringLiteral("info"), variant, ssid, password,
                                                      rotation, volume, online, QString(), QString(), nickname,
                                                      QStringLiteral("note"), memo, QStringLiteral("2.0")});
}

DeviceList hostileRecords()
{
    return {
        record(QStringLiteral("1층, 입구"), "1", "AA:01", "1", "1", "35", "1", QStringLiteral("=cmd|' /C calc'!A0"),
               QStringLiteral("say \"hi\"")),
        record(QStringLiteral("\u202E역방향\u202C"), "2", "-AA:02", "3", "1", "12.5", "0", QStringLiteral("줄\n바꿈"),
               QStringLiteral("+1\r\n")),
        // No card: left out of the file.
        record(QStringLiteral("g"), "4", "AA:03", "1", "0", "50", "1", QStringLiteral("없는 종류"), QString()),
        std::make_shared<DeviceRecord>(QStringList{QStringLiteral("한 칸")}),
        record(QStringLiteral("@SUM(A1)"), "3", "AA:04", "9", "7", "abc", "", QStringLiteral("🎉 파티"),
               QStringLiteral("\tTab")),
        // Too short for a nickname or a memo: the type's label, and empty cells where the fields are missing.
        std::make_shared<DeviceRecord>(QStringList{QStringLiteral("짧음"), QStringLiteral("1"), QStringLiteral("AA:05"),
                                                   QString(), QStringLiteral("2")}),
    };
}

const QDateTime loadedAt(QDate(2027, 1, 2), QTime(9, 5, 7));

} // namespace

class TestDeviceCsv : public QObject
{
    Q_OBJECT
private slots:
    void fields_data();
    void fields();
    void hostileTextsGiveExactBytes_data();
    void hostileTextsGiveExactBytes();
    void chosenColumnsInTheirOrder();
    void noWifiSecretInAnyColumn();
};

void TestDeviceCsv::fields_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << QStringLiteral("패드 1") << QStringLiteral("패드 1");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
    QTest::newRow("quote") << QStringLiteral("5\" pad") << QStringLiteral("\"5\"\" pad\"");
    QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"");
    QTest::newRow("lone carriage return") << QStringLiteral("a\rb") << QStringLiteral("\"a\rb\"");
    QTest::newRow("formula") << QStringLiteral("=cmd|' /C calc'!A0") << QStringLiteral("'=cmd|' /C calc'!A0");
    QTest::newRow("formula with comma") << QStringLiteral("=HYPERLINK(\"x\",1)")
                                        << QStringLiteral("\"'=HYPERLINK(\"\"x\"\",1)\"");
    QTest::newRow("plus") << QStringLiteral("+82") << QStringLiteral("'+82");
    QTest::newRow("minus") << QStringLiteral("-2+3") << QStringLiteral("'-2+3");
    QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
    QTest::newRow("leading tab") << QStringLiteral("\t=1") << QStringLiteral("'\t=1");
    QTest::newRow("leading carriage return") << QStringLiteral("\r=1") << QStringLiteral("\"'\r=1\"");
    QTest::newRow("sign inside") << QStringLiteral("a=b-c") << QStringLiteral("a=b-c");
    QTest::newRow("emoji") << QStringLiteral("🎉") << QStringLiteral("🎉");
}

void TestDeviceCsv::fields()
{
    QFETCH(QString, cell);
    QFETCH(QString, field);
    QCOMPARE(csvField(cell), field);
}

void TestDeviceCsv::hostileTextsGiveExactBytes_data()
{
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray bom = "\xEF\xBB\xBF";
    QTest::newRow("administrator")
        << true
        << bom + QStringLiteral("이름,종류,그룹,MAC,상태,볼륨 (%),회전,메모,불러온 시각\r\n"
                                "'=cmd|' /C calc'!A0,홉매트 (바닥),\"1층, 입구\",AA:01,온라인,35,→,"
                                "\"say \"\"hi\"\"\",2027-01-02 09:05:07\r\n"
                                "\"줄\n바꿈\",문토 소방차,역방향,'-AA:02,오프라인,12.5,,\"'+1\r\n\","
                                "2027-01-02 09:05:07\r\n"
                                "🎉 파티,홉매트,'@SUM(A1),AA:04,오프라인,0,7,'\tTab,2027-01-02 09:05:07\r\n"
                                "홉매트 (벽),홉매트 (벽),짧음,AA:05,오프라인,0,↑,,2027-01-02 09:05:07\r\n")
                     .toUtf8();
    QTest::newRow("operator") << false
                              << bom + QStringLiteral("이름,종류,그룹,MAC,상태,볼륨 (%),회전,불러온 시각\r\n"
                                                      "'=cmd|' /C calc'!A0,홉매트 (바닥),\"1층, 입구\",AA:01,온라인,"
                                                      "35,→,2027-01-02 09:05:07\r\n"
                                                      "\"줄\n바꿈\",문토 소방차,역방향,'-AA:02,오프라인,12.5,,"
                                                      "2027-01-02 09:05:07\r\n"
                                                      "🎉 파티,홉매트,'@SUM(A1),AA:04,오프라인,0,7,"
                                                      "2027-01-02 09:05:07\r\n"
                                                      "홉매트 (벽),홉매트 (벽),짧음,AA:05,오프라인,0,↑,"
                                                      "2027-01-02 09:05:07\r\n")
                                           .toUtf8();
}

void TestDeviceCsv::hostileTextsGiveExactBytes()
{
    QFETCH(bool, administrator);
    QFETCH(QByteArray, bytes);
    const QByteArray csv = deviceCsv(hostileRecords(), deviceColumns(administrator), loadedAt);
    QCOMPARE(csv, bytes);
}

void TestDeviceCsv::chosenColumnsInTheirOrder()
{
    // The table's columns as the operator arranged them: moved and some hidden.
    const QList<DeviceColumn> columns{DeviceColumn::Mac, DeviceColumn::Volume, DeviceColumn::Name};
    const DeviceList records{hostileRecords().at(0)};
    QCOMPARE(deviceCsv(records, columns, QDateTime()),
             QStringLiteral("\xFEFFMAC,볼륨 (%),이름,불러온 시각\r\nAA:01,35,'=cmd|' /C calc'!A0,\r\n").toUtf8());
    // Nothing to export still gives the title row, so the file says what it would have held.
    QCOMPARE(deviceCsv({}, columns, loadedAt), QStringLiteral("\xFEFFMAC,볼륨 (%),이름,불러온 시각\r\n").toUtf8());
}

void TestDeviceCsv::noWifiSecretInAnyColumn()
{
    QList<DeviceColumn> every;
    for (int column = 0; column < deviceColumnCount; ++column)
        every << DeviceColumn(column);
    const QByteArray csv = deviceCsv(hostileRecords(), every, loadedAt);
    QVERIFY(!csv.isEmpty());
    QVERIFY(!csv.contains("P@ss"));
    QVERIFY(!csv.contains("word"));
    QVERIFY(!csv.contains(ssid.toUtf8()));
    // Neither in a column by itself.
    for (int column = 0; column < deviceColumnCount; ++column)
        QVERIFY(!deviceCell(*hostileRecords().at(0), DeviceColumn(column)).contains(QStringLiteral("P@ss")));
}

QTEST_GUILESS_MAIN(TestDeviceCsv)
#include "tst_devicecsv.moc"
