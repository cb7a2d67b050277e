#include "support/AedesBroker.h"

#include "support/BuildPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

namespace joyra::test {

AedesBroker::~AedesBroker()
{
    stop();
}

QString AedesBroker::nodeProgram()
{
    const QString fromEnv = qEnvironmentVariable("JOYRA_NODE");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::findExecutable(QStringLiteral("node"));
}

bool AedesBroker::start(const Options& options)
{
    stop();
    const QString node = nodeProgram();
    if (node.isEmpty()) {
        _error = QStringLiteral("node was not found (scripts/setup installs it)");
        return false;
    }
    const QString script = buildPath("aedesBroker");
    const QString installed = QFileInfo(script).dir().filePath(QStringLiteral("node_modules/aedes/package.json"));
    if (!QFileInfo::exists(installed)) {
        _error = QStringLiteral("aedes is not installed in %1; run scripts/setup").arg(QFileInfo(script).path());
        return false;
    }
    QStringList arguments{script, QStringLiteral("--port"), QStringLiteral("0")};
    if (options.maxClientIdLength)
        arguments << QStringLiteral("--max-client-id-length") << QString::number(*options.maxClientIdLength);
    _output.clear();
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.start(node, arguments);
    if (!_process.waitForStarted(10'000)) {
        _error = QStringLiteral("%1 did not start: %2").arg(node, _process.errorString());
        return false;
    }
    const bool listening = QTest::qWaitFor(
        [this] {
            for (const QString& line : lines()) {
                if (line.startsWith(QLatin1String("listening ")))
                    _port = quint16(line.mid(10).toUInt());
            }
            return _port != 0 || _process.state() == QProcess::NotRunning;
        },
        20'000);
    if (!listening || _port == 0) {
        _error = QStringLiteral("aedes did not start listening: %1").arg(lines().join(QLatin1Char('\n')));
        stop();
        return false;
    }
    return true;
}

void AedesBroker::stop()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    // It ends by itself once its input closes; a broker that does not is ended.
    _process.closeWriteChannel();
    if (!_process.waitForFinished(5000)) {
        _process.kill();
        _process.waitForFinished(5000);
    }
    _port = 0;
}

QStringList AedesBroker::lines()
{
    _output += QString::fromUtf8(_process.readAll());
    return _output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList AedesBroker::acceptedClients()
{
    QStringList clients;
    for (const QString& line : lines()) {
        if (line.startsWith(QLatin1String("client ")))
            clients << line.mid(7);
    }
    return clients;
}

} // namespace joyra::test
