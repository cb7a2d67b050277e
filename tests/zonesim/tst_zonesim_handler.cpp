#include "zonesim/RequestHandler.h"
#include "zonesim/ZoneModel.h"
#include "support/BuildPaths.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <vector>

using namespace joyra::zonesim;

namespace {

// Percent-encoding as the application applies it to user texts, built independently of the simulator's decoder.
QString encoded(const QString& text)
{
    // The second argument lists characters that stay as they are in addition to letters, digits,
    // "-", ".", "_" and "~". For example, "North 1/2" becomes "North%201%2F2", with the hex digits
    // in upper case.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}

// For fixtures that are expected to be valid. A problem ends the whole run through qFatal(),
// because a test working on a wrong fixture would prove nothing.
ZoneModel parse(const QByteArray& json)
{
    auto result = ZoneModel::fromJson(json);
    if (const QString* problem = std::get_if<QString>(&result))
        qFatal("fixture of the test is malformed: %s", qPrintable(*problem));
    return std::get<ZoneModel>(std::move(result));
}

// One device of each kind the family and detail codes tell apart, plus one the application does not know.
const QByteArray kindsFixture = R"({"zones": [{"serial": "Z1", "hopmatTindo": true, "hopmatVexa": true, "munto": true,
  "latestVersion": "2.0", "devices": [
    {"group": "g1", "typeCode": "1", "mac": "V-FLOOR", "variant": "1"},
    {"group": "g1", "typeCode": "1", "mac": "V-WALL2", "variant": "2"},
    {"group": "g1", "typeCode": "1", "mac": "V-WALL7", "variant": "7"},
    {"group": "g2", "typeCode": "2", "mac": "M-POLICE", "variant": "1"},
    {"group": "g2", "typeCode": "2", "mac": "M-AMBULANCE", "variant": "2"},
    {"group": "g2", "typeCode": "2", "mac": "M-FIRE", "variant": "3"},
    {"group": "g2", "typeCode": "2", "mac": "M-SIGN4", "variant": "4"},
    {"group": "g2", "typeCode": "2", "mac": "M-SIGN-EMPTY", "variant": ""},
    {"group": "g3", "typeCode": "3", "mac": "TINDO", "variant": "9"},
    {"group": "g3", "typeCode": "4", "mac": "OTHER", "variant": "1"}
  ]}]})";

// S1 mixes the accepted spellings: volume as text and as number, online as "1", as false and left
// out. It also holds a device of typeCode 3 although hopmatTindo is false, and S2 names no flags
// at all.
const QByteArray smallFixture = R"({"zones": [
  {"serial": "S1", "hopmatTindo": false, "hopmatVexa": true, "munto": true, "latestVersion": "2.0", "devices": [
    {"group": "g", "typeCode": "1", "mac": "AA:01", "variant": "1", "rotation": "0", "volume": "50", "online": "1"},
    {"group": "g", "typeCode": "2", "mac": "AA:02", "variant": "3", "volume": 20, "online": false},
    {"group": "g", "typeCode": "3", "mac": "AA:03", "rotation": "1"}
  ]},
  {"serial": "S2", "devices": []}
]})";

// What a load or parse reported; QVERIFY2 reads its message even when the check passes.
QString problemOf(const std::variant<ZoneModel, QString>& result)
{
    const QString* problem = std::get_if<QString>(&result);
    return problem ? *problem : QString();
}

// Splits a reply at "|" into records and at "/" into fields, with no notion of escaping, so a
// separator inside a stored text would show up as a wrong count. An empty reply gives one record
// with one empty field, not an empty list.
QList<QStringList> records(const QString& reply)
{
    QList<QStringList> result;
    for (const QString& record : reply.split(QLatin1Char('|')))
        result.append(record.split(QLatin1Char('/')));
    return result;
}

QStringList macsOf(const QString& reply)
{
    QStringList macs;
    // value(2) yields an empty string for a record that is too short, so a broken reply fails the
    // comparison instead of stopping on an index out of range.
    for (const QStringList& fields : records(reply))
        macs.append(fields.value(2));
    return macs;
}

} // namespace

class TestZoneHandler : public QObject
{
    Q_OBJECT
private slots:
    void sampleFixtureHasTheDemoZones();
    void malformedFixtureIsRefusedWithItsReason_data();
    void malformedFixtureIsRefusedWithItsReason();
    void fixtureSurvivesSaveAndLoad();
    void saveToAnUnwritablePlaceReportsIt();

    void filtersByFamilyAndDetail_data();
    void filtersByFamilyAndDetail();
    void recordsCarrySixteenFieldsInWireOrder();
    void groupsAreListedTogether();
    void largeZoneReplyKeepsItsOrderAndBytes();
    void slashAndBarInStoredTextsKeepTheReplyIntact();

    void serverRequests_data();
    void serverRequests();
    void dbSetStoresTheValue_data();
    void dbSetStoresTheValue();
    void dbSetThatCannotBeStoredChangesNothing_data();
    void dbSetThatCannotBeStoredChangesNothing();
    void deviceCommands_data();
    void deviceCommands();
    void presenceOverridesTheFixture();
};

void TestZoneHandler::sampleFixtureHasTheDemoZones()
{
    auto loaded = ZoneModel::load(joyra::test::sampleFixturePath());
    QVERIFY2(std::holds_alternative<ZoneModel>(loaded), qPrintable(problemOf(loaded)));
    ZoneModel model = std::get<ZoneModel>(loaded);
    RequestHandler handler(model);

    const SimZone* demo = model.zone(QStringLiteral("JOYRA-DEMO-0001"));
    QVERIFY(demo);
    QCOMPARE(RequestHandler::zoneReply(*demo), QStringLiteral("OK/1/1/1"));
    QCOMPARE(demo->latestVersion, QStringLiteral("2.0"));
    // Every device kind the list tells apart is there, online and offline, with a padded and an empty nickname.
    for (const auto& [family, detail] : {std::pair{1, 1}, {1, 2}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 0}}) {
        const QString reply = *handler.deviceListReply(*demo, family, detail);
        QVERIFY2(!reply.isEmpty(), qPrintable(QStringLiteral("no device for %1/%2").arg(family).arg(detail)));
    }
    QSet<QString> online;
    QSet<QString> nicknames;
    for (const SimDevice& device : demo->devices) {
        online.insert(device.get(Field::Online));
        nicknames.insert(device.get(Field::Nickname));
    }
    QCOMPARE(online, (QSet<QString>{QStringLiteral("0"), QStringLiteral("1")}));
    QVERIFY(nicknames.contains(QString()));
    QVERIFY(std::any_of(nicknames.begin(), nicknames.end(),
                        [](const QString& n) { return !n.isEmpty() && n != n.trimmed(); }));

    const SimZone* admin = model.zone(QStringLiteral("M4TQ2RWLN8ZD5VBYE3HK"));
    QVERIFY(admin);
    QCOMPARE(admin->latestVersion, QStringLiteral("2.1"));
    QVERIFY(std::any_of(admin->devices.begin(), admin->devices.end(),
                        [](const SimDevice& d) { return !d.get(Field::GroupNote).isEmpty(); }));
    QVERIFY(std::any_of(admin->devices.begin(), admin->devices.end(),
                        [](const SimDevice& d) { return !d.get(Field::Memo).isEmpty(); }));

    const SimZone* munto = model.zone(QStringLiteral("JOYRA-MUNTO-0002"));
    QVERIFY(munto);
    QCOMPARE(RequestHandler::zoneReply(*munto), QStringLiteral("OK/0/0/1"));
}

// Pairs a broken fixture with a fragment of the message that must be reported. The fragment
// identifies the rule that was broken, so a fixture refused for some other reason fails its row.
void TestZoneHandler::malformedFixtureIsRefusedWithItsReason_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("reason");

    // Wraps device text into a zone with serial S1. zoneExtra is inserted straight after the
    // serial and so has to begin with its own comma.
    const auto zone = [](const QByteArray& devices, const QByteArray& zoneExtra = {}) {
        return R"({"zones": [{"serial": "S1")" + zoneExtra + R"(, "devices": [)" + devices + "]}]}";
    };
    QTest::newRow("not JSON") << QByteArray("{\"zones\": [") << "not valid JSON";
    // The byte 0xFF does not occur in UTF-8, so the text fails as JSON before its structure is
    // looked at.
    QTest::newRow("not UTF-8") << QByteArray("{\"zones\": [{\"serial\": \"\xff\"}]}") << "not valid JSON";
    QTest::newRow("top level is a list") << QByteArray("[]") << "top level";
    QTest::newRow("zones is not a list") << QByteArray(R"({"zones": {}})") << "top level";
    // Unknown keys are refused rather than skipped; otherwise a misspelt key would silently leave
    // its data out.
    QTest::newRow("typo at top level") << QByteArray(R"({"zones": [], "zone": []})") << "unknown key \"zone\"";
    QTest::newRow("zone is a text") << QByteArray(R"({"zones": ["S1"]})") << "zone 1 is not an object";
    QTest::newRow("zone without serial") << QByteArray(R"({"zones": [{"devices": []}]})") << "no \"serial\"";
    // The serial forms one level of the MQTT topic. With "A/B" the topic would gain a level, and
    // "+" in the next row is a wildcard that may not appear in a topic published to.
    QTest::newRow("serial with slash") << QByteArray(R"({"zones": [{"serial": "A/B"}]})") << "topic level";
    QTest::newRow("serial with wildcard") << QByteArray(R"({"zones": [{"serial": "A+"}]})") << "topic level";
    QTest::newRow("empty serial") << QByteArray(R"({"zones": [{"serial": ""}]})") << "is empty";
    QTest::newRow("two zones, one serial")
        << QByteArray(R"({"zones": [{"serial": "S"}, {"serial": "S"}]})") << "names two zones";
    QTest::newRow("flag as text") << zone("", R"(, "munto": "true")") << "\"munto\" must be true or false";
    QTest::newRow("devices not a list") << QByteArray(R"({"zones": [{"serial": "S", "devices": 3}]})")
                                        << "must be a list";
    // Zones and devices are counted from 1 in the messages, so this is the first device in the
    // list.
    QTest::newRow("device without MAC") << zone(R"({"typeCode": "1"})") << "device 1 has no \"mac\"";
    QTest::newRow("device without type") << zone(R"({"mac": "M"})") << "has no \"typeCode\"";
    QTest::newRow("MAC with wildcard") << zone(R"({"typeCode": "1", "mac": "AA:#"})") << "topic level";
    QTest::newRow("MAC outside ASCII") << zone(R"({"typeCode": "1", "mac": "AA:가"})") << "outside ASCII";
    // The bar separates records in a list reply, and the MAC is what other messages address the
    // device by, so it is refused here rather than replaced by a look-alike.
    QTest::newRow("MAC with bar") << zone(R"({"typeCode": "1", "mac": "AA|01"})") << "\"|\"";
    QTest::newRow("misspelt field") << zone(R"({"typeCode": "1", "mac": "M", "nickName": "x"})")
                                    << "unknown key \"nickName\"";
    QTest::newRow("field as object") << zone(R"({"typeCode": "1", "mac": "M", "volume": {}})")
                                     << "\"volume\" must be a text or a whole number";
    // Numbers are accepted for text fields if they are whole: 20 becomes "20", while 3.5 is
    // refused.
    QTest::newRow("fractional number") << zone(R"({"typeCode": "1", "mac": "M", "volume": 3.5})")
                                       << "\"volume\" must be a text or a whole number";
    // A command topic holds the MAC and no serial, as in "toDevice/AA:01", so a MAC has to be
    // unique across zones and not just within one.
    QTest::newRow("same MAC in two zones")
        << QByteArray(R"({"zones": [{"serial": "A", "devices": [{"typeCode": "1", "mac": "M"}]},
                                    {"serial": "B", "devices": [{"typeCode": "2", "mac": "M"}]}]})")
        << "the MAC M names two devices";
}

// Runs the same bytes through fromJson() and through a file with load(). Both must hold the error
// text instead of a model, and the second must also tell which file was meant.
void TestZoneHandler::malformedFixtureIsRefusedWithItsReason()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, reason);
    auto result = ZoneModel::fromJson(json);
    // The variant holds either a model or a message. Checking which one comes first keeps
    // std::get() below from throwing.
    QVERIFY(std::holds_alternative<QString>(result));
    QVERIFY2(std::get<QString>(result).contains(reason), qPrintable(std::get<QString>(result)));

    // Through a file, the message names the file as well.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zones.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
    file.close();
    auto loaded = ZoneModel::load(path);
    QVERIFY(std::holds_alternative<QString>(loaded));
    QVERIFY(std::get<QString>(loaded).contains(path));
}

// Changes a device to awkward values, saves the model, loads it again and compares both the JSON
// text and single fields. The single fields matter because two equal JSON texts could both lack
// the same value.
void TestZoneHandler::fixtureSurvivesSaveAndLoad()
{
    ZoneModel model = parse(smallFixture);
    // Numbers and the boolean online flag become the texts the records carry.
    QCOMPARE(model.device(QStringLiteral("AA:02"))->get(Field::Volume), QStringLiteral("20"));
    // The fixture has false here, which becomes "0", the form in which the field travels in a
    // record.
    QCOMPARE(model.device(QStringLiteral("AA:02"))->get(Field::Online), QStringLiteral("0"));

    // Points into the model, so it stays usable for the comparison further down as long as no
    // device is added or removed in between.
    SimDevice* device = model.device(QStringLiteral("AA:01"));
    // The quote, the backslash and the line break need escaping in JSON; the slash and the bar
    // matter in replies but must be saved as they are.
    device->set(Field::Memo, QStringLiteral("따옴표 \" 역슬래시 \\ 줄\n바꿈 / |"));
    // The blanks at both ends must survive, since trimming is not the model's task.
    device->set(Field::Nickname, QStringLiteral("  여백  "));
    // The version is kept beside the fields, as an optional: it is set when the device has a
    // version of its own.
    device->latestVersion = QStringLiteral("9.9");

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zones.json"));
    // An empty optional means that saving worked; otherwise it holds the message.
    QCOMPARE(model.save(path), std::nullopt);
    auto loaded = ZoneModel::load(path);
    QVERIFY2(std::holds_alternative<ZoneModel>(loaded), qPrintable(problemOf(loaded)));
    const ZoneModel& back = std::get<ZoneModel>(loaded);
    QCOMPARE(back.toJson(), model.toJson());
    QCOMPARE(back.zones.size(), size_t(2));
    QCOMPARE(back.zones[0].devices[0].fields, device->fields);
    QCOMPARE(back.zones[0].devices[0].latestVersion, std::optional<QString>(QStringLiteral("9.9")));
    // AA:02 has no version of its own and must stay that way. Writing the zone's 2.0 into it on
    // saving would cut it off from later changes to the zone.
    QCOMPARE(back.zones[0].devices[1].latestVersion, std::nullopt);
    QCOMPARE(back.zones[1].serial, QStringLiteral("S2"));
    // S2 leaves the flag out of the fixture, and a missing flag reads as false.
    QVERIFY(!back.zones[1].hopmatVexa);
}

// A missing folder is used because it also fails for a privileged user, whom file permissions
// might not stop.
void TestZoneHandler::saveToAnUnwritablePlaceReportsIt()
{
    const ZoneModel model = parse(smallFixture);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no-such-folder/zones.json"));
    const auto problem = model.save(path);
    QVERIFY(problem);
    QVERIFY2(problem->contains(path), qPrintable(*problem));
}

// The details are less strict than they look: for family 1 detail 2 takes variants 2 and 7, and
// for family 2 detail 4 takes variant 4 as well as an empty one. The typeCode 4 device appears in
// the unfiltered row alone.
void TestZoneHandler::filtersByFamilyAndDetail_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("detail");
    QTest::addColumn<QStringList>("macs");

    const auto list = [](const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };
    QTest::newRow("all") << 0 << 0
                         << list("V-FLOOR V-WALL2 V-WALL7 M-POLICE M-AMBULANCE M-FIRE M-SIGN4 M-SIGN-EMPTY TINDO "
                                 "OTHER");
    QTest::newRow("vexa") << 1 << 0 << list("V-FLOOR V-WALL2 V-WALL7");
    QTest::newRow("vexa floor") << 1 << 1 << list("V-FLOOR");
    QTest::newRow("vexa wall") << 1 << 2 << list("V-WALL2 V-WALL7");
    QTest::newRow("munto") << 2 << 0 << list("M-POLICE M-AMBULANCE M-FIRE M-SIGN4 M-SIGN-EMPTY");
    QTest::newRow("munto police") << 2 << 1 << list("M-POLICE");
    QTest::newRow("munto ambulance") << 2 << 2 << list("M-AMBULANCE");
    QTest::newRow("munto fire engine") << 2 << 3 << list("M-FIRE");
    QTest::newRow("munto traffic sign") << 2 << 4 << list("M-SIGN4 M-SIGN-EMPTY");
    // Family 3 has no details; the device is listed although its variant is 9.
    QTest::newRow("tindo") << 3 << 0 << list("TINDO");
}

// Goes through handle() rather than deviceListReply(), so that parsing the request and building
// the reply topic are covered as well.
void TestZoneHandler::filtersByFamilyAndDetail()
{
    QFETCH(int, family);
    QFETCH(int, detail);
    QFETCH(QStringList, macs);
    ZoneModel model = parse(kindsFixture);
    RequestHandler handler(model);

    const Outcome outcome = handler.handle(QStringLiteral("toServer/Z1/1234567890123456"),
                                           QStringLiteral("LOAD_DEVICE_LIST/%1/%2").arg(family).arg(detail).toUtf8());
    QVERIFY(outcome.warnings.isEmpty());
    QVERIFY(outcome.reply);
    // The reply goes to the same serial and uuid, with "toServer" replaced by "toDevice".
    QCOMPARE(outcome.reply->topic, QStringLiteral("toDevice/Z1/1234567890123456"));
    QCOMPARE(macsOf(outcome.reply->text), macs);
    // changed stays false for a pure read, so a caller that saves on a change has nothing to
    // write.
    QVERIFY(!outcome.changed);
}

// Gives each field a value of its own, so two swapped positions cannot go unnoticed. "f10" and
// "f11" are named after their index in the record, counted from 0.
void TestZoneHandler::recordsCarrySixteenFieldsInWireOrder()
{
    ZoneModel model = parse(R"({"zones": [{"serial": "Z", "latestVersion": "2.0", "devices": [
        {"group": "G", "typeCode": "1", "mac": "M1", "infoText": "info", "variant": "2", "ssid": "net",
         "wifiPassword": "pw", "rotation": "3", "volume": "45", "online": "1", "firmware": "f10", "lastSeen": "f11",
         "nickname": "nick", "groupNote": "note", "memo": "memo"},
        {"group": "G", "typeCode": "2", "mac": "M2", "latestVersion": "1.9"}]}]})");
    RequestHandler handler(model);
    const SimZone& zone = *model.zone(QStringLiteral("Z"));

    QList<QStringList> list = records(*handler.deviceListReply(zone, 0, 0));
    QCOMPARE(list.size(), 2);
    // None of the values contains a blank, so splitting at blanks gives the sixteen expected
    // fields, from group at index 0 to version at index 15.
    QCOMPARE(list[0], QString::fromLatin1("G 1 M1 info 2 net pw 3 45 1 f10 f11 nick note memo 2.0").split(' '));
    // Fields the fixture leaves out travel empty, so the record keeps its length; a device may report its own version.
    QCOMPARE(list[1], QString::fromLatin1("G/2/M2/////////////1.9").split('/'));

    // The override wins over both sources: the zone's 2.0 in the first record and the device's own
    // 1.9 in the second.
    handler.setLatestVersionOverride(QStringLiteral("3.0"));
    list = records(*handler.deviceListReply(zone, 0, 0));
    QCOMPARE(list[0].value(15), QStringLiteral("3.0"));
    QCOMPARE(list[1].value(15), QStringLiteral("3.0"));
}

// Groups appear in the order in which their first device occurs, and devices keep the fixture's
// order within a group. From A1 B1 A2 C1 B2 the list becomes A1 A2 B1 B2 C1.
void TestZoneHandler::groupsAreListedTogether()
{
    ZoneModel model = parse(R"({"zones": [{"serial": "Z", "devices": [
        {"group": "A", "typeCode": "1", "mac": "A1"}, {"group": "B", "typeCode": "2", "mac": "B1"},
        {"group": "A", "typeCode": "3", "mac": "A2"}, {"group": "C", "typeCode": "1", "mac": "C1"},
        {"group": "B", "typeCode": "1", "mac": "B2"}]}]})");
    RequestHandler handler(model);
    const SimZone& zone = *model.zone(QStringLiteral("Z"));
    QCOMPARE(macsOf(*handler.deviceListReply(zone, 0, 0)), QString::fromLatin1("A1 A2 B1 B2 C1").split(' '));
    // Grouping and filtering combine: A2 has typeCode 3 and B1 has typeCode 2, so family 1 leaves
    // A1, B2 and C1.
    QCOMPARE(macsOf(*handler.deviceListReply(zone, 1, 0)), QString::fromLatin1("A1 B2 C1").split(' '));
}

// A zone of many devices in many groups, split and interleaved, with texts that need escaping and presence
// overrides, against a reference built from one-device replies: each device's record as the handler writes it alone,
// put in the order the reply promises (groups by first appearance, the fixture's order within a group).
void TestZoneHandler::largeZoneReplyKeepsItsOrderAndBytes()
{
    ZoneModel model;
    SimZone zone;
    zone.serial = QStringLiteral("BIG");
    zone.latestVersion = QStringLiteral("2.0");
    quint32 seed = 12345;
    const auto next = [&seed](quint32 below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    constexpr int deviceCount = 900;
    constexpr quint32 groupCount = 41;
    QStringList online;
    QStringList offline;
    for (int i = 0; i < deviceCount; ++i) {
        SimDevice device;
        const quint32 group = next(groupCount);
        // An empty group name and one that differs only by a slash the reply escapes are groups of their own.
        device.set(Field::Group, group == 0   ? QString()
                                 : group == 1 ? QStringLiteral("홀/A")
                                              : QStringLiteral("그룹 %1").arg(group));
        device.set(Field::TypeCode, QString::number(1 + next(3)));
        device.set(Field::Mac, QStringLiteral("MAC-%1").arg(i, 4, 10, QLatin1Char('0')));
        device.set(Field::Variant, QString::number(next(6)));
        device.set(Field::Nickname, i % 7 == 0 ? QStringLiteral("a|b/c %1").arg(i) : QString());
        device.set(Field::Online, QString::number(i % 2));
        if (i % 11 == 0)
            device.latestVersion = QStringLiteral("1.%1").arg(i % 5);
        if (i % 13 == 0)
            (i % 2 ? offline : online).append(device.get(Field::Mac));
        zone.devices.push_back(device);
    }
    model.zones.push_back(zone);
    RequestHandler handler(model);
    QCOMPARE(handler.setPresenceOverride(online, offline), std::nullopt);

    QStringList firstSeen;
    for (const SimDevice& device : zone.devices) {
        if (!firstSeen.contains(device.get(Field::Group)))
            firstSeen.append(device.get(Field::Group));
    }
    QVERIFY(firstSeen.size() > 30);
    std::vector<const SimDevice*> order;
    for (const SimDevice& device : zone.devices)
        order.push_back(&device);
    std::stable_sort(order.begin(), order.end(), [&](const SimDevice* a, const SimDevice* b) {
        return firstSeen.indexOf(a->get(Field::Group)) < firstSeen.indexOf(b->get(Field::Group));
    });

    for (const auto& [family, detail] : {std::pair{0, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 4}, {3, 0}}) {
        QStringList expected;
        for (const SimDevice* device : order) {
            SimZone alone = zone;
            alone.devices = {*device};
            const QString record = *handler.deviceListReply(alone, family, detail);
            if (!record.isEmpty())
                expected.append(record);
        }
        const QString reply = *handler.deviceListReply(zone, family, detail);
        QVERIFY(!expected.isEmpty());
        QVERIFY2(reply == expected.join(QLatin1Char('|')),
                 qPrintable(QStringLiteral("family %1 detail %2").arg(family).arg(detail)));
    }
}

// Covers both ways a separator can get into the model, from the fixture and through DB_SET. The
// replacement happens while the reply is built, and the model keeps the text unchanged.
void TestZoneHandler::slashAndBarInStoredTextsKeepTheReplyIntact()
{
    ZoneModel model = parse(R"({"zones": [{"serial": "Z", "devices": [
        {"group": "1/2층|A", "typeCode": "1", "mac": "M1", "groupNote": "a|b"},
        {"group": "1/2층|A", "typeCode": "2", "mac": "M2"}]}]})");
    RequestHandler handler(model);
    const QString topic = QStringLiteral("toServer/Z/0000000000000001");
    // Stored through DB_SET, as the application sends them: the encoding hides the separators on the way in.
    for (const auto& [mac, table, field, text] :
         {std::tuple{"M1", "hopmat_vexa", "memo", QStringLiteral("North 1/2 | 남쪽")},
          std::tuple{"M2", "munto", "nickname", QStringLiteral("/|/")}}) {
        // The encoded text contains no raw "/", so the message still splits into its five parts:
        // DB_SET, table, MAC, field and value.
        const Outcome set =
            handler.handle(topic, QStringLiteral("DB_SET/%1/%2/%3/%4").arg(table, mac, field, encoded(text)).toUtf8());
        QVERIFY2(set.warnings.isEmpty(), qPrintable(set.warnings.join('\n')));
    }
    const Outcome list = handler.handle(topic, "LOAD_DEVICE_LIST/0/0");
    const QList<QStringList> got = records(list.reply->text);
    QCOMPARE(got.size(), 2);
    // A slash left in any field would raise this count, and a bar would have raised the number of
    // records above.
    QCOMPARE(got[0].size(), 16);
    QCOMPARE(got[1].size(), 16);
    QCOMPARE(got[0][2], QStringLiteral("M1"));
    // The group comes from the fixture, which shows that the look-alikes are not limited to texts
    // set by a message.
    QCOMPARE(got[0][0], QStringLiteral("1／2층｜A"));
    QCOMPARE(got[0][13], QStringLiteral("a｜b"));
    QCOMPARE(got[0][14], QStringLiteral("North 1／2 ｜ 남쪽"));
    QCOMPARE(got[1][2], QStringLiteral("M2"));
    QCOMPARE(got[1][12], QStringLiteral("／｜／"));
    // The stored text itself is kept as sent; only the reply shows the look-alikes.
    QCOMPARE(model.device(QStringLiteral("M1"))->get(Field::Memo), QStringLiteral("North 1/2 | 남쪽"));
}

// An empty reply column differs from a null one: the zone without devices is answered, with an
// empty text. Requests that are not understood get a warning and no reply at all.
void TestZoneHandler::serverRequests_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("reply");   // null: no reply
    QTest::addColumn<QString>("warning"); // null: no warning

    const QString s1 = QStringLiteral("toServer/S1/1111222233334444");
    const QString s2 = QStringLiteral("toServer/S2/1111222233334444");
    const QString unknown = QStringLiteral("toServer/NOPE/1111222233334444");
    // The digits stand for hopmatTindo, hopmatVexa and munto in that order; smallFixture has
    // false, true, true for S1.
    QTest::newRow("check") << s1 << QByteArray("CHECK") << "OK/0/1/1" << QString();
    QTest::newRow("check, zone without families") << s2 << QByteArray("CHECK") << "OK/0/0/0" << QString();
    QTest::newRow("check, unknown serial") << unknown << QByteArray("CHECK") << "ERR_NO_ZONE" << QString();
    QTest::newRow("list, unknown serial")
        << unknown << QByteArray("LOAD_DEVICE_LIST/0/0") << "ERR_NO_ZONE" << QString();
    QTest::newRow("list of a zone without devices") << s2 << QByteArray("LOAD_DEVICE_LIST/0/0") << "" << QString();
    // Index 7 holds the rotation 1 and index 15 the zone's version; the rest after the MAC is
    // empty, including online, which the fixture leaves out. The device is listed although the
    // zone's hopmatTindo flag is false, so the flags do not filter the list.
    QTest::newRow("list of the single edition")
        << s1 << QByteArray("LOAD_DEVICE_LIST/3/0") << "g/3/AA:03/////1////////2.0" << QString();

    const QString malformed = QStringLiteral("malformed request");
    // Request names must match exactly, including case and blanks. What does not match counts as
    // unknown, while a known name with wrong arguments counts as malformed.
    QTest::newRow("lower case") << s1 << QByteArray("check") << QString() << "unknown request";
    QTest::newRow("trailing blank") << s1 << QByteArray("CHECK ") << QString() << "unknown request";
    QTest::newRow("empty") << s1 << QByteArray() << QString() << "unknown request";
    QTest::newRow("list without detail") << s1 << QByteArray("LOAD_DEVICE_LIST/1") << QString() << malformed;
    // The closing slash adds a fourth, empty part, and that is enough to be refused.
    QTest::newRow("list with extra field") << s1 << QByteArray("LOAD_DEVICE_LIST/1/0/") << QString() << malformed;
    QTest::newRow("list, family not a number") << s1 << QByteArray("LOAD_DEVICE_LIST/x/0") << QString() << malformed;
    // A plain integer conversion in Qt would accept the sign, so digits alone have to be demanded
    // separately.
    QTest::newRow("list, signed family") << s1 << QByteArray("LOAD_DEVICE_LIST/+1/0") << QString() << malformed;
    // Families run from 0 to 3. The following rows step just past the details: up to 2 for family
    // 1, up to 4 for family 2 and 0 alone for family 3.
    QTest::newRow("list, unknown family") << s1 << QByteArray("LOAD_DEVICE_LIST/4/0") << QString() << malformed;
    QTest::newRow("list, detail beyond vexa") << s1 << QByteArray("LOAD_DEVICE_LIST/1/3") << QString() << malformed;
    QTest::newRow("list, detail beyond munto") << s1 << QByteArray("LOAD_DEVICE_LIST/2/5") << QString() << malformed;
    QTest::newRow("list, detail for tindo") << s1 << QByteArray("LOAD_DEVICE_LIST/3/1") << QString() << malformed;
    // Digits throughout, but too large for an integer; it must be refused and not wrap around to
    // some other family.
    QTest::newRow("list, huge number") << s1 << QByteArray("LOAD_DEVICE_LIST/99999999999999999999/0") << QString()
                                       << malformed;
    QTest::newRow("not UTF-8") << s1 << QByteArray("CHECK\xff\xfe") << QString() << "not well-formed UTF-8";
    // One byte over the limit, 65537 bytes, to test the boundary itself.
    QTest::newRow("huge") << s1 << QByteArray(RequestHandler::maxPayloadBytes + 1, 'C') << QString()
                          << "more than 65536 bytes";
    // A server topic needs a serial and an installation ID after its first level; here the ID is
    // absent.
    QTest::newRow("topic too short") << QStringLiteral("toServer/S1") << QByteArray("CHECK") << QString()
                                     << "no zone server or device listens there";
    // Replies have three levels under "toDevice", device commands have two. A reply that comes
    // back to the simulator is therefore not taken for a command.
    QTest::newRow("reply topic") << QStringLiteral("toDevice/S1/1111222233334444") << QByteArray("OK/0/1/1")
                                 << QString() << "no zone server or device listens there";
    QTest::newRow("unknown device") << QStringLiteral("toDevice/AA:99") << QByteArray("serial/volume 5/") << QString()
                                    << "no zone server or device listens there";
}

// The same steps serve answered and refused rows; null in a column decides which half of the
// checks applies. Since these are reads or refusals, the model must be unchanged in either case.
void TestZoneHandler::serverRequests()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, payload);
    QFETCH(QString, reply);
    QFETCH(QString, warning);
    ZoneModel model = parse(smallFixture);
    const QByteArray before = model.toJson();
    RequestHandler handler(model);

    const Outcome outcome = handler.handle(topic, payload);
    if (reply.isNull()) {
        QVERIFY(!outcome.reply);
    } else {
        QVERIFY(outcome.reply);
        // The expected topic is derived from the request's, so the serial and the ID must come
        // back exactly as sent.
        QCOMPARE(outcome.reply->topic, QString(topic).replace(QLatin1String("toServer/"), QLatin1String("toDevice/")));
        QCOMPARE(outcome.reply->text, reply);
        // An answered request produces exactly one console line.
        QCOMPARE(outcome.lines.size(), 1);
    }
    if (warning.isNull()) {
        QCOMPARE(outcome.warnings, QStringList());
    } else {
        QCOMPARE(outcome.warnings.size(), 1);
        QVERIFY2(outcome.warnings[0].contains(warning), qPrintable(outcome.warnings[0]));
        // Also holds for the 65537-byte payload, so a warning has to cut down what it quotes.
        QVERIFY(outcome.warnings[0].size() < 400);
    }
    QVERIFY(!outcome.changed);
    QCOMPARE(model.toJson(), before);
}

// index is the position in the wire record: 7 rotation, 8 volume, 12 nickname, 14 memo. inReply is
// the text expected in the list, which differs from the sent one where a slash was replaced.
void TestZoneHandler::dbSetStoresTheValue_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("inReply");

    const QString korean = QStringLiteral("센서 교체 (5월) ~ 확인!");
    QTest::newRow("memo, Korean") << "DB_SET/hopmat_vexa/AA:01/memo/" + encoded(korean) << "AA:01" << 14 << korean;
    QTest::newRow("nickname, Korean") << "DB_SET/munto/AA:02/nickname/" + encoded(QStringLiteral("빨간 소방차"))
                                      << "AA:02" << 12 << QStringLiteral("빨간 소방차");
    // With the closing slash the value is present but empty, and it clears the nickname. Without
    // that slash the message has one part too few and is refused.
    QTest::newRow("nickname emptied") << "DB_SET/hopmat_tindo/AA:03/nickname/"
                                      << "AA:03" << 12 << QString("");
    // "%2F" is decoded to a real slash after the message has been split, and the reply then shows
    // it as the full-width character.
    QTest::newRow("memo with encoded slash") << "DB_SET/munto/AA:02/memo/North%201%2F2"
                                             << "AA:02" << 14 << QStringLiteral("North 1／2");
    QTest::newRow("memo of every unreserved character")
        << "DB_SET/munto/AA:02/memo/" + encoded(QStringLiteral("AZaz09-_.!~*'()")) << "AA:02" << 14
        << "AZaz09-_.!~*'()";
    QTest::newRow("volume") << "DB_SET/munto/AA:02/volume/35"
                            << "AA:02" << 8 << "35";
    // Volumes are not limited to 100; the number is stored as it was sent.
    QTest::newRow("volume above 100") << "DB_SET/hopmat_vexa/AA:01/volume/105"
                                      << "AA:01" << 8 << "105";
    // The message calls the setting "degree", while the model and the console line call it
    // rotation.
    QTest::newRow("degree") << "DB_SET/hopmat_vexa/AA:01/degree/3"
                            << "AA:01" << 7 << "3";
    QTest::newRow("degree, single edition") << "DB_SET/hopmat_tindo/AA:03/degree/2"
                                            << "AA:03" << 7 << "2";
}

// Sends the write, checks the Outcome and then reads the value back through a list request, so
// storing and listing have to agree on the position.
void TestZoneHandler::dbSetStoresTheValue()
{
    QFETCH(QString, message);
    QFETCH(QString, mac);
    QFETCH(int, index);
    QFETCH(QString, inReply);
    ZoneModel model = parse(smallFixture);
    RequestHandler handler(model);
    const QString topic = QStringLiteral("toServer/S1/5555666677778888");

    const Outcome set = handler.handle(topic, message.toUtf8());
    QCOMPARE(set.warnings, QStringList());
    // Writes are not acknowledged; the sender learns of the result by loading the list again.
    QVERIFY(!set.reply);
    QVERIFY(set.changed);
    QCOMPARE(set.lines.size(), 1);
    QVERIFY(set.lines[0].contains(mac));

    const Outcome list = handler.handle(topic, "LOAD_DEVICE_LIST/0/0");
    // Without this flag the loop would pass unnoticed if the device were absent from the list.
    bool found = false;
    for (const QStringList& fields : records(list.reply->text)) {
        if (fields.value(2) != mac)
            continue;
        found = true;
        QCOMPARE(fields.size(), 16);
        QCOMPARE(fields[index], inReply);
    }
    QVERIFY(found);
}

// Groups the refusals by the part of the message they concern: zone and device, table and field,
// the number of parts, the escapes, the exact encoding, and last the numeric values.
void TestZoneHandler::dbSetThatCannotBeStoredChangesNothing_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("warning");

    const QString s1 = QStringLiteral("toServer/S1/5555666677778888");
    QTest::newRow("unknown zone") << "toServer/NOPE/5555666677778888"
                                  << "DB_SET/munto/AA:02/memo/x"
                                  << "no zone has this serial";
    // AA:02 exists, but in S1. The zone in the topic limits which devices a write can reach.
    QTest::newRow("device of another zone") << "toServer/S2/5555666677778888"
                                            << "DB_SET/munto/AA:02/memo/x"
                                            << "has no device";
    QTest::newRow("unknown table") << s1 << "DB_SET/hopmat/AA:01/memo/x"
                                   << "no table is called";
    // The table has to fit the device: AA:01 has typeCode 1, while "munto" stands for typeCode 2.
    QTest::newRow("table of another type") << s1 << "DB_SET/munto/AA:01/memo/x"
                                           << "has no device";
    QTest::newRow("unknown MAC") << s1 << "DB_SET/munto/AA:99/memo/x"
                                 << "has no device";
    QTest::newRow("unknown field") << s1 << "DB_SET/munto/AA:02/color/red"
                                   << "no field is called";
    QTest::newRow("too few fields") << s1 << "DB_SET/munto/AA:02/memo"
                                    << "expected DB_SET";
    // The raw slash splits the value and gives six parts instead of five, so the message is
    // refused rather than cut to "a".
    QTest::newRow("raw slash in value") << s1 << "DB_SET/munto/AA:02/memo/a/b"
                                        << "expected DB_SET";
    QTest::newRow("cut escape") << s1 << "DB_SET/munto/AA:02/memo/abc%4"
                                << "not percent-encoded UTF-8";
    QTest::newRow("bad escape") << s1 << "DB_SET/munto/AA:02/memo/%G1"
                                << "not percent-encoded UTF-8";
    // 0xEA opens a three-byte sequence in UTF-8, and just two bytes are given. The escapes
    // themselves are well formed, so the check has to look at the decoded bytes.
    QTest::newRow("escapes not UTF-8") << s1 << "DB_SET/munto/AA:02/memo/%EA%B0"
                                       << "not percent-encoded UTF-8";
    // The application percent-encodes every byte of a user text but A-Z a-z 0-9 - _ . ! ~ * ' ( ), in upper-case
    // hex; whatever it cannot have sent is refused rather than stored as it came.
    const QString notAsEncoded = QStringLiteral("not percent-encoded as the application encodes it");
    QTest::newRow("raw space") << s1 << "DB_SET/munto/AA:02/memo/a b" << notAsEncoded;
    QTest::newRow("raw Hangul") << s1 << "DB_SET/munto/AA:02/nickname/빨간 소방차" << notAsEncoded;
    QTest::newRow("raw bar") << s1 << "DB_SET/munto/AA:02/memo/a|b" << notAsEncoded;
    QTest::newRow("raw hash") << s1 << "DB_SET/munto/AA:02/memo/a#b" << notAsEncoded;
    QTest::newRow("raw tab") << s1 << "DB_SET/munto/AA:02/memo/a\tb" << notAsEncoded;
    QTest::newRow("raw plus") << s1 << "DB_SET/munto/AA:02/memo/a+b" << notAsEncoded;
    // The same bytes in upper case would be a correctly encoded Hangul syllable, so the case of
    // the hex digits alone leads to the refusal.
    QTest::newRow("lower-case hex") << s1 << "DB_SET/munto/AA:02/memo/%ea%b0%80" << notAsEncoded;
    // "%41" decodes to the letter A, which the encoding leaves as it is, so the escaped form is
    // refused.
    QTest::newRow("encoded letter") << s1 << "DB_SET/munto/AA:02/nickname/%41" << notAsEncoded;
    QTest::newRow("volume not a number") << s1 << "DB_SET/munto/AA:02/volume/loud"
                                         << "takes a whole number";
    // An empty value clears a text field, but a numeric field needs at least one digit.
    QTest::newRow("volume empty") << s1 << "DB_SET/munto/AA:02/volume/"
                                  << "takes a whole number";
    QTest::newRow("degree with fraction") << s1 << "DB_SET/hopmat_vexa/AA:01/degree/1.5"
                                          << "takes a whole number";
}

// One warning, no reply, no changed flag and identical JSON: a refused write must leave no trace
// in the model.
void TestZoneHandler::dbSetThatCannotBeStoredChangesNothing()
{
    QFETCH(QString, topic);
    QFETCH(QString, message);
    QFETCH(QString, warning);
    ZoneModel model = parse(smallFixture);
    const QByteArray before = model.toJson();
    RequestHandler handler(model);

    const Outcome outcome = handler.handle(topic, message.toUtf8());
    QCOMPARE(outcome.warnings.size(), 1);
    QVERIFY2(outcome.warnings[0].contains(warning), qPrintable(outcome.warnings[0]));
    QVERIFY(!outcome.reply);
    QVERIFY(!outcome.changed);
    QCOMPARE(model.toJson(), before);
}

// The accepted form is "serial/", the setting, one blank, a whole number and a closing slash. The
// refused rows break one of these points at a time, or send something else altogether.
void TestZoneHandler::deviceCommands_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("index"); // -1: refused
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("line");

    QTest::newRow("volume") << QByteArray("serial/volume 35/") << 8 << "35"
                            << "device AA:01 set volume to 35 %";
    QTest::newRow("volume 0") << QByteArray("serial/volume 0/") << 8 << "0"
                              << "device AA:01 set volume to 0 %";
    // The rotation is printed without a unit, unlike the volume with its percent sign.
    QTest::newRow("degree") << QByteArray("serial/degree 3/") << 7 << "3"
                            << "device AA:01 set rotation to 3";
    QTest::newRow("no closing slash") << QByteArray("serial/volume 35") << -1 << QString() << QString();
    QTest::newRow("two blanks") << QByteArray("serial/volume  35/") << -1 << QString() << QString();
    QTest::newRow("not a number") << QByteArray("serial/volume loud/") << -1 << QString() << QString();
    QTest::newRow("unknown setting") << QByteArray("serial/brightness 3/") << -1 << QString() << QString();
    QTest::newRow("server request") << QByteArray("CHECK") << -1 << QString() << QString();
    // These two bytes are an overlong form of "/", which UTF-8 does not allow, so a strict decoder
    // has to reject them.
    QTest::newRow("not UTF-8") << QByteArray("serial/volume \xc0\xaf/") << -1 << QString() << QString();
}

// An accepted command is checked by its console line and by the next list; a refused one by a
// single warning and an unchanged model.
void TestZoneHandler::deviceCommands()
{
    QFETCH(QByteArray, command);
    QFETCH(int, index);
    QFETCH(QString, value);
    QFETCH(QString, line);
    ZoneModel model = parse(smallFixture);
    const QByteArray before = model.toJson();
    RequestHandler handler(model);

    const Outcome outcome = handler.handle(QStringLiteral("toDevice/AA:01"), command);
    QVERIFY(!outcome.reply);
    if (index < 0) {
        QCOMPARE(outcome.warnings.size(), 1);
        QVERIFY(outcome.lines.isEmpty());
        QCOMPARE(model.toJson(), before);
        // A refused command has no value to look for, so the checks on the list below do not
        // apply.
        return;
    }
    QCOMPARE(outcome.warnings, QStringList());
    QCOMPARE(outcome.lines, QStringList{line});
    const Outcome list = handler.handle(QStringLiteral("toServer/S1/1"), "LOAD_DEVICE_LIST/1/0");
    // Family 1 matches AA:01 alone, so the first record is the addressed device.
    QCOMPARE(records(list.reply->text).value(0).value(index), value);
    // Only the addressed device changed.
    QCOMPARE(model.device(QStringLiteral("AA:02"))->get(Field::Volume), QStringLiteral("20"));
}

// The override changes what replies show about presence without touching the model, and a list of
// MACs is taken as a whole or not at all.
void TestZoneHandler::presenceOverridesTheFixture()
{
    ZoneModel model = parse(smallFixture);
    const QByteArray before = model.toJson();
    RequestHandler handler(model);
    // The first set is shown as online, the second as offline. The calls reverse AA:01 and AA:02
    // against the fixture and give AA:03 a value it does not have there.
    QCOMPARE(handler.setPresenceOverride({QStringLiteral("AA:02"), QStringLiteral("AA:03")}, {QStringLiteral("AA:01")}),
             std::nullopt);
    const QList<QStringList> list = records(*handler.deviceListReply(*model.zone(QStringLiteral("S1")), 0, 0));
    QCOMPARE(list.size(), 3);
    // The three devices share one group, so the records follow the fixture's order: AA:01 from "1"
    // to "0", AA:02 from "0" to "1", AA:03 from empty to "1".
    QCOMPARE(list[0][9], QStringLiteral("0"));
    QCOMPARE(list[1][9], QStringLiteral("1"));
    QCOMPARE(list[2][9], QStringLiteral("1"));
    // The model keeps its own values, so --persist never writes an override into the fixture.
    handler.handle(QStringLiteral("toDevice/AA:01"), "serial/volume 10/");
    QCOMPARE(model.device(QStringLiteral("AA:01"))->get(Field::Online), QStringLiteral("1"));
    QCOMPARE(model.device(QStringLiteral("AA:02"))->get(Field::Online), QStringLiteral("0"));
    // The volume command did change the model, so the two unchanged online values above are not
    // simply the result of nothing having been stored.
    QVERIFY(model.toJson() != before);

    // AA:77 belongs to no device in the model. The returned text has to name it, so that a
    // mistyped MAC can be found.
    const auto problem = handler.setPresenceOverride({}, {QStringLiteral("AA:77")});
    QVERIFY(problem);
    QVERIFY2(problem->contains(QStringLiteral("AA:77")), qPrintable(*problem));
    // A refused override leaves the earlier one in force.
    QCOMPARE(records(*handler.deviceListReply(*model.zone(QStringLiteral("S1")), 1, 0))[0][9], QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(TestZoneHandler)
#include "tst_zonesim_handler.moc"
