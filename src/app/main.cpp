#include "JoyraConfig.h"
#include "app/CommandLine.h"
#include "app/MyApp.h"
#include "app/RootPage.h"
#include "core/AppState.h"
#include "core/SettingsStore.h"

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

// Desktop windows have no orientation to ask for; the step stays so the start-up order reads as it runs.
void requestPortraitUp()
{}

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
    joyra::appState().broker = commandLine.broker;

    requestPortraitUp();
    QApplication::setApplicationDisplayName(joyra::config::windowTitle());

    auto store = commandLine.settingsFile.isEmpty() ? std::make_shared<joyra::QSettingsStore>()
                                                    : std::make_shared<joyra::QSettingsStore>(commandLine.settingsFile);
    joyra::MyApp window(joyra::RootPageDeps::standard(store, commandLine.probeTargets));
    window.show();
    return QApplication::exec();
}
