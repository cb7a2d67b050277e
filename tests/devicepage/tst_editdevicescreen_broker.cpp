// Saving from the device page against a real mosquitto broker. An independent observer, mosquitto_sub in a process
// of its own subscribed to every topic, sees the exact bytes, their order and when each arrived; the broker's own log
// names the client and its protocol.
#include "PageFixture.h"

#include "messaging/BrokerConnection.h"
#include "support/MosquittoBroker.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

using namespace joyra;
using joyra::test::fullRecord;
using joyra::test::launch;

namespace {

const QString server = QStringLiteral("toServer/JOYRA-DEMO-0001/1234567890123456");

// The zone server's table for a record's type code: the two Hopmat tables, and "munto" for every other code.
QString tableOf(const QStringList& fields)
{
    if (fields.value(1) == u"1")
        return QStringLiteral("hopmat_vexa");
    if (fields.value(1) == u"3")
        return QStringLiteral("hopmat_tindo");
    return QStringLiteral("munto");
}

// mosquitto_sub on every topic, printing "<seconds since 1970, to the nanosecond> <topic> <payload>" per message.
class Observer
{
public:
    bool start(joyra::test::MosquittoBroker& broker)
    {
        const QString program =
            QFileInfo(joyra::test::MosquittoBroker::publishProgram()).absolutePath() + QStringLiteral("/mosquitto_sub");
        _process.setProgram(program);
        _process.setArguments({QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                               QString::number(broker.port()), QStringLiteral("-t"), QStringLiteral("#"),
                               QStringLiteral("-F"), QStringLiteral("%U %t %p")});
        _process.start();
        if (!_process.waitForStarted(5000))
            return false;
        // Subscribed once a marker published after the start comes back.
        _ready = QTest::qWaitFor(
            [&] {
                broker.publish(QStringLiteral("observer/ready"), "1");
                return read().contains(QStringLiteral("observer/ready 1"));
            },
            10000);
        return _ready;
    }
    ~Observer()
    {
        _process.kill();
        _process.waitForFinished(2000);
    }
    // Every message since the last clear, as "<topic> <payload>".
    QStringList read()
    {
        _buffer += _process.readAllStandardOutput();
        qsizetype end;
        while ((end = _buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromLatin1(_buffer.left(end));
            _buffer.remove(0, end + 1);
            const qsizetype space = line.indexOf(QLatin1Char(' '));
            // Markers published while waiting for the subscription can still come in after it was seen.
            if (_ready && line.mid(space + 1).startsWith(QLatin1String("observer/ready ")))
                continue;
            _at << line.left(space).toDouble();
            _messages << line.mid(space + 1);
        }
        return _messages;
    }
    // When each message arrived, in milliseconds.
    QList<double> arrivals() const
    {
        QList<double> out;
        for (double seconds : _at)
            out << seconds * 1000.0;
        return out;
    }
    void clear()
    {
        read();
        _messages.clear();
        _at.clear();
    }

private:
    QProcess _process;
    bool _ready = false;
    QByteArray _buffer;
    QStringList _messages;
    QList<double> _at;
};

} // namespace

class TestEditDeviceScreenBroker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(_mosquitto.start(), qPrintable(_mosquitto.errorString()));
        QVERIFY(_observer.start(_mosquitto));
    }
    void init()
    {
        _f.setUpShell(_mosquitto.endpoint());
        _observer.clear();
    }
    void cleanup() { _f.tearDownShell(); }

    void savesAsTheBrokerSees_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("newNickname"); // "-": the dialog is not used
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("recordNickname");

        const QString dev = QStringLiteral("toDevice/AA:BB:CC:DD:EE:01 ");
        const QString srv = server + QLatin1Char(' ');
        const QString mac = QStringLiteral("AA:BB:CC:DD:EE:01");
        QTest::newRow("Hopmat Vexa untouched") << fullRecord("1", mac, "1", "35", "거실") << "-"
                                               << QStringList{dev + "serial/volume 35/", dev + "serial/degree 1/",
                                                              srv + "DB_SET/hopmat_vexa/" + mac + "/volume/35",
                                                              srv + "DB_SET/hopmat_vexa/" + mac + "/degree/1"}
                                               << "거실";
        QTest::newRow("Munto") << fullRecord("2", mac, "3", "60") << "-"
                               << QStringList{dev + "serial/volume 60/", srv + "DB_SET/munto/" + mac + "/volume/60"}
                               << "";
        QTest::newRow("changed Korean nickname")
            << fullRecord("3", mac, "0", "20", "거실") << "오른쪽 1번"
            << QStringList{dev + "serial/volume 20/", dev + "serial/degree 0/",
                           srv + "DB_SET/hopmat_tindo/" + mac + "/volume/20",
                           srv + "DB_SET/hopmat_tindo/" + mac + "/degree/0",
                           srv + "DB_SET/hopmat_tindo/" + mac + "/nickname/%EC%98%A4%EB%A5%B8%EC%AA%BD%201%EB%B2%88"}
            << "오른쪽 1번";
        QTest::newRow("padded nickname counts as changed")
            << fullRecord("2", mac, "0", "35", " 거실") << "-"
            << QStringList{dev + "serial/volume 35/", srv + "DB_SET/munto/" + mac + "/volume/35",
                           srv + "DB_SET/munto/" + mac + "/nickname/%EA%B1%B0%EC%8B%A4"}
            << "거실";
        QTest::newRow("cleared nickname") << fullRecord("3", mac, "2", "35", "거실") << ""
                                          << QStringList{dev + "serial/volume 35/", dev + "serial/degree 2/",
                                                         srv + "DB_SET/hopmat_tindo/" + mac + "/volume/35",
                                                         srv + "DB_SET/hopmat_tindo/" + mac + "/degree/2",
                                                         srv + "DB_SET/hopmat_tindo/" + mac + "/nickname/"}
                                          << "";
        QTest::newRow("12-field record not lengthened")
            << fullRecord("1", mac, "1", "35").mid(0, 12) << "새"
            << QStringList{dev + "serial/volume 35/", dev + "serial/degree 1/",
                           srv + "DB_SET/hopmat_vexa/" + mac + "/volume/35",
                           srv + "DB_SET/hopmat_vexa/" + mac + "/degree/1",
                           srv + "DB_SET/hopmat_vexa/" + mac + "/nickname/%EC%83%88"}
            << "";
        QTest::newRow("unknown type code") << fullRecord("5", mac, "1", "35") << "x"
                                           << QStringList{srv + "DB_SET/munto/" + mac + "/nickname/x"} << "x";
        QTest::newRow("rotation 7 and volume 150 sent back")
            << fullRecord("1", mac, "7", "150") << "-"
            << QStringList{dev + "serial/volume 150/", dev + "serial/degree 7/",
                           srv + "DB_SET/hopmat_vexa/" + mac + "/volume/150",
                           srv + "DB_SET/hopmat_vexa/" + mac + "/degree/7"}
            << "";
        QTest::newRow("volume 37 as 35, MAC trimmed")
            << fullRecord("2", QStringLiteral("  ") + mac + QStringLiteral("\t"), "0", "37") << "-"
            << QStringList{dev + "serial/volume 35/", srv + "DB_SET/munto/" + mac + "/volume/35"} << "";
    }
    void savesAsTheBrokerSees()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, newNickname);
        QFETCH(QStringList, expected);
        QFETCH(QString, recordNickname);
        const QString mac = QStringLiteral("AA:BB:CC:DD:EE:01");
        _f.open(fields);
        if (newNickname != u"-") {
            _f.applyNickname(newNickname);
            QTRY_COMPARE(_f.page->nickname(), newNickname);
        }
        QElapsedTimer pressed;
        pressed.start();
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(_f.result->has_value());
        // The page's result holds what went to the zone server, value for value.
        QCOMPARE(_f.result->value().metaType(), QMetaType::fromType<SavedSettings>());
        const SavedSettings saved = _f.result->value().value<SavedSettings>();
        QCOMPARE(saved.mac, mac);
        QStringList records;
        const QString table = QStringLiteral("%1DB_SET/%2/%3/").arg(server + QLatin1Char(' '), tableOf(fields), mac);
        if (saved.volumePercent)
            records << table + QStringLiteral("volume/%1").arg(*saved.volumePercent);
        if (saved.rotation)
            records << table + QStringLiteral("degree/%1").arg(*saved.rotation);
        if (saved.nickname)
            records << table + QStringLiteral("nickname/") +
                           QString::fromLatin1(QUrl::toPercentEncoding(*saved.nickname, QByteArrayLiteral("!*'()")));
        QCOMPARE(records, expected.filter(QRegularExpression(QStringLiteral("^toServer/"))));
        // The pauses: each message, the last one too, is followed by 25 ms before the page closes.
        QVERIFY(pressed.elapsed() >= 25 * expected.size());
        QCOMPARE(_f.noticeText(), QStringLiteral("설정이 적용되었습니다."));
        QTRY_COMPARE(_observer.read().size(), expected.size());
        QCOMPARE(_observer.read(), expected);
        // The observer is another process, so the spacing it sees is the broker's, not the application's clock. It
        // stamps a message when it gets to run, which on a loaded machine can be late for any one message; a late
        // stamp shortens the gap after it as much as it lengthens the one before. So every message is checked against
        // the first: at least one pause per message in between, less what the first stamp alone may have lost. On a
        // busy machine a process waits well over 3 ms to run; 15 ms still tells pauses from none (a second message
        // 10 ms after the first at the least). The strict check of every gap is made where the packets come off the
        // socket (tst_settingsapply).
        const QList<double> at = _observer.arrivals();
        constexpr double pause = 25.0;
        constexpr double firstStampJitter = 15.0;
        for (qsizetype i = 1; i < at.size(); ++i) {
            QVERIFY2(
                at.at(i) - at.first() >= pause * double(i) - firstStampJitter,
                qPrintable(
                    QStringLiteral("message %1 came %2 ms after the first").arg(i + 1).arg(at.at(i) - at.first())));
        }
        QCOMPARE(_f.record->size(), fields.size());
        QCOMPARE(_f.record->nickname(), recordNickname);
        // The client: "edit_client_" and 13 digits, MQTT 3.1, clean session, keep-alive 20.
        QStringList ids;
        QTRY_VERIFY(!(ids = _mosquitto.connectedClientIds().filter(QStringLiteral("edit_client_"))).isEmpty());
        const QString id = ids.constLast();
        QVERIFY2(QRegularExpression(QStringLiteral("^edit_client_\\d{13}$")).match(id).hasMatch(), qPrintable(id));
        QVERIFY2(_mosquitto.connectionDetails(id).startsWith(QStringLiteral("p1, c1, k20")),
                 qPrintable(_mosquitto.connectionDetails(id)));
        QTRY_VERIFY(_mosquitto.logContains(QStringLiteral("Received DISCONNECT from ") + id));
    }

    void unsafeMacsReachNoTopic_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::newRow("+") << "AA+BB";
        QTest::newRow("#") << "#";
        QTest::newRow("/") << "AA/BB";
        QTest::newRow("non-ASCII") << "AA:BB:조이";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "  ";
    }
    void unsafeMacsReachNoTopic()
    {
        QFETCH(QString, mac);
        _f.open(fullRecord("1", mac));
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!_f.page->isSaving());
        QVERIFY2(_f.noticeText().startsWith(QStringLiteral("전송 중 오류 발생: ")), qPrintable(_f.noticeText()));
        // A marker published after the save has ended comes after anything the save sent.
        QVERIFY(_mosquitto.publish(QStringLiteral("observer/after"), "1"));
        QTRY_VERIFY(_observer.read().contains(QStringLiteral("observer/after 1")));
        QCOMPARE(_observer.read(), QStringList{QStringLiteral("observer/after 1")});
        QVERIFY(!_f.result->has_value());
        QCOMPARE(_f.saveButton()->text(), QStringLiteral("저 장"));
    }

    void pageClosedMidRunStillSendsEverything()
    {
        _f.open(fullRecord("1", "AA:01", "2", "35", " 거실"));
        QTest::mouseClick(_f.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(_observer.read().size() >= 1);
        QTest::keyClick(_f.page, Qt::Key_Escape);
        QTRY_VERIFY(_f.result->has_value());
        QVERIFY(!_f.result->value().isValid());
        QTRY_COMPARE(_observer.read().size(), 5);
        QTRY_COMPARE(_f.record->nickname(), QStringLiteral("거실"));
        // The run holds the record until it has ended, page part included.
        QTRY_VERIFY(!_f.page);
        QTRY_COMPARE(_f.record.use_count(), 1);
        QCOMPARE(_f.shell->noticesShown(), 0);
        QCOMPARE(_f.stack()->top(), _f.list);
    }

private:
    joyra::test::MosquittoBroker _mosquitto;
    Observer _observer;
    joyra::test::PageFixture _f;
};

QTEST_MAIN(TestEditDeviceScreenBroker)
#include "tst_editdevicescreen_broker.moc"
