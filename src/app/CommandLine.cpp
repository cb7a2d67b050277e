#include "app/CommandLine.h"

#include "JoyraConfig.h"
#include "core/Console.h"
#include "messaging/LibraryVersion.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace joyra {

namespace {

struct Options
{
    ConnectionOptions connection{
        QStringLiteral("MQTT broker to talk to instead of the stored one (default %1); mqtts:// for TLS, on 8883 "
                       "unless a port is given.")
            .arg(BrokerEndpoint::defaultEndpoint().toString())};
    QCommandLineOption settings{
        QStringLiteral("settings"),
        QStringLiteral("Keep the settings in this INI file instead of the platform's settings store."),
        QStringLiteral("FILE")};
    QCommandLineOption probe{QStringLiteral("probe-targets"),
                             QStringLiteral("Comma-separated IP addresses whose port 53 the connectivity probe dials "
                                            "on a Wi-Fi link (default: %1).")
                                 .arg(config::reachabilityTargets().join(QLatin1Char(','))),
                             QStringLiteral("ADDRESSES")};
    QCommandLineOption log{
        QStringLiteral("log-file"),
        QStringLiteral("Also write the console lines to this file (default: %1).").arg(defaultConsoleLogPath()),
        QStringLiteral("FILE")};
    QCommandLineOption lang{QStringLiteral("lang"),
                            QStringLiteral("Language of the interface: ko (Korean) or en (English). Without it, a "
                                           "Korean system gets Korean and any other gets English."),
                            QStringLiteral("ko|en")};
    QCommandLineOption exportTo{
        QStringLiteral("export"),
        QStringLiteral("Write the stored zone's device list into this CSV file and end, without a window. Exit code "
                       "0 when written; 3 no zone signed in, 4 zone refused, 5 no answer, 6 file not written."),
        QStringLiteral("FILE")};
};

struct ToolkitOption
{
    const char* name;
    // Empty for a switch.
    const char* value;
    const char* help;
};

// The toolkit reads these itself once it starts; the parse runs before that, on the arguments as given.
constexpr ToolkitOption toolkitOptions[] = {
    {"platform", "NAME[:OPTIONS]", "Window system plugin to use: xcb, wayland, offscreen, windows."},
    {"platformpluginpath", "PATH", "Folder to look for window system plugins in."},
    {"platformtheme", "NAME", "Platform theme plugin to use."},
    {"plugin", "NAME", "Loads an additional input plugin."},
    {"qwindowgeometry", "WxH+X+Y", "Geometry of the first window."},
    {"qwindowicon", "FILE", "Icon of the first window."},
    {"qwindowtitle", "TITLE", "Title of the first window."},
    {"session", "ID", "Restores the application from an earlier session."},
    {"style", "NAME", "Widget style to use."},
    {"stylesheet", "FILE", "Style sheet to apply to the application."},
    {"display", "DISPLAY", "X display to use (xcb)."},
    {"geometry", "WxH+X+Y", "Geometry of the first window (xcb)."},
    {"qmljsdebugger", "PORT", "Starts the QML debugger."},
    {"reverse", "", "Lays the window out right to left."},
    {"widgetcount", "", "Prints at the end how many widgets were left undestroyed."},
    {"nograb", "", "Never grabs the mouse or the keyboard (xcb)."},
    {"dograb", "", "Grabs the mouse and the keyboard even under a debugger (xcb)."},
    {"sync", "", "Runs the X connection synchronously, for debugging (xcb)."},
};

void letToolkitOptionsThrough(QCommandLineParser& parser)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const ToolkitOption& option : toolkitOptions) {
        QCommandLineOption toolkit(QString::fromLatin1(option.name), {}, QString::fromLatin1(option.value));
        toolkit.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(toolkit);
    }
}

// --help-all as the toolkit would print it needs the toolkit running, and so a display; this one is put together
// from the same table the parse lets through, so it works wherever --help does.
QString helpAllText(const QCommandLineParser& parser)
{
    QString text = parser.helpText();
    text += QStringLiteral("\nOptions the Qt toolkit reads itself:\n");
    for (const ToolkitOption& option : toolkitOptions) {
        QString name = QStringLiteral("  -") + QString::fromLatin1(option.name);
        if (*option.value)
            name += QLatin1Char(' ') + QString::fromLatin1(option.value);
        text += name.leftJustified(34) + QLatin1Char(' ') + QString::fromLatin1(option.help) + QLatin1Char('\n');
    }
    return text;
}

// Reads the values of the options that were given into the result; the first bad one is the error.
QString readValues(const QCommandLineParser& parser, const Options& options, CommandLine& result)
{
    if (const QString error = options.connection.read(parser, result.connection); !error.isEmpty())
        return error;
    if (parser.isSet(options.settings)) {
        result.settingsFile = parser.value(options.settings);
        if (result.settingsFile.isEmpty())
            return QStringLiteral("--settings needs a file name.");
    }
    if (parser.isSet(options.log)) {
        result.logFile = parser.value(options.log);
        if (result.logFile.isEmpty())
            return QStringLiteral("--log-file needs a file name.");
        // A mistyped folder would otherwise be made, and the log looked for where it is not.
        if (const QFileInfo folder(QFileInfo(result.logFile).absolutePath()); !folder.isDir())
            return QStringLiteral("--log-file: the folder %1 does not exist.").arg(folder.filePath());
    }
    if (parser.isSet(options.probe)) {
        for (const QString& text : parser.value(options.probe).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QHostAddress address(text.trimmed());
            if (address.isNull())
                return QStringLiteral("--probe-targets: \"%1\" is not an IP address.").arg(text);
            result.probeTargets.append(address);
        }
        if (result.probeTargets.isEmpty())
            return QStringLiteral("--probe-targets needs at least one IP address.");
    }
    if (parser.isSet(options.exportTo)) {
        result.exportFile = parser.value(options.exportTo);
        if (result.exportFile.isEmpty())
            return QStringLiteral("--export needs a file name.");
    }
    if (parser.isSet(options.lang)) {
        const QString code = parser.value(options.lang);
        result.language = languageFromCode(code);
        if (!result.language)
            return QStringLiteral("--lang: \"%1\" is not a language of the interface; use ko or en.").arg(code);
    }
    return {};
}

// Builds on a fresh result, so values read before an error never reach the caller.
CommandLine ending(CommandLine::Action action, const QString& message)
{
    CommandLine result;
    result.action = action;
    result.message = message;
    return result;
}

// What a report of a fault needs: this application's version and those of the libraries it runs with, which the
// package manager may have updated since it was built.
QString versionText()
{
    return QStringLiteral("joyra-manager %1\nQt %2\nlibmosquitto %3")
        .arg(config::appVersion(), QString::fromLatin1(qVersion()), mosquittoLibraryVersion());
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("조이라 매니저: sets up the devices of a play zone."));
    const Options options;
    options.connection.addTo(parser);
    parser.addOptions({options.settings, options.probe, options.log, options.lang, options.exportTo});
    letToolkitOptionsThrough(parser);
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();

    if (!parser.parse(arguments))
        return ending(Action::Fail, parser.errorText() + QStringLiteral("\nTry --help."));
    if (parser.isSet(helpOption))
        return ending(Action::ShowHelp, parser.helpText());
    if (parser.isSet(QStringLiteral("help-all")))
        return ending(Action::ShowHelp, helpAllText(parser));
    if (parser.isSet(versionOption))
        return ending(Action::ShowVersion, versionText());
    if (!parser.positionalArguments().isEmpty())
        return ending(Action::Fail,
                      QStringLiteral("Unexpected argument: %1\nTry --help.").arg(parser.positionalArguments().first()));
    CommandLine result;
    if (const QString error = readValues(parser, options, result); !error.isEmpty())
        return ending(Action::Fail, error);
    return result;
}

} // namespace joyra
