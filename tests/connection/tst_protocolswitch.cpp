// "연결 확인" against a broker that no longer takes MQTT 3.1: the dialog says so and offers MQTT 3.1.1, Enter takes
// the offer and checks again, and saving keeps the protocol. Input goes through the dialog's window, at the scale
// factor CTest gives (1 and 1.5).
#include "support/FakeBroker.h"
#include "support/WindowInput.h"
#include "connection/ConnectionSettingsDialog.h"
#include "connection/ProtocolControl.h"
#include "ui/DialogWait.h"
#include "zone/ConnectionSettings.h"
#include "zone/ZoneSession.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace joyra;
using joyra::test::FakeBroker;
using joyra::test::MqttPacket;
using namespace std::chrono_literals;

namespace {

class RecordingStore : public ConnectionSettingsStore
{
public:
    QList<BrokerEndpoint> saved;
    QCoro::Task<StoredConnection> load() override { co_return StoredConnection{}; }
    QCoro::Task<QString> save(BrokerEndpoint settings) override
    {
        saved << settings;
        co_return QString();
    }
};

QPoint centre(const QWidget* widget)
{
    return widget->rect().center();
}

} // namespace

class TestProtocolSwitch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void refusedVersionOffersMqtt311();
    void otherRefusalsOfferNothing_data();
    void otherRefusalsOfferNothing();

private:
    void make(MqttProtocol protocol);
    QPushButton* button(const char* name) const { return _dialog->findChild<QPushButton*>(QLatin1String(name)); }
    ProtocolControl* selector() const
    {
        return _dialog->findChild<ProtocolControl*>(QStringLiteral("protocolSelector"));
    }
    QString status() const { return _dialog->findChild<QLabel*>(QStringLiteral("connectionStatus"))->text(); }

    std::unique_ptr<FakeBroker> _broker;
    std::unique_ptr<ZoneSession> _session;
    std::shared_ptr<RecordingStore> _store;
    QPointer<ConnectionSettingsDialog> _dialog;
    std::optional<int> _result;
};

void TestProtocolSwitch::init()
{
    _broker = std::make_unique<FakeBroker>();
    QVERIFY(_broker->listen());
    _result.reset();
}

void TestProtocolSwitch::cleanup()
{
    delete _dialog;
    _session.reset();
    _store.reset();
    _broker.reset();
    QCoreApplication::sendPostedEvents();
}

void TestProtocolSwitch::make(MqttProtocol protocol)
{
    BrokerEndpoint endpoint = _broker->endpoint();
    endpoint.protocol = protocol;
    _session = std::make_unique<ZoneSession>(endpoint);
    ZoneTimings timings;
    timings.connackWait = 1500ms;
    timings.disconnectLinger = 500ms;
    _session->setTimings(timings);
    _store = std::make_shared<RecordingStore>();
    _session->setConnectionSettings(_store);
    _dialog = new ConnectionSettingsDialog(*_session);
    [](ConnectionSettingsDialog* dialog, std::optional<int>& result) -> QCoro::Task<> {
        result = co_await openAndWait(dialog);
    }(_dialog, _result);
    QVERIFY(QTest::qWaitForWindowActive(_dialog));
}

void TestProtocolSwitch::refusedVersionOffersMqtt311()
{
    // A broker of 3.1.1 and 5 only: "MQIsdp" gets CONNACK 1, "MQTT" level 4 is accepted.
    _broker->script.onConnect = FakeBroker::OnConnect::Silent;
    _broker->onPacket = [this](int c, const MqttPacket& packet) {
        if (packet.type != MqttPacket::Connect)
            return;
        const bool v311 = packet.protocolLevel() == 4;
        _broker->send(c, FakeBroker::connack(v311 ? 0 : 1));
        if (!v311)
            _broker->close(c);
    };
    make(MqttProtocol::V31);
    QCOMPARE(selector()->currentText(), QStringLiteral("MQTT 3.1"));
    QSignalSpy changes(_session.get(), &ZoneSession::brokerChanged);

    test::click(button("checkConnectionButton"), centre(button("checkConnectionButton")));
    QTRY_VERIFY(button("switchProtocolButton")->isVisible());
    QVERIFY2(status().startsWith(QStringLiteral("서버가 이 MQTT 버전을 받지 않습니다\n")), qPrintable(status()));
    QTRY_VERIFY(button("switchProtocolButton")->hasFocus());
    // Nothing was changed by the offer itself.
    QCOMPARE(_dialog->endpoint().protocol, MqttProtocol::V31);

    // Enter takes the offer; it does not save what failed.
    test::keyClick(_dialog, Qt::Key_Return);
    QCOMPARE(selector()->currentText(), QStringLiteral("MQTT 3.1.1"));
    QTRY_COMPARE(status(), QStringLiteral("연결되었습니다"));
    QVERIFY(!button("switchProtocolButton")->isVisible());
    QVERIFY(_store->saved.isEmpty());
    QCOMPARE(_broker->connectionCount(), BrokerConnection::maxAttempts + 1);
    QCOMPARE(_broker->connection(BrokerConnection::maxAttempts).packets.at(0).protocolName(), QByteArray("MQTT"));

    test::click(button("saveButton"), centre(button("saveButton")));
    QTRY_COMPARE(_result, std::optional<int>(QDialog::Accepted));
    QCOMPARE(_store->saved.size(), 1);
    QCOMPARE(_store->saved.first().protocol, MqttProtocol::V311);
    QCOMPARE(_session->broker().protocol, MqttProtocol::V311);
    // The same broker: the zone stays signed in.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().first().toBool(), false);
}

void TestProtocolSwitch::otherRefusalsOfferNothing_data()
{
    QTest::addColumn<MqttProtocol>("protocol");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("3.1.1 refused too") << MqttProtocol::V311 << 1
                                       << QStringLiteral("서버가 이 MQTT 버전을 받지 않습니다");
    QTest::newRow("identifier rejected") << MqttProtocol::V31 << 2
                                         << QStringLiteral("서버가 클라이언트 ID를 거부했습니다");
    QTest::newRow("server unavailable") << MqttProtocol::V31 << 3 << QStringLiteral("서버를 지금 사용할 수 없습니다");
}

void TestProtocolSwitch::otherRefusalsOfferNothing()
{
    QFETCH(MqttProtocol, protocol);
    QFETCH(int, code);
    QFETCH(QString, text);
    _broker->script.onConnect = FakeBroker::OnConnect::Refuse;
    _broker->script.refuseCode = code;
    make(protocol);
    test::click(button("checkConnectionButton"), centre(button("checkConnectionButton")));
    QTRY_COMPARE(status(), text);
    QVERIFY(!_dialog->isChecking());
    QVERIFY(!button("switchProtocolButton")->isVisible());
    QCOMPARE(_dialog->endpoint().protocol, protocol);
}

QTEST_MAIN(TestProtocolSwitch)
#include "tst_protocolswitch.moc"
