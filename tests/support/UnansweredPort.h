#pragma once

#include "core/BrokerEndpoint.h"

#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace joyra::test {

// A loopback port whose TCP handshake is never answered, as a broker behind a firewall that drops SYNs looks from
// the client: a listening socket with the smallest backlog that never accepts, its queue filled by connections of
// its own. Linux then drops every further SYN instead of refusing it, so a client's connect stays pending until
// it gives up by itself (the operating system's limit is minutes).
class UnansweredPort
{
public:
    UnansweredPort();
    ~UnansweredPort();

    // Listens and fills the queue; false (with errorString()) when no connect could be made to hang.
    bool start();
    QString errorString() const { return _error; }
    BrokerEndpoint endpoint() const { return {QStringLiteral("127.0.0.1"), _server.serverPort()}; }

private:
    QTcpServer _server;
    QList<std::shared_ptr<QTcpSocket>> _fillers;
    QString _error;
};

} // namespace joyra::test
