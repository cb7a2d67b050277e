/*
 * Turns a command line into a running simulator that serves a fixture's zones through an MQTT
 * broker. main checks the arguments first, then loads the fixture, fills SimulatorOptions and
 * hands the model over to the Simulator, after which the Qt event loop drives everything. Problems
 * found before the start are printed and end the process with status 2, while a failure the
 * simulator signals later ends it with 1. The presence overrides and the signal connections have
 * to be in place before start().
 */
#include "core/BrokerEndpoint.h"
#include "core/ConnectionOptions.h"
#include "core/Console.h"
#include "zonesim/Simulator.h"
#include "zonesim/ZoneModel.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <variant>

namespace {

// Formats the whole line, converts it to UTF-8 and writes it to stderr in one call, then flushes
// so the text is out before an exit. It also serves as the slot for the simulator's warnings, so a
// printed line doesn't imply that the process ends.
void printError(const QString& text)
{
    const QByteArray bytes = QStringLiteral("joyra-zonesim: %1\n").arg(text).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

// Flattens repeated options and comma lists into one list, keeping order and duplicates: "--online
// A,B --online C" gives A, B, C. Parts are trimmed, so a quoted "A, B" works too.
QStringList macList(const QStringList& values)
{
    QStringList macs;
    for (const QString& value : values) {
        for (const QString& mac : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
            macs.append(mac.trimmed());
    }
    return macs;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("joyra-zonesim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays the zone server and the devices of the zones in a fixture, through an MQTT broker."));
    const joyra::ConnectionOptions connectionOptions(
        QStringLiteral("MQTT broker to serve through (port 1883 when omitted); mqtts:// for TLS, on 8883 unless a "
                       "port is given."));
    const QCommandLineOption fixtureOption(QStringLiteral("fixture"), QStringLiteral("JSON file of zones and devices."),
                                           QStringLiteral("FILE"));
    const QCommandLineOption persistOption(QStringLiteral("persist"),
                                           QStringLiteral("Write every stored change back to the fixture file."));
    const QCommandLineOption delayOption(QStringLiteral("reply-delay"),
                                         QStringLiteral("Wait this long before each reply (default 0)."),
                                         QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption noReplyOption(QStringLiteral("no-reply"),
                                           QStringLiteral("Answer no CHECK and no LOAD_DEVICE_LIST; DB_SET messages "
                                                          "and device commands still take effect."));
    const QCommandLineOption versionOption(QStringLiteral("latest-version"),
                                           QStringLiteral("Report this application version in every record instead "
                                                          "of the fixture's."),
                                           QStringLiteral("V"));
    const QCommandLineOption onlineOption(QStringLiteral("online"),
                                          QStringLiteral("Show these devices online, whatever the fixture says."),
                                          QStringLiteral("MAC,..."));
    const QCommandLineOption offlineOption(QStringLiteral("offline"),
                                           QStringLiteral("Show these devices offline, whatever the fixture says."),
                                           QStringLiteral("MAC,..."));
    connectionOptions.addTo(parser);
    parser.addOptions(
        {fixtureOption, persistOption, delayOption, noReplyOption, versionOption, onlineOption, offlineOption});
    parser.addHelpOption();
    // Handles --help and unknown options by itself and exits the process in those cases, so the
    // code below sees only a command line that parsed.
    parser.process(app);

    // Catches an unquoted space in a list: with "--online A, B" the shell passes B separately, and
    // it ends up here.
    if (!parser.positionalArguments().isEmpty()) {
        printError(QStringLiteral("unexpected argument \"%1\"; see --help").arg(parser.positionalArguments().first()));
        return 2;
    }
    joyra::ConnectionOverrides connection;
    // An empty string from read() means success, and only then is connection used.
    if (const QString problem = connectionOptions.read(parser, connection); !problem.isEmpty()) {
        printError(problem);
        return 2;
    }
    if (!connection.broker || !parser.isSet(fixtureOption)) {
        printError(QStringLiteral("--broker and --fixture are required; see --help"));
        return 2;
    }
    bool delayOk = false;
    const int delay = parser.value(delayOption).toInt(&delayOk);
    // Both tests are needed: "5s" fails the conversion, while "-1" converts well and is caught by
    // the range check. An omitted option yields its default "0" and passes.
    if (!delayOk || delay < 0) {
        printError(
            QStringLiteral("--reply-delay takes a number of milliseconds, not \"%1\"").arg(parser.value(delayOption)));
        return 2;
    }

    const QString fixturePath = parser.value(fixtureOption);
    auto loaded = joyra::zonesim::ZoneModel::load(fixturePath);
    // load() returns either the model or an error text, so once this branch is passed the std::get
    // below can't throw.
    if (const QString* problem = std::get_if<QString>(&loaded)) {
        printError(*problem);
        return 2;
    }
    joyra::zonesim::ZoneModel model = std::move(std::get<joyra::zonesim::ZoneModel>(loaded));
    // Runs only after the fixture has loaded and only with --persist, so a run that won't write to
    // the fixture deletes nothing beside it.
    if (parser.isSet(persistOption)) {
        for (const QString& removed : joyra::zonesim::ZoneModel::removeStaleSaveFiles(fixturePath))
            joyra::consoleLine(QStringLiteral("removed %1, left by a save that was cut short").arg(removed));
    }
    joyra::zonesim::SimulatorOptions options;
    options.broker = connection.applyTo(joyra::BrokerEndpoint{});
    // The path stays empty without --persist, though the fixture was read from it.
    options.persistPath = parser.isSet(persistOption) ? fixturePath : QString();
    options.replyDelayMs = delay;
    options.noReply = parser.isSet(noReplyOption);
    if (parser.isSet(versionOption))
        options.latestVersion = parser.value(versionOption);

    // The model is moved in, so the local one must not be used after this line.
    joyra::zonesim::Simulator simulator(std::move(model), options);
    if (const auto problem = simulator.setPresenceOverride(macList(parser.values(onlineOption)),
                                                           macList(parser.values(offlineOption)))) {
        printError(QStringLiteral("%1 (--online/--offline)").arg(*problem));
        return 2;
    }
    QObject::connect(&simulator, &joyra::zonesim::Simulator::warning, &printError);
    QObject::connect(&simulator, &joyra::zonesim::Simulator::failed, &app, [](const QString& error) {
        printError(error);
        QCoreApplication::exit(1);
    });
    simulator.start();
    return QCoreApplication::exec();
}
