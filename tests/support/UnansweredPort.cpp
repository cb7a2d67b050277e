#include "support/UnansweredPort.h"

#include <QTest>

namespace joyra::test {

namespace {

constexpr int maxFillers = 16;
// A connect on loopback completes within microseconds unless its SYN was dropped; a filler that has not connected in
// this time never will while the queue stays full.
constexpr int handshakeMs = 500;

} // namespace

UnansweredPort::UnansweredPort() = default;

UnansweredPort::~UnansweredPort()
{
    for (const auto& socket : std::as_const(_fillers))
        socket->abort();
    _server.close();
}

bool UnansweredPort::start()
{
    _server.setListenBacklogSize(0);
    if (!_server.listen(QHostAddress::LocalHost, 0)) {
        _error = _server.errorString();
        return false;
    }
    // Nothing is ever taken out of the queue.
    _server.pauseAccepting();
    for (int i = 0; i < maxFillers; ++i) {
        auto socket = std::make_shared<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, _server.serverPort());
        _fillers << socket;
        if (!QTest::qWaitFor([&socket] { return socket->state() == QAbstractSocket::ConnectedState; }, handshakeMs)) {
            // The queue is full: this connect hangs, and so will the client's. The probe itself goes, so its SYN
            // retries do not race the client's.
            socket->abort();
            _fillers.removeLast();
            return true;
        }
    }
    _error =
        QStringLiteral("%1 connects were all answered: this system refuses rather than drops a SYN.").arg(maxFillers);
    return false;
}

} // namespace joyra::test
