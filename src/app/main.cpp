#include "JoyraConfig.h"
#include "app/MainWindow.h"
#include "app/RootPage.h"
#include "core/SettingsStore.h"
#include "ui/Theme.h"
#include "zone/CommandLine.h"
#include "zone/ZoneSession.h"

#include <QApplication>

#include <cstdio>

namespace {

void printTo(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    if (!text.endsWith(QLatin1Char('\n')))
        std::fputc('\n', stream);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("joyra-manager"));
    QApplication::setApplicationVersion(joyra::config::appVersion());

    const joyra::CommandLine commandLine = joyra::CommandLine::parse(QApplication::arguments());
    switch (commandLine.action) {
    case joyra::CommandLine::Action::ShowHelp:
    case joyra::CommandLine::Action::ShowVersion:
        printTo(stdout, commandLine.message);
        return 0;
    case joyra::CommandLine::Action::Fail:
        printTo(stderr, commandLine.message);
        return 2;
    case joyra::CommandLine::Action::Run:
        break;
    }

    // A desktop window has no screen orientation to ask for; the title is the first thing the platform is told.
    QApplication::setApplicationDisplayName(joyra::config::windowTitle());
    joyra::theme::applyTheme();

    auto store = commandLine.settingsFile.isEmpty() ? std::make_shared<joyra::QSettingsStore>()
                                                    : std::make_shared<joyra::QSettingsStore>(commandLine.settingsFile);
    auto* session = new joyra::ZoneSession(commandLine.broker);
    joyra::MainWindow window(session, joyra::RootPageDeps::standard(*session, store, commandLine.probeTargets));
    window.show();
    return QApplication::exec();
}
