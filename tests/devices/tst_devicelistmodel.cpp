#include "devices/DeviceListModel.h"
#include "protocol/ZoneProtocol.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace joyra;

namespace {

// A record of the reply format with the fields the list reads; the others are filled so that the record is full.
QString record(const QString& group, const QString& type, const QString& mac, const QString& variant,
               const QString& online, const QString& nickname = {}, const QString& note = {}, const QString& memo = {})
{
    // Fields are found by position: variant is index 4, online 9, nickname 12, note 13 and memo 14
    // of sixteen. Nothing is escaped, so an argument holding "/" or "|" would shift the later
    // fields or split the record.
    return QStringList{group,
                       type,
                       mac,
                       QStringLiteral("info"),
                       variant,
                       QStringLiteral("ssid"),
                       QStringLiteral("pw"),
                       QStringLiteral("0"),
                       QStringLiteral("50"),
                       online,
                       QStringLiteral("x"),
                       QStringLiteral("y"),
                       nickname,
                       note,
                       memo,
                       QStringLiteral("2.0")}
        .join(QLatin1Char('/'));
}

// One row as a line of the tables below: "-" for an empty row, else the heading "H[...]" (its lines joined with
// " / ") and the card "C[label;picture;on|off]", space-separated.
QString describe(const DeviceListModel& model, int row)
{
    // Everything is read through data() with the model's roles, the way a view or delegate would,
    // so the tables check what is shown and not how the model stores it.
    const QModelIndex index = model.index(row, 0);
    QStringList parts;
    const QStringList heading = index.data(DeviceListModel::HeadingLinesRole).toStringList();
    // The list is tested, not its text: a heading for an empty group is a list with one empty line
    // and prints "H[]", while a row without a heading has an empty list and prints nothing here.
    if (!heading.isEmpty())
        parts << QStringLiteral("H[%1]").arg(heading.join(QStringLiteral(" / ")));
    // A row can have a heading without a card, and then the line ends after "H[...]". The
    // three-argument arg() replaces all places in one pass, so a label that itself holds "%2" is
    // not filled in again.
    if (index.data(DeviceListModel::HasCardRole).toBool()) {
        parts << QStringLiteral("C[%1;%2;%3]")
                     .arg(index.data(DeviceListModel::LabelRole).toString(),
                          index.data(DeviceListModel::PictureRole).toString(),
                          index.data(DeviceListModel::OnlineRole).toBool() ? QStringLiteral("on")
                                                                           : QStringLiteral("off"));
    }
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data fills
// the table for the slot of the same name without the ending, which then runs once per row, so the
// two must be renamed together.
class TestDeviceListModel : public QObject
{
    Q_OBJECT
private slots:
    void staysConsistentAcrossReloads();
    void rowsFromReplies_data();
    void rowsFromReplies();
    void pathLikeVariantsNameNoPicture_data();
    void pathLikeVariantsNameNoPicture();
    void headingTextJoinsNoteOnSecondLine();
    void rowsShareTheRecordsThemselves();
    void flagsLetOnlyCardsBeChosen();
    void accessibleTextNamesLabelMacAndState_data();
    void accessibleTextNamesLabelMacAndState();

    void memoStartsFromRecord_data();
    void memoStartsFromRecord();
    void submitsChangedTrimmedMemoOnce_data();
    void submitsChangedTrimmedMemoOnce();
    void memoFieldsExistOnlyForAdministratorCards();
    void shownMemoSurvivesUntilReload();
    void pickedCardsByMacThroughReloadsAndFilter();

    void hundredThousandOneFieldRecords();
};

void TestDeviceListModel::staysConsistentAcrossReloads()
{
    DeviceListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QStringList replies{
        record(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("m1"), QStringLiteral("1"),
               QStringLiteral("1")) +
            QLatin1Char('|') +
            record(QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("m2"), QStringLiteral("3"),
                   QStringLiteral("0")),
        QString(),
        QStringLiteral("x|y/z||") + record(QStringLiteral("B"), QStringLiteral("4"), {}, {}, {}),
        QStringLiteral("only-one-field"),
    };
    for (bool administrator : {false, true}) {
        for (const QString& reply : replies) {
            model.setRecords(readDeviceList(reply), administrator);
            QCOMPARE(model.rowCount(), int(readDeviceList(reply).size()));
            for (int row = 0; row < model.rowCount(); ++row) {
                model.setMemoText(row, QStringLiteral("typed"));
                model.submitMemo(row, QStringLiteral("typed"));
            }
        }
    }
    // A big list with every kind of row, replaced by an empty one.
    QStringList many;
    for (int i = 0; i < 2000; ++i) {
        many << record(QStringLiteral("G%1").arg(i / 7), QString::number(i % 5), QStringLiteral("m%1").arg(i),
                       QString::number(i % 4), QString::number(i % 2));
    }
    model.setRecords(readDeviceList(many.join(QLatin1Char('|'))), true);
    QCOMPARE(model.rowCount(), 2000);
    model.setRecords({}, false);
    QCOMPARE(model.rowCount(), 0);
}

// Each table row pairs a reply with the describe() lines it must give, one line per record, since
// an unfiltered model keeps a row even for a record that shows nothing.
void TestDeviceListModel::rowsFromReplies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<QStringList>("rows");

    // Builds one record from UTF-8 literals. The MAC is the same for all of them because
    // describe() does not print it; rowsFromReplies() checks it separately.
    const auto r = [](const char* group, const char* type, const char* variant, const char* online,
                      const QString& nickname = {}, const QString& note = {}) {
        return record(QString::fromUtf8(group), QString::fromUtf8(type), QStringLiteral("AA:01"),
                      QString::fromUtf8(variant), QString::fromUtf8(online), nickname, note);
    };
    const QString bar = QStringLiteral("|");

    // Headings compare each record with the one right before it.
    QTest::newRow("same group twice shares one heading")
        << r("1층", "1", "1", "1") + bar + r("1층", "1", "2", "0") << false
        << QStringList{"H[1층] C[홉매트 (바닥);hopmat1.png;on]", "C[홉매트 (벽);hopmat2.png;off]"};
    // The group "1층" gets its heading a second time when it returns after "2층": groups are not
    // collected, and the order of the reply is kept.
    QTest::newRow("group change starts a heading")
        << r("1층", "3", "1", "0") + bar + r("2층", "3", "1", "0") + bar + r("1층", "3", "1", "0") << false
        << QStringList{"H[1층] C[홉매트;hopmat1.png;off]", "H[2층] C[홉매트;hopmat1.png;off]",
                       "H[1층] C[홉매트;hopmat1.png;off]"};
    // The empty record shows nothing itself, yet the next card is compared with it and not with
    // the card two places up, so "1층" is headed again.
    QTest::newRow("empty record between the same group repeats the heading")
        << r("1층", "2", "1", "1") + bar + bar + r("1층", "2", "2", "1") << false
        << QStringList{"H[1층] C[문토 경찰차;munto1.png;on]", "-", "H[1층] C[문토 구급차;munto2.png;on]"};
    // The middle record "A" is too short to show anything, but its group still counts: the third
    // record finds "A" right before it and gets no second heading.
    QTest::newRow("one-field record counts with its group")
        << r("A", "1", "1", "1") + QStringLiteral("|A|") + r("A", "1", "1", "1") << false
        << QStringList{"H[A] C[홉매트 (바닥);hopmat1.png;on]", "-", "C[홉매트 (바닥);hopmat1.png;on]"};
    // The first record has no record before it to compare with, so it is headed even though its
    // group is empty.
    QTest::newRow("empty group still heads the first record")
        << r("", "1", "1", "1") << false << QStringList{"H[] C[홉매트 (바닥);hopmat1.png;on]"};

    // Group notes: administrator mode only, and only when not empty.
    QTest::newRow("administrator sees the note")
        << r("본점", "1", "1", "1", {}, QStringLiteral("월요일 점검")) + bar +
               r("본점", "1", "1", "1", {}, QStringLiteral("월요일 점검"))
        << true
        << QStringList{"H[본점 / (월요일 점검)] C[홉매트 (바닥);hopmat1.png;on]", "C[홉매트 (바닥);hopmat1.png;on]"};
    // The same record as in the administrator case: the note is in the reply, and only the mode
    // passed to setRecords() keeps it out of the heading.
    QTest::newRow("operator never sees the note") << r("본점", "1", "1", "1", {}, QStringLiteral("월요일 점검"))
                                                  << false << QStringList{"H[본점] C[홉매트 (바닥);hopmat1.png;on]"};
    QTest::newRow("administrator with an empty note")
        << r("본점", "1", "1", "1") << true << QStringList{"H[본점] C[홉매트 (바닥);hopmat1.png;on]"};
    // Thirteen fields end with the nickname at index 12, so the note at index 13 is missing. It
    // counts as empty, and the heading has no second line even for the administrator.
    QTest::newRow("note of a short record") << QStringLiteral("본점/1/AA:01/i/1/s/p/0/50/1/x/y/별명") << true
                                            << QStringList{"H[본점] C[별명;hopmat1.png;on]"};

    // Labels and pictures for every type code and variant.
    QTest::newRow("vexa variants") << r("G", "1", "1", "0") + bar + r("G", "1", "2", "0") + bar +
                                          r("G", "1", "7", "0") + bar + r("G", "1", "wall_B-2", "0")
                                   << false
                                   << QStringList{"H[G] C[홉매트 (바닥);hopmat1.png;off]",
                                                  "C[홉매트 (벽);hopmat2.png;off]", "C[홉매트 (벽);hopmat7.png;off]",
                                                  "C[홉매트 (벽);hopmatwall_B-2.png;off]"};
    // Label and picture are derived separately. Variant 9 has no label of its own and falls back
    // to the one variant 4 has, while its picture name still carries the variant, "munto9.png".
    QTest::newRow("munto variants") << r("G", "2", "1", "0") + bar + r("G", "2", "2", "0") + bar +
                                           r("G", "2", "3", "0") + bar + r("G", "2", "4", "0") + bar +
                                           r("G", "2", "9", "0")
                                    << false
                                    << QStringList{"H[G] C[문토 경찰차;munto1.png;off]",
                                                   "C[문토 구급차;munto2.png;off]", "C[문토 소방차;munto3.png;off]",
                                                   "C[문토 교통표지판;munto4.png;off]",
                                                   "C[문토 교통표지판;munto9.png;off]"};
    // Type 3 reads neither label nor picture from the variant, so even ".." and an empty variant
    // give "hopmat1.png" and not the placeholder.
    QTest::newRow("tindo whatever its variant")
        << r("G", "3", "2", "0") + bar + r("G", "3", "..", "0") + bar + r("G", "3", "", "0") << false
        << QStringList{"H[G] C[홉매트;hopmat1.png;off]", "C[홉매트;hopmat1.png;off]", "C[홉매트;hopmat1.png;off]"};
    // The picture is expected to be empty, seen as ";;", while the label falls back as for any
    // other variant. A dot, a backslash, a blank and Hangul are refused, whereas "wall_B-2" above
    // is accepted. " 1" is not trimmed into a valid "1".
    QTest::newRow("variants that cannot name a file get the placeholder")
        << r("G", "1", "..", "0") + bar + r("G", "2", "..\\x", "0") + bar + r("G", "2", "", "0") + bar +
               r("G", "1", "1.png", "0") + bar + r("G", "2", " 1", "0") + bar + r("G", "1", "벽", "0")
        << false << QStringList{"H[G] C[홉매트 (벽);;off]", "C[문토 교통표지판;;off]", "C[문토 교통표지판;;off]",
                                "C[홉매트 (벽);;off]",      "C[문토 교통표지판;;off]", "C[홉매트 (벽);;off]"};
    // The type is compared as exact text: " 1" and "01" are not type 1. The second "H" record
    // prints "-" because the record before it, though without a card, already carried that
    // heading.
    QTest::newRow("other type codes get no card, but their heading")
        << r("G", "4", "1", "1") + bar + r("H", "0", "1", "1") + bar + r("H", " 1", "1", "1") + bar +
               r("I", "01", "1", "1") + bar + r("J", "", "1", "1")
        << false << QStringList{"H[G]", "H[H]", "-", "H[I]", "H[J]"};
    // One field shows nothing, two are enough for a heading and, with a known type, for a card. In
    // "A/1" the missing variant and online fields read as empty, giving the fallback label, no
    // picture and offline.
    QTest::newRow("record of two fields")
        << QStringLiteral("x|y/z|A/1") << false << QStringList{"-", "H[y]", "H[A] C[홉매트 (벽);;off]"};

    // The shown label: the trimmed nickname, or the default label.
    QTest::newRow("nicknames") << r("G", "1", "1", "1", QStringLiteral("  큰 바닥  ")) + bar +
                                      r("G", "1", "1", "1", QStringLiteral("   ")) + bar +
                                      r("G", "2", "2", "1", QStringLiteral("\t")) + bar +
                                      r("G", "2", "2", "1", QStringLiteral("<img src=x>"))
                               << false
                               << QStringList{"H[G] C[큰 바닥;hopmat1.png;on]", "C[홉매트 (바닥);hopmat1.png;on]",
                                              "C[문토 구급차;munto2.png;on]", "C[<img src=x>;munto2.png;on]"};
    // This reply has twelve fields, so its last text stands at index 11 and is not taken for the
    // nickname at index 12; the default label stays.
    QTest::newRow("nickname needs thirteen fields") << QStringLiteral("G/1/m/i/1/s/p/0/50/1/x/별명") << false
                                                    << QStringList{"H[G] C[홉매트 (바닥);hopmat1.png;on]"};

    // Online only for exactly "1".
    QTest::newRow("online states") << r("G", "1", "1", "1") + bar + r("G", "1", "1", "0") + bar + r("G", "1", "1", "") +
                                          bar + r("G", "1", "1", " 1") + bar + QStringLiteral("G/1/m/i/1/s/p/0/50")
                                   << false
                                   << QStringList{
                                          "H[G] C[홉매트 (바닥);hopmat1.png;on]", "C[홉매트 (바닥);hopmat1.png;off]",
                                          "C[홉매트 (바닥);hopmat1.png;off]", "C[홉매트 (바닥);hopmat1.png;off]",
                                          "C[홉매트 (바닥);hopmat1.png;off]"};

    // Splitting an empty text still yields one piece, hence one empty record. The trailing bar in
    // the next case leaves such an empty piece at the end in the same way.
    QTest::newRow("empty reply is one empty row") << QString() << false << QStringList{"-"};
    QTest::newRow("trailing bar adds an empty row")
        << r("G", "3", "1", "1") + bar << true << QStringList{"H[G] C[홉매트;hopmat1.png;on]", "-"};
}

void TestDeviceListModel::rowsFromReplies()
{
    QFETCH(QString, reply);
    QFETCH(bool, administrator);
    QFETCH(QStringList, rows);

    DeviceListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRecords(readDeviceList(reply), administrator);
    QStringList actual;
    for (int row = 0; row < model.rowCount(); ++row)
        actual << describe(model, row);
    // The whole lists are compared, so a missing, extra or swapped row fails as well as a wrong
    // one.
    QCOMPARE(actual, rows);
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        // The display text is the shown label, and a card's MAC is the record's field as received.
        QCOMPARE(index.data(Qt::DisplayRole), index.data(DeviceListModel::LabelRole));
        // The MAC is compared for cards alone; the table does not say what the role answers on
        // other rows.
        if (model.hasCard(row))
            QCOMPARE(index.data(DeviceListModel::MacRole).toString(), model.recordAt(row)->mac());
    }
}

// The table holds no picture column because the expected picture is empty in each case; the label
// must still be the fallback of the type.
void TestDeviceListModel::pathLikeVariantsNameNoPicture_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("label");
    // A reply cannot carry "/", but a record can hold any text once it is in the application.
    QTest::newRow("parent folders") << QStringLiteral("1") << QStringLiteral("../../x")
                                    << QStringLiteral("홉매트 (벽)");
    QTest::newRow("windows parent folders")
        << QStringLiteral("2") << QStringLiteral("..\\..\\x") << QStringLiteral("문토 교통표지판");
    QTest::newRow("absolute") << QStringLiteral("2") << QStringLiteral("/etc/passwd")
                              << QStringLiteral("문토 교통표지판");
    QTest::newRow("drive") << QStringLiteral("1") << QStringLiteral("C:x") << QStringLiteral("홉매트 (벽)");
    QTest::newRow("name and folder") << QStringLiteral("2") << QStringLiteral("1/../../x")
                                     << QStringLiteral("문토 교통표지판");
}

void TestDeviceListModel::pathLikeVariantsNameNoPicture()
{
    QFETCH(QString, type);
    QFETCH(QString, variant);
    QFETCH(QString, label);
    // The record is built directly from group, type and MAC, and the variant is written afterwards
    // with setField(), so its slashes never pass through the parser that would split them into
    // fields.
    auto device = std::make_shared<DeviceRecord>(QStringList{QStringLiteral("G"), type, QStringLiteral("m")});
    device->setField(DeviceField::variant, variant);
    DeviceListModel model;
    model.setRecords({device}, false);
    QCOMPARE(describe(model, 0), QStringLiteral("H[G] C[%1;;off]").arg(label));
}

// HeadingRole gives the same lines as HeadingLinesRole, joined by a line break. The note comes and
// goes with the mode of each load, and a row without a heading answers with an empty string.
void TestDeviceListModel::headingTextJoinsNoteOnSecondLine()
{
    DeviceListModel model;
    const QString reply = record(QStringLiteral("본점 A관"), QStringLiteral("1"), QStringLiteral("m"),
                                 QStringLiteral("1"), QStringLiteral("1"), {}, QStringLiteral("매주 점검"));
    model.setRecords(readDeviceList(reply), true);
    QCOMPARE(model.index(0, 0).data(DeviceListModel::HeadingRole).toString(), QStringLiteral("본점 A관\n(매주 점검)"));
    model.setRecords(readDeviceList(reply), false);
    QCOMPARE(model.index(0, 0).data(DeviceListModel::HeadingRole).toString(), QStringLiteral("본점 A관"));
    model.setRecords(readDeviceList(reply + QLatin1Char('|') + reply), true);
    QCOMPARE(model.index(1, 0).data(DeviceListModel::HeadingRole).toString(), QString());
}

void TestDeviceListModel::rowsShareTheRecordsThemselves()
{
    // The two trailing bars add two empty records, so there are three in all and position 3 is the
    // first one past the end.
    const DeviceList records = readDeviceList(record(QStringLiteral("G"), QStringLiteral("2"), QStringLiteral("m"),
                                                     QStringLiteral("1"), QStringLiteral("1")) +
                                              QStringLiteral("||"));
    DeviceListModel model;
    model.setRecords(records, false);
    for (int row = 0; row < records.size(); ++row) {
        // Addresses are compared, not contents: a model holding equal copies would pass a
        // comparison of fields but fail here, and writes made elsewhere would not reach its rows.
        QCOMPARE(model.recordAt(row).get(), records.at(row).get());
        QCOMPARE(model.index(row, 0).data(DeviceListModel::RecordRole).value<std::shared_ptr<DeviceRecord>>().get(),
                 records.at(row).get());
    }
    // A row outside the list gives a null pointer, so callers can test the result before using it.
    QVERIFY(!model.recordAt(-1));
    QVERIFY(!model.recordAt(3));
    // A write into the record (as the settings page makes) shows without a reload.
    records.at(0)->setField(DeviceField::nickname, QStringLiteral("새 이름"));
    // The write went through the test's own list, and setRecords() was not called again. The label
    // must therefore be worked out from the record when asked for; one stored at load time would
    // still be the default.
    QCOMPARE(model.index(0, 0).data(DeviceListModel::LabelRole).toString(), QStringLiteral("새 이름"));
}

void TestDeviceListModel::flagsLetOnlyCardsBeChosen()
{
    // The rows are a card, an empty record and, because type 4 has no card, a heading alone.
    const QString reply =
        record(QStringLiteral("G"), QStringLiteral("1"), QStringLiteral("m"), QStringLiteral("1"),
               QStringLiteral("1")) +
        QStringLiteral("||") +
        record(QStringLiteral("G"), QStringLiteral("4"), QStringLiteral("m"), QStringLiteral("1"), QStringLiteral("1"));
    DeviceListModel model;
    model.setRecords(readDeviceList(reply), false);
    // The mask leaves just the three flags of interest, so the model may set further ones on a
    // card. An operator's card must lack the editable flag.
    QCOMPARE(model.flags(model.index(0, 0)) & (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable),
             Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // Here the full flags are compared: a row without a card has none, so it can be neither
    // selected nor reached as an enabled item.
    QCOMPARE(model.flags(model.index(1, 0)), Qt::NoItemFlags);
    QCOMPARE(model.flags(model.index(2, 0)), Qt::NoItemFlags);
    model.setRecords(readDeviceList(reply), true);
    // Administrator mode makes the card editable, for its memo field, but gives the heading row
    // nothing.
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    QCOMPARE(model.flags(model.index(2, 0)), Qt::NoItemFlags);
}

void TestDeviceListModel::accessibleTextNamesLabelMacAndState_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("text");
    QTest::newRow("online") << record(QStringLiteral("G"), QStringLiteral("1"), QStringLiteral("AA:BB"),
                                      QStringLiteral("1"), QStringLiteral("1"))
                            << QStringLiteral("홉매트 (바닥), AA:BB, 온라인");
    QTest::newRow("offline with nickname")
        << record(QStringLiteral("G"), QStringLiteral("2"), QStringLiteral("CC:DD"), QStringLiteral("3"),
                  QStringLiteral("0"), QStringLiteral(" 빨간 차 "))
        << QStringLiteral("빨간 차, 문토 소방차, CC:DD, 오프라인");
    QTest::newRow("short record") << QStringLiteral("G/3") << QStringLiteral("홉매트, , 오프라인");
    QTest::newRow("heading alone") << QStringLiteral("G/4") << QStringLiteral("G");
    QTest::newRow("empty row") << QString() << QString();
}

void TestDeviceListModel::accessibleTextNamesLabelMacAndState()
{
    QFETCH(QString, reply);
    QFETCH(QString, text);
    DeviceListModel model;
    model.setRecords(readDeviceList(reply), false);
    QCOMPARE(model.index(0, 0).data(Qt::AccessibleTextRole).toString(), text);
}

void TestDeviceListModel::memoStartsFromRecord_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("memo");
    // The memo is index 14, so fifteen fields are just enough. Its blanks are kept on loading;
    // trimming happens on submission.
    QTest::newRow("fifteen fields") << QStringLiteral("G/1/m/i/1/s/p/0/50/1/x/y/n/note/ 배터리 교체 ")
                                    << QStringLiteral(" 배터리 교체 ");
    QTest::newRow("sixteen fields") << record(QStringLiteral("G"), QStringLiteral("2"), QStringLiteral("m"),
                                              QStringLiteral("1"), QStringLiteral("1"), {}, {}, QStringLiteral("메모"))
                                    << QStringLiteral("메모");
    QTest::newRow("fourteen fields") << QStringLiteral("G/1/m/i/1/s/p/0/50/1/x/y/n/note") << QString();
    QTest::newRow("two fields") << QStringLiteral("G/3") << QString();
}

void TestDeviceListModel::memoStartsFromRecord()
{
    QFETCH(QString, reply);
    QFETCH(QString, memo);
    DeviceListModel model;
    model.setRecords(readDeviceList(reply), true);
    QCOMPARE(model.memoText(0), memo);
    QCOMPARE(model.lastSubmitted(0), memo);
    QCOMPARE(model.index(0, 0).data(DeviceListModel::MemoRole).toString(), memo);
}

void TestDeviceListModel::submitsChangedTrimmedMemoOnce_data()
{
    QTest::addColumn<QString>("storedMemo");
    // Each text is what the field held when it lost the focus, in order.
    QTest::addColumn<QStringList>("leaves");
    QTest::addColumn<QStringList>("submitted");

    QTest::newRow("left without typing") << QStringLiteral("메모") << QStringList{"메모"} << QStringList{};
    QTest::newRow("typed with blanks around") << QString() << QStringList{"  새 메모 \n"} << QStringList{"새 메모"};
    // Each text is trimmed before it is compared with the last one sent, so "abc " and " abc" both
    // equal "abc" and are not sent again.
    QTest::newRow("left twice with the same text")
        << QString() << QStringList{"abc", "abc ", " abc"} << QStringList{"abc"};
    // The comparison starts from the stored text with its blanks: the trimmed "메모" differs from "
    // 메모 " and is sent. From then on the last submitted text is "메모", and the second leave is no
    // change.
    QTest::newRow("stored memo with blanks is sent trimmed once")
        << QStringLiteral("  메모 ") << QStringList{"  메모 ", "  메모 "} << QStringList{"메모"};
    // Emptying a memo is a change like any other and hands on an empty string; otherwise a memo
    // could not be removed.
    QTest::newRow("cleared") << QStringLiteral("메모") << QStringList{""} << QStringList{""};
    // The final "a" equals the stored memo but is sent all the same, because it is compared with
    // the last submission, "c", and not with the record.
    QTest::newRow("edited, then edited again")
        << QStringLiteral("a") << QStringList{"b", "c", "c", "a"} << QStringList{"b", "c", "a"};
    // Trimming touches the ends only; a line break inside the memo is kept.
    QTest::newRow("two lines") << QString() << QStringList{"첫 줄\n둘째 줄"} << QStringList{"첫 줄\n둘째 줄"};
}

void TestDeviceListModel::submitsChangedTrimmedMemoOnce()
{
    QFETCH(QString, storedMemo);
    QFETCH(QStringList, leaves);
    QFETCH(QStringList, submitted);

    DeviceListModel model;
    const QString reply = record(QStringLiteral("G"), QStringLiteral("2"), QStringLiteral("m"), QStringLiteral("1"),
                                 QStringLiteral("1"), {}, {}, storedMemo) +
                          QLatin1Char('|') +
                          record(QStringLiteral("G"), QStringLiteral("1"), QStringLiteral("n"), QStringLiteral("1"),
                                 QStringLiteral("1"), {}, {}, QStringLiteral("other"));
    model.setRecords(readDeviceList(reply), true);
    QSignalSpy spy(&model, &DeviceListModel::memoSubmitted);
    QStringList actual;
    for (const QString& text : leaves) {
        model.setMemoText(0, text);
        const bool handedOn = model.submitMemo(0, text);
        QCOMPARE(handedOn, spy.size() > actual.size());
        if (handedOn)
            actual << text.trimmed();
    }
    QCOMPARE(actual, submitted);
    QCOMPARE(spy.size(), submitted.size());
    for (int i = 0; i < spy.size(); ++i) {
        QCOMPARE(spy.at(i).at(0).value<std::shared_ptr<DeviceRecord>>().get(), model.recordAt(0).get());
        QCOMPARE(spy.at(i).at(1).toString(), submitted.at(i));
    }
    // The other card's field is untouched, and a submission never writes the record (the save does).
    QCOMPARE(model.memoText(1), QStringLiteral("other"));
    QCOMPARE(model.recordAt(0)->memo(), storedMemo);
}

void TestDeviceListModel::memoFieldsExistOnlyForAdministratorCards()
{
    const QString reply =
        record(QStringLiteral("G"), QStringLiteral("1"), QStringLiteral("m"), QStringLiteral("1"), QStringLiteral("1"),
               {}, {}, QStringLiteral("memo")) +
        QLatin1Char('|') +
        record(QStringLiteral("G"), QStringLiteral("4"), QStringLiteral("m"), QStringLiteral("1"), QStringLiteral("1"));
    DeviceListModel model;
    QSignalSpy spy(&model, &DeviceListModel::memoSubmitted);
    model.setRecords(readDeviceList(reply), false);
    QVERIFY(!model.index(0, 0).data(DeviceListModel::MemoRole).isValid());
    QVERIFY(!model.submitMemo(0, QStringLiteral("new")));
    model.setRecords(readDeviceList(reply), true);
    QVERIFY(!model.submitMemo(1, QStringLiteral("new")));
    QVERIFY(!model.submitMemo(2, QStringLiteral("new")));
    QVERIFY(!model.submitMemo(-1, QStringLiteral("new")));
    QCOMPARE(spy.size(), 0);
    QVERIFY(model.submitMemo(0, QStringLiteral("new")));
    QCOMPARE(spy.size(), 1);
}

void TestDeviceListModel::shownMemoSurvivesUntilReload()
{
    const QString reply = record(QStringLiteral("G"), QStringLiteral("1"), QStringLiteral("m"), QStringLiteral("1"),
                                 QStringLiteral("1"), {}, {}, QStringLiteral("저장된 메모"));
    DeviceListModel model;
    model.setRecords(readDeviceList(reply), true);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setMemoText(0, QStringLiteral("입력 중"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{DeviceListModel::MemoRole});
    model.setMemoText(0, QStringLiteral("입력 중"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.memoText(0), QStringLiteral("입력 중"));
    QCOMPARE(model.index(0, 0).data(DeviceListModel::MemoRole).toString(), QStringLiteral("입력 중"));
    QCOMPARE(model.lastSubmitted(0), QStringLiteral("저장된 메모"));
    model.submitMemo(0, QStringLiteral("보낸 메모 "));
    QCOMPARE(model.lastSubmitted(0), QStringLiteral("보낸 메모"));

    // A reload drops every field's state and starts again from the records.
    model.setRecords(readDeviceList(reply), true);
    QCOMPARE(model.memoText(0), QStringLiteral("저장된 메모"));
    QCOMPARE(model.lastSubmitted(0), QStringLiteral("저장된 메모"));
}

// A large reply made of the shortest records that hold text. Loading must give one row per record,
// and none of them may show anything.
void TestDeviceListModel::hundredThousandOneFieldRecords()
{
    QString reply;
    // 100,000 letters and 99,999 bars make 199,999 characters, so the text grows without another
    // allocation.
    reply.reserve(200'000);
    for (int i = 0; i < 100'000; ++i) {
        // The bar goes before each record but the first; one after the last would add an empty
        // record and make the count 100,001.
        if (i > 0)
            reply += QLatin1Char('|');
        // Groups alternate between "a" and "b", so each differs from the one before it. The rows
        // must still be empty, because a change of group heads a row only from two fields on.
        reply += QLatin1Char(char('a' + i % 2));
    }
    DeviceListModel model;
    model.setRecords(readDeviceList(reply), true);
    QCOMPARE(model.rowCount(), 100'000);
    for (int row : {0, 1, 50'000, 99'999}) {
        QCOMPARE(model.shape(row), int(DeviceListModel::EmptyRow));
        QCOMPARE(describe(model, row), QStringLiteral("-"));
    }
}

void TestDeviceListModel::pickedCardsByMacThroughReloadsAndFilter()
{
    DeviceListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A record of an unknown type, one too short to show, and a MAC listed twice.
    const QString reply =
        QStringList{record("1층", "1", "AA:01", "1", "1", "하나"),      record("1층", "9", "AA:09", "1", "1"),
                    record("2층", "2", "AA:02", "1", "0", "둘"),        QStringLiteral("x"),
                    record("2층", "3", "AA:01", "1", "0", "다시 하나"), record("3층", "1", "AA:03", "1", "1", "셋")}
            .join(QLatin1Char('|'));
    model.setRecords(readDeviceList(reply), false);
    QCOMPARE(model.shownMacs(), (QStringList{"AA:01", "AA:02", "AA:01", "AA:03"}));
    const auto picked = [&model] {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            const bool selected = model.index(row).data(DeviceListModel::SelectedRole).toBool();
            if (model.isSelected(row) != selected)
                return QStringLiteral("isSelected() differs on row %1").arg(row);
            if (selected)
                rows << QString::number(row);
        }
        return rows.join(QLatin1Char(' '));
    };
    QCOMPARE(picked(), QString());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // A MAC no card shows marks nothing: the record of an unknown type is never picked, though it has a MAC.
    model.setSelectedMacs({"AA:01", "AA:09", "ZZ"});
    QCOMPARE(changed.size(), 1);
    QVERIFY(changed.at(0).at(2).value<QList<int>>().contains(DeviceListModel::SelectedRole));
    QCOMPARE(picked(), QStringLiteral("0 4"));
    // Picked is a state of the card, not a word of its name: a screen reader says it once, from the state.
    QVERIFY(model.index(0).data(DeviceListModel::SelectedRole).toBool());
    QVERIFY(!model.index(2).data(DeviceListModel::SelectedRole).toBool());
    QVERIFY(!model.index(0).data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("선택됨")));
    model.setSelectedMacs({"AA:01", "AA:09", "ZZ"});
    QCOMPARE(changed.size(), 1);

    // Narrowed, the shown MACs are the kept cards in order and the marks follow their devices.
    model.setFilter(QStringLiteral("하나"), false);
    QCOMPARE(model.shownMacs(), (QStringList{"AA:01", "AA:01"}));
    QCOMPARE(picked(), QStringLiteral("0 1"));
    model.setFilter({}, true);
    QCOMPARE(model.shownMacs(), (QStringList{"AA:02", "AA:01"}));
    QCOMPARE(picked(), QStringLiteral("1"));

    // A reload keeps the marks by MAC, wherever the device now is.
    model.setRecords(readDeviceList(record("9층", "1", "AA:03", "1", "0") + QLatin1Char('|') +
                                    record("9층", "1", "AA:01", "1", "0")),
                     false);
    QCOMPARE(model.shownMacs(), (QStringList{"AA:03", "AA:01"}));
    QCOMPARE(picked(), QStringLiteral("1"));
    model.setSelectedMacs({});
    QCOMPARE(picked(), QString());
}

// Supplies main() and runs the class. The test class is declared in a .cpp with Q_OBJECT, so the
// generated .moc must be included after it, or its meta-object code would be missing at link time.
QTEST_MAIN(TestDeviceListModel)
#include "tst_devicelistmodel.moc"
