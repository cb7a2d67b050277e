#include "app/CommandLine.h"

#include "JoyraConfig.h"
#include "core/Console.h"

#include <QCommandLineParser>

namespace joyra {

CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine result;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("조이라 매니저: sets up the devices of a play zone."));
    const QCommandLineOption brokerOption(
        QStringLiteral("broker"),
        QStringLiteral("MQTT broker to talk to (default %1).").arg(BrokerEndpoint::defaultEndpoint().toString()),
        QStringLiteral("HOST[:PORT]"));
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("Keep the settings in this INI file instead of the "
                                                           "platform's settings store."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption probeOption(QStringLiteral("probe-targets"),
                                         QStringLiteral("Comma-separated IP addresses whose port 53 the connectivity "
                                                        "probe dials on a Wi-Fi link (default: %1).")
                                             .arg(config::reachabilityTargets().join(QLatin1Char(','))),
                                         QStringLiteral("ADDRESSES"));
    const QCommandLineOption logOption(
        QStringLiteral("log-file"),
        QStringLiteral("Also write the console lines to this file (default: %1).").arg(defaultConsoleLogPath()),
        QStringLiteral("FILE"));
    parser.addOption(brokerOption);
    parser.addOption(settingsOption);
    parser.addOption(probeOption);
    parser.addOption(logOption);
    // The toolkit reads these itself once it starts; the parse runs before that, on the arguments as given.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle",
          "session", "style", "stylesheet", "display", "geometry", "qmljsdebugger"}) {
        QCommandLineOption toolkit(QString::fromLatin1(name), {}, QStringLiteral("VALUE"));
        toolkit.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(toolkit);
    }
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption toolkit(QString::fromLatin1(name));
        toolkit.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(toolkit);
    }
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();

    if (!parser.parse(arguments)) {
        result.action = Action::Fail;
        result.message = parser.errorText() + QStringLiteral("\nTry --help.");
        return result;
    }
    if (parser.isSet(helpOption)) {
        result.action = Action::ShowHelp;
        result.message = parser.helpText();
        return result;
    }
    if (parser.isSet(versionOption)) {
        result.action = Action::ShowVersion;
        result.message = QStringLiteral("joyra-manager %1").arg(config::appVersion());
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.action = Action::Fail;
        result.message =
            QStringLiteral("Unexpected argument: %1\nTry --help.").arg(parser.positionalArguments().first());
        return result;
    }
    if (parser.isSet(brokerOption)) {
        const QString value = parser.value(brokerOption);
        const auto endpoint = BrokerEndpoint::parse(value, config::brokerPort);
        if (!endpoint) {
            result.action = Action::Fail;
            result.message = QStringLiteral("Malformed --broker value \"%1\": expected HOST or HOST:PORT with a port "
                                            "from 1 to 65535.")
                                 .arg(value);
            return result;
        }
        result.broker = *endpoint;
    }
    if (parser.isSet(settingsOption)) {
        result.settingsFile = parser.value(settingsOption);
        if (result.settingsFile.isEmpty()) {
            result.action = Action::Fail;
            result.message = QStringLiteral("--settings needs a file name.");
            return result;
        }
    }
    if (parser.isSet(logOption)) {
        result.logFile = parser.value(logOption);
        if (result.logFile.isEmpty()) {
            result.action = Action::Fail;
            result.message = QStringLiteral("--log-file needs a file name.");
            return result;
        }
    }
    if (parser.isSet(probeOption)) {
        for (const QString& text : parser.value(probeOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QHostAddress address(text.trimmed());
            if (address.isNull()) {
                result.action = Action::Fail;
                result.message = QStringLiteral("--probe-targets: \"%1\" is not an IP address.").arg(text);
                return result;
            }
            result.probeTargets.append(address);
        }
        if (result.probeTargets.isEmpty()) {
            result.action = Action::Fail;
            result.message = QStringLiteral("--probe-targets needs at least one IP address.");
            return result;
        }
    }
    return result;
}

} // namespace joyra
